/*
 * Builds the ads' interface objects in code. A full-screen ad goes up in showFullScreen, which
 * stops the game and remembers the state to give back; update rewrites the countdown from the real
 * time passed, and hideFullScreen removes the objects and restores that state. The close button
 * only reports through its callback, so the owner has to call hideFullScreen in answer. Banner
 * views are independent of this: setView builds or destroys one per format.
 */
#include "platform/ads_sdk/ad_screens.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

constexpr int kCanvasOrder = 1000;  // above every canvas of the game

SceneObject& uiObject(const std::string& name, SceneObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                      Vec2 position, Vec2 size) {
    SceneObject& o = engine().createObject(name, parent);
    UiRect* r = o.addComponent<UiRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->pivot = pivot;
    r->anchoredPosition = position;
    r->size = size;
    return o;
}

SceneObject& centred(const std::string& name, SceneObject* parent, Vec2 position, Vec2 size) {
    return uiObject(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

Image& image(SceneObject& o, Color c) {
    Image* i = o.addComponent<Image>();
    i->color = c;
    return *i;
}

// A box width above 0 gives a centred box of that size; otherwise the text fills its parent and
// `position` is ignored, as for the button and banner labels.
Text& text(SceneObject& parent, const std::string& name, const std::string& s, int size, Color c, Vec2 position = {0, 0},
           Vec2 box = {0, 0}) {
    SceneObject& o = box.x > 0 ? centred(name, &parent, position, box)
                               : uiObject(name, &parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Text* t = o.addComponent<Text>();
    t->text = s;
    t->fontSize = size;
    t->color = c;
    return *t;
}

SceneObject& canvas(const std::string& name) {
    SceneObject& o = engine().createObject(name);
    o.addComponent<Canvas>()->sortingOrder = kCanvasOrder;
    engine().keepAcrossLoads(o);
    return o;
}

const char* headline(AdFormat f) {
    switch (f) {
        case AdFormat::Rewarded: return "REWARDED VIDEO";
        case AdFormat::AppOpen: return "WELCOME BACK";
        default: return "ADVERTISEMENT";
    }
}

}  // namespace

void AdScreens::showFullScreen(const AdInfo& ad, std::function<void(bool)> close) {
    // An ad still up goes first, so the state saved below is the game's own and not the pause this
    // class set.
    hideFullScreen();
    format_ = ad.format;
    // Real time, because a countdown in game time would stand still at the time scale of 0 set
    // below.
    shownAt_ = engine().realTime();
    // The game waits behind the ad, as a phone app does behind an ad's own screen.
    timeScale_ = engine().timeScale();
    audioPaused_ = engine().audioPaused();
    engine().setTimeScale(0);
    engine().setAudioPaused(true);
    waiting_ = true;

    SceneObject& root = canvas("AdScreen");
    fullScreen_ = &root;
    SceneObject& back = uiObject("Backdrop", &root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    image(back, {0.05f, 0.06f, 0.08f, 0.96f});
    SceneObject& card = centred("Ad", &back, {0, 20}, {720, 400});
    image(card, {0.95f, 0.7f, 0.1f, 1});
    text(card, "Headline", headline(ad.format), 26, {0.1f, 0.1f, 0.1f, 1}, {0, 160}, {680, 40});
    text(card, "Body", "BACKHOE PRO", 60, {0.1f, 0.1f, 0.1f, 1}, {0, 40}, {680, 90});
    text(card, "Network", "an ad of the " + ad.networkName + " network", 22, {0.2f, 0.2f, 0.2f, 1}, {0, -50}, {680, 40});
    Text& count = text(back, "Countdown", "", 28, {1, 1, 1, 1}, {0, -250}, {700, 50});
    countdown_ = &count;

    SceneObject& closeBox = uiObject("Close", &back, {1, 1}, {1, 1}, {1, 1}, {-24, -24}, {220, 64});
    image(closeBox, {0.85f, 0.85f, 0.88f, 1});
    Button* button = closeBox.addComponent<Button>();
    Text& label = text(closeBox, "Label", "CLOSE  X", 24, {0.1f, 0.1f, 0.1f, 1});
    closeLabel_ = &label;
    // Whether the video was watched is worked out at the click, so one button serves both early
    // closing and collecting.
    button->listeners.push_back([this, close] { close(watched()); });
    update();
}

void AdScreens::hideFullScreen() {
    if (SceneObject* o = fullScreen_.get()) engine().destroy(*o);
    fullScreen_ = {};
    // Each pause is undone once; without this check a call with no ad up would write back old
    // values.
    if (!waiting_) return;
    waiting_ = false;
    // Unless the game changed them meanwhile, it goes on as it was.
    if (engine().timeScale() == 0) engine().setTimeScale(timeScale_);
    if (engine().audioPaused()) engine().setAudioPaused(audioPaused_);
}

// Uses the same 1e-9 tolerance as update, so the result turns true when the label turns to
// COLLECT.
bool AdScreens::watched() const {
    return format_ != AdFormat::Rewarded || engine().realTime() - shownAt_ >= kRewardedSeconds - 1e-9;
}

void AdScreens::update() {
    if (!fullScreen_ || !countdown_ || !closeLabel_) return;
    if (format_ != AdFormat::Rewarded) {
        countdown_->text = "";
        return;
    }
    const double left = kRewardedSeconds - (engine().realTime() - shownAt_);
    // Rounding up makes 4.2 s left read 5 and keeps the text from showing 0. Taking off 1e-9 first
    // stops a rounding error just above 3 from reading 4.
    if (left > 1e-9) {
        countdown_->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(left - 1e-9))) +
                           " s - closing now earns nothing";
        closeLabel_->text = "CLOSE  X";
    } else {
        countdown_->text = "Reward earned";
        closeLabel_->text = "COLLECT  X";
    }
}

void AdScreens::setView(AdFormat format, int position, bool shown) {
    const int slot = format == AdFormat::Banner ? 0 : 1;
    if (!shown) {
        if (SceneObject* o = views_[slot].get()) engine().destroy(*o);
        views_[slot] = {};
        return;
    }
    // A view already up is left as it is, so a different position counts only after a hide.
    if (views_[slot]) return;
    // Positions count TopLeft, TopCenter, TopRight, Centered, CenterLeft, CenterRight, BottomLeft,
    // BottomCenter, BottomRight: a column and a row of the screen.
    const int p = std::clamp(position, 0, 8);
    static const float cols[3] = {0, 0.5f, 1};
    static const float rows[3] = {1, 0.5f, 0};
    // Centered comes before CenterLeft, so the middle row breaks the left-to-right count: 3 gives
    // column 1, 4 column 0 and 5 column 2. BottomCenter, 7, gives column 1 and row 2, so `at` is
    // {0.5, 0}.
    const int col = p == 3 ? 1 : p < 3 ? p : p < 6 ? (p == 4 ? 0 : 2) : p - 6;
    const int row = p < 3 ? 0 : p < 6 ? 1 : 2;
    const Vec2 at{cols[col], rows[row]};
    const Vec2 size = format == AdFormat::Banner ? Vec2{468, 60} : Vec2{300, 250};
    SceneObject& root = canvas(format == AdFormat::Banner ? "AdBanner" : "AdRectangle");
    views_[slot] = &root;
    // With `at` as anchor and pivot alike, the view's own corner or edge meets the same one of the
    // screen, which keeps it inside.
    SceneObject& view = uiObject("View", &root, at, at, at, {0, 0}, size);
    image(view, {0.12f, 0.14f, 0.2f, 0.92f});
    text(view, "Label", format == AdFormat::Banner ? "AD  BACKHOE PRO - dig deeper" : "AD\nBACKHOE PRO", 20,
         {0.95f, 0.8f, 0.3f, 1});
}

}  // namespace bh
