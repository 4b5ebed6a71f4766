// The 3D view drawn into a hidden window: sky, shapes, cameras, visibility, see-through shapes,
// textures, shadows and fog. Checks look at region means with wide margins, never single pixels.
#include <SDL_image.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine_test_support.h"
#include "gl_fixture.h"
#include "platform/display/scene_renderer.h"
#include "platform/settings_store.h"

namespace {

using bh::Color;
using bh::MeshRenderer;
using bh::Vec2;
using bh::Vec3;
using Shape = MeshRenderer::Shape;
using Rgba = std::array<double, 4>;

// Builds a small scene object by object in an engine booted from a scratch content folder, draws
// it and judges the pixels read back. Tests place shapes and cameras through the fixture's
// helpers, draw with frame(), and use toScreen() to turn known world points into the spots to
// average. Drawing reads the live objects without advancing the engine, so a test can change a
// field and draw again to compare. The renderer needs the GL context of the base fixture, so it is
// created after that context and destroyed before it.
class SceneRendererTest : public bhtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it is checked
        // here before anything that needs a context is built. TearDown still runs afterwards,
        // which is why it copes with null pointers and an empty dir.
        if (IsSkipped() || HasFatalFailure()) return;
        bhtest::registerTestTypes();
        std::string pattern = (std::filesystem::temp_directory_path() / "backhoe-render-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path from here on. dir is
        // set only after success, which keeps TearDown from removing a folder that was never made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "textures");
        // The only scene listed has no objects, so boot has something to load and whatever appears
        // in a frame was added by the test itself.
        std::ofstream(dir / "build.json") << R"({"scenes": ["Empty"]})";
        std::ofstream(dir / "scenes/Empty.json") << R"({"objects": []})";
        bh::Engine::Options o;
        o.contentDir = dir;
        engine = std::make_unique<bh::Engine>(o);
        engine->boot();
        renderer = std::make_unique<bh::SceneRenderer>();
    }

    void TearDown() override {
        renderer.reset();  // while its context is still current
        engine.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
        GlTest::TearDown();
    }

    // The pose is relative to the parent. Without a parent it is the world pose, which is what
    // lets tests hand the same numbers to toScreen().
    bh::SceneObject& add(const std::string& name, Vec3 pos, Vec3 euler = {0, 0, 0}, Vec3 scale = {1, 1, 1},
                         bh::SceneObject* parent = nullptr) {
        bh::SceneObject& o = engine->createObject(name, parent);
        o.transform().setLocalPosition(pos);
        o.transform().setLocalEuler(euler);
        o.transform().setLocalScale(scale);
        return o;
    }

    // Takes scale before euler, the reverse of add(). Both are Vec3, so swapped arguments would
    // compile and quietly give a wrong pose.
    MeshRenderer& shape(const std::string& name, Shape kind, Vec3 pos, Color color, Vec3 scale = {1, 1, 1},
                        Vec3 euler = {0, 0, 0}) {
        auto* mr = add(name, pos, euler, scale).addComponent<MeshRenderer>();
        mr->shape = kind;
        mr->color = color;
        return *mr;
    }

    bh::Camera& camera(const std::string& name, Vec3 pos, Vec3 euler = {0, 0, 0}) {
        return *add(name, pos, euler).addComponent<bh::Camera>();
    }

    std::vector<uint8_t> frame() {
        renderer->draw(*engine, kWidth, kHeight);
        // The check follows each draw and is not fatal, so a GL error is reported next to the
        // picture checks that may explain it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels();
    }

    /// Where a world point lands on screen for `cam` (pixels, top-left origin): the camera looks
    /// along its +Z with +Y up and +X to the right.
    static Vec2 toScreen(const bh::Camera& cam, Vec3 world) {
        // World to camera space: subtract the position, then undo the rotation. The camera's scale
        // plays no part.
        const Vec3 local = glm::inverse(cam.transform().rotation()) * (world - cam.transform().position());
        // The field of view is vertical: only x is divided by the aspect below. At 90 degrees f is
        // 1, so a point as far up as it is ahead lands on the top edge.
        const float f = 1.0f / std::tan(glm::radians(cam.fieldOfView) / 2);
        const float aspect = static_cast<float>(kWidth) / kHeight;
        // Needs a point in front of the camera: local.z of 0 divides by zero, and a negative one
        // gives a mirrored position.
        const float ndcX = local.x * f / aspect / local.z, ndcY = local.y * f / local.z;
        // Maps -1..1 to pixels and flips y, since rows count downwards: ndcY 1 gives row 0, ndcY 0
        // the middle row.
        return {(ndcX + 1) / 2 * kWidth, (1 - ndcY) / 2 * kHeight};
    }

