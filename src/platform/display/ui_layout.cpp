/*
 * Places the enabled canvases of the running scenes in window pixels and turns pointer input into
 * presses, drags and scrolls on what was placed. layoutUi flattens each canvas into a list of
 * nodes, parents before children, and sorts the canvases by sorting order; hitTest reads both
 * lists backwards, so what is drawn last is hit first. UiPointer remembers the control a press
 * took between calls but no layout, so callers hand in a current one with each event. Its results
 * are written to the controls themselves, such as a scroll view's offset, and move rectangles only
 * when the next layout is made.
 */
#include "platform/display/ui_layout.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

constexpr float kRefWidth = 1280, kRefHeight = 720;
constexpr float kDragStart = 10;  // pixels a press moves before a scroll view takes it over

// A disabled component counts as absent, so callers need only one null check.
template <class T>
T* liveComponent(const SceneObject& o) {
    T* c = o.getComponent<T>();
    return c && c->enabled() ? c : nullptr;
}

struct Walker {
    float scale;
    Vec2 window;  // the window in reference units, for the elements' other placements
    UiCanvasLayout* out;

    void walk(SceneObject& o, const UiBox& parentRect, const UiBox& clip, float alpha, bool interactable,
              bool blocks, Vec2 shift) {
        UiNode n;
        n.object = &o;
        n.rect = parentRect;
        // Without a UiRect the object fills its parent's rectangle.
        if (const UiRect* r = o.getComponent<UiRect>()) n.rect = placeRect(parentRect, *r, scale, window);
        n.rect.x0 += shift.x;
        n.rect.x1 += shift.x;
        n.rect.y0 += shift.y;
        n.rect.y1 += shift.y;
        n.clip = clip;
        n.alpha = alpha;
        n.interactable = interactable;
        n.blocksInput = blocks;
        // Nested groups multiply their alpha (0.5 inside 0.5 gives 0.25), and a flag switched off
        // by an outer group cannot be switched on again further in.
        if (const CanvasGroup* g = liveComponent<CanvasGroup>(o)) {
            n.alpha *= std::clamp(g->alpha, 0.f, 1.f);
            n.interactable = n.interactable && g->interactable;
            n.blocksInput = n.blocksInput && g->blocksInput;
        }
        out->nodes.push_back(n);

        UiBox childClip = clip;
        const SceneObject* moving = nullptr;
        Vec2 offset{0, 0};
        if (const ScrollView* sv = liveComponent<ScrollView>(o)) {
            // Only the children are clipped to the view; its own node keeps the clip it inherited.
            childClip = clip.intersect(n.rect);
            moving = sv->contentObject();
            // With a scale of 2, an offset of (0, 30) moves the content 60 pixels up.
            offset = {sv->offset.x * scale, -sv->offset.y * scale};  // reference y up, pixels y down
        }
        for (size_t i = 0; i < o.childCount(); ++i) {
            SceneObject* ch = o.child(i);
            if (!ch->activeFlag()) continue;
            // That canvas starts from the whole window with alpha 1, so it inherits no rectangle,
            // clip or group from here.
            if (liveComponent<Canvas>(*ch)) continue;  // a canvas of its own, laid out separately
            // A panel scaled to nothing on either axis (how control panels fold away) shows nothing
            // and takes no touches, nor do its children. Other scales draw at full size.
            const Vec3& k = ch->transform().localScale();
            if (k.x == 0 || k.y == 0) continue;
            // The shift goes to the content object alone: its descendants are placed inside its
            // already shifted rectangle, and passing the shift on would count it twice.
            walk(*ch, n.rect, childClip, n.alpha, n.interactable, n.blocksInput, ch == moving ? offset : Vec2{0, 0});
        }
    }
};

// The alpha that decides whether an image stops the pointer. The tints the renderer adds for
// pressed or disabled controls are left out.
float imageAlpha(const Image& img, const UiNode& n) {
    float a = img.color.a * n.alpha;
    if (img.material) a *= img.material->color.a;
    return a;
}

