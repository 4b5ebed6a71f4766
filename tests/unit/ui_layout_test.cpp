// Interface layout and pointer handling without a window: where rectangles land at several window
// sizes, and which presses reach buttons, sliders and scroll views.
#include <cmath>

#include "engine_test_support.h"
#include "platform/display/ui_layout.h"
#include "platform/display/ui_renderer.h"

namespace {

using bh::UiBox;
using bh::Vec2;

void expectBox(const UiBox& b, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(b.x0, x0, 0.01f);
    EXPECT_NEAR(b.y0, y0, 0.01f);
    EXPECT_NEAR(b.x1, x1, 0.01f);
    EXPECT_NEAR(b.y1, y1, 0.01f);
}

bh::UiRect rect(Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 pos, Vec2 size) {
    bh::UiRect r;
    r.anchorMin = amin;
    r.anchorMax = amax;
    r.pivot = pivot;
    r.anchoredPosition = pos;
    r.size = size;
    return r;
}

struct PlaceCase {
    const char* name;
    bh::UiRect r;
    UiBox expected;  // at 1280 x 720
};

TEST(UiLayoutPlace, AnchorsPivotsAndStretchAtReferenceSize) {
    const UiBox window{0, 0, 1280, 720};
    const PlaceCase cases[] = {
        {"centred, moved right and up", rect({.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 50}, {200, 100}),
         {640, 260, 840, 360}},
        {"top-right corner", rect({1, 1}, {1, 1}, {1, 1}, {-24, -24}, {220, 64}), {1036, 24, 1256, 88}},
        {"bottom-left corner", rect({0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 30}), {10, 670, 60, 700}},
        {"full stretch", rect({0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}), {0, 0, 1280, 720}},
        {"stretch inset by a negative size", rect({0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -20}), {20, 10, 1260, 710}},
        {"bottom strip", rect({0, 0}, {1, 0}, {.5f, 0}, {0, 0}, {0, 80}), {0, 640, 1280, 720}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBox(bh::placeRect(window, c.r, 1), c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1);
    }
}

TEST(UiLayoutPlace, ScaleUsesBothWindowSides) {
    EXPECT_FLOAT_EQ(bh::uiScale(1280, 720), 1);
    EXPECT_FLOAT_EQ(bh::uiScale(1920, 1080), 1.5f);
    EXPECT_NEAR(bh::uiScale(800, 600), std::sqrt(800.f / 1280 * 600.f / 720), 1e-5);
    EXPECT_NEAR(bh::uiScale(2560, 720), std::sqrt(2.f), 1e-5);  // wider alone still grows
    EXPECT_FLOAT_EQ(bh::uiScale(0, 720), 1);                    // a minimised window
}

class UiLayoutScene : public bhtest::EngineTest {
protected:
    // A canvas with a centred panel holding a top-left badge, a stretched label and an element
    // without a rectangle; plus a top-right corner box.
    void SetUp() override {
        EngineTest::SetUp();
        scene("Menu", R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "components": [{"type": "UiRect", "anchoredPosition": [0, 100], "size": [600, 300]},
                                             {"type": "Image"}],
             "children": [
                {"name": "Badge", "components": [{"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [0, 1],
                                                   "pivot": [0, 1], "anchoredPosition": [10, -10], "size": [80, 40]}]},
                {"name": "Label", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                   "size": [0, 0]}, {"type": "Text", "text": "Hi"}]},
                {"name": "Plain", "components": [{"type": "Image"}]},
                {"name": "Hidden", "active": false, "components": [{"type": "Image"}]}]},
            {"name": "Corner", "components": [{"type": "UiRect", "anchorMin": [1, 1], "anchorMax": [1, 1],
                                               "pivot": [1, 1], "anchoredPosition": [-24, -24], "size": [220, 64]}]}]}])");
        boot();
    }

    UiBox box(const bh::UiLayout& l, const std::string& path) {
        const bh::UiNode* n = l.find(&object(path));
        if (!n) throw std::runtime_error("not laid out: " + path);
        return n->rect;
    }
};

TEST_F(UiLayoutScene, NestedRectanglesAtReferenceSize) {
    const bh::UiLayout l = bh::layoutUi(eng(), 1280, 720);
    ASSERT_EQ(l.canvases.size(), 1u);
    expectBox(box(l, "/Canvas"), 0, 0, 1280, 720);
    expectBox(box(l, "/Canvas/Panel"), 340, 110, 940, 410);
    expectBox(box(l, "/Canvas/Panel/Badge"), 350, 120, 430, 160);
    expectBox(box(l, "/Canvas/Panel/Label"), 340, 110, 940, 410);
    expectBox(box(l, "/Canvas/Panel/Plain"), 340, 110, 940, 410);  // no rectangle: the parent's
    expectBox(box(l, "/Canvas/Corner"), 1036, 24, 1256, 88);
    EXPECT_EQ(l.find(&object("/Canvas/Panel/Hidden")), nullptr);
}

