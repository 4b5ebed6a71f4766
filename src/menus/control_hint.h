// A text that names the player's keys: its `hint` with every "{ACTION}" replaced by the key (or,
// after controller use, the button) bound to that action now, kept up to date when the player
// binds again or changes devices. The tutorial's tips use it.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

class ControlHint : public Component {
public:
    std::string hint;

    void onUpdate() override;
    static void describe(TypeBuilder<ControlHint>& t);

private:
    uint64_t revision_ = 0;
    int shownFor_ = -1;  // 0 keyboard names, 1 controller names, -1 not shown yet
};

}  // namespace bh