    /// Mean colour of a square of 2r pixels around `p`.
    static Rgba around(const std::vector<uint8_t>& px, Vec2 p, int r = 10) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        // The square is clipped to the frame: with r 10, the point (20, 20) averages 10..30 both
        // ways. A point far outside would leave the left bound beyond the right one, so callers
        // pass visible points.
        return mean(px, std::max(x - r, 0), std::max(y - r, 0), std::min(x + r, kWidth), std::min(y + r, kHeight));
    }

    static Rgba centre(const std::vector<uint8_t>& px) { return around(px, {kWidth / 2, kHeight / 2}, 40); }

    // Colours run 0..1 and the means 0..255, hence the factor. Alpha is not compared.
    static void expectColour(const Rgba& got, const Color& want, double tolerance, const char* what) {
        EXPECT_NEAR(got[0], want.r * 255, tolerance) << what;
        EXPECT_NEAR(got[1], want.g * 255, tolerance) << what;
        EXPECT_NEAR(got[2], want.b * 255, tolerance) << what;
    }

    static bool reddish(const Rgba& c) { return c[0] > 80 && c[0] > c[1] + 50 && c[0] > c[2] + 50; }
    // The default sky, about (140, 186, 230), must not count as blue: its blue is above 80 and
    // well over its red, but only 44 over its green. Narrowing the margin of 50 to below that
    // would let empty sky pass as a blue shape.
    static bool bluish(const Rgba& c) { return c[2] > 80 && c[2] > c[0] + 50 && c[2] > c[1] + 50; }

    /// Writes a PNG of `w` x `h` into the scratch content: left half red, right half green.
    void writeHalvesPng(const std::string& rel, int w, int h) {
        // RGBA32 names a byte order, not a packed layout, so p[0] is red on any machine.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(s, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are stepped by pitch, which may be larger than w * 4.
                auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
                // With w 16, columns 0..7 are red and 8..15 green. An odd width gives the extra
                // column to green.
                const bool left = x < w / 2;
                p[0] = left ? 255 : 0;
                p[1] = left ? 0 : 255;
                p[2] = 0;
                p[3] = 255;
            }
        ASSERT_EQ(IMG_SavePNG(s, (dir / rel).string().c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }

    int logLinesWith(const std::string& text) const {
        int n = 0;
        // Counts lines that contain the text, not occurrences: each match adds 1 however often the
        // text repeats in it.
        for (auto& l : engine->log().lines()) n += l.find(text) != std::string::npos;
        return n;
    }

    // The colour expected when the scene has no SceneLook. It restates the renderer's default, so
    // the two must change together.
    static constexpr Color kDefaultSky{0.55f, 0.73f, 0.9f, 1};
    static constexpr Color kRed{1, 0, 0, 1};
    static constexpr Color kBlue{0, 0, 1, 1};

    std::filesystem::path dir;
    std::unique_ptr<bh::Engine> engine;
    std::unique_ptr<bh::SceneRenderer> renderer;
};

TEST_F(SceneRendererTest, WithoutCameraTheFrameIsTheSky) {
    shape("Box", Shape::Box, {0, 0, 3}, kRed);  // nothing looks at it
    // Averaging the whole frame still notices a stray box: red over 3% of the pixels would lower
    // the green mean by more than 5, past the tolerance of 3.
    expectColour(mean(frame(), 0, 0, kWidth, kHeight), kDefaultSky, 3, "default sky");
    EXPECT_EQ(renderer->stats().cameras, 0);

    auto* look = add("Look", {0, 0, 0}).addComponent<bh::SceneLook>();
    look->skyColor = {0.2f, 0.1f, 0.05f, 1};
    expectColour(mean(frame(), 0, 0, kWidth, kHeight), look->skyColor, 3, "the look's sky");
}

