// The scenario check `expect-layout [overlay]`: the interface as it stands now, laid out at
// 1280 x 720, 1920 x 1080, 1280 x 400, 800 x 600 and 480 x 700, has no two visible interactive
// elements that overlap and none that leaves the window. With `overlay`, the statistics overlay
// (F3) counts as one more element.
//
// Interactive elements are the live buttons, sliders, hold buttons and joysticks (as the pointer
// finds them: active, enabled, interactable, under no group that says otherwise), each by its
// rectangle cut to the scroll view it sits in. An element under a window-wide shade drawn after it
// (a screen in front) is not visible and does not count; one under any other visible image drawn
// after it (a display or a panel over it) is reported as covered. An element and one inside it are
// never compared. Overlaps and overruns of at most one pixel are let pass.
#include <algorithm>
#include <cstdio>

#include "platform/display/ui_layout.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

struct WindowSize {
    int width, height;
};
constexpr WindowSize kSizes[] = {{1280, 720}, {1920, 1080}, {1280, 400}, {800, 600}, {480, 700}};
constexpr float kSlack = 1;

struct Element {
    const SceneObject* object = nullptr;  // null: the statistics overlay
    UiBox box;
    size_t canvas = 0, order = 0;
};

std::string pathOf(const SceneObject* o) {
    if (!o) return "the statistics overlay";
    std::string p;
    for (; o; o = o->parent()) p = "/" + o->name() + p;
    return p;
}

bool inside(const SceneObject* o, const SceneObject* top) {
    for (; o; o = o->parent())
        if (o == top) return true;
    return false;
}

bool interactive(const UiNode& n) {
    const SceneObject& o = *n.object;
    for (const Component* c : std::initializer_list<const Component*>{o.getComponent<Button>(), o.getComponent<Slider>(),
                                                                      o.getComponent<HoldButton>(), o.getComponent<Joystick>()})
        if (c && controlLive(*c, n)) return true;
    return false;
}

bool covers(const UiBox& cover, const UiBox& b) {
    return cover.x0 <= b.x0 + kSlack && cover.y0 <= b.y0 + kSlack && cover.x1 >= b.x1 - kSlack && cover.y1 >= b.y1 - kSlack;
}

std::string boxText(const UiBox& b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f)-(%.0f, %.0f)", static_cast<double>(b.x0), static_cast<double>(b.y0),
                  static_cast<double>(b.x1), static_cast<double>(b.y1));
    return buf;
}

// The problems of the layout at one window size, one line each.
std::vector<std::string> problemsAt(const Engine& engine, WindowSize size, bool overlay) {
    const UiLayout layout = layoutUi(engine, size.width, size.height);
    std::vector<Element> elements;
    for (size_t c = 0; c < layout.canvases.size(); ++c) {
        const auto& nodes = layout.canvases[c].nodes;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const UiNode& n = nodes[i];
            if (n.alpha <= 0.01f || !interactive(n)) continue;
            const UiBox box = n.rect.intersect(n.clip);
            if (box.width() <= kSlack || box.height() <= kSlack) continue;
            elements.push_back({n.object, box, c, i});
        }
    }
    // What a visible image drawn later does to an element: a shade over the whole window hides it
    // (a screen in front), any other image over part of it covers it (reported).
    std::vector<std::string> covered;
    const UiBox window{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
    std::erase_if(elements, [&](const Element& e) {
        std::string coveredBy;
        for (size_t c = e.canvas; c < layout.canvases.size(); ++c) {
            const auto& nodes = layout.canvases[c].nodes;
            for (size_t i = c == e.canvas ? e.order + 1 : 0; i < nodes.size(); ++i) {
                const UiNode& n = nodes[i];
                if (inside(n.object, e.object)) continue;
                const Image* img = n.object->getComponent<Image>();
                if (!img || !img->activeAndEnabled() || img->color.a * n.alpha < 0.5f) continue;
                const UiBox shown = n.rect.intersect(n.clip);
                if (covers(shown, window)) return true;
                const UiBox both = shown.intersect(e.box);
                if (coveredBy.empty() && both.width() > kSlack && both.height() > kSlack) coveredBy = pathOf(n.object) + " " + boxText(shown);
            }
        }
        if (!coveredBy.empty()) covered.push_back(pathOf(e.object) + " " + boxText(e.box) + " is under " + coveredBy);
        return false;
    });
    if (overlay) elements.push_back({nullptr, overlayBox(size.width, size.height, kOverlayMaxTextWidth, 3), 0, 0});

    std::vector<std::string> out;
    const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height) + ": ";
    for (const std::string& c : covered) out.push_back(at + c);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    for (const Element& e : elements)
        if (e.box.x0 < -kSlack || e.box.y0 < -kSlack || e.box.x1 > w + kSlack || e.box.y1 > h + kSlack)
            out.push_back(at + pathOf(e.object) + " " + boxText(e.box) + " leaves the window");
    for (size_t i = 0; i < elements.size(); ++i)
        for (size_t j = i + 1; j < elements.size(); ++j) {
            const Element &a = elements[i], &b = elements[j];
            if (a.object && b.object && (inside(a.object, b.object) || inside(b.object, a.object))) continue;
            const UiBox both = a.box.intersect(b.box);
            if (both.width() > kSlack && both.height() > kSlack)
                out.push_back(at + pathOf(a.object) + " " + boxText(a.box) + " overlaps " + pathOf(b.object) + " " +
                              boxText(b.box));
        }
    return out;
}

}  // namespace

void addLayoutCommand(std::map<std::string, ScenarioCommand>& table) {
    table["expect-layout"] = ScenarioCommand{
        "expect-layout", "expect-layout [overlay]", ScenarioPhase::Step, 0, 1,
        [](const ScenarioArgs& a) -> ScenarioAction {
            if (a.size() > 0 && a[0] != "overlay") throw ScenarioSyntaxError("expected nothing or overlay, found " + inQuotes(a[0]));
            const bool overlay = a.size() > 0;
            return [overlay](ScenarioRun& run) {
                std::vector<std::string> problems;
                for (const WindowSize& s : kSizes)
                    for (std::string& p : problemsAt(run.engine(), s, overlay)) problems.push_back(std::move(p));
                std::string text;
                for (const std::string& p : problems) text += "\n    " + p;
                run.check(problems.empty(), [&] { return "expected a layout with no overlaps and nothing off the window, found:" + text; });
            };
        },
        {}};
}

}  // namespace bh::scenario_detail
