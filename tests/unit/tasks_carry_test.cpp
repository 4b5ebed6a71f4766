// Carry-and-place mechanisms over a small level: the vehicle's parts are moved into the mechanisms'
// trigger volumes and the physics world reports the entries.
#include "tasks/carry_place.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

// In seconds, as it is compared with completion times: a delay of 4 s passes between 3.94 and
// 4.06.
constexpr float kTol = 0.06f;  // a physics step and a frame either way

class CarryTest : public TaskTest {};

// Each item kind shows its own child of the forks; a second entry, or an item the scene marks as
// picked, does nothing.
struct ItemCase {
    // Goes into the scene as the component type and also becomes the test's name suffix, so it
    // must be unique and hold only letters, digits and underscores.
    const char* type;
    // Name of a child of /Forks/Lifter. It must be one of the four names the test loops over, or
    // the loop would expect all of them to be hidden.
    const char* shown;
};

class ForkItemTest : public TaskTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ForkItemTest, ForksTakeTheItemUpOnce) {
    const ItemCase c = GetParam();
    // The type is spliced in twice, so both items are of the same kind. Preset lies at x = 10,
    // clear of the first touch at the origin, and has its own Drop2, because Drop is already
    // showing by the time Preset is touched.
    level(std::string(R"(
      {"name": "Item", "position": [0, 0, 0], "components": [{"type": ")") + c.type + R"(",
          "DropPlace": "/Drop", "Arrow": "/Arrow"}, {"type": "BoxVolume", "isTrigger": true}]},
      {"name": "Preset", "position": [10, 0, 0], "components": [{"type": ")" + c.type + R"(",
          "DropPlace": "/Drop2", "Arrow": "/Arrow", "Picked": true}, {"type": "BoxVolume", "isTrigger": true}]},
      {"name": "Drop", "active": false}, {"name": "Drop2", "active": false}, {"name": "Arrow"})");
    touch("/Forks", 0, 0, 0);
    // Checks the three other children as well: for Plank_Trigger, Plank must be on while Fence,
    // Bridge and Plate stay off.
    for (const char* child : {"Plank", "Fence", "Bridge", "Plate"})
        EXPECT_EQ(active(std::string("/Forks/Lifter/") + child), std::string(child) == c.shown) << child;
    EXPECT_TRUE(active("/Drop"));
    EXPECT_FALSE(active("/Arrow"));
    EXPECT_FALSE(active("/Item"));
    touch("/Forks", 10, 0, 0);  // the one the scene marked as picked
    EXPECT_FALSE(active("/Drop2"));
    EXPECT_TRUE(active("/Preset"));
    // Hiding the carried item again and coming back: the item is gone and stays picked.
    object("/Forks/Lifter/" + std::string(c.shown)).setActive(false);
    // The forks have to leave first, so that the next touch counts as a new entry and not as the
    // old contact going on.
    away("/Forks");
    touch("/Forks", 0, 0, 0);
    // The child was switched off by hand above, so finding it active here would mean that the item
    // had been taken up a second time.
    EXPECT_FALSE(active("/Forks/Lifter/" + std::string(c.shown)));
    seconds(3);
    EXPECT_FALSE(completed());  // items never end the level themselves
}

// The lambda names each case after its type, giving for example
// Kinds/ForkItemTest.ForksTakeTheItemUpOnce/Plank_Trigger in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Kinds, ForkItemTest,
                         ::testing::Values(ItemCase{"Plank_Trigger", "Plank"}, ItemCase{"Fence_Detector", "Fence"},
                                           ItemCase{"Bridge_detector", "Bridge"},
                                           ItemCase{"bridge_name_plate", "Plate"}),
                         [](const auto& info) { return std::string(info.param.type); });

