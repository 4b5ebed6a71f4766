// On-screen control panels: the component that shows or hides its parent panel, and the tractor's
// pointer to the panel that belongs to it.
#pragma once

#include "platform/engine.h"

namespace bh {

/// Sits on a child of the panel; the panel (its parent) is shown at scale 1 and hidden at scale 0.
class ControlsMechanism : public Component {
public:
    /// 0 hides the panel, 1 shows it, any other value does nothing; applied at the end of the frame.
    void OpenClosePanel(int id);
    static void describe(TypeBuilder<ControlsMechanism>& t);
};

/// On the tractor's object tagged "Tractor": names the control panel of this vehicle.
class TaskManager : public Component {
public:
    Ref<ControlsMechanism> controlPanel;
    static void describe(TypeBuilder<TaskManager>& t);
};

}  // namespace bh
