// Points the player at the next step of a level made of several: of `steps` (objects that the task
// mechanisms switch off as each step is done, such as a pillar's marker), the first one still on
// shows its arrow and every other arrow is hidden; once all are done no arrow shows.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class NextMarker : public Component {
public:
    /// The steps in the order they are meant to be done; an unset entry counts as done.
    std::vector<Ref<SceneObject>> steps;
    /// The arrow of each step, indexed like `steps`.
    std::vector<Ref<SceneObject>> arrows;

    void onUpdate() override;
    static void describe(TypeBuilder<NextMarker>& t);
};

}  // namespace bh
