/*
 * Shows or hides the panel above a component by setting that parent's scale, and registers the
 * operation and the panel reference by name.
 */
#include "vehicle/controls_panel.h"

#include "platform/tween.h"

namespace bh {

void ControlsMechanism::OpenClosePanel(int id) {
    if (id != 0 && id != 1) return;
    SceneObject* panel = object().parent();
    // Without a parent there is nothing to scale, so the call only logs.
    if (!panel) {
        logLine("ControlsMechanism on \"" + object().path() + "\" has no panel above it");
        return;
    }
    const float scale = id == 1 ? 1.0f : 0.0f;
    tweens::scaleLocal(*panel, Vec3(scale), 0);
}

void ControlsMechanism::describe(TypeBuilder<ControlsMechanism>& t) {
    t.op("OpenClosePanel", &ControlsMechanism::OpenClosePanel);
}

void TaskManager::describe(TypeBuilder<TaskManager>& t) {
    t.field("controlPanel", &TaskManager::controlPanel);
}

}  // namespace bh
