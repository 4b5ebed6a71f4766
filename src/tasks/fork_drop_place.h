// The place where an item carried on the forks is set down: the forks' copy of the item goes, the
// item appears in its place, and the next item of the job comes up (or, for the last place, the
// level completes).
#pragma once

#include "platform/engine.h"
#include "tasks/task_setup.h"

namespace bh {

/// On the drop place (its own object has the box-shaped trigger volume; its children are the place's
/// look, hidden once the item is set). A "Lifter" entry while the lifter shows its child
/// `lifterChild` sets the item down: that child is hidden, `Placed` glides down into view and
/// `Next` is switched on; with `isLast` the level completes `completeDelay` s later.
class ForkDropPlace : public TaskMechanism {
public:
    int lifterChild = 2;
    Ref<SceneObject> Placed;
    Ref<SceneObject> Next;
    bool isLast = false;
    float completeDelay = 3;
    bool isPlaced = false;

    void onTriggerEnter(Volume& other) override;
    void checkSetup(SetupProblems& p) const override;
    static void describe(TypeBuilder<ForkDropPlace>& t);

private:
    Routine CompleteLevel();
};

}  // namespace bh
