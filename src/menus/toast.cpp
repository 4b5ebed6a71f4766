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
    shownAt_ = engine().realTime();
    if (flyCoin) {
        coinAt_ = shownAt_;
        coin->anchoredPosition = {0, 0};
        coin->object().setActive(true);
    }
}

void Toast::onUpdate() {
    const double now = engine().realTime();
    if (box && box->activeFlag() && now - shownAt_ >= showSeconds) box->setActive(false);
    if (!coin || !coin->object().activeFlag()) return;
    const float t = flightSeconds > 0 ? static_cast<float>((now - coinAt_) / flightSeconds) : 1.0f;
    if (t >= 1) {
        coin->object().setActive(false);
        return;
    }
    // Eases out: fast from the middle, slowing as it reaches the display.
    const float k = 1 - (1 - t) * (1 - t);
    coin->anchoredPosition = coinTarget * k;
}

void Toast::describe(TypeBuilder<Toast>& t) {
    t.field("box", &Toast::box);
    t.field("label", &Toast::label);
    t.field("coin", &Toast::coin);
    t.field("coinTarget", &Toast::coinTarget);
    t.field("showSeconds", &Toast::showSeconds);
    t.field("flightSeconds", &Toast::flightSeconds);
}

}  // namespace bh
