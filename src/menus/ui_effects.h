// Small effects of the menu screens: a shine that sweeps across a button, and a one-shot effect
// that appears a moment after its object is shown.
#pragma once

#include <memory>

#include "platform/engine.h"

namespace bh {

/// Sweeps a shine across a button by moving the main texture offset of a material, again after a
/// pause, and shows the shine only while the button is usable.
class UIAnimation : public Component {
public:
    /// The object that carries the shine overlay.
    Ref<SceneObject> EffectImage;
    /// Pause between two sweeps, in seconds.
    float DelayTime = 3;
    /// The material whose "_MainTex" offset moves; every object drawn with it shows the sweep.
    std::shared_ptr<Material> material;
    /// The offset during a sweep; each sweep starts it at 0.7 again.
    float offsetPlus = 0.7f;
    /// The offset at which a sweep ends.
    float offsetMinus = -0.7f;
    /// Whether the sweep moves the texture; follows the button's interactable flag.
    bool ButtonDisableCheck = true;
    /// The button the shine decorates (optional).
    Ref<Button> button;

    void onStart() override;
    static void describe(TypeBuilder<UIAnimation>& t);

private:
    Routine sweep();
};

/// Each time its object is shown: after 1 s a copy of the template appears at the origin, and 2 s
/// later the object hides itself again.
class CashActivate : public Component {
public:
    Ref<SceneObject> CashPrefab;

    void onEnable() override;
    static void describe(TypeBuilder<CashActivate>& t);

private:
    Routine show();
};

}  // namespace bh