TEST_F(UiLayoutScene, FollowsOtherWindowSizesAndStaysInside) {
    for (auto [w, h] : {std::pair{1920, 1080}, {800, 600}, {1024, 768}, {2560, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const bh::UiLayout l = bh::layoutUi(eng(), w, h);
        const float s = bh::uiScale(w, h);
        const UiBox panel = box(l, "/Canvas/Panel");
        EXPECT_NEAR(panel.width(), 600 * s, 0.01f);
        EXPECT_NEAR((panel.x0 + panel.x1) / 2, w / 2.f, 0.01f);
        EXPECT_NEAR((panel.y0 + panel.y1) / 2, h / 2.f - 100 * s, 0.01f);
        const UiBox corner = box(l, "/Canvas/Corner");
        EXPECT_NEAR(corner.x1, w - 24 * s, 0.01f);
        EXPECT_NEAR(corner.y0, 24 * s, 0.01f);
        for (const UiBox& b : {panel, corner, box(l, "/Canvas/Panel/Badge")}) {
            EXPECT_GE(b.x0, 0);
            EXPECT_GE(b.y0, 0);
            EXPECT_LE(b.x1, w);
            EXPECT_LE(b.y1, h);
        }
    }
    expectBox(box(bh::layoutUi(eng(), 1920, 1080), "/Canvas/Panel/Badge"), 525, 180, 645, 240);
}

// Another placement applies while the window, in reference units, is within its bounds; what it
// leaves out keeps the element's own values. The first placement that applies wins.
TEST(UiLayoutPlace, OtherPlacementsFollowTheWindowsShape) {
    bh::UiRect r = rect({0, 1}, {0, 1}, {0, 1}, {600, -24}, {130, 64});
    bh::UiPlacement narrow;
    narrow.maxWidth = 1200;
    narrow.anchoredPosition = {24, -100};
    bh::UiPlacement shortAndNarrow;
    shortAndNarrow.maxWidth = 1200;
    shortAndNarrow.maxHeight = 500;
    shortAndNarrow.size = {10, 10};
    r.placements = {narrow, shortAndNarrow};
    const struct {
        int w, h;
        UiBox expected;
    } cases[] = {
        {1280, 720, {600, 24, 730, 88}},   // 1280 x 720 reference units: its own place
        {2560, 720, {848.5f, 33.9f, 1032.4f, 124.5f}},  // wider: still its own (1810 x 509 units)
        {480, 700, {14.5f, 60.4f, 93.0f, 99.0f}},       // 795 units wide: the narrow one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const float s = bh::uiScale(c.w, c.h);
        const UiBox b = bh::placeRect({0, 0, float(c.w), float(c.h)}, r, s, Vec2(c.w, c.h) / s);
        EXPECT_NEAR(b.x0, c.expected.x0, 0.5f);
        EXPECT_NEAR(b.y0, c.expected.y0, 0.5f);
        EXPECT_NEAR(b.x1, c.expected.x1, 0.5f);
        EXPECT_NEAR(b.y1, c.expected.y1, 0.5f);
    }
    // Both bounds must hold: a short, narrow window takes the first that fits, the narrow one.
    EXPECT_EQ(r.placementFor(700, 400), &r.placements[0]);
    r.placements = {shortAndNarrow, narrow};
    EXPECT_EQ(r.placementFor(700, 400), &r.placements[0]);
    EXPECT_EQ(r.placementFor(700, 800), &r.placements[1]);
    EXPECT_EQ(r.placementFor(1300, 400), nullptr);
}

// ---- pointer ----

class UiLayoutPointer : public bhtest::EngineTest {
protected:
    static constexpr int W = 1280, H = 720;

    // A button at the centre (200 x 100), a slider below it (400 x 40 at y -200, range 10..20),
    // an optional higher canvas with a full-screen image of `coverAlpha`, and a group around the
    // controls.
    void build(const std::string& groupJson = "", float coverAlpha = -1, const std::string& buttonExtra = "") {
        std::string cover;
        if (coverAlpha >= 0)
            cover = R"(, {"name": "Cover", "components": [{"type": "Canvas", "sortingOrder": 100}], "children": [
                {"name": "Overlay", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                 "size": [0, 0]}, {"type": "Image", "color": [0, 0, 0, )" +
                    std::to_string(coverAlpha) + "]}]}]}";
        scene("Menu", R"([{"name": "Canvas", "components": [{"type": "Canvas"})" + groupJson + R"(], "children": [
            {"name": "Button", "components": [{"type": "UiRect", "size": [200, 100]}, {"type": "Image"},
                                              {"type": "Button")" + buttonExtra + R"(}],
             "children": [{"name": "Label", "components": [{"type": "UiRect", "anchorMin": [0, 0],
                           "anchorMax": [1, 1], "size": [0, 0]}, {"type": "Text", "text": "GO"}]}]},
            {"name": "Slider", "components": [{"type": "UiRect", "anchoredPosition": [0, -200], "size": [400, 40]},
                                              {"type": "Slider", "minValue": 10, "maxValue": 20}]}]})" +
                             cover + "]");
        boot();
        listen();
    }

    /// Loads the scene again from its file, fresh.
    void reload() {
        eng().loadSceneNow("Menu");
        listen();
    }

    void listen() { comp<bh::Button>("/Canvas/Button").listeners.push_back([this] { ++clicks; }); }

    bool click(Vec2 p) {
        const bool taken = ui.pointerDown(eng(), p, W, H);
        ui.pointerUp(eng(), p, W, H);
        return taken;
    }

    bh::UiRenderer ui{"/nonexistent-font.ttf"};  // no drawing here: the font is never read
    int clicks = 0;
};