TEST_F(CarryTest, SpotSnapsAndHoldsTheVehicleAndCompletesOnceOneSecondLater) {
    // The spot is turned by 90 degrees so that taking over its rotation shows up in the check.
    // Sign starts hidden and must be showing before any vehicle has entered.
    level(R"(
      {"name": "Spot", "position": [0, 0, 0], "rotation": [0, 90, 0],
       "components": [{"type": "TriggerComplete", "currentObject": "/Sign"}, {"type": "BoxVolume", "isTrigger": true, "size": [4, 4, 4]}],
       "children": [{"name": "Marker"}]},
      {"name": "Sign", "active": false})");
    EXPECT_TRUE(active("/Sign"));
    enter("/Car", 1, 0.5f, 0);
    // The delay is measured from this first entry. The second entry below must not restart it,
    // which is why the frames are counted here and divided by kFps instead of calling
    // secondsToComplete() later.
    const uint64_t entered = eng().frameCount();
    EXPECT_FALSE(active("/Spot/Marker"));
    EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::All);
    expectVec3Near(object("/Car").transform().position(), Vec3(0, 0, 0), 1e-4f);
    expectVec3Near(object("/Car").transform().euler(), Vec3(0, 90, 0), 1e-2f);
    // A second entry within the second snaps again and starts a second routine; one completion.
    away("/Car");
    enter("/Car", 1, 0.5f, 0);
    framesUntil([this] { return completed(); }, 3);
    EXPECT_NEAR((eng().frameCount() - entered) / double(kFps), 1, kTol);
    // Gives the routine started by the second entry time to run out as well, so that a second
    // completion would be in the log by now.
    seconds(2);
    EXPECT_EQ(logged("Level Complete Fun"), 1);
}

// A vehicle that coasts onto the spot stays where the spot set it: its speed goes with the freeze.
TEST_F(CarryTest, VehicleArrivingWithSpeedStaysOnTheSpot) {
    // Mover has no gravity and starts 8 units from the spot, so at 4 units per second it would
    // need about 2 s to reach the centre, well inside the 5 s limit below.
    level(R"(
      {"name": "Spot", "position": [0, 0, 0],
       "components": [{"type": "TriggerComplete", "currentObject": "/Sign"}, {"type": "BoxVolume", "isTrigger": true, "size": [4, 4, 4]}],
       "children": [{"name": "Marker"}]},
      {"name": "Sign", "active": false},
      {"name": "Mover", "tag": "Player", "position": [-8, 0, 0],
       "components": [{"type": "RigidBody", "useGravity": false}, {"type": "BoxVolume", "size": [1, 1, 1]}]})");
    comp<bh::RigidBody>("/Mover").setVelocity(Vec3(4, 0, 0));
    framesUntil([this] { return comp<bh::RigidBody>("/Mover").constraints == bh::Freeze::All; }, 5);
    // Any speed left over would show clearly: 4 units per second for one second is 4 units,
    // against a tolerance of 0.01.
    seconds(1);
    expectVec3Near(object("/Mover").transform().position(), Vec3(0, 0, 0), 0.01f);
    // Let go again (as the pick-up of a log does), it starts from rest.
    comp<bh::RigidBody>("/Mover").constraints = bh::Freeze::None;
    // Checks that the freeze did not merely hide the speed: if it came back on release, half a
    // second would carry the body about 2 units away.
    seconds(0.5);
    expectVec3Near(object("/Mover").transform().position(), Vec3(0, 0, 0), 0.01f);
}

TEST_F(CarryTest, WoodenBlockAtTheHutShowsThePlacedBlockAndCompletesFourSecondsLater) {
    for (bool useCamera : {true, false}) {
        SCOPED_TRACE(useCamera);
        // The block waits far off at (50, -50, 0), and being kinematic it does not fall or drift,
        // so it reaches the hut only when the test moves it there.
        level(std::string(R"(
          {"name": "Hut", "position": [0, 0, 0], "components": [{"type": "HutDropPlace", "PlaceObject": "/Placed",
              "TractorCam": "/TractorCam", "AnimCam": "/AnimCam", "useCamera": )") +
              (useCamera ? "true" : "false") + R"(}, {"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true}]},
          {"name": "Placed", "active": false}, {"name": "TractorCam"}, {"name": "AnimCam", "active": false},
          {"name": "Block", "tag": "WoodBlock", "position": [50, -50, 0],
           "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "BoxVolume"}]})");
        enter("/Block", 0, 0, 0);
        EXPECT_FALSE(active("/Block"));
        EXPECT_TRUE(active("/Placed"));
        EXPECT_FALSE(comp<bh::MeshRenderer>("/Hut").enabled());
        EXPECT_FALSE(comp<bh::BoxVolume>("/Hut").enabled());
        // With useCamera the view changes from TractorCam to AnimCam; without it both cameras keep
        // the state the scene gave them.
        EXPECT_EQ(active("/AnimCam"), useCamera);
        EXPECT_EQ(active("/TractorCam"), !useCamera);
        EXPECT_NEAR(secondsToComplete(), 4, kTol);
        // GoogleTest sets the fixture up once per test, not once per pass, so it is rebuilt by
        // hand. The order matters: after the last pass a live fixture must remain for the
        // framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(CarryTest, PickSpotHoldsTheVehicleUntilThePickButtonLoadsTheForks) {
    // The loading component sits on the button object itself, which starts hidden and is shown by
    // the tree's trigger. The value 0 for lifterChild selects Plank, as the checks below show.
    level(R"(
      {"name": "Tree", "position": [0, 0, 0], "components": [{"type": "PickupTreeScript", "PickButton": "/Pick"},
          {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}]},
      {"name": "Pick", "active": false, "components": [{"type": "LoadOntoForks", "load": "/Log", "lifterChild": 0,
          "dropPlace": "/Drop", "button": "/Pick"}]},
      {"name": "Log"}, {"name": "Drop", "active": false})");
    enter("/Car", 0, 0, 0);
    EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::All);
    EXPECT_TRUE(active("/Pick"));
    seconds(2);
    EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::All);  // stays frozen
    // Runs the operation by its name, in place of a press on the button. The freeze was set by the
    // tree's trigger, but it is this other component that lifts it, so the two depend on the same
    // constraints field.
    eng().runOperation(comp<bh::LoadOntoForks>("/Pick"), "Pick");
    EXPECT_FALSE(active("/Log"));
    EXPECT_TRUE(active("/Forks/Lifter/Plank"));
    EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::None);
    EXPECT_FALSE(active("/Pick"));
    EXPECT_TRUE(active("/Drop"));
}

