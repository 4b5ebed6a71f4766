// The README's controls table is the controls page's rows with the default bindings' labels: it is
// written from them, never by hand. BACKHOE_WRITE_README=1 makes this test rewrite the table.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app_fixture.h"
#include "menus/controls_screen.h"
#include "platform/touch_input.h"

namespace bh {
namespace {

using test::GameRun;
using test::TempDir;

// The two marker lines must stand in README.md exactly as written here, line break included, since
// they are looked up as plain text.
constexpr const char* kBegin = "<!-- controls table: written by tests/unit/readme_controls_test.cpp -->\n";
constexpr const char* kEnd = "<!-- end of the controls table -->\n";

// Searches depth first and returns the first controls page that has rows. A component with an
// empty list is passed over and its children are still searched; null means that none was found.
const ControlsScreen* controlsPage(const SceneObject& o) {
    if (const ControlsScreen* c = o.getComponent<ControlsScreen>(); c && !c->rows.empty()) return c;
    for (size_t i = 0; i < o.childCount(); ++i)
        if (const ControlsScreen* c = controlsPage(*o.child(i))) return c;
    return nullptr;
}

std::string cell(const std::string& label) { return label.empty() ? "-" : label; }

TEST(ReadmeControls, TheTableIsTheControlsPageWithTheDefaultBindings) {
    TempDir dir;
    GameRun run(dir.path);
    run.start("MainMenu");
    const ControlsScreen* page = controlsPage(engine().content().prefab("Settings"));
    ASSERT_NE(page, nullptr);
    const ControlBindings& bindings = ControlBindings::get();
    std::string table = "| Action | Keyboard | Game controller |\n|---|---|---|\n";
    for (const ControlRow& r : page->rows)
        table += "| " + r.name + " | " + cell(bindings.label(r.action, false)) + " | " + cell(bindings.label(r.action, true)) + " |\n";

    const std::string path = std::string(BACKHOE_CONTENT_DIR) + "/../README.md";
    std::stringstream buffer;
    buffer << std::ifstream(path).rdbuf();
    std::string readme = buffer.str();
    const size_t begin = readme.find(kBegin), end = readme.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << "README.md has no line " << kBegin;
    ASSERT_NE(end, std::string::npos) << "README.md has no line " << kEnd;
    // Neither marker can overlap the other, so with this order the length end - from below cannot
    // go under zero.
    ASSERT_LT(begin, end);
    const size_t from = begin + std::string(kBegin).size();
    const std::string shown = readme.substr(from, end - from);
    // Any value of the variable counts, even 0, because only its presence is tested. The
    // replacement starts after the first marker and stops before the second, so both survive for
    // the next run. It returns early because shown still holds the old text and the comparison
    // would fail.
    if (shown != table && std::getenv("BACKHOE_WRITE_README")) {
        readme.replace(from, end - from, table);
        std::ofstream(path) << readme;
        return;
    }
    EXPECT_EQ(shown, table) << "run this test with BACKHOE_WRITE_README=1 to write the table";
}

}  // namespace
}  // namespace bh