// Every shape kind, seen from a camera looking along +Z, covers the centre and leaves the corners.
TEST_F(SceneRendererTest, EveryShapeCoversTheCentreAndLeavesTheCorners) {
    camera("Camera", {0, 1, -5});
    MeshRenderer& mr = shape("Shape", Shape::Box, {0, 1, 0}, kRed, {1.5f, 1.5f, 1.5f});
    struct Case {
        Shape kind;
        Vec3 euler;
    };
    // The plane is stood up to face the camera.
    for (const Case& c : {Case{Shape::Box, {}}, Case{Shape::Cylinder, {}}, Case{Shape::Sphere, {}},
                          Case{Shape::Capsule, {}}, Case{Shape::Plane, {-90, 0, 0}}, Case{Shape::Plane, {90, 0, 0}}}) {
        // The same object changes kind and rotation between draws, so the renderer has to read
        // both afresh. The two plane cases turn opposite faces to the camera, so the plane must
        // show from either side.
        mr.shape = c.kind;
        mr.transform().setLocalEuler(c.euler);
        const auto px = frame();
        const int kind = static_cast<int>(c.kind);
        EXPECT_TRUE(reddish(centre(px))) << "shape " << kind << " centre " << centre(px)[0] << "," << centre(px)[1];
        for (Vec2 corner : {Vec2{20, 20}, Vec2{kWidth - 20, 20}, Vec2{20, kHeight - 20}, Vec2{kWidth - 20, kHeight - 20}})
            expectColour(around(px, corner), kDefaultSky, 3, "corner");
        EXPECT_EQ(renderer->stats().cameras, 1);
        EXPECT_EQ(renderer->stats().shapes, 1);
        // Only a lower bound: how many calls a shape takes is left to the renderer.
        EXPECT_GE(renderer->stats().drawCalls, 1);
    }
}

// +X is to the right of a camera looking along +Z, and a turned camera sees what it is turned to.
TEST_F(SceneRendererTest, CameraPoseDecidesWhereThingsAppear) {
    bh::Camera& cam = camera("Camera", {0, 1, -6});
    shape("Right", Shape::Box, {2.5f, 1, 0}, kRed);
    shape("Up", Shape::Box, {0, 3, 0}, kBlue);
    auto px = frame();
    EXPECT_TRUE(reddish(around(px, toScreen(cam, {2.5f, 1, 0}), 20)));
    // Pins the projection as well as the picture: the point has to fall clearly right of the
    // middle, so the colour check above cannot pass on a spot near the centre.
    EXPECT_GT(toScreen(cam, {2.5f, 1, 0}).x, kWidth * 0.6f);
    EXPECT_TRUE(bluish(around(px, toScreen(cam, {0, 3, 0}), 20)));
    EXPECT_LT(toScreen(cam, {0, 3, 0}).y, kHeight * 0.35f);
    expectColour(around(px, {kWidth * 0.25f, kHeight / 2}, 40), kDefaultSky, 3, "left of the view");

    // Turned a quarter to the right and moved, the camera looks along +X at the red box.
    cam.transform().setLocalPosition({-4, 1, 0});
    // A yaw of 90 turns +Z to +X. From (-4, 1, 0) the red box is 6.5 straight ahead, while the
    // blue one, with its underside at y 2.5, stays above the line of sight.
    cam.transform().setLocalEuler({0, 90, 0});
    px = frame();
    EXPECT_TRUE(reddish(centre(px)));
}

TEST_F(SceneRendererTest, ShapesOfAKindDrawnTogetherKeepTheirOwnPlaceColourAndSize) {
    // Shapes of one kind, program and texture go out in one draw: each must still land where its
    // own transform puts it, in its own colour, at its own size, see-through ones included.
    bh::Camera& cam = camera("Camera", {0, 1, -8});
    const Color green{0, 1, 0, 1};
    shape("Left", Shape::Box, {-3, 1, 0}, kRed);
    shape("Middle", Shape::Box, {0, 1, 0}, kBlue, {0.5f, 0.5f, 0.5f});
    shape("Right", Shape::Box, {3, 1, 0}, green, {1, 2, 1});
    shape("Tall", Shape::Box, {3, 2.6f, 0}, kBlue, {0.5f, 0.5f, 0.5f});  // on top of the right one
    shape("Glass", Shape::Box, {-2.25f, 1, -2}, {1, 1, 1, 0.5f});  // between the camera and the red box
    auto px = frame();
    EXPECT_LT(renderer->stats().drawCalls, 5) << "one draw for the opaque boxes, one for the see-through";
    EXPECT_EQ(renderer->stats().shapes, 5);
    const Rgba left = around(px, toScreen(cam, {-3, 1, 0}), 6);
    EXPECT_GT(left[0], left[1] + 40) << "red behind the glass";
    EXPECT_GT(left[1], 60) << "the white glass over it";
    EXPECT_TRUE(bluish(around(px, toScreen(cam, {0, 1, 0}), 5)));
    expectColour(around(px, toScreen(cam, {0, 1.6f, 0}), 3), kDefaultSky, 3, "above the half-size box");
    const Rgba right = around(px, toScreen(cam, {3, 1.7f, 0}), 5);
    EXPECT_TRUE(right[1] > 80 && right[1] > right[0] + 50 && right[1] > right[2] + 50) << "the tall green box";
    EXPECT_TRUE(bluish(around(px, toScreen(cam, {3, 2.6f, 0}), 4)));
}

