// The marker over a task object (an arrow over the next carrot or ring): shown only while that
// object waits for the player. Chains that switch volumes, rings and parents, but no markers of
// their own, point the player along with it.
#pragma once

#include "tasks/task_setup.h"

namespace bh {

/// Shows `marker` while `watched` is active, its box volume is enabled and it still lies under the
/// parent it had at the start; hides it otherwise. Sits on an object that stays active.
class TaskMarker : public TaskMechanism {
public:
    Ref<SceneObject> watched;  // the carrot, ring or block pointed at
    Ref<SceneObject> marker;   // the arrow shown over it

    void onStart() override;
    void onUpdate() override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<TaskMarker>& t);

private:
    void refresh();
    SceneObject* home_ = nullptr;  // the watched object's parent at the start
};

}  // namespace bh
