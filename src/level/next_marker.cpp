#include "level/next_marker.h"

namespace bh {

// Read every frame: the mechanisms switch the steps off from their own handlers and routines, and
// the player may do the steps in any order.
void NextMarker::onUpdate() {
    size_t next = steps.size();
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] && steps[i]->activeFlag()) {
            next = i;
            break;
        }
    for (size_t i = 0; i < arrows.size(); ++i) {
        if (!arrows[i]) continue;
        const bool show = i == next;
        if (arrows[i]->activeFlag() != show) arrows[i]->setActive(show);
    }
}

void NextMarker::describe(TypeBuilder<NextMarker>& t) {
    t.field("steps", &NextMarker::steps);
    t.field("arrows", &NextMarker::arrows);
}

}  // namespace bh
