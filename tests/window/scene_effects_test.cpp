// Models and particles in the 3D view, drawn into a hidden window with the shipped models: a
// model's own colours, its paint in the renderer's colour, a hidden renderer drawing nothing, the
// sun's highlight by the material's roughness, vertex colours, and particles over the scene.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine_test_support.h"
#include "gl_fixture.h"
#include "platform/display/scene_renderer.h"

namespace {

using bh::Color;
using bh::Vec3;

class SceneEffectsTest : public bhtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        bhtest::registerTestTypes();
        std::string pattern = (std::filesystem::temp_directory_path() / "backhoe-effects-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "models");
        for (const char* m : {"cone", "tractor_hood"})
            std::filesystem::copy_file(std::filesystem::path(BACKHOE_CONTENT_DIR) / "models" / (std::string(m) + ".glb"),
                                       dir / "models" / (std::string(m) + ".glb"));
        std::ofstream(dir / "build.json") << R"({"scenes": ["Main"]})";
    }

    void TearDown() override {
        renderer.reset();
        engine.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
        GlTest::TearDown();
    }

    /// Boots a scene of `objects` with a camera 6 m in front of the origin looking at it, under a grey sky.
    void scene(const std::string& objects) {
        std::ofstream(dir / "scenes/Main.json") << R"({"objects": [
            {"name": "Camera", "position": [0, 0.7, -6], "components": [{"type": "Camera", "fieldOfView": 30}]},
            {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "DirectionalLight", "shadows": false}]},
            {"name": "Look", "components": [{"type": "SceneLook", "skyColor": [0.4, 0.4, 0.4, 1], "fog": false}]}, )"
                                                << objects << "]}";
        bh::Engine::Options o;
        o.contentDir = dir;
        engine = std::make_unique<bh::Engine>(o);
        engine->boot();
        renderer = std::make_unique<bh::SceneRenderer>();
    }

    std::vector<uint8_t> frame() {
        renderer->draw(*engine, kWidth, kHeight);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels();
    }

    std::filesystem::path dir;
    std::unique_ptr<bh::Engine> engine;
    std::unique_ptr<bh::SceneRenderer> renderer;
};

// A sphere of radius 0.5 as a .glb, in one material with these factors, with every vertex coloured
// `shade` (grey, as bytes) when it is below 255. With `far`, the file also holds the same sphere in
// blue as its far version.
void writeSphereGlb(const std::filesystem::path& file, const char* material, float metallic, float roughness,
                    int shade = 255, bool far = false) {
    constexpr int kAround = 32, kRings = 16;
    std::vector<float> pos, nrm;
    std::vector<uint8_t> col;
    std::vector<uint16_t> idx;
    for (int r = 0; r <= kRings; ++r)
        for (int a = 0; a <= kAround; ++a) {
            const float th = static_cast<float>(M_PI) * r / kRings, ph = 2 * static_cast<float>(M_PI) * a / kAround;
            const float n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            for (float c : n) pos.push_back(0.5f * c), nrm.push_back(c);
            for (int k = 0; k < 3; ++k) col.push_back(static_cast<uint8_t>(shade));
            col.push_back(255);
        }
    for (int r = 0; r < kRings; ++r)
        for (int a = 0; a < kAround; ++a) {
            const auto v = static_cast<uint16_t>(r * (kAround + 1) + a), w = static_cast<uint16_t>(v + kAround + 1);
            idx.insert(idx.end(), {v, w, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 1), w,
                                   static_cast<uint16_t>(w + 1)});
        }
    std::vector<unsigned char> bin;
    auto put = [&](const void* p, size_t n) {
        bin.insert(bin.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
        while (bin.size() % 4) bin.push_back(0);
    };
    const size_t nv = pos.size() / 3, posAt = 0, nrmAt = pos.size() * 4, colAt = nrmAt * 2, idxAt = colAt + col.size();
    put(pos.data(), pos.size() * 4);
    put(nrm.data(), nrm.size() * 4);
    put(col.data(), col.size());
    put(idx.data(), idx.size() * 2);
    bh::Json attributes = {{"POSITION", 0}, {"NORMAL", 1}};
    if (shade < 255) attributes["COLOR_0"] = 2;
    bh::Json doc = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", attributes}, {"indices", 3}, {"material", 0}}}}}}},
        {"materials",
         {{{"name", material},
           {"pbrMetallicRoughness",
            {{"baseColorFactor", {0.3, 0.3, 0.3, 1}}, {"metallicFactor", metallic}, {"roughnessFactor", roughness}}}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", nv}, {"type", "VEC3"}, {"min", {-0.5, -0.5, -0.5}},
           {"max", {0.5, 0.5, 0.5}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", nv}, {"type", "VEC3"}},
          {{"bufferView", 2}, {"componentType", 5121}, {"normalized", true}, {"count", nv}, {"type", "VEC4"}},
          {{"bufferView", 3}, {"componentType", 5123}, {"count", idx.size()}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", posAt}, {"byteLength", pos.size() * 4}},
          {{"buffer", 0}, {"byteOffset", nrmAt}, {"byteLength", nrm.size() * 4}},
          {{"buffer", 0}, {"byteOffset", colAt}, {"byteLength", col.size()}},
          {{"buffer", 0}, {"byteOffset", idxAt}, {"byteLength", idx.size() * 2}}}},
        {"buffers", {{{"byteLength", bin.size()}}}}};
    if (far) {
        doc["scenes"].push_back({{"name", "far"}, {"nodes", {1}}});
        doc["nodes"].push_back({{"mesh", 1}});
        doc["meshes"].push_back({{"primitives", {{{"attributes", attributes}, {"indices", 3}, {"material", 1}}}}});
        doc["materials"].push_back({{"name", "far"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.1, 0.2, 1, 1}}}}});
    }
    std::string text = doc.dump();
    while (text.size() % 4) text += ' ';
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    out.write("glTF", 4);
    u32(2);
    u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    u32(static_cast<uint32_t>(text.size()));
    u32(0x4E4F534A);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    u32(static_cast<uint32_t>(bin.size()));
    u32(0x004E4942);
    out.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
}

