// The rear digging arm: two rear lift parts, the slider-driven carriage, four rotating joints (the
// last turning the jaw with it), a second slide, the hydraulic cylinders and the machine's
// hydraulic sound.
#pragma once

#include "platform/engine.h"
#include "platform/touch_input.h"

namespace bh {

/// Turns the player's controls into motion of the rear arm, once per frame in scaled time.
class RearArron : public Component {
public:
    enum class RotAxis_Arrow1 { XAxis = 0, YAxis = 1, ZAxis = 2 };
    enum class RotAxis_Arrow2 { XAxis = 0, YAxis = 1, ZAxis = 2 };
    enum class RotAxis_Arrow3 { XAxis = 0, YAxis = 1, ZAxis = 2 };
    enum class RotAxis_Arrow4 { XAxis = 0, YAxis = 1, ZAxis = 2 };

    Ref<Slider> RearSlide;
    Ref<SceneObject> targetA_L;
    Ref<SceneObject> targetB_R;
    float speed = 0;
    KeyCode KeyFOR_L = KeyCode::None;
    KeyCode KeyAB_L = KeyCode::None;
    Vec3 forwardPos_L{0, 0, 0};
    Vec3 rearPos_L{0, 0, 0};
    KeyCode KeyFOR_R = KeyCode::None;
    KeyCode KeyAB_R = KeyCode::None;
    Vec3 forwardPos_R{0, 0, 0};
    Vec3 rearPos_R{0, 0, 0};

    Ref<SceneObject> arrow0;
    KeyCode KeyFOR_Arrow = KeyCode::None;
    KeyCode KeyAB_Arrow = KeyCode::None;
    Vec3 forwardPos_Arrow{0, 0, 0};
    Vec3 rearPos_Arrow{0, 0, 0};
    float speedRear_Arron = 0;

    Ref<SceneObject> Arrow1;
    KeyCode KeyFOR_Arrow1 = KeyCode::None;
    KeyCode KeyAB_Arrow1 = KeyCode::None;
    float speedRear_Arrow1 = 0;
    float minValue_Arrow1 = 0;
    float maxValue_Arrow1 = 0;
    Vec3 myRotation_Arrow1{0, 0, 0};
    RotAxis_Arrow1 myRotAxis_Arrow1 = RotAxis_Arrow1::XAxis;

    Ref<SceneObject> Arrow2;
    KeyCode KeyFOR_Arrow2 = KeyCode::None;
    KeyCode KeyAB_Arrow2 = KeyCode::None;
    float speedRear_Arrow2 = 0;
    float minValue_Arrow2 = 0;
    float maxValue_Arrow2 = 0;
    Vec3 myRotation_Arrow2{0, 0, 0};
    RotAxis_Arrow2 myRotAxis_Arrow2 = RotAxis_Arrow2::XAxis;

    Ref<SceneObject> Arrow3;
    KeyCode KeyFOR_Arrow3 = KeyCode::None;
    KeyCode KeyAB_Arrow3 = KeyCode::None;
    float speedRear_Arrow3 = 0;
    float minValue_Arrow3 = 0;
    float maxValue_Arrow3 = 0;
    Vec3 myRotation_Arrow3{0, 0, 0};
    RotAxis_Arrow3 myRotAxis_Arrow3 = RotAxis_Arrow3::XAxis;

    Ref<SceneObject> Arrow4;
    KeyCode KeyFOR_Arrow4 = KeyCode::None;
    KeyCode KeyAB_Arrow4 = KeyCode::None;
    float speedRear_Arrow4 = 0;
    float minValue_Arrow4 = 0;
    float maxValue_Arrow4 = 0;
    Vec3 myRotation_Arrow4{0, 0, 0};
    Vec3 myRotation_Jaw{0, 0, 0};
    Vec3 myRotation_Driller{0, 0, 0};
    Ref<SceneObject> Jaw;
    Ref<SceneObject> Driller;
    RotAxis_Arrow4 myRotAxis_Arrow4 = RotAxis_Arrow4::XAxis;

    Ref<SceneObject> arrow5;
    KeyCode KeyFOR_Arrow5 = KeyCode::None;
    KeyCode KeyAB_Arrow5 = KeyCode::None;
    Vec3 forwardPos_Arrow5{0, 0, 0};
    Vec3 rearPos_Arrow5{0, 0, 0};
    float speedRear_Arron5 = 0;

    Ref<SceneObject> Piston1F, Piston2F, Piston1G, Piston2G, Piston1B, Piston2B, Piston1D, Piston2D, Piston1C,
        Piston2C, Det1D, Det2D, Det1C, Det2C;

    /// The hydraulic sound; the front tools set its pitch too.
    Ref<AudioSource> audioF;

    /// One frame's step of each motion.
    void RearliftupL();
    void RearliftdowenL();
    void RearliftupR();
    void RearliftdowenR();
    void Arrow0up();
    void Arrow0dowen();
    void Arrow1up();
    void Arrow1dowen();
    void Arrow2up();
    void Arrow2dowen();
    void Arrow3up();
    void Arrow3dowen();
    void Arrow4up();
    void Arrow4dowen();
    void Arrow5up();
    void Arrow5dowen();
    /// Puts the carriage slider back to its middle, where the carriage stays.
    void Reset();

    void onStart() override;
    void onUpdate() override;
    void onAfterUpdate() override;

    static void describe(TypeBuilder<RearArron>& t);

private:
    void handStep(float delta);
};

}  // namespace bh