TEST_F(CarryTest, BlockRidesOnTheForksIntoTheTruckAndCompletesThreeSecondsLater) {
    // The L pose is relative to the lifter and the T pose to the truck point, so each is checked
    // below as a local position after the block has changed parent.
    level(R"(
      {"name": "Block", "position": [0, 0, 0], "components": [{"type": "BlockDetection",
          "Lposition": [0, 0.2, 0.5], "Lrotation": [0, 90, 0], "Tposition": [0, 0.1, 0], "Trotation": [0, 0, 0]},
          {"type": "BoxVolume", "isTrigger": true}], "children": [{"name": "Marker"}]},
      {"name": "Truck", "position": [20, 0, 0],
       "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}], "children": [{"name": "Point", "tag": "TruckPoint",
          "components": [{"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}]}]})");
    // A block that meets the truck point before the forks took it stays where it lies.
    object("/Truck").transform().setPosition(Vec3(0.5f, 0, 0));
    frames(3);
    EXPECT_FALSE(comp<bh::BlockDetection>("/Block").isPicked);
    EXPECT_TRUE(comp<bh::BoxVolume>("/Truck/Point").enabled());
    // The truck goes back before the forks take the block, so that the later delivery is a new
    // entry at x = 20.
    object("/Truck").transform().setPosition(Vec3(20, 0, 0));
    frames(3);

    // Kept as a reference because the path changes with the parent: /Block becomes
    // /Forks/Lifter/Block and later lies under /Truck/Point.
    auto& block = comp<bh::BlockDetection>("/Block");
    touch("/Forks", 0, 0, 0);
    EXPECT_TRUE(block.isPicked);
    EXPECT_EQ(block.object().parent(), &object("/Forks/Lifter"));
    EXPECT_FALSE(active("/Forks/Lifter/Block/Marker"));
    seconds(1.1);
    expectVec3Near(block.transform().localPosition(), Vec3(0, 0.2f, 0.5f), 1e-3f);
    expectVec3Near(block.transform().localEuler(), Vec3(0, 90, 0), 1e-2f);

    // Only the forks are moved; the block gets into the truck point's volume as their child.
    enter("/Forks", 20, 0, 0);
    EXPECT_EQ(block.object().parent(), &object("/Truck/Point"));
    EXPECT_FALSE(comp<bh::BoxVolume>("/Truck/Point").enabled());
    EXPECT_FALSE(comp<bh::MeshRenderer>("/Truck/Point").enabled());
    EXPECT_FALSE(block.object().getComponent<bh::BoxVolume>()->enabled());
    EXPECT_NEAR(secondsToComplete(), 3, kTol);
    expectVec3Near(block.transform().localPosition(), Vec3(0, 0.1f, 0), 1e-3f);
}

// Every counted contact fixes a pillar; the contact that makes the count reach totalCount completes
// the level 3 s later, and a count of 0 never completes.
TEST_F(CarryTest, PillarsCountEachContactAndCompleteAtTheTotal) {
    struct Case {
        int total;
        int pillars;
        bool completes;
    };
    // With a total of 2 the second pillar brings the count to the total. With 3 the count stops
    // one short, and with 0 the two contacts still count but end nothing.
    for (Case c : {Case{2, 2, true}, Case{3, 2, false}, Case{0, 2, false}}) {
        SCOPED_TRACE(c.total);
        std::string pillars;
        // The pillars start at x = 30 and x = 40, apart from each other and far below the socket,
        // so each one enters only in its own turn.
        for (int i = 0; i < c.pillars; ++i)
            pillars += R"(, {"name": "P)" + std::to_string(i) + R"(", "tag": "Pillar", "position": [)" +
                       std::to_string(30 + 10 * i) + R"(, -50, 0],
                 "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "BoxVolume"}],
                 "children": [{"name": "Marker"}]})";
        // Every pillar's text begins with a comma, and substr(1) drops the first one to keep the
        // array valid. This needs at least one pillar, since substr(1) throws on an empty string.
        level(R"({"name": "Socket", "position": [0, 0, 0], "components": [{"type": "PillarDetection", "totalCount": )" +
              std::to_string(c.total) + R"(}, {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}],
                "children": [)" + pillars.substr(1) + "]}");
        for (int i = 0; i < c.pillars; ++i) {
            const std::string p = "/Socket/P" + std::to_string(i);
            // Enters 0.3 above the origin, so the final position check proves that the pillar was
            // moved.
            enter(p, 0, 0.3f, 0);
            frames(1);
            EXPECT_EQ(object(p).getComponent<bh::RigidBody>(), nullptr);
            EXPECT_FALSE(active(p + "/Marker"));
        }
        EXPECT_EQ(comp<bh::PillarDetection>("/Socket").count, c.pillars);
        // The result is negative when the level does not complete within the 5 s allowed, which
        // leaves room for the 3 s delay.
        const double t = secondsToComplete(5);
        if (c.completes) EXPECT_NEAR(t, 3, kTol);
        else EXPECT_LT(t, 0);
        // The pillars glide onto the socket's origin.
        expectVec3Near(object("/Socket/P0").transform().localPosition(), Vec3(0, 0, 0), 1e-3f);
        TearDown();
        SetUp();
    }
}

