// The interface as drawn: colours, placement, text, fill, canvas order, the fade overlay and the
// real main menu, checked by region means and coverage (robust on a software renderer).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>

#include "engine_test_support.h"
#include "gl_fixture.h"
#include "platform/display/ui_renderer.h"

#include <SDL_image.h>

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string fullImage(const std::string& name, const std::string& color, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
        "size": [0, 0]}, {"type": "Image", "color": )" + color + extra + "}]}";
}

std::string canvas(const std::string& name, int order, const std::string& children, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "Canvas", "sortingOrder": )" + std::to_string(order) +
           "}" + extra + R"(], "children": [)" + children + "]}";
}

class UiDraw : public bhtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        bhtest::registerTestTypes();
        std::string pattern = (std::filesystem::temp_directory_path() / "backhoe-ui-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir / "scenes");
    }

    void TearDown() override {
        ui.reset();
        engine.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
        GlTest::TearDown();
    }

    /// Runs one scene made of `objectsJson` and draws a frame over a black background.
    std::vector<uint8_t> drawScene(const std::string& objectsJson, const std::vector<std::string>& overlay = {}) {
        std::ofstream(dir / "scenes" / "Test.json") << "{\"objects\": [" << objectsJson << "]}";
        std::ofstream(dir / "build.json") << R"({"scenes": ["Test"]})";
        bh::Engine::Options o;
        o.contentDir = dir;
        engine = std::make_unique<bh::Engine>(o);
        engine->boot();
        return drawFrame(overlay);
    }

    std::vector<uint8_t> drawFrame(const std::vector<std::string>& overlay = {}) {
        if (!ui) ui = std::make_unique<bh::UiRenderer>(kFont);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui->draw(*engine, kWidth, kHeight, overlay);
        return pixels();
    }

    static void expectColor(const std::array<double, 4>& m, double r, double g, double b, double tol = 12) {
        EXPECT_NEAR(m[0], r, tol);
        EXPECT_NEAR(m[1], g, tol);
        EXPECT_NEAR(m[2], b, tol);
    }

    std::filesystem::path dir;
    std::unique_ptr<bh::Engine> engine;
    std::unique_ptr<bh::UiRenderer> ui;
};

bool bright(int r, int g, int b) { return r > 128 && g > 128 && b > 128; }
bool lit(int r, int g, int b) { return r + g + b > 60; }

TEST_F(UiDraw, FullScreenImageColoursTheFrame) {
    const auto px = drawScene(canvas("C", 0, fullImage("Bg", "[1, 0, 0, 1]")));
    expectColor(mean(px, 0, 0, kWidth, kHeight), 255, 0, 0, 3);
}

TEST_F(UiDraw, CentredPanelLandsWhereTheLayoutSays) {
    // 400 x 200, moved 100 right and 50 up: x 740..1140 -> 540..940, y 260..460 -> 210..410.
    const auto px = drawScene(canvas("C", 0, R"({"name": "Panel", "components": [{"type": "UiRect",
        "anchoredPosition": [100, 50], "size": [400, 200]}, {"type": "Image", "color": [0, 1, 0, 1]}]})"));
    expectColor(mean(px, 545, 215, 935, 405), 0, 255, 0, 3);
    EXPECT_LT(coverage(px, 0, 0, kWidth, 205, lit), 0.001);    // above
    EXPECT_LT(coverage(px, 0, 415, kWidth, kHeight, lit), 0.001);  // below
    EXPECT_LT(coverage(px, 0, 0, 535, kHeight, lit), 0.001);   // left
    EXPECT_LT(coverage(px, 945, 0, kWidth, kHeight, lit), 0.001);  // right
}

