// Runs a list of bound operations when a volume with a given tag enters its object's trigger
// volume: how a scene object tells the mission director that a target is done (a mound scooped,
// a load set down) where no task mechanism does it.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

class TriggerCalls : public Component {
public:
    /// The tag of the volume that sets it off ("Bucket", "Lifter", ...); empty: nothing does.
    std::string tag;
    /// The operations to run, in order (object, component type, operation, optional argument).
    std::vector<Binding> calls;
    /// Objects switched off, then objects switched on, when it goes off (the arrow marker over
    /// this target off, the one over the next thing to do on).
    std::vector<Ref<SceneObject>> hide;
    std::vector<Ref<SceneObject>> show;
    /// Whether it goes off only at the first entry, so a target counts once.
    bool once = true;
    /// Whether it has gone off (internal).
    bool fired = false;

    void onTriggerEnter(Volume& other) override;

    static void describe(TypeBuilder<TriggerCalls>& t);
};

}  // namespace bh