TEST_F(SceneRendererTest, CamerasDrawByDepthAndSwitchWithTheirObjects) {
    // The higher camera comes first among the objects: depth decides, not hierarchy order.
    bh::Camera& high = camera("High", {100, 1, -5});
    shape("Blue", Shape::Box, {101.5f, 1, 0}, kBlue);
    high.depth = 5;
    // Without clearing, the colours the lower camera drew must survive where this one draws
    // nothing.
    high.clearSky = false;
    bh::Camera& low = camera("Low", {0, 1, -5});
    low.depth = 2;
    shape("Red", Shape::Box, {-1.5f, 1, 0}, kRed);

    // Relative to their cameras the boxes are at (-1.5, 0, 5) and (1.5, 0, 5), so the two spots
    // mirror each other about the middle and do not overlap.
    const Vec2 left = toScreen(low, {-1.5f, 1, 0}), right = toScreen(high, {101.5f, 1, 0});
    auto px = frame();
    EXPECT_TRUE(reddish(around(px, left, 20))) << "the lower camera's picture stays";
    EXPECT_TRUE(bluish(around(px, right, 20))) << "the higher camera draws over it";
    EXPECT_EQ(renderer->stats().cameras, 2);

    high.object().setActive(false);
    px = frame();
    EXPECT_TRUE(reddish(around(px, left, 20)));
    expectColour(around(px, right, 20), kDefaultSky, 3, "without the higher camera");
    EXPECT_EQ(renderer->stats().cameras, 1);

    // Back on and clearing the sky, the higher camera hides the lower one's picture.
    high.object().setActive(true);
    high.clearSky = true;
    px = frame();
    expectColour(around(px, left, 20), kDefaultSky, 3, "covered by the higher camera's sky");
    EXPECT_TRUE(bluish(around(px, right, 20)));
}

TEST_F(SceneRendererTest, InactiveObjectsAndDisabledShapesAreNotDrawn) {
    camera("Camera", {0, 1, -5});
    bh::SceneObject& parent = add("Parent", {0, 0, 0});
    auto* mr = add("Box", {0, 1, 0}, {}, {1.5f, 1.5f, 1.5f}, &parent).addComponent<MeshRenderer>();
    mr->color = kRed;
    // Proves the box is visible to begin with. Otherwise the hidden cases below could pass on a
    // scene that never drew it.
    ASSERT_TRUE(reddish(centre(frame())));

    struct Case {
        const char* what;
        std::function<void(bool)> set;  // false: hidden
    };
    const Case cases[] = {
        {"object inactive", [&](bool on) { mr->object().setActive(on); }},
        {"parent inactive", [&](bool on) { parent.setActive(on); }},
        {"renderer disabled", [&](bool on) { mr->setEnabled(on); }},
    };
    for (const Case& c : cases) {
        c.set(false);
        expectColour(centre(frame()), kDefaultSky, 3, c.what);
        EXPECT_EQ(renderer->stats().shapes, 0) << c.what;
        // Undone before the next case, so each one starts from a visible box and tests a single
        // switch.
        c.set(true);
        EXPECT_TRUE(reddish(centre(frame()))) << c.what << " undone";
    }
}

