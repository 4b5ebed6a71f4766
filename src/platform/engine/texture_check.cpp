// The content check of the pictures: every file under content/textures/ must decode as the window
// build will decode it, and the icon atlas's index must name rectangles inside its picture.
#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/engine/assets.h"
#include "platform/engine/content.h"

namespace bh {

namespace {

constexpr long long kMaxPixels = 4096LL * 4096LL;

// Why the picture in `bytes` would not be drawn, or "" when it decodes.
std::string pictureProblem(const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return "cannot be read";
    SDL_Surface* s = nullptr;
    std::string problem;
    if (IMG_isPNG(rw)) s = IMG_LoadPNG_RW(rw);
    else if (IMG_isJPG(rw)) s = IMG_LoadJPG_RW(rw);
    else problem = "is not a PNG or JPEG picture";
    SDL_RWclose(rw);
    if (problem.empty() && !s) problem = std::string("does not decode: ") + IMG_GetError();
    if (s) {
        if (s->w <= 0 || s->h <= 0) problem = "has no pixels";
        else if (static_cast<long long>(s->w) * s->h > kMaxPixels)
            problem = "is larger than 4096 x 4096 pixels (" + std::to_string(s->w) + " x " + std::to_string(s->h) + ")";
        SDL_FreeSurface(s);
    }
    return problem;
}

}  // namespace

void addTextureCheck() {
    Content::addCheck([](Content& content) {
        std::vector<std::string> errors;
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator(content.root() / "textures", ec)) {
            const auto ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".png" || ext == ".jpg" || ext == ".jpeg")) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (const std::string p = pictureProblem(bytes); !p.empty())
                errors.push_back("content/textures/" + f.filename().string() + ": " + p);
        }
        // Every icon of the index, so that a broken rectangle shows before a screen uses it.
        if (std::filesystem::is_regular_file(content.root() / Icon::kIndex, ec)) {
            std::ifstream in(content.root() / Icon::kIndex);
            const Json j = Json::parse(in, nullptr, false, true);
            Assets assets(content.root());
            try {
                if (j.is_discarded() || !j.is_object() || !j.contains("icons") || !j["icons"].is_object())
                    throw ContentError(std::string(Icon::kIndex) + ": \"icons\" is not an object of rectangles");
                for (auto& [name, rect] : j["icons"].items()) assets.load<Icon>(name);
            } catch (const ContentError& e) {
                errors.push_back("content/" + e.message());
            }
        }
        return errors;
    });
}

}  // namespace bh