// The nearest control on `o` or above it within the same canvas.
UiHit controlAbove(const UiLayout& layout, const SceneObject* o) {
    UiHit h;
    h.taken = true;
    for (; o; o = o->parent()) {
        const UiNode* n = layout.find(o);
        if (!n) break;
        if (Button* b = liveComponent<Button>(*o)) {
            // A control that is not live still ends the climb, so a press on a disabled button
            // does not fall to the scroll view around it.
            if (controlLive(*b, *n)) h.button = b;
            return h;
        }
        if (Slider* s = liveComponent<Slider>(*o)) {
            if (controlLive(*s, *n)) h.slider = s;
            return h;
        }
        if (ScrollView* sv = liveComponent<ScrollView>(*o)) {
            // A scroll view has no case of its own in controlLive; the group flag decides here,
            // and liveComponent has already checked that it is enabled.
            if (n->interactable) h.scroll = sv;
            return h;
        }
        if (HoldButton* hb = liveComponent<HoldButton>(*o)) {
            if (controlLive(*hb, *n)) h.hold = hb;
            return h;
        }
        if (Joystick* j = liveComponent<Joystick>(*o)) {
            if (controlLive(*j, *n)) h.joystick = j;
            return h;
        }
        if (o->getComponent<Canvas>()) break;
    }
    return h;
}

// Starts at the parent, so a scroll view on `o` itself is not found; null gives null.
ScrollView* scrollViewAbove(const SceneObject* o) {
    for (o = o ? o->parent() : nullptr; o; o = o->parent()) {
        if (ScrollView* sv = liveComponent<ScrollView>(*o)) return sv;
        if (o->getComponent<Canvas>()) break;
    }
    return nullptr;
}

}  // namespace

UiBox UiBox::intersect(const UiBox& o) const {
    UiBox b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Boxes that do not meet collapse to zero size instead of turning inside out: 0..10 with
    // 20..30 gives 20..20, which contains no point.
    if (b.x1 < b.x0) b.x1 = b.x0;
    if (b.y1 < b.y0) b.y1 = b.y0;
    return b;
}

float uiScale(int width, int height) {
    // An empty window gets 1 rather than 0, because layoutUi divides by the scale.
    if (width <= 0 || height <= 0) return 1;
    // 1920 x 1080 gives 1.5; 2560 x 720 gives the root of 2 * 1, about 1.41.
    return std::sqrt((static_cast<float>(width) / kRefWidth) * (static_cast<float>(height) / kRefHeight));
}

UiBox overlayBox(int width, int /*height*/, float textWidth, size_t lines) {
    constexpr float kPad = 6, kMargin = 4;
    const float w = textWidth + 2 * kPad, h = kOverlayTextSize * static_cast<float>(lines) + 2 * kPad;
    const float x1 = static_cast<float>(width) - kMargin;
    return {x1 - w, kMargin, x1, kMargin + h};
}

namespace {

// NaN in a placement means "not set", judged per axis, so a placement may change x and keep the
// element's own y.
Vec2 kept(Vec2 own, Vec2 other) { return {std::isnan(other.x) ? own.x : other.x, std::isnan(other.y) ? own.y : other.y}; }

}  // namespace

UiBox placeRect(const UiBox& parent, const UiRect& own, float scale, Vec2 window) {
    const UiPlacement* p = own.placementFor(window.x, window.y);
    if (!p) return placeRect(parent, own, scale);
    UiRect r;
    r.anchorMin = kept(own.anchorMin, p->anchorMin);
    r.anchorMax = kept(own.anchorMax, p->anchorMax);
    r.pivot = kept(own.pivot, p->pivot);
    r.anchoredPosition = kept(own.anchoredPosition, p->anchoredPosition);
    r.size = kept(own.size, p->size);
    return placeRect(parent, r, scale);
}

