// The content check of pictures and icons: cut, scrambled or foreign picture files and a broken
// icon index are refused with the file named, never a crash; images refer to icons by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "engine_test_support.h"
#include "platform/engine.h"

namespace bhtest {
namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty string rather than an error.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test starts with one good picture, the icon atlas with its index and an empty scene, then
// adds its own files and runs the check over the folder.
class TextureCheckTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::create_directories(dir / "textures");
        shipped("textures/ground_grass.png", "textures/good.png");
        shipped("textures/icons.png");
        shipped("textures/icons.json");
        scene("Main", "[]");
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // check starts. An existing file is replaced; the folder must already exist, as a stream does
    // not create it.
    void put(const std::string& rel, const std::string& bytes) {
        std::ofstream(dir / rel, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::vector<std::string> check() { return start().content().checkAll(); }
    // Matches any part of an error line, so callers can look for a path, a message or both. An
    // empty list gives false.
    static bool has(const std::vector<std::string>& errors, const std::string& part) {
        return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
    }
};

TEST_F(TextureCheckTest, BrokenPicturesAreNamedAndGoodOnesPass) {
    const std::string good = slurp(dir / "textures/good.png");
    put("textures/cut.png", good.substr(0, good.size() / 2));
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, so 33 bytes keep the
    // header whole but no pixel data.
    put("textures/header_only.png", good.substr(0, 33));
    std::string scrambled = good;
    // Flips bits in bytes 60, 67, 74 and so on. The first 33 bytes stay intact, so the damage lies
    // behind a valid header.
    for (size_t i = 60; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    put("textures/scrambled.png", scrambled);
    put("textures/text.png", "not a picture at all");
    put("textures/empty.jpg", "");
    const auto errors = check();
    for (const char* name : {"cut.png", "header_only.png", "scrambled.png", "text.png", "empty.jpg"})
        EXPECT_TRUE(has(errors, std::string("content/textures/") + name + ": ")) << name << ::testing::PrintToString(errors);
    EXPECT_TRUE(has(errors, "text.png: is not a PNG or JPEG picture"));
    EXPECT_FALSE(has(errors, "good.png")) << ::testing::PrintToString(errors);
    EXPECT_FALSE(has(errors, "icons")) << ::testing::PrintToString(errors);
}

TEST_F(TextureCheckTest, CutAtEveryFewBytesNeverCrashes) {
    // Read before the loop, because every round moves to a new folder that has no good.png.
    const std::string good = slurp(dir / "textures/good.png");
    // The fixed seed gives the same cuts on every run.
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        // The remainder is at most size - 1, so at least the last byte is missing; 0 gives an
        // empty file.
        const size_t n = rng() % good.size();
        EngineTest::TearDown();  // a fresh folder and engine for each cut
        // Naming the base class skips this fixture's own SetUp, so the textures folder and the
        // scene have to be made again below.
        EngineTest::SetUp();
        std::filesystem::create_directories(dir / "textures");
        put("textures/cut.png", good.substr(0, n));
        scene("Main", "[]");
        EXPECT_TRUE(has(check(), "content/textures/cut.png: ")) << "cut to " << n;
    }
}

TEST_F(TextureCheckTest, ImagesNameIconsOfTheAtlasAndABadNameOrIndexIsAnError) {
    scene("Main", R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Coin", "components": [{"type": "UiRect"}, {"type": "Image", "icon": "coin"}]},
        {"name": "Typo", "components": [{"type": "UiRect"}, {"type": "Image", "icon": "cion"}]}]}])");
    auto errors = check();
    EXPECT_TRUE(has(errors, "/Canvas/Typo")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has(errors, "no icon \"cion\" in textures/icons.json")) << ::testing::PrintToString(errors);
    EXPECT_FALSE(has(errors, "/Canvas/Coin")) << ::testing::PrintToString(errors);
}

TEST_F(TextureCheckTest, ARectangleOutsideTheAtlasIsNamedByItsIcon) {
    std::string index = slurp(dir / "textures/icons.json");
    const auto at = index.find("\"coin\"");
    // Inserting at npos would throw, so the test stops here if the index has no such entry.
    ASSERT_NE(at, std::string::npos);
    // The new entry goes in front of "coin", and its trailing comma keeps the JSON well formed.
    index.insert(at, "\"huge\": [500, 500, 100, 100], ");
    put("textures/icons.json", index);
    const auto errors = check();
    EXPECT_TRUE(has(errors, "content/textures/icons.json: icon \"huge\" lies outside")) << ::testing::PrintToString(errors);
}

TEST_F(TextureCheckTest, AnIconCarriesItsRectangleOfTheAtlas) {
    scene("Main", R"([{"name": "Coin", "components": [{"type": "UiRect"}, {"type": "Image", "icon": "coin"}]}])");
    auto objects = start().content().buildScene("Main");
    const auto* img = objects.at(0)->getComponent<bh::Image>();
    ASSERT_NE(img, nullptr);
    ASSERT_NE(img->icon, nullptr);
    EXPECT_EQ(img->icon->atlas->path(), "textures/icons.png");
    EXPECT_GT(img->icon->uv1.x, img->icon->uv0.x);
    EXPECT_GT(img->icon->uv1.y, img->icon->uv0.y);
    // Texture coordinates are fractions of the atlas, so its far edge is 1.
    EXPECT_LE(img->icon->uv1.x, 1.0f);
    EXPECT_LE(img->icon->uv1.y, 1.0f);
}

}  // namespace
}  // namespace bhtest
