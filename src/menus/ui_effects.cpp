/*
 * Runs two timed menu effects as coroutines: an endless shine that scrolls a material's texture,
 * and a one-shot copy that ends by hiding its object.
 */
#include "menus/ui_effects.h"

namespace bh {

void UIAnimation::onStart() {
    ButtonDisableCheck = true;
    startRoutine(sweep());
}

Routine UIAnimation::sweep() {
    for (;;) {
        offsetPlus = 0.7f;
        // The button's state is looked at once per sweep; without a button the shine always runs.
        if (Button* b = button.get()) {
            ButtonDisableCheck = b->interactable;
            EffectImage->setActive(ButtonDisableCheck);
        }
        // From 0.7 down to -0.7 in steps of 0.1 takes 14 or 15 passes, depending on float
        // rounding, so roughly 0.75 s. With the button unusable the waits still run, but the
        // texture stays put.
        while (offsetPlus >= offsetMinus) {
            co_await wait(0.05);
            offsetPlus -= 0.1f;
            if (ButtonDisableCheck && material) material->setTextureOffset("_MainTex", {offsetPlus, 0});
        }
        co_await wait(DelayTime);
    }
}

void UIAnimation::describe(TypeBuilder<UIAnimation>& t) {
    t.field("EffectImage", &UIAnimation::EffectImage);
    t.field("DelayTime", &UIAnimation::DelayTime);
    t.field("material", &UIAnimation::material);
    t.field("offsetPlus", &UIAnimation::offsetPlus);
    t.field("offsetMinus", &UIAnimation::offsetMinus);
    t.field("ButtonDisableCheck", &UIAnimation::ButtonDisableCheck);
    t.field("button", &UIAnimation::button);
}

void CashActivate::onEnable() { startRoutine(show()); }

Routine CashActivate::show() {
    co_await wait(1);
    engine().copy(*CashPrefab, Vec3(0, 0, 0), Quat(1, 0, 0, 0));
    co_await wait(2);
    // Hiding the object lets the next activation call onEnable and start the effect again.
    object().setActive(false);
}

void CashActivate::describe(TypeBuilder<CashActivate>& t) { t.field("CashPrefab", &CashActivate::CashPrefab); }

}  // namespace bh