TEST_F(SceneRendererTest, SeeThroughShapeBlendsOverWhatIsBehind) {
    camera("Camera", {0, 1, -5});
    // The glass comes first among the objects: it must still be drawn after the box behind it.
    shape("Glass", Shape::Plane, {0, 1, -1}, {0, 0, 1, 0.5f}, {3, 1, 3}, {-90, 0, 0});
    // The box spans z 0..2 and the glass stands at z -1, nearer to the camera at z -5.
    shape("Box", Shape::Box, {0, 1, 1}, kRed, {2, 2, 2});
    const Rgba c = centre(frame());
    // Half blue over red leaves about equal shares of both and hardly any green, so sky or either
    // shape alone fails one of these three checks.
    EXPECT_GT(c[0], 60);
    EXPECT_GT(c[2], 60);
    EXPECT_LT(c[1], 60);
    // Beside the box the glass shows the sky through it.
    const Rgba side = around(pixels(), toScreen(*engine->findComponent<bh::Camera>(), {1.3f, 1, -1}));
    EXPECT_GT(side[2], side[0] + 50);
    EXPECT_GT(side[1], 60);
}

TEST_F(SceneRendererTest, TextureIsDrawnAndItsOffsetShiftsIt) {
    writeHalvesPng("textures/halves.png", 16, 16);
    auto material = std::make_shared<bh::Material>();
    material->mainTexture = engine->assets().load<bh::Texture>("textures/halves.png");
    bh::Camera& cam = camera("Camera", {0, 1, -5});
    MeshRenderer& mr = shape("Panel", Shape::Plane, {0, 1, 0}, {1, 1, 1, 1}, {4, 1, 4}, {-90, 0, 0});
    mr.material = material;

    // The panel spans x -2..2, so these points sit in the middle of its halves.
    const Vec2 a = toScreen(cam, {-1, 1, 0}), b = toScreen(cam, {1, 1, 0});
    auto px = frame();
    const Rgba a0 = around(px, a, 20), b0 = around(px, b, 20);
    // One side red, the other green: textured, not the plain white of the colour.
    const bool aRed = a0[0] > a0[1] + 80;
    EXPECT_TRUE(aRed ? b0[1] > b0[0] + 80 : (a0[1] > a0[0] + 80 && b0[0] > b0[1] + 80));

    material->mainTextureOffset = {0.5f, 0};
    px = frame();
    const Rgba a1 = around(px, a, 20), b1 = around(px, b, 20);
    EXPECT_EQ(a1[0] > a1[1], !aRed) << "half a turn of offset swaps the halves";
    EXPECT_EQ(b1[0] > b1[1], aRed);

    // Repeating twice over the panel puts both colours on each half.
    material->mainTextureOffset = {0, 0};
    mr.textureScale = {2, 1};
    px = frame();
    // Two repeats make four bands, each 1 wide, so -1.5 and -0.5 are the centres of neighbouring
    // bands and must differ in colour.
    const Rgba q = around(px, toScreen(cam, {-1.5f, 1, 0}), 15), r = around(px, toScreen(cam, {-0.5f, 1, 0}), 15);
    EXPECT_EQ(q[0] > q[1], !(r[0] > r[1]));
}

// A plane too large to draw in one piece is drawn in tiles; the texture runs across them as over
// one plane: three repeats over 60 m give six stripes of 10 m, alternating.
TEST_F(SceneRendererTest, LargePlaneKeepsItsTextureAcrossTiles) {
    writeHalvesPng("textures/halves.png", 16, 16);
    auto material = std::make_shared<bh::Material>();
    material->mainTexture = engine->assets().load<bh::Texture>("textures/halves.png");
    bh::Camera& cam = camera("Camera", {0, 1, -40});
    MeshRenderer& mr = shape("Wall", Shape::Plane, {0, 1, 0}, {1, 1, 1, 1}, {60, 1, 60}, {-90, 0, 0});
    mr.material = material;
    mr.textureScale = {3, 1};
    const auto px = frame();
    bool previousRed = false;
    for (int k = 0; k < 6; ++k) {
        const Rgba c = around(px, toScreen(cam, {-25.0f + 10.0f * static_cast<float>(k), 1, 0}), 6);
        const bool red = c[0] > c[1] + 80, green = c[1] > c[0] + 80;
        EXPECT_TRUE(red || green) << "stripe " << k;
        if (k > 0) {
            EXPECT_NE(red, previousRed) << "stripes " << k - 1 << " and " << k;
        }
        previousRed = red;
    }
}