TEST_F(UiLayoutPointer, ClickOnButtonRunsItAndBesideDoesNot) {
    build();
    EXPECT_TRUE(click({640, 360}));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(click({545, 315}));  // inside near a corner, over its label
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(click({745, 360}));  // just right of it
    EXPECT_FALSE(click({100, 100}));
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiLayoutPointer, PressShowsAndReleaseElsewhereCancels) {
    build();
    auto& button = comp<bh::Button>("/Canvas/Button");
    ASSERT_TRUE(ui.pointerDown(eng(), {640, 360}, W, H));
    EXPECT_TRUE(button.pressed);
    ui.pointerMove(eng(), {900, 360}, W, H);
    EXPECT_FALSE(button.pressed);
    ui.pointerUp(eng(), {900, 360}, W, H);
    EXPECT_EQ(clicks, 0);
    // Pressed beside it and released over it is no click either.
    ui.pointerDown(eng(), {900, 360}, W, H);
    ui.pointerUp(eng(), {640, 360}, W, H);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.pressed);
}

TEST_F(UiLayoutPointer, DeadButtonsDoNotClick) {
    struct Case {
        const char* name;
        std::function<void()> kill;
    };
    const Case cases[] = {
        {"not interactable", [this] { comp<bh::Button>("/Canvas/Button").interactable = false; }},
        {"inactive", [this] { object("/Canvas/Button").setActive(false); }},
        {"canvas inactive", [this] { object("/Canvas").setActive(false); }},
        {"component disabled", [this] { comp<bh::Button>("/Canvas/Button").setEnabled(false); }},
        {"folded to scale 0", [this] { object("/Canvas/Button").transform().setLocalScale({1, 0, 1}); }},
    };
    build();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        reload();
        c.kill();
        click({640, 360});
        EXPECT_EQ(clicks, 0);
    }
}

TEST_F(UiLayoutPointer, OpaqueImageOnHigherCanvasBlocks) {
    build("", 1);
    EXPECT_TRUE(click({640, 360}));  // taken by the overlay
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiLayoutPointer, ClearOverlayLetsClicksThrough) {
    build("", 0);  // the fade overlay between fades
    click({640, 360});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiLayoutPointer, CanvasGroupNotInteractableDisablesControls) {
    build(R"(, {"type": "CanvasGroup", "interactable": false})");
    EXPECT_TRUE(click({640, 360}));  // still over the interface, but the button is off
    EXPECT_EQ(clicks, 0);
    auto& slider = comp<bh::Slider>("/Canvas/Slider");
    click({840, 560});
    EXPECT_FLOAT_EQ(slider.value(), 0);  // never set: the group keeps it untouched
}