// Example at scale 1 in a 1280 x 720 parent: anchors and pivot (1, 1), position (-20, -10) and
// size (200, 50) put the pivot at pixel (1260, 10), and the box spans x 1060..1260, y 10..60.
UiBox placeRect(const UiBox& parent, const UiRect& r, float scale) {
    const float pw = parent.width(), ph = parent.height();
    // Anchor span; y measured upward from the parent's bottom edge as the content writes it.
    const float ax0 = parent.x0 + r.anchorMin.x * pw, ax1 = parent.x0 + r.anchorMax.x * pw;
    const float ayLow = parent.y1 - r.anchorMin.y * ph, ayHigh = parent.y1 - r.anchorMax.y * ph;
    // The size is added to the anchor span: with equal anchors it is the whole width, while with
    // anchors 0 and 1 a size of -40 leaves the parent's width less 40 units.
    const float w = (ax1 - ax0) + r.size.x * scale;
    const float h = (ayLow - ayHigh) + r.size.y * scale;
    const float px = ax0 + (ax1 - ax0) * r.pivot.x + r.anchoredPosition.x * scale;
    const float py = ayLow + (ayHigh - ayLow) * r.pivot.y - r.anchoredPosition.y * scale;
    UiBox b;
    b.x0 = px - r.pivot.x * w;
    b.x1 = b.x0 + w;
    b.y1 = py + r.pivot.y * h;
    b.y0 = b.y1 - h;
    return b;
}

// A linear search. A null `o` matches no node, and the result points into this layout, so it must
// not outlive it.
const UiNode* UiLayout::find(const SceneObject* o) const {
    for (auto& c : canvases)
        for (auto& n : c.nodes)
            if (n.object == o) return &n;
    return nullptr;
}

UiLayout layoutUi(const Engine& engine, int width, int height) {
    UiLayout layout;
    layout.width = width;
    layout.height = height;
    layout.scale = uiScale(width, height);
    const UiBox window{0, 0, static_cast<float>(std::max(width, 0)), static_cast<float>(std::max(height, 0))};
    engine.forEachObject(
        [&](SceneObject& o) {
            // The walk checks the active flag of children only, so the canvas and everything above
            // it are checked here.
            if (liveComponent<Canvas>(o) && o.activeInTree()) {
                layout.canvases.push_back({o.getComponent<Canvas>(), {}});
                // The walker points at the newest element of a growing vector, so its walk must
                // finish before the next canvas is pushed.
                Walker w{layout.scale, Vec2(window.x1, window.y1) / layout.scale, &layout.canvases.back()};
                w.walk(o, window, window, 1, true, true, {0, 0});
            }
            return true;
        },
        false);
    // Lower sorting orders first; equal orders keep hierarchy order.
    std::stable_sort(layout.canvases.begin(), layout.canvases.end(),
                     [](const UiCanvasLayout& a, const UiCanvasLayout& b) {
                         return a.canvas->sortingOrder < b.canvas->sortingOrder;
                     });
    return layout;
}

// Kinds without an own flag here count as interactable, leaving the node and the component's state
// to decide.
bool controlLive(const Component& control, const UiNode& node) {
    bool own = true;
    if (auto* b = dynamic_cast<const Button*>(&control)) own = b->interactable;
    if (auto* s = dynamic_cast<const Slider*>(&control)) own = s->interactable;
    if (auto* hb = dynamic_cast<const HoldButton*>(&control)) own = hb->interactable;
    if (auto* j = dynamic_cast<const Joystick*>(&control)) own = j->interactable;
    return own && node.interactable && control.activeAndEnabled();
}

