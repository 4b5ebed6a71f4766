// Shows on the vehicle's controls what state its parts are in: a mark on the button of the front
// and of the rear tool that are mounted, and on each door and window button while it is open.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class AttachableMechanism;
class Cabin;

class StateMarks : public Component {
public:
    Ref<AttachableMechanism> mechanism;
    /// One mark per tool, in the order of the mechanism's front and rear tool lists.
    std::vector<Ref<SceneObject>> frontMarks, rearMarks;
    Ref<Cabin> cabin;
    /// Left door, right door, left window, right window.
    std::vector<Ref<SceneObject>> openMarks;

    void onUpdate() override;
    static void describe(TypeBuilder<StateMarks>& t);
};

}  // namespace bh
