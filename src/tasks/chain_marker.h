// The marker over the open link of a chain (gravel mounds and the like, where each link switches on
// the next one's box volume when it is done): it hangs over the first link whose volume is on and
// hides when none is left.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

/// Moves its own object `height` metres over the first of `links` that is active and whose box
/// volume is enabled; its children (the arrow itself) show only while there is such a link.
class ChainMarker : public Component {
public:
    std::vector<Ref<SceneObject>> links;
    float height = 3;

    void onUpdate() override;
    static void describe(TypeBuilder<ChainMarker>& t);

private:
    void showChildren(bool on);
};

}  // namespace bh
