// A level's own carried copy of a load: shown by the pick button, it moves onto the active forks
// and rides with them.
#include "tasks/carry_place.h"
#include "tasks/ride_on_forks.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

class RideOnForksTest : public TaskTest {
protected:
    void pickLevel() {
        level(R"(
          {"name": "Pick", "components": [{"type": "LoadOntoForks", "load": "/Log", "carried": "/Carried",
              "button": "/Pick"}]},
          {"name": "Log", "position": [5, 0, 0]},
          {"name": "Carried", "active": false, "position": [5, 0, 0],
           "components": [{"type": "RideOnForks", "position": [0, 0.3, 0], "rotation": [0, 90, 0], "seconds": 1}]})");
    }
    void pick() { eng().runOperation(comp<bh::LoadOntoForks>("/Pick"), "Pick"); }
};

TEST_F(RideOnForksTest, PickedCopyGlidesOntoTheForksAndRidesWithThem) {
    pickLevel();
    pick();
    EXPECT_FALSE(active("/Log"));
    frames(1);
    bh::SceneObject& carried = *eng().rootNamed("Forks")->child(0)->child(4);
    EXPECT_EQ(carried.name(), "Carried");
    // It glides from where it lay rather than jumping onto the forks.
    EXPECT_GT(glm::length(carried.transform().position() - Vec3(100, -50, 0)), 80.0f);
    seconds(1.1);
    expectVec3Near(carried.transform().localPosition(), Vec3(0, 0.3f, 0), 1e-3f);
    expectVec3Near(carried.transform().localEuler(), Vec3(0, 90, 0), 0.05f);
    place("/Forks", 100, -40, 0);
    frames(1);
    expectVec3Near(carried.transform().position(), Vec3(100, -39.7f, 0), 1e-3f);
    // Switched off and on again it stays where it is.
    carried.setActive(false);
    carried.setActive(true);
    frames(2);
    EXPECT_EQ(carried.parent()->name(), "Lifter");
}

TEST_F(RideOnForksTest, WithoutActiveForksTheCopyStaysAndSaysWhy) {
    pickLevel();
    object("/Forks").setActive(false);
    pick();
    frames(2);
    EXPECT_EQ(object("/Carried").parent(), nullptr);
    expectVec3Near(object("/Carried").transform().position(), Vec3(5, 0, 0), 1e-6f);
    int lines = 0;
    for (auto& l : eng().log().lines()) lines += l.find("no active \"Lifter\"") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace bhtest