UiHit hitTest(const UiLayout& layout, Vec2 p) {
    for (auto c = layout.canvases.rbegin(); c != layout.canvases.rend(); ++c) {
        for (auto n = c->nodes.rbegin(); n != c->nodes.rend(); ++n) {
            // Both boxes must contain the point: a row scrolled out of its view keeps its
            // rectangle but cannot be hit there.
            if (!n->blocksInput || !n->rect.contains(p) || !n->clip.contains(p)) continue;
            const SceneObject& o = *n->object;
            const bool control = liveComponent<Button>(o) || liveComponent<Slider>(o) || liveComponent<ScrollView>(o) ||
                                 liveComponent<HoldButton>(o) || liveComponent<Joystick>(o);
            const Image* img = liveComponent<Image>(o);
            const bool visible = img && imageAlpha(*img, *n) > 0;
            // A node with only text, or with a fully transparent image, is passed over for what
            // lies behind it.
            if (!control && !visible) continue;
            UiHit h = controlAbove(layout, &o);
            // A dead control without a visible image lets the pointer through.
            if (!h.button && !h.slider && !h.scroll && !h.hold && !h.joystick && !visible) continue;
            return h;
        }
    }
    return {};
}

// ---- pointer ----

bool UiPointer::down(const UiLayout& layout, Vec2 p) {
    // Lets go of a press that never got its release, so no control stays pressed.
    release();
    UiHit h = hitTest(layout, p);
    held_ = true;
    taken_ = h.taken;
    start_ = last_ = p;
    if (Button* b = h.button.get()) {
        button_ = b;
        b->pressed = true;
        scrollAbove_ = scrollViewAbove(&b->object());
    } else if (Slider* s = h.slider.get()) {
        slider_ = s;
        dragSlider(layout, p);
    } else if (ScrollView* sv = h.scroll.get()) {
        scroll_ = sv;
    } else if (HoldButton* hb = h.hold.get()) {
        // Kept only when press() returns true, so release() later reaches only a hold button that
        // accepted the press.
        if (hb->press()) hold_ = hb;
    } else if (Joystick* j = h.joystick.get()) {
        joystick_ = j;
        dragJoystick(layout, p);
    }
    return taken_;
}

void UiPointer::move(const UiLayout& layout, Vec2 p) {
    if (!held_) return;
    const Vec2 delta = p - last_;
    last_ = p;
    if (Button* b = button_.get()) {
        // A press that travels inside a scroll view becomes a scroll.
        const Vec2 travel = p - start_;
        // Measured in window pixels from the press, whatever the scale: a travel of (6, 8) is
        // exactly 10 and stays a press, (7, 8) becomes a scroll.
        if (scrollAbove_ && std::sqrt(travel.x * travel.x + travel.y * travel.y) > kDragStart) {
            b->pressed = false;
            button_.reset();
            scroll_ = scrollAbove_;
            // The whole travel is applied, so the content catches up with the pointer; later moves
            // add only their own delta.
            scrollBy(layout, *scroll_, travel);
            return;
        }
        const UiHit h = hitTest(layout, p);
        // Sliding off the button lifts it and sliding back presses it again.
        b->pressed = h.button == b;
    } else if (slider_) {
        dragSlider(layout, p);
    } else if (joystick_) {
        dragJoystick(layout, p);
    } else if (ScrollView* sv = scroll_.get()) {
        scrollBy(layout, *sv, delta);
    }
}

bool UiPointer::up(const UiLayout& layout, Vec2 p) {
    if (!held_) return false;
    // The last stretch counts too: it may turn the press into a scroll, which clears button_ and
    // so prevents the click.
    move(layout, p);
    const bool taken = taken_;
    Ref<Button> b = button_;
    release();
    // The click comes after release(), so whatever it triggers finds the pointer idle; the copy in
    // `b` is needed because release() clears button_.
    if (b && hitTest(layout, p).button == b.get()) b->click();
    return taken;
}

void UiPointer::wheel(const UiLayout& layout, Vec2 p, float steps) {
    const UiHit h = hitTest(layout, p);
    ScrollView* sv = h.scroll.get();
    // A button or slider hides the scroll view behind it from the hit test, so the wheel looks for
    // one above it.
    if (!sv && h.button) sv = scrollViewAbove(&h.button->object());
    if (!sv && h.slider) sv = scrollViewAbove(&h.slider->object());
    if (!sv) return;
    // Away from the user shows earlier parts: the content moves down (sideways when it only
    // scrolls sideways).
    const float px = steps * sv->wheelStep * layout.scale;
    scrollBy(layout, *sv, sv->vertical ? Vec2{0, px} : Vec2{px, 0});
}

