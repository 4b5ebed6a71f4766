// Fuzz target: the content loader. The input is a scene file, the same bytes a prefab file, and
// the text reader on its own; over the game's real registry. Any outcome but a built scene or a
// ContentError (a crash, a sanitizer report, another exception) is a fault.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine.h"
#include "platform/engine/json_text.h"

namespace {

namespace fs = std::filesystem;

// One content folder for the whole run, removed at exit.
const fs::path& contentDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "backhoe-fuzz-content-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ::abort();
        const fs::path d = pattern;
        fs::create_directories(d / "scenes");
        fs::create_directories(d / "prefabs");
        std::ofstream(d / "build.json") << R"({"scenes": ["Fuzz"]})";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(contentDir(), ec);
        });
        return d;
    }();
    return dir;
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::registerAllTypes();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const fs::path& dir = contentDir();
    write(dir / "scenes" / "Fuzz.json", text);
    write(dir / "prefabs" / "Fuzz.json", text);
    try {
        bh::parseContentJson(text, "fuzz");
    } catch (const bh::ContentError&) {
    }
    bh::Assets assets(dir);
    bh::Content content(dir, assets);
    try {
        content.buildScene("Fuzz");
    } catch (const bh::ContentError&) {
    }
    try {
        content.prefab("Fuzz");
    } catch (const bh::ContentError&) {
    }
    return 0;
}