TEST_F(CarryTest, PillarThatCollidesAndTriggersCountsTwice) {
    // The socket has a large trigger and a small solid box. The pillar's lower face starts at 0.99
    // - 0.5 = 0.49, just under the solid top at 0.5, so one pillar meets both and fills a total of
    // 2 alone.
    level(R"(
      {"name": "Socket", "position": [0, 0, 0], "components": [{"type": "PillarDetection", "totalCount": 2},
          {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}, {"type": "BoxVolume", "size": [1, 1, 1]}],
       "children": [{"name": "P", "tag": "Pillar", "position": [0, 0.99, 0],
          "components": [{"type": "RigidBody", "mass": 10}, {"type": "BoxVolume", "size": [0.5, 1, 0.5]}],
          "children": [{"name": "Marker"}]}]})");
    framesUntil([this] { return comp<bh::PillarDetection>("/Socket").count >= 2; }, 3);
    // The wait ends at 2 or more, so this catches a count that overshoots.
    EXPECT_EQ(comp<bh::PillarDetection>("/Socket").count, 2);
    EXPECT_NEAR(secondsToComplete(), 3, kTol);
}

TEST_F(CarryTest, MissingReferenceLogsOnceAndDoesNothing) {
    level(R"(
      {"name": "Item", "position": [0, 0, 0], "components": [{"type": "Plank_Trigger", "DropPlace": "/Drop", "Arrow": "/Arrow"},
          {"type": "BoxVolume", "isTrigger": true}]},
      {"name": "Drop", "active": false}, {"name": "Arrow"})");
    // Destroyed after the level is loaded, so the reference named a real object at first and is
    // lost only afterwards.
    eng().destroy(object("/Drop"));  // as a bug or a scenario might
    frames(1);
    touch("/Forks", 0, 0, 0);
    away("/Forks");
    touch("/Forks", 0, 0, 0);
    EXPECT_TRUE(active("/Item"));
    EXPECT_FALSE(active("/Forks/Lifter/Plank"));
    // The item must not be marked as picked when nothing was taken up.
    EXPECT_FALSE(comp<bh::Plank_Trigger>("/Item").Picked);
    // Two entries must leave one line. The text is compared with the component's type, path and
    // field name in it, so rewording the message means changing this string too.
    EXPECT_EQ(logged("Plank_Trigger on /Item: DropPlace is not set; it does nothing"), 1);
}

}  // namespace
}  // namespace bhtest
