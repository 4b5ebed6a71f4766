#include "tasks/task_marker.h"

namespace bh {

void TaskMarker::onStart() {
    if (SceneObject* w = watched.get()) home_ = w->parent();
    refresh();
}

void TaskMarker::onUpdate() { refresh(); }

void TaskMarker::refresh() {
    SceneObject* m = marker.get();
    SceneObject* w = watched.get();
    if (!m) return;
    const BoxVolume* volume = w ? w->getComponent<BoxVolume>() : nullptr;
    // Picked up (moved to another parent), finished (volume off) or not yet reached (inactive).
    const bool waiting = w && w->activeInTree() && volume && volume->enabled() && w->parent() == home_;
    if (m->activeFlag() != waiting) m->setActive(waiting);
}

void TaskMarker::checkSetup(SetupProblems& p) const {
    p.require(watched, "watched");
    p.require(marker, "marker");
    p.part<BoxVolume>(watched.get(), "the watched object", "BoxVolume");
}

void TaskMarker::describe(TypeBuilder<TaskMarker>& t) {
    t.allowMany();  // one holder may watch a whole chain
    t.field("watched", &TaskMarker::watched);
    t.field("marker", &TaskMarker::marker);
}

}  // namespace bh
