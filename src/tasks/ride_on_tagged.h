// A load shown on a vehicle's tool that the level, not the vehicle, owns: the earth in the digging
// bucket. One load object serves whichever vehicle the player drives.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

/// After every other update of the frame, takes the world pose of the first active object tagged
/// `tag`, moved by `offset` in that object's own frame. With no such object it stays where it is.
class RideOnTagged : public Component {
public:
    std::string tag;
    Vec3 offset{0, 0, 0};

    void onEnable() override;
    void onAfterUpdate() override;
    static void describe(TypeBuilder<RideOnTagged>& t);

private:
    void follow();
    Ref<SceneObject> carrier_;  // the tagged object found last; searched again once it is inactive
};

}  // namespace bh