bool orange(int r, int g, int b) { return r > 150 && g > 50 && g < 170 && b < 80; }
bool blue(int r, int g, int b) { return b > 120 && b > r + 60 && b > g + 30; }
bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

TEST_F(SceneEffectsTest, AModelDrawsInItsOwnColoursWhateverTheRendererColour) {
    // The cone has no paint: its orange stays under a blue renderer colour.
    scene(R"({"name": "Cone", "components": [{"type": "MeshRenderer", "model": "models/cone.glb", "color": [0, 0, 1, 1]}]})");
    const auto px = frame();
    EXPECT_GT(coverage(px, 560, 200, 720, 520, orange), 0.15);
    EXPECT_LT(coverage(px, 0, 0, kWidth, kHeight, blue), 0.01);
    EXPECT_GT(renderer->stats().drawCalls, 1);  // one per part
}

TEST_F(SceneEffectsTest, PaintTakesTheRendererColourAndAHiddenRendererDrawsNothing) {
    scene(R"({"name": "Hood", "position": [0, 0.7, 0], "scale": [1.5, 0.7, 1.4],
        "components": [{"type": "MeshRenderer", "model": "models/tractor_hood.glb", "color": [0.1, 0.2, 1, 1]}]})");
    EXPECT_GT(coverage(frame(), 440, 200, 840, 520, blue), 0.2);
    engine->rootNamed("Hood")->getComponent<bh::MeshRenderer>()->color.a = 0;
    const auto px = frame();
    EXPECT_LT(coverage(px, 0, 0, kWidth, kHeight, blue), 0.001);
    EXPECT_EQ(renderer->stats().shapes, 0);
}

