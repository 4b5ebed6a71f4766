// Spins its object at a constant rate about its own axes (wheels, fans, rollers).
#pragma once

#include "platform/engine.h"

namespace bh {

class WheelMover : public Component {
public:
    float turnSpeed = 10;  // degrees per frame, not scaled by time
    bool X = false;        // spin about the local x axis
    bool Y = false;        // spin about the local y axis
    bool Z = false;        // spin about the local z axis
    float direction = 1;   // sign or factor of the spin

    void onUpdate() override;
    static void describe(TypeBuilder<WheelMover>& t);
};

}  // namespace bh