TEST_F(UiDraw, TextDrawsItsColourInsideItsRectangle) {
    // A 600 x 120 box at the centre: x 340..940, y 300..420.
    const auto px = drawScene(canvas("C", 0, R"({"name": "Label", "components": [{"type": "UiRect",
        "size": [600, 120]}, {"type": "Text", "text": "HELLO WORLD", "fontSize": 48, "color": [1, 0.2, 0.2, 1]}]})"));
    auto reddish = [](int r, int g, int b) { return r > 120 && g < 100 && b < 100; };
    const double inside = coverage(px, 340, 300, 940, 420, reddish);
    EXPECT_GT(inside, 0.03);
    EXPECT_LT(inside, 0.6);
    // Centred both ways: about as much ink on either side of the middle.
    const double left = coverage(px, 340, 300, 640, 420, reddish), right = coverage(px, 640, 300, 940, 420, reddish);
    EXPECT_NEAR(left, right, 0.5 * std::max(left, right));
    EXPECT_LT(coverage(px, 0, 0, kWidth, 280, lit), 0.001);
    EXPECT_LT(coverage(px, 0, 440, kWidth, kHeight, lit), 0.001);
}

TEST_F(UiDraw, LongTextWrapsInsideItsWidth) {
    // 300 wide at the centre (x 490..790), 400 tall: lines stack instead of running out sideways.
    const auto px = drawScene(canvas("C", 0, R"({"name": "Label", "components": [{"type": "UiRect",
        "size": [300, 400]}, {"type": "Text", "text": "one two three four five six seven eight", "fontSize": 32,
        "color": [1, 1, 1, 1], "alignment": "Left"}]})"));
    EXPECT_LT(coverage(px, 0, 0, 485, kHeight, lit), 0.001);
    EXPECT_LT(coverage(px, 795, 0, kWidth, kHeight, lit), 0.001);
    // Ink on several lines: in the upper and the lower part of the middle band.
    EXPECT_GT(coverage(px, 490, 280, 790, 350, bright), 0.01);
    EXPECT_GT(coverage(px, 490, 370, 790, 440, bright), 0.01);
}

TEST_F(UiDraw, FilledImageAtHalfCoversTheLeftHalf) {
    const auto px = drawScene(canvas("C", 0, fullImage("Bar", "[0, 0, 1, 1]", R"(, "imageType": "Filled", "fillAmount": 0.5)")));
    expectColor(mean(px, 0, 0, 630, kHeight), 0, 0, 255, 3);
    expectColor(mean(px, 650, 0, kWidth, kHeight), 0, 0, 0, 3);
}

