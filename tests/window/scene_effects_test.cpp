// Models and particles in the 3D view, drawn into a hidden window with the shipped models: a
// model's own colours, its paint in the renderer's colour, a hidden renderer drawing nothing, and
// particles over the scene.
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

TEST_F(SceneEffectsTest, ParticlesDrawOverTheSceneAndGoWithTheirSystem) {
    scene(R"({"name": "Puff", "position": [0, 0.7, 0], "components": [{"type": "ParticleSystem", "emitting": false,
        "burst": 30, "speed": 0, "spread": 0.2, "radius": 0.3, "startSize": 1.2, "endSize": 1.2, "lifetime": 60,
        "startColor": [1, 1, 1, 1], "endColor": [1, 1, 1, 1]}]})");
    EXPECT_GT(coverage(frame(), 540, 260, 740, 460, white), 0.3);
    engine->rootNamed("Puff")->setActive(false);
    EXPECT_LT(coverage(frame(), 0, 0, kWidth, kHeight, white), 0.001);
}

}  // namespace