// Three grey balls in a row (left to right on screen: x = -1.2, 0, 1.2), the sun from behind the
// camera: the smooth ones catch a highlight that the rough one does not, the metal one tints it
// and the vertex colour darkens the rough one's twin.
TEST_F(SceneEffectsTest, SmoothMaterialsCatchTheSunAndVertexColoursDarken) {
    writeSphereGlb(dir / "models/rough.glb", "rough", 0, 1);
    writeSphereGlb(dir / "models/glossy.glb", "glossy", 0, 0.1f);
    writeSphereGlb(dir / "models/chrome.glb", "chrome", 1, 0.1f);
    writeSphereGlb(dir / "models/dirty.glb", "dirty", 0, 1, 128);
    const std::string ball = R"({"name": "%s", "position": [%s, 0.7, 0], "components": [{"type": "MeshRenderer",
        "model": "models/%s.glb", "color": [1, 1, 1, 1]}]})";
    auto row = [&](const char* left, const char* middle, const char* right) {
        std::string out;
        for (auto [name, x] : {std::pair{left, "-1.2"}, std::pair{middle, "0"}, std::pair{right, "1.2"}}) {
            char text[512];
            std::snprintf(text, sizeof text, ball.c_str(), name, x, name);
            out += (out.empty() ? "" : ", ") + std::string(text);
        }
        return out;
    };
    // The highlight: pixels far brighter than a grey of 0.3 lit by the whole sun can be (about 105).
    const auto bright = [](int r, int g, int b) { return r > 150 && g > 150 && b > 150; };
    scene(row("rough", "glossy", "chrome") + R"(, {"name": "Behind", "rotation": [25, 15, 0],
        "components": [{"type": "DirectionalLight", "shadows": false}]})");
    engine->rootNamed("Sun")->setActive(false);
    auto px = frame();
    // The balls' centres on screen (a field of view of 30 degrees at 6 m), 112 pixels across.
    const int at[3] = {372, 640, 908};
    auto share = [&](int k) { return coverage(px, at[k] - 112, 200, at[k] + 112, 520, bright); };
    EXPECT_LT(share(0), 0.0005) << "rough";
    EXPECT_GT(share(1), 0.002) << "glossy";
    EXPECT_GT(share(2), 0.002) << "chrome";

    renderer.reset();
    engine.reset();
    scene(row("rough", "dirty", "glossy"));
    px = frame();
    const auto clean = mean(px, at[0] - 30, 330, at[0] + 30, 390), dirty = mean(px, at[1] - 30, 330, at[1] + 30, 390);
    EXPECT_NEAR(dirty[1] / clean[1], 0.5, 0.08);
}

// A model with a far version: near the camera it is drawn as it is (grey), far off, where it is a
// few pixels across, in its far version (blue, to tell them apart); the choice goes with the view.
TEST_F(SceneEffectsTest, AModelSmallOnScreenIsDrawnInItsFarVersion) {
    writeSphereGlb(dir / "models/ball.glb", "ball", 0, 1, 255, true);
    scene(R"({"name": "Near", "position": [-0.8, 0.7, 0], "components": [{"type": "MeshRenderer", "model": "models/ball.glb"}]},
             {"name": "Far", "position": [4, 0.7, 34], "components": [{"type": "MeshRenderer", "model": "models/ball.glb"}]})");
    // Field of view 30 degrees: the near ball is 224 pixels across at x = 461, the far one (40 m
    // off) 34 pixels at x = 774.
    auto px = frame();
    const auto near = mean(px, 461 - 30, 330, 461 + 30, 390), far = mean(px, 774 - 6, 354, 774 + 6, 366);
    EXPECT_LT(std::abs(near[2] - near[0]), 15) << "grey: " << near[0] << " " << near[1] << " " << near[2];
    EXPECT_TRUE(blue(int(far[0]), int(far[1]), int(far[2]))) << far[0] << " " << far[1] << " " << far[2];
    // Brought near, the far ball is drawn in full.
    engine->rootNamed("Far")->transform().setPosition(Vec3(0.8f, 0.7f, 0));
    px = frame();
    EXPECT_LT(coverage(px, 0, 0, kWidth, kHeight, blue), 0.0005);
}

TEST_F(SceneEffectsTest, ParticlesDrawOverTheSceneAndGoWithTheirSystem) {
    scene(R"({"name": "Puff", "position": [0, 0.7, 0], "components": [{"type": "ParticleSystem", "emitting": false,
        "burst": 30, "speed": 0, "spread": 0.2, "radius": 0.3, "startSize": 1.2, "endSize": 1.2, "lifetime": 60,
        "startColor": [1, 1, 1, 1], "endColor": [1, 1, 1, 1]}]})");
    EXPECT_GT(coverage(frame(), 540, 260, 740, 460, white), 0.3);
    engine->rootNamed("Puff")->setActive(false);
    EXPECT_LT(coverage(frame(), 0, 0, kWidth, kHeight, white), 0.001);
}

}  // namespace
