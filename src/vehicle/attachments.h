// Which front tool and which rear tool the vehicle shows, and the on-screen control set that goes
// with the chosen tool.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class AttachableMechanism : public Component {
public:
    std::vector<Ref<SceneObject>> RearAttachments;   // the one at RearPreviousID is shown
    std::vector<Ref<SceneObject>> FrontAttachments;  // the one at FrontPreviousID is shown
    Ref<SceneObject> Controls;                       // kept for the scene; no operation reads it
    Ref<SceneObject> RearControls;       // controls of the rear arm
    Ref<SceneObject> BucketControls;     // controls of front tool 1
    Ref<SceneObject> LifterControls;     // controls of front tool 2
    Ref<SceneObject> FrontLiftControls;  // controls of front tool 0
    int FrontPreviousID = 0;             // index of the front tool shown now
    int RearPreviousID = 0;              // index of the rear tool shown now

    /// Shows front tool `id` in place of the current one and selects its control set.
    void FrontAttachme(int id);
    /// Shows rear tool `id` in place of the current one and selects the rear control set.
    void RearAttachme(int id);
    /// Hides the rear controls and shows the control set of front tool `Cid` (0 to 2).
    void FrontControllers(int Cid);
    /// Shows the rear controls and hides the three front control sets.
    void RearControllers();

    static void describe(TypeBuilder<AttachableMechanism>& t);

private:
    /// The shared steps of both switches; false when `id` names no tool of the list.
    bool attach(std::vector<Ref<SceneObject>>& tools, int& previous, int id, const char* side);
};

}  // namespace bh
