/*
 * The controls are gathered once at start; after that each frame works out from the stored setting
 * and the last used device whether they should show, and switches them as a group when that answer
 * changes.
 */
#include "vehicle/touch_controls.h"

#include <functional>

#include "platform/settings_store.h"
#include "platform/touch_input.h"

namespace bh {

bool TouchControlsMode::visibleFor(int mode, InputDevice last) {
    if (mode == Always) return true;
    if (mode == Never) return false;
    // Automatic (and any unknown value): as long as nothing but touch was used.
    return last == InputDevice::None || last == InputDevice::Touch;
}

void TouchControlsMode::onStart() {
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        if (o.getComponent<HoldButton>() || o.getComponent<Joystick>()) {
            // The search does not go below a control it has found, since switching that object
            // also covers its children.
            controls_.emplace_back(&o);
            return;
        }
        for (size_t i = 0; i < o.childCount(); ++i) collect(*o.child(i));
    };
    collect(object());
    // Assuming the controls are shown lets the update below hide them already at start, without
    // waiting for the next frame.
    shown_ = true;
    onUpdate();
}

void TouchControlsMode::onUpdate() {
    const bool want = visibleFor(engine().store().getInt(kSettingKey, Auto), input().lastDevice());
    if (want != shown_) apply(want);
}

void TouchControlsMode::apply(bool shown) {
    shown_ = shown;
    for (const Ref<SceneObject>& o : controls_)
        if (o) o->setActive(shown);
}

void TouchControlsMode::describe(TypeBuilder<TouchControlsMode>&) {}

}  // namespace bh