TEST_F(SceneRendererTest, BrokenTextureIsLoggedOnceAndDrawnPlain) {
    std::ofstream(dir / "textures/broken.png") << "not a picture";
    auto material = std::make_shared<bh::Material>();
    // The shape is white, so red can only come from the material's colour, which must still apply
    // when the picture cannot be used.
    material->color = {1, 0, 0, 1};
    material->mainTexture = engine->assets().load<bh::Texture>("textures/broken.png");
    camera("Camera", {0, 1, -5});
    shape("Box", Shape::Box, {0, 1, 0}, {1, 1, 1, 1}, {1.5f, 1.5f, 1.5f}).material = material;
    EXPECT_TRUE(reddish(centre(frame())));
    // The second frame matters for the count below: a failure retried on every draw would log
    // again.
    EXPECT_TRUE(reddish(centre(frame())));
    EXPECT_EQ(logLinesWith("textures/broken.png"), 1);
}

// Light straight down; a slab hangs over a grey floor. The floor under it is dark only when the
// light casts shadows and the slab casts them.
TEST_F(SceneRendererTest, ShadowDarkensTheFloorBelowACaster) {
    bh::Camera& cam = camera("Camera", {0, 6, -10}, {31, 0, 0});
    shape("Floor", Shape::Plane, {0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}, {40, 1, 40});
    MeshRenderer& slab = shape("Slab", Shape::Box, {0, 2, 0}, {0.5f, 0.5f, 0.5f, 1}, {2.5f, 0.3f, 2.5f});
    auto* sun = add("Sun", {0, 10, 0}, {90, 0, 0}).addComponent<bh::DirectionalLight>();
    sun->color = {1, 1, 1, 1};

    const Vec2 below = toScreen(cam, {0, 0, -0.6f}), open = toScreen(cam, {4, 0, -0.6f});
    struct Case {
        const char* what;
        bool shadows, casts, dark;
        int setting = 1;  // the settings store's "shadows"
    };
    for (const Case& c : {Case{"shadows on", true, true, true}, Case{"light without shadows", false, true, false},
                          Case{"slab casts none", true, false, false}, Case{"shadows off in the settings", true, true, false, 0}}) {
        sun->shadows = c.shadows;
        slab.castShadows = c.casts;
        engine->store().setInt("shadows", c.setting);
        const auto px = frame();
        const Rgba under = around(px, below, 8), lit = around(px, open, 8);
        if (c.dark) EXPECT_LT(under[0], lit[0] * 0.6) << c.what;
        else EXPECT_NEAR(under[0], lit[0], 12) << c.what;
    }
}

// The map is kept while nothing in it moves (a tremble of a millimetre included) and follows a
// caster that moved: the shadow is under the slab where it is now.
TEST_F(SceneRendererTest, ShadowMapIsRedrawnOnlyWhenACasterMoves) {
    bh::Camera& cam = camera("Camera", {0, 6, -10}, {31, 0, 0});
    shape("Floor", Shape::Plane, {0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}, {40, 1, 40});
    bh::SceneObject& slab = shape("Slab", Shape::Box, {0, 2, 0}, {0.5f, 0.5f, 0.5f, 1}, {2.5f, 0.3f, 2.5f}).object();
    add("Sun", {0, 10, 0}, {90, 0, 0}).addComponent<bh::DirectionalLight>()->color = {1, 1, 1, 1};

    frame();
    EXPECT_TRUE(renderer->stats().shadowRedrawn) << "the first frame fills the map";
    frame();
    EXPECT_FALSE(renderer->stats().shadowRedrawn) << "nothing moved";
    slab.transform().setLocalPosition({0.001f, 2, 0});
    frame();
    EXPECT_FALSE(renderer->stats().shadowRedrawn) << "a millimetre shows in no shadow";
    slab.transform().setLocalPosition({3, 2, 0});
    const auto px = frame();
    EXPECT_TRUE(renderer->stats().shadowRedrawn) << "the slab moved";
    const Rgba under = around(px, toScreen(cam, {3, 0, -0.6f}), 8), left = around(px, toScreen(cam, {-0.5f, 0, -0.6f}), 8);
    EXPECT_LT(under[0], left[0] * 0.6) << "the shadow went with the slab";
}