TEST_F(UiDraw, TexturedImageShowsItsPictureTimesItsColours) {
    // A 2 x 1 picture, red then green, stretched over the window; a material halves the colour.
    std::filesystem::create_directories(dir / "textures");
    SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(pic, nullptr);
    const uint8_t data[] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::memcpy(pic->pixels, data, sizeof data);
    ASSERT_EQ(IMG_SavePNG(pic, (dir / "textures" / "rg.png").c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(pic);
    std::ofstream(dir / "textures" / "broken.png") << "not a picture";
    std::ofstream(dir / "half.json") << R"({"color": [0.5, 0.5, 0.5, 1]})";

    const auto px = drawScene(canvas("C", 0, fullImage("Pic", "[1, 1, 1, 1]", R"(, "texture": "textures/rg.png")")));
    expectColor(mean(px, 0, 0, 300, kHeight), 255, 0, 0, 12);
    expectColor(mean(px, 980, 0, kWidth, kHeight), 0, 255, 0, 12);
    engine.reset();
    const auto tinted = drawScene(canvas("C", 0, fullImage("Pic", "[1, 1, 1, 1]",
                                                           R"(, "texture": "textures/rg.png", "material": "half.json")")));
    expectColor(mean(tinted, 0, 0, 300, kHeight), 128, 0, 0, 12);
    engine.reset();
    // A picture that does not decode: the plain colour, and one log line.
    const auto plain = drawScene(canvas("C", 0, fullImage("Pic", "[0, 0, 1, 1]", R"(, "texture": "textures/broken.png")")));
    expectColor(mean(plain, 0, 0, kWidth, kHeight), 0, 0, 255, 3);
    size_t lines = 0;
    for (auto& l : engine->log().lines()) lines += l.find("textures/broken.png") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST_F(UiDraw, HigherSortingOrderDrawsInFront) {
    // The front canvas comes first in the hierarchy, so only the order can put it in front.
    const auto px = drawScene(canvas("Front", 5, fullImage("Red", "[1, 0, 0, 1]")) + ", " +
                              canvas("Back", 1, fullImage("Green", "[0, 1, 0, 1]")));
    expectColor(mean(px, 0, 0, kWidth, kHeight), 255, 0, 0, 3);
}

TEST_F(UiDraw, FadeOverlayCoversInFrontAndHidesBehind) {
    const std::string menu = canvas("Menu", 0, fullImage("Bg", "[1, 1, 1, 1]") + R"(, {"name": "Title",
        "components": [{"type": "UiRect", "size": [600, 100]}, {"type": "Text", "text": "MENU", "fontSize": 56}]})");
    for (auto [order, expected] : {std::pair{100, 0.0}, {-1, 255.0}}) {
        SCOPED_TRACE(order);
        const auto px = drawScene(canvas("Fader", order, fullImage("Overlay", "[0, 0, 0, 1]")) + ", " + menu);
        expectColor(mean(px, 0, 0, kWidth, 300), expected, expected, expected, 3);
        engine.reset();
    }
}

TEST_F(UiDraw, DimmingLayerBlendsOverWhatIsBeforeItAndUnderWhatComesAfter) {
    // A half-black layer over the whole screen (drawn by its own program) between two small
    // panels: the one before it darkens to half, the one after it and its text stay as they are.
    const auto panel = [](const std::string& name, int x, const std::string& color) {
        return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchoredPosition": [)" +
               std::to_string(x) + R"(, 0], "size": [200, 200]}, {"type": "Image", "color": )" + color + "}]}";
    };
    const auto px = drawScene(canvas("C", 0, panel("Under", -300, "[1, 0, 0, 1]") + ", " +
                                                 fullImage("Dim", "[0, 0, 0, 0.5]") + ", " + panel("Over", 300, "[0, 1, 0, 1]")));
    expectColor(mean(px, 260, 280, 420, 440), 128, 0, 0, 6);  // under: x 240..440, y 260..460
    expectColor(mean(px, 860, 280, 1020, 440), 0, 255, 0, 3);  // over: x 840..1040
    expectColor(mean(px, 0, 0, kWidth, 200), 0, 0, 0, 3);      // the black background stays black
}

TEST_F(UiDraw, CanvasGroupAlphaFadesItsSubtree) {
    const auto px = drawScene(canvas("C", 0, fullImage("Bg", "[1, 1, 1, 1]"), R"(, {"type": "CanvasGroup", "alpha": 0.5})"));
    expectColor(mean(px, 0, 0, kWidth, kHeight), 128, 128, 128, 12);
}

TEST_F(UiDraw, PressedAndDisabledButtonsLookDarker) {
    const auto px = drawScene(canvas("C", 0, R"({"name": "Off", "components": [{"type": "UiRect",
        "anchoredPosition": [-300, 0], "size": [200, 100]}, {"type": "Image"}, {"type": "Button", "interactable": false}]},
        {"name": "On", "components": [{"type": "UiRect", "anchoredPosition": [300, 0], "size": [200, 100]},
        {"type": "Image"}, {"type": "Button"}]})"));
    EXPECT_LT(mean(px, 250, 320, 430, 400)[0], 200);  // greyed
    EXPECT_GT(mean(px, 850, 320, 1030, 400)[0], 250);  // normal: white
    ui->pointerDown(*engine, {940, 360}, kWidth, kHeight);
    const auto held = drawFrame();
    EXPECT_LT(mean(held, 850, 320, 1030, 400)[0], 220);
}

TEST_F(UiDraw, OverlayLinesSitTopRightOverEverything) {
    const auto px = drawScene(canvas("C", 100, fullImage("Bg", "[0, 0, 1, 1]")), {"60 fps", "frame 16.7 ms"});
    // The lines' backing darkens the corner and white text shows on it.
    EXPECT_LT(mean(px, kWidth - 60, 6, kWidth - 6, 30)[2], 200);
    EXPECT_GT(coverage(px, kWidth - 200, 0, kWidth, 50, bright), 0.01);
    expectColor(mean(px, 0, 200, kWidth - 400, kHeight), 0, 0, 255, 3);
}

std::string panel(const std::string& name, int x, int y, int w, int h, const std::string& color, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchoredPosition": [)" + std::to_string(x) +
           ", " + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + ", " + std::to_string(h) +
           R"(]}, {"type": "Image", "color": )" + color + "}" + extra + "]}";
}

