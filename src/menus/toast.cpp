/*
 * Shows a note by filling the label, activating the box and stamping the real time; the frame
 * update switches the box off once the stamp is `showSeconds` old.
 */
#include "menus/toast.h"

#include <algorithm>

namespace bh {

bool Toast::Show(const std::string& message, bool flyCoin) {
    Toast* t = engine().findComponent<Toast>();
    if (!t) return false;
    t->ShowMessage(message, flyCoin);
    return true;
}

void Toast::ShowMessage(const std::string& message, bool flyCoin) {
    label->text = message;
    box->setActive(true);
    // A message that arrives while a note is up replaces its text and restarts the full showing
    // time.
    shownAt_ = engine().realTime();
    if (flyCoin && coin) {
        SceneObject& flying = engine().copy(*coin, coin->parent());
        flying.setName("Coin");
        flying.setActive(true);
    }
}

void Toast::onUpdate() {
    const double now = engine().realTime();
    if (box && box->activeFlag() && now - shownAt_ >= showSeconds) box->setActive(false);
}

void Toast::describe(TypeBuilder<Toast>& t) {
    t.field("box", &Toast::box);
    t.field("label", &Toast::label);
    t.field("coin", &Toast::coin);
    t.field("showSeconds", &Toast::showSeconds).range(0, 3600);
}

}  // namespace bh