// "renderScale" draws the view at a share of the resolution and fills the frame with it; without
// the key (and no automatic scaling) the view is drawn at full size. The override wins.
TEST_F(SceneRendererTest, RenderScaleFromTheSettingsFillsTheFrame) {
    camera("Camera", {0, 1, -5});
    shape("Box", Shape::Box, {0, 1, 0}, kRed, {1.5f, 1.5f, 1.5f});
    struct Case {
        int stored;     // the settings key; -1: none
        int override_;  // SceneRenderer::setScaleOverride
        int drawn;
    };
    for (const Case& c : {Case{-1, -1, 100}, Case{0, -1, 100}, Case{50, -1, 50}, Case{75, -1, 75}, Case{10, -1, 50},
                          Case{300, -1, 100}, Case{50, 80, 80}}) {
        SCOPED_TRACE("renderScale " + std::to_string(c.stored) + ", override " + std::to_string(c.override_));
        if (c.stored < 0) engine->store().deleteKey("renderScale");
        else engine->store().setInt("renderScale", c.stored);
        renderer->setScaleOverride(c.override_);
        const auto px = frame();
        EXPECT_EQ(renderer->stats().scalePercent, c.drawn);
        EXPECT_TRUE(reddish(centre(px)));
        expectColour(around(px, {20, 20}), kDefaultSky, 6, "top-left corner");
        expectColour(around(px, {kWidth - 20, kHeight - 20}), kDefaultSky, 6, "bottom-right corner");
    }
}

TEST_F(SceneRendererTest, FogTintsFarShapesMoreThanNearOnes) {
    bh::Camera& cam = camera("Camera", {0, 1, -5});
    auto* look = add("Look", {0, 0, 0}).addComponent<bh::SceneLook>();
    look->fog = true;
    look->fogColor = {0, 1, 0, 1};
    // The near box's face is 2.6 from the camera, before the fog starts. The far one's is 41 deep,
    // (41 - 5) / 55 or about 65% of the way to the end.
    look->fogStart = 5;
    look->fogEnd = 60;
    shape("Near", Shape::Box, {-1, 1, -2}, kRed, {0.8f, 0.8f, 0.8f});
    shape("Far", Shape::Box, {10, 1, 40}, kRed, {8, 8, 8});
    const auto px = frame();
    // Aims at the front faces: -2 - 0.4 and 40 - 4.
    const Rgba nearBox = around(px, toScreen(cam, {-1, 1, -2.4f}), 8), farBox = around(px, toScreen(cam, {10, 1, 36}), 8);
    EXPECT_TRUE(reddish(nearBox));
    EXPECT_GT(farBox[1], nearBox[1] + 80) << "the far box is greener";

    look->fog = false;
    EXPECT_TRUE(reddish(around(frame(), toScreen(cam, {10, 1, 36}), 8))) << "no fog: the far box stays red";
}

// A horizon colour turns the flat sky into a gradient up to the sky colour, with the sun's disc
// where the light comes from; without it the sky stays one colour.
TEST_F(SceneRendererTest, HorizonColourGivesAGradientSkyWithTheSun) {
    bh::Camera& cam = camera("Camera", {0, 1, 0});
    auto* look = add("Look", {0, 0, 0}).addComponent<bh::SceneLook>();
    look->fog = false;
    look->skyColor = kBlue;
    // The sun 20 degrees up, ahead and a little to the right: its light travels toward the camera.
    add("Sun", {0, 10, 0}, {20, 190, 0}).addComponent<bh::DirectionalLight>();
    const Vec2 top{kWidth / 2.0f, 8}, horizon{kWidth / 4.0f, kHeight / 2.0f};
    auto px = frame();
    expectColour(around(px, top), kBlue, 3, "flat sky, top");
    expectColour(around(px, horizon), kBlue, 3, "flat sky, horizon");

    look->horizonColor = {1, 1, 1, 1};
    px = frame();
    const Rgba up = around(px, top), low = around(px, horizon);
    EXPECT_GT(low[0], up[0] + 60) << "paler at the horizon";
    EXPECT_GT(up[2], 150) << "blue overhead";
    const Vec2 sunAt = toScreen(cam, Vec3(0, 1, 0) + 100.0f * -glm::normalize(bh::quatFromEuler({20, 190, 0}) * Vec3(0, 0, 1)));
    const Rgba disc = around(px, sunAt, 2);
    EXPECT_GT(disc[0], 235) << "the sun's disc";
    EXPECT_GT(disc[2], 200);
}

}  // namespace