std::string styledCanvas(const std::string& name, int order, const std::string& children) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "Canvas", "styled": true, "sortingOrder": )" +
           std::to_string(order) + R"(}], "children": [)" + children + "]}";
}

TEST_F(UiDraw, StyledPanelsHaveAShadowBelowAGlossAboveAndAnEvenFace) {
    // Over grey, a 400 x 80 button face at the centre (x 440..840, y 320..400). The middle of a
    // face and the band just inside its rim are drawn differently; they must match.
    for (const char* color : {"[0.2, 0.4, 0.9, 1]", "[0.2, 0.4, 0.9, 0.5]"}) {
        SCOPED_TRACE(color);
        const std::string ui = styledCanvas("Ui", 1, panel("Face", 0, 0, 400, 80, color));
        const auto px = drawScene(canvas("Bg", 0, fullImage("Grey", "[0.5, 0.5, 0.5, 1]")) + ", " + ui);
        for (auto [y0, y1] : {std::pair{334, 354}, {366, 386}}) {  // the glossed upper half, the lower half
            const auto edge = mean(px, 448, y0, 452, y1), middle = mean(px, 620, y0, 660, y1);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(edge[c], middle[c], 2) << "channel " << c << " rows " << y0;
        }
        EXPECT_GT(mean(px, 620, 334, 660, 354)[0], mean(px, 620, 366, 660, 386)[0] + 8) << "gloss on the upper half";
        EXPECT_LT(mean(px, 460, 401, 820, 405)[0], 124) << "shadow under the face";
        EXPECT_GT(mean(px, 460, 315, 820, 319)[0], mean(px, 460, 401, 820, 405)[0] + 2) << "lifted: less shadow above";
        expectColor(mean(px, 0, 420, kWidth, kHeight), 128, 128, 128, 1);
        engine.reset();
    }
}

TEST_F(UiDraw, StyledFacesDrawnInPiecesAreSeamless) {
    // A face's inside is drawn by plain fills and its frame by the per-pixel program. Over grey,
    // each face centred: away from the rim every pixel of a half (the gloss splits buttons at the
    // middle) has the colour of that half's middle, the rounded corners stay open and the rim is
    // there on every side.
    struct Case {
        int w, h;
        const char* color;
        bool gloss;
    };
    for (const Case& c : {Case{400, 80, "[0.2, 0.4, 0.9, 1]", true}, Case{160, 50, "[0.9, 0.7, 0.1, 1]", true},
                          Case{600, 300, "[0.2, 0.4, 0.9, 1]", false}, Case{600, 300, "[0.2, 0.4, 0.9, 0.5]", false}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " " + c.color);
        const auto px = drawScene(canvas("Bg", 0, fullImage("Grey", "[0.5, 0.5, 0.5, 1]")) + ", " +
                                  styledCanvas("Ui", 1, panel("Face", 0, 0, c.w, c.h, c.color)));
        const int x0 = 640 - c.w / 2, y0 = 360 - c.h / 2, x1 = x0 + c.w, y1 = y0 + c.h, mid = 360;
        const auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * kWidth + x) * 4]; };
        int worst = 0, wx = 0, wy = 0;
        for (int y = y0 + 5; y < y1 - 5; ++y) {
            if (c.gloss && y >= mid - 2 && y < mid + 2) continue;
            const uint8_t* ref = at(640, c.gloss && y < mid ? (y0 + mid) / 2 : (c.gloss ? (mid + y1) / 2 : mid));
            for (int x = x0 + 5; x < x1 - 5; ++x) {
                // The corners' curve, where the face's edge bends inwards.
                const int dx = std::max({x0 + 18 - x, x - (x1 - 19), 0}), dy = std::max({y0 + 18 - y, y - (y1 - 19), 0});
                if (dx * dx + dy * dy > 8 * 8) continue;
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(at(x, y)[ch] - ref[ch]) > worst) worst = std::abs(at(x, y)[ch] - ref[ch]), wx = x, wy = y;
            }
        }
        EXPECT_LE(worst, 2) << "at " << wx << ", " << wy;
        for (auto [x, y] : {std::pair{x0, y0}, {x1 - 1, y0}, {x0, y1 - 1}, {x1 - 1, y1 - 1}})
            EXPECT_NEAR(at(x, y)[0], 128, 24) << "corner " << x << ", " << y << " open";
        // The outermost row of the face is its rim, not the inside's colour.
        const uint8_t* inside = at(640, c.gloss ? (mid + y1) / 2 : mid);
        for (auto [x, y] : {std::pair{x0, 370}, {x1 - 1, 370}, {640, y0}, {640, y1 - 1}}) {
            int apart = 0;
            for (int ch = 0; ch < 3; ++ch) apart = std::max(apart, std::abs(at(x, y)[ch] - inside[ch]));
            EXPECT_GT(apart, 8) << "rim at " << x << ", " << y;
        }
        engine.reset();
    }
}