void UiPointer::dragSlider(const UiLayout& layout, Vec2 p) {
    Slider* s = slider_.get();
    const UiNode* n = s ? layout.find(&s->object()) : nullptr;
    if (!n || n->rect.width() <= 0) return;
    // On a slider spanning 100..300, a pointer at 150 gives 0.25, which is 2 in a range of 0 to 8;
    // beyond the ends it stays at the limits.
    const float t = std::clamp((p.x - n->rect.x0) / n->rect.width(), 0.f, 1.f);
    s->drag(s->minValue + t * (s->maxValue - s->minValue));
}

Vec2 joystickOffset(const UiBox& rect, Vec2 p) {
    // In a 200 x 100 box at the origin the radius is 50, so a pointer at (150, 25) gives (1, 0.5).
    const float radius = std::min(rect.width(), rect.height()) * 0.5f;
    if (radius <= 0) return {0, 0};
    const float cx = (rect.x0 + rect.x1) * 0.5f, cy = (rect.y0 + rect.y1) * 0.5f;
    return {(p.x - cx) / radius, (cy - p.y) / radius};  // pixels y down, axes y up
}

void UiPointer::dragJoystick(const UiLayout& layout, Vec2 p) {
    Joystick* j = joystick_.get();
    const UiNode* n = j ? layout.find(&j->object()) : nullptr;
    if (!n) return;
    j->drag(joystickOffset(n->rect, p));
}

// `layout` must have been made with the view's present offset, since the content's resting edges
// are found by subtracting it. A second scroll from the same layout would misjudge them.
void UiPointer::scrollBy(const UiLayout& layout, ScrollView& view, Vec2 pixels) {
    const UiNode* vn = layout.find(&view.object());
    const UiNode* cn = layout.find(view.contentObject());
    if (!vn || !cn || layout.scale <= 0) return;
    // Offset range that keeps a larger content covering the viewport; a smaller one stays put.
    auto axis = [&](float cur, float move, float c0, float c1, float v0, float v1, float sign) {
        const float at0 = cur * sign * layout.scale;  // pixel shift the current offset gives
        const float free0 = c0 - at0, free1 = c1 - at0;  // content edges at offset zero
        // Content that fits goes back to offset zero. The return also keeps the clamp below valid,
        // as its lower bound would otherwise pass the upper one.
        if (free1 - free0 <= v1 - v0) return 0.f;
        // Pixel shift d keeps free0 + d <= v0 and free1 + d >= v1.
        const float d = std::clamp(at0 + move, v1 - free1, v0 - free0);
        // Vertical example at scale 1: view 0..100, content 300 high, offset 20. The shift is -20
        // and the resting edges 0..300; a move of -30 gives -50, within -200..0, so the offset
        // becomes 50.
        return d / (sign * layout.scale);
    };
    if (view.horizontal)
        view.offset.x = axis(view.offset.x, pixels.x, cn->rect.x0, cn->rect.x1, vn->rect.x0, vn->rect.x1, 1);
    if (view.vertical)
        view.offset.y = axis(view.offset.y, pixels.y, cn->rect.y0, cn->rect.y1, vn->rect.y0, vn->rect.y1, -1);
}

// Controls are told before the references are cleared, as afterwards they could no longer be
// reached. With nothing held it only resets the state.
void UiPointer::release() {
    if (Button* b = button_.get()) b->pressed = false;
    if (HoldButton* hb = hold_.get()) hb->release();
    if (Joystick* j = joystick_.get()) j->release();
    button_.reset();
    hold_.reset();
    joystick_.reset();
    slider_.reset();
    scroll_.reset();
    scrollAbove_.reset();
    held_ = false;
    taken_ = false;
}

}  // namespace bh
