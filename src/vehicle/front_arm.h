// The front loader arm and its tool plate, driven by the "Lifter" and "Bucket" axes.
#pragma once

#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

/// Raises and lowers the loader arm and tilts the tool plate; while the arm moves, the plate and
/// the linkage turn back by the same amount so the tool keeps its attitude.
class FrontArrow : public Component {
public:
    KeyCode KeyFOR1 = KeyCode::None;
    KeyCode KeyAB1 = KeyCode::None;
    KeyCode KeyFOR2 = KeyCode::None;
    KeyCode KeyAB2 = KeyCode::None;
    Ref<SceneObject> Det;
    Ref<SceneObject> arm;
    Ref<SceneObject> plate;
    Vec3 armRot{0, 0, 0};
    Vec3 plateRot{0, 0, 0};
    Vec3 DetRot{0, 0, 0};
    float DetSpeed = 0;
    float armSpeed = 0;
    float plateSpeed = 0;
    float minArmAngle = 0;
    float maxArmAngle = 0;
    float minDetAngle = 0;
    float maxDetAngle = 0;
    float minPlateAngle = 0;
    float maxPlateAngle = 0;
    Ref<SceneObject> Pis1T, Pis2T, Pis1J, Pis2J, Pis1K, Pis2K, Pis1H, Pis2H, Pis1C, Pis2C;
    /// The front hydraulic sound.
    Ref<AudioSource> audioF;

    void onStart() override;
    void onUpdate() override;
    void onAfterUpdate() override;

    static void describe(TypeBuilder<FrontArrow>& t);
};

}  // namespace bh
