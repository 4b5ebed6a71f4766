/*
 * Fills the object's text from the hint again whenever the last used device or the revision of the
 * bindings changes, and leaves the text alone on all other frames.
 */
#include "menus/control_hint.h"

#include "menus/loading_info.h"
#include "platform/touch_input.h"

namespace bh {

void ControlHint::onUpdate() {
    Text* text = object().getComponent<Text>();
    if (!text) return;
    const ControlBindings& bindings = ControlBindings::get();
    const int pad = input().lastDevice() == InputDevice::Pad ? 1 : 0;
    // shownFor_ starts at -1, which matches neither device, so the first update that finds a text
    // component fills it.
    if (pad == shownFor_ && bindings.revision() == revision_) return;
    shownFor_ = pad;
    revision_ = bindings.revision();
    text->text = LoadingInfo::fillTip(hint, pad == 1);
}

void ControlHint::describe(TypeBuilder<ControlHint>& t) { t.field("hint", &ControlHint::hint); }

}  // namespace bh
