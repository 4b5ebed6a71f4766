// The garage's figures: each vehicle's name, and its stat bars filled from the driving figures
// the level scene gives that vehicle (top speed, pulling torque, steering lock), with the numbers
// next to the bars. And the presentation turntable, which turns by itself and follows a drag.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

class PlayerSelection;

class GarageStats : public Component {
public:
    Ref<PlayerSelection> garage;
    /// One name per vehicle, in the garage's order.
    std::vector<std::string> names;
    Ref<Text> nameText, speedText, handlingText, accelerationText;
    std::string levelScene = "GamePlay";
    /// The figures that fill a bar completely.
    float fullSpeed = 8, fullSteer = 50, fullTorque = 5000;

    void onCreate() override;
    void onUpdate() override;
    static void describe(TypeBuilder<GarageStats>& t);

private:
    struct Figures {
        float speed = 0, steer = 0, torque = 0;
    };
    std::vector<Figures> figures_;
    int shown_ = -1;
};

/// Turns its object about the vertical at `spinSpeed` degrees per second; a horizontal drag on the
/// open screen (the axis "Mouse X") turns it by hand, and the spin waits `holdSeconds` after it.
class Turntable : public Component {
public:
    float spinSpeed = 20;
    float dragSpeed = 4;  // degrees per unit of "Mouse X"
    float holdSeconds = 2;

    void onUpdate() override;
    static void describe(TypeBuilder<Turntable>& t);

private:
    double draggedAt_ = -1e9;
};

}  // namespace bh