TEST_F(UiDraw, LaterPiecesStayInFrontOfWhatTheyOverlap) {
    // Red A (x 340..740) with white lettering across its middle, green B over A's right half
    // (x 540..940), then red C apart from both: B hides A's lettering where it lies over it.
    const std::string label = R"({"name": "Label", "components": [{"type": "UiRect", "anchoredPosition": [-100, 0],
        "size": [400, 100]}, {"type": "Text", "text": "WWWWWWWW", "fontSize": 48, "color": [1, 1, 1, 1]}]})";
    const auto px = drawScene(canvas("C", 0, panel("A", -100, 0, 400, 100, "[1, 0, 0, 1]") + ", " + label + ", " +
                                                 panel("B", 100, 0, 400, 100, "[0, 1, 0, 1]") + ", " +
                                                 panel("C", 0, -250, 200, 60, "[1, 0, 0, 1]")));
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    EXPECT_GT(coverage(px, 360, 320, 535, 400, white), 0.05) << "A's lettering where nothing covers it";
    EXPECT_EQ(coverage(px, 545, 315, 935, 405, white), 0) << "none through B";
    expectColor(mean(px, 545, 315, 935, 405), 0, 255, 0, 3);
    expectColor(mean(px, 545, 585, 735, 635), 255, 0, 0, 3);  // C: x 540..740, y 580..640
}

TEST_F(UiDraw, DimmingStaysRoundAnOpaquePanelOverIt) {
    // Red screen; in a styled canvas a half-black layer, then an opaque 600 x 300 panel at the
    // centre (x 340..940, y 210..510) with its shadow.
    const auto px = drawScene(canvas("Bg", 0, fullImage("Red", "[1, 0, 0, 1]")) + ", " +
                              styledCanvas("Ui", 1, fullImage("Dim", "[0, 0, 0, 0.5]") + ", " +
                                                        panel("Panel", 0, 0, 600, 300, "[0.2, 0.4, 0.9, 1]")));
    expectColor(mean(px, 0, 0, kWidth, 190), 128, 0, 0, 3);      // dimmed above
    expectColor(mean(px, 0, 0, 320, kHeight), 128, 0, 0, 3);     // and beside it
    expectColor(mean(px, 400, 260, 880, 460), 51, 102, 230, 2);  // the face
    // Round the face (its edge is drawn apart from its middle) the red is dimmed everywhere:
    // neither left out nor shown undimmed.
    EXPECT_EQ(coverage(px, 300, 170, 980, 550, [](int r, int, int) { return r > 140 || r < 20; }), 0);
}

TEST_F(UiDraw, RealMainMenuShowsItsTitleAndButton) {
    bh::Engine::Options o;  // the game's own content folder
    engine = std::make_unique<bh::Engine>(o);
    engine->loadSceneNow("MainMenu");
    for (int i = 0; i < 3; ++i) engine->frame();
    const auto px = drawFrame();
    // The title "BACKHOE" in white around y 110 (900 x 90 at 250 above the centre).
    EXPECT_GT(coverage(px, 190, 65, 1090, 155, bright), 0.03);
    EXPECT_LT(coverage(px, 0, 0, kWidth, 40, lit), 0.01);
    // The yellow Play button (360 x 80, 60 above the centre) with its dark label.
    const auto play = mean(px, 470, 270, 810, 330);
    EXPECT_GT(play[0], 150);
    EXPECT_GT(play[1], 100);
    EXPECT_LT(play[2], 80);
    EXPECT_GT(coverage(px, 560, 280, 720, 320, [](int r, int, int) { return r < 100; }), 0.03);
}

}  // namespace
