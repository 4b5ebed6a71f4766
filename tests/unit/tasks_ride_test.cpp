// The load that rides on a vehicle's tool: it follows whichever tagged tool is active, in that
// tool's own frame, and stays put while none is.
#include "tasks/ride_on_tagged.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

class RideTest : public TaskTest {};

TEST_F(RideTest, LoadFollowsTheActiveToolInItsFrameAndMovesToAnotherWhenItHides) {
    // A second digging tool (another vehicle's), hidden at first; and the load.
    level(R"(
      {"name": "Other", "active": false, "position": [0, 5, 0], "children": [{"name": "Digger", "tag": "Digger"}]},
      {"name": "Load", "active": false, "components": [{"type": "RideOnTagged", "tag": "Digger", "offset": [0, 0.3, 1]}]})");
    // Shown: on the tool at once, the offset taken in the tool's frame.
    object("/Rear/Pivot").transform().setLocalEuler(Vec3(0, 90, 0));
    object("/Load").setActive(true);
    expectVec3Near(object("/Load").transform().position(), Vec3(121, -49.7f, 0), 1e-3f);
    // The tool moves and turns on: the load goes with it.
    object("/Rear").transform().setPosition(Vec3(120, -40, 0));
    object("/Rear/Pivot").transform().setLocalEuler(Vec3(0, 0, 0));
    frames(1);
    expectVec3Near(object("/Load").transform().position(), Vec3(120, -39.7f, 1), 1e-3f);
    expectVec3Near(object("/Load").transform().euler(), Vec3(0, 0, 0), 1e-2f);
    // That vehicle is put away and another one's tool is in use.
    object("/Rear").setActive(false);
    object("/Other").setActive(true);
    frames(1);
    expectVec3Near(object("/Load").transform().position(), Vec3(0, 5.3f, 1), 1e-3f);
    // With no tool active at all the load stays where it was last.
    object("/Other").setActive(false);
    frames(1);
    expectVec3Near(object("/Load").transform().position(), Vec3(0, 5.3f, 1), 1e-3f);
}

}  // namespace
}  // namespace bhtest