TEST_F(UiLayoutPointer, CanvasGroupNotBlockingLetsThePointerThrough) {
    build(R"(, {"type": "CanvasGroup", "blocksInput": false})");
    EXPECT_FALSE(click({640, 360}));  // the pointer passes through to the game
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiLayoutPointer, SliderFollowsThePointer) {
    build();
    auto& slider = comp<bh::Slider>("/Canvas/Slider");
    // The slider spans x 440..840 at y 540..580.
    ASSERT_TRUE(ui.pointerDown(eng(), {540, 560}, W, H));
    EXPECT_NEAR(slider.value(), 12.5f, 1e-3);
    ui.pointerMove(eng(), {740, 300}, W, H);  // keeps dragging off the slider
    EXPECT_NEAR(slider.value(), 17.5f, 1e-3);
    ui.pointerMove(eng(), {2000, 300}, W, H);
    EXPECT_FLOAT_EQ(slider.value(), 20);
    ui.pointerUp(eng(), {2000, 300}, W, H);
    ui.pointerMove(eng(), {440, 560}, W, H);  // released: no more drag
    EXPECT_FLOAT_EQ(slider.value(), 20);

    slider.interactable = false;
    ui.pointerDown(eng(), {440, 560}, W, H);
    EXPECT_FLOAT_EQ(slider.value(), 20);
}

TEST_F(UiLayoutPointer, ClickRunsContentBinding) {
    // Bindings from the content run like code listeners.
    scene("Bound", R"([{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "TestLinker"}], "children": [
        {"name": "B", "components": [{"type": "UiRect"}, {"type": "Image"},
         {"type": "Button", "onClick": [{"target": "/Canvas", "type": "TestLinker", "op": "Poke"}]}]}]}])");
    start().loadSceneNow("Bound");
    click({640, 360});
    EXPECT_EQ(comp<bhtest::Linker>("/Canvas").count, 1);
}

class UiLayoutScroll : public UiLayoutPointer {
protected:
    // A 400 x 200 viewport at the centre (x 440..840, y 260..460) with a 400 x 600 list pinned to
    // its top, and a button at the top of the list.
    void SetUp() override {
        UiLayoutPointer::SetUp();
        scene("List", R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "View", "components": [{"type": "UiRect", "size": [400, 200]}, {"type": "Image"},
                                            {"type": "ScrollView"}],
             "children": [{"name": "List", "components": [{"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1],
                           "pivot": [0.5, 1], "size": [0, 600]}],
                           "children": [{"name": "Item", "components": [{"type": "UiRect", "anchorMin": [0, 1],
                             "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [0, 100]}, {"type": "Image"},
                             {"type": "Button"}]}]}]}]}])");
        start().loadSceneNow("List");
        comp<bh::Button>("/Canvas/View/List/Item").listeners.push_back([this] { ++clicks; });
    }
};

TEST_F(UiLayoutScroll, DragAndWheelMoveTheContentWithinItsEnds) {
    auto& view = comp<bh::ScrollView>("/Canvas/View");
    // Dragging up from the item scrolls (and does not click it).
    ui.pointerDown(eng(), {640, 300}, W, H);
    ui.pointerMove(eng(), {640, 250}, W, H);
    ui.pointerMove(eng(), {640, 200}, W, H);
    ui.pointerUp(eng(), {640, 200}, W, H);
    EXPECT_NEAR(view.offset.y, 100, 1e-3);
    EXPECT_EQ(clicks, 0);
    // The list cannot leave the viewport: at most 600 - 200 up, 0 down.
    ui.pointerDown(eng(), {640, 450}, W, H);
    ui.pointerMove(eng(), {640, -1000}, W, H);
    ui.pointerUp(eng(), {640, -1000}, W, H);
    EXPECT_NEAR(view.offset.y, 400, 1e-3);
    ui.wheel(eng(), {640, 360}, 2, W, H);  // away from the user: back towards the top
    EXPECT_NEAR(view.offset.y, 280, 1e-3);
    ui.wheel(eng(), {640, 360}, 50, W, H);
    EXPECT_NEAR(view.offset.y, 0, 1e-3);
    ui.wheel(eng(), {100, 100}, -1, W, H);  // not over the view
    EXPECT_NEAR(view.offset.y, 0, 1e-3);
    // The item follows the offset and still clicks where it is.
    view.offset.y = 50;
    const auto layout = bh::layoutUi(eng(), W, H);
    const bh::UiNode* item = layout.find(&object("/Canvas/View/List/Item"));
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(item->rect.y0, 210, 1e-3);
    click({640, 280});
    EXPECT_EQ(clicks, 1);
    click({640, 230});  // the item's part scrolled out of the viewport
    EXPECT_EQ(clicks, 1);
}

}  // namespace
