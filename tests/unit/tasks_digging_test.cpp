// Digging and loading mechanisms over a small level: the rear digger, the front bucket and the jaw
// are moved into the heap, the truck, the mounds, the blocks, the carrots and the rings.
#include "platform/tween.h"
#include "tasks/digging_loading.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

using bh::Vec3;

// In seconds, a little over three frames at 60 frames a second.
constexpr float kTol = 0.06f;

class DiggingTest : public TaskTest {
protected:
    /// The heap at (0, 0, 0) and the truck's dump point at (20, 0, 0), with the finish of `levelNum`.
    void heapAndTruck(int levelNum, int digTimes = 0) {
        // The two mechanisms are tied together: the truck's GravelToDig points back at the heap,
        // and both refer to the same HandGravel, which digging shows and dumping hides. digTimes
        // is the heap's starting count of dumps, which decides whether a dump completes the level.
        level(R"(
          {"name": "Heap", "position": [0, 1, 0], "components": [{"type": "DiggingMechanism", "yDec": 0.25,
              "DigDust": "/DigDust", "HandGravel": "/HandGravel", "digTimes": )" + std::to_string(digTimes) + R"(},
              {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}]},
          {"name": "DigDust", "active": false}, {"name": "HandGravel", "active": false},
          {"name": "Dump", "position": [20, 0, 0], "components": [{"type": "TruckDetector", "ThrowDust": "/ThrowDust",
              "HandGravel": "/HandGravel", "GravelToDig": "/Heap", "TruckGravel": "/TruckGravel", "AnimCam": "/AnimCam",
              "Tractor": "/Car", "Ring": "/Ring", "LevelNum": )" + std::to_string(levelNum) + R"(},
              {"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "size": [3, 3, 3]}]},
          {"name": "ThrowDust", "active": false}, {"name": "TruckGravel", "position": [0, 0.5, 0]},
          {"name": "AnimCam", "active": false}, {"name": "Ring"})");
    }
    // Looks the component up on each call, so it stays right after a test has rebuilt the level.
    bh::DiggingMechanism& heap() { return comp<bh::DiggingMechanism>("/Heap"); }
    /// Digs a load from the heap and brings the digger back out.
    void dig() {
        enter("/Rear", 0, 1, 0);
        away("/Rear");
    }
    /// Brings the digger into the truck; returns the frame of the entry.
    uint64_t dump() {
        enter("/Rear", 20, 0, 0);
        // Taken before the digger leaves, so that the timings count from the entry and not from
        // the way out.
        const uint64_t at = eng().frameCount();
        away("/Rear");
        return at;
    }
};

TEST_F(DiggingTest, DigTakesOneLoadAndSinksTheHeap) {
    heapAndTruck(0);
    dig();
    // The load counts as taken at once, while the sinking of the heap and the turn of the digger
    // are checked after 2.1 s, when they have ended.
    EXPECT_TRUE(heap().isDigged);
    EXPECT_TRUE(active("/DigDust"));
    EXPECT_TRUE(active("/HandGravel"));
    seconds(2.1);
    EXPECT_FALSE(active("/DigDust"));
    expectVec3Near(object("/Rear/Pivot").transform().localEuler(), Vec3(16, 0, 0), 0.01f);
    // One dig lowers the heap by yDec: 1 - 0.25 = 0.75.
    expectVec3Near(object("/Heap").transform().localPosition(), Vec3(0, 0.75f, 0), 1e-3f);
    // A second entry while the load is held does nothing.
    dig();
    seconds(2.1);
    // A second load would have brought the heap down to 0.5.
    expectVec3Near(object("/Heap").transform().localPosition(), Vec3(0, 0.75f, 0), 1e-3f);
}

TEST_F(DiggingTest, DumpWithoutALoadDoesNothing) {
    heapAndTruck(0);
    dump();
    // A real dump shows its dust and holds the car from about 2 s to 4 s after the entry, so a
    // check at 3 s would catch either one.
    seconds(3);
    EXPECT_FALSE(active("/ThrowDust"));
    EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::None);
    expectVec3Near(object("/TruckGravel").transform().localPosition(), Vec3(0, 0.5f, 0), 1e-4f);
}

// The first dump completes the level 4 s after the 2-s dump turn, or 6 s with the longer finish;
// the truck's load rises by 0.666 per dump, and a second dump does not complete again.
TEST_F(DiggingTest, FirstDumpCompletesAfterItsFinish) {
    // Level 4 stands for the longer finish and 0 for the ordinary one.
    for (int levelNum : {0, 4}) {
        SCOPED_TRACE(levelNum);
        heapAndTruck(levelNum);
        dig();
        const uint64_t at = dump();
        // The car is frozen from the moment the digger enters, and the load is given up on the
        // same entry, before the dust appears. The freeze must be lifted again later or the car
        // could not drive on.
        EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::All);
        EXPECT_FALSE(heap().isDigged);
        framesUntil([this] { return active("/ThrowDust"); }, 3);
        EXPECT_NEAR((eng().frameCount() - at) / 60.0, 2, kTol);
        EXPECT_FALSE(active("/HandGravel"));
        EXPECT_FALSE(comp<bh::MeshRenderer>("/Dump").enabled());
        // The dust came on at 2 s, so this reaches about 4.05 s after the entry, when the dump
        // itself is over but the level is not yet complete.
        seconds(2.05);
        EXPECT_FALSE(active("/ThrowDust"));
        EXPECT_EQ(heap().digTimes, 1);
        EXPECT_EQ(comp<bh::RigidBody>("/Car").constraints, bh::Freeze::None);
        // The truck's load starts at 0.5 and rises by 0.666 for this dump, giving 1.166.
        expectVec3Near(object("/TruckGravel").transform().localPosition(), Vec3(0, 1.166f, 0), 1e-3f);
        framesUntil([this] { return completed(); }, 8);
        // The finish is added to the 2 s turn: 2 + 4 = 6 s, or 2 + 6 = 8 s for level 4.
        EXPECT_NEAR((eng().frameCount() - at) / 60.0, levelNum == 4 ? 8 : 6, kTol);
        // The longer finish also switches on the camera and takes the ring away; in the ordinary
        // one both stay as they were.
        EXPECT_EQ(active("/AnimCam"), levelNum == 4);
        EXPECT_EQ(active("/Ring"), levelNum != 4);
        if (levelNum != 4) {
            // The heap can be dug again; a second dump raises the count without a second completion.
            dig();
            dump();
            // Longer than the 6 s a completion takes, so a second one would already be in the log
            // when it is counted.
            seconds(7);
            EXPECT_EQ(heap().digTimes, 2);
            EXPECT_EQ(logged("Level Complete Fun"), 1);
        }
        // Each level number needs a fresh engine, because the log and the completed state of the
        // last run would spoil the next.
        TearDown();
        SetUp();
    }
}

// Completion hangs on the count, not on this being the first dump seen: starting at 1, the dump
// raises it to 2, and the wait of 8 s is well past the 6 s finish.
TEST_F(DiggingTest, HeapThatStartsAboveZeroNeverCompletes) {
    heapAndTruck(0, 1);
    dig();
    dump();
    seconds(8);
    EXPECT_EQ(heap().digTimes, 2);
    EXPECT_FALSE(completed());
}

class GravelTest : public TaskTest {
protected:
    // M1 leads to M2 through NextBlock, and M2's volume starts disabled, so the mounds can be
    // scooped only in that order. Both share one Gravel object, the load shown in the bucket.
    void mounds() {
        level(R"(
          {"name": "M1", "position": [0, 0, 0], "components": [{"type": "GravelDetectionMechanism", "scale": [0.5, 0.5, 0.5],
              "Gravel": "/Gravel", "NextBlock": "/M2", "isLast": false}, {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]},
          {"name": "M2", "position": [10, 0, 0], "components": [{"type": "GravelDetectionMechanism", "scale": [0.5, 0.5, 0.5],
              "Gravel": "/Gravel", "isLast": true}, {"type": "BoxVolume", "isTrigger": true, "enabled": false, "size": [2, 2, 2]}]},
          {"name": "Gravel", "active": false})");
    }
};

TEST_F(GravelTest, ChainOpensTheNextMoundAndTheLastCompletesTwoSecondsAfterLeaving) {
    mounds();
    touch("/Loader", 10, 0, 0);  // the second mound's volume starts disabled
    EXPECT_FALSE(active("/Gravel"));
    away("/Loader");
    touch("/Loader", 0, 0, 0);
    EXPECT_TRUE(active("/Gravel"));
    away("/Loader");
    // Leaving is what moves the chain on: the load disappears and the next volume opens at once,
    // although the first mound is still shrinking.
    EXPECT_FALSE(active("/Gravel"));
    EXPECT_TRUE(comp<bh::BoxVolume>("/M2").enabled());
    // After about 2 s the mound has shrunk to its scale value and its own volume is off, so it
    // cannot be scooped a second time.
    seconds(2.1);
    expectVec3Near(object("/M1").transform().localScale(), Vec3(0.5f, 0.5f, 0.5f), 1e-3f);
    EXPECT_FALSE(comp<bh::BoxVolume>("/M1").enabled());
    touch("/Loader", 10, 0, 0);
    place("/Loader", 200, -50, 0);  // leaving before the shrink has ended
    const uint64_t at = eng().frameCount();
    framesUntil([this] { return completed(); }, 4);
    // Counted from leaving the last mound, whose shrinking was still under way, so the two run
    // side by side and the finish does not wait for the shrink.
    EXPECT_NEAR((eng().frameCount() - at) / 60.0, 2, kTol);
    // Entering and leaving the last mound again before its volume is off: one completion.
    touch("/Loader", 10, 0, 0);
    away("/Loader");
    // Longer than the 2 s delay, so a second completion started by the repeated visit would have
    // been logged by now.
    seconds(3);
    EXPECT_EQ(logged("Level Complete Fun"), 1);
}

// A bucket still inside when the mound's volume switches off has left as far as the chain goes.
TEST_F(GravelTest, BucketStillInsideWhenTheMoundIsScoopedOpensTheNextMound) {
    mounds();
    touch("/Loader", 0, 0, 0);
    // The bucket never moves out. The volume goes off by itself after about 2 s, and that has to
    // count as leaving, or the chain would stop here with the bucket still loaded.
    seconds(2.2);
    EXPECT_FALSE(comp<bh::BoxVolume>("/M1").enabled());
    EXPECT_FALSE(active("/Gravel"));
    EXPECT_TRUE(comp<bh::BoxVolume>("/M2").enabled());
}

// Adds nothing to the base fixture; it gives the jaw tests a suite name, and each of them writes
// out its own level.
class JawTest : public TaskTest {};

TEST_F(JawTest, BlocksGoIntoTheTruckOneAfterTheOtherAndTheLastCompletesWhenSettled) {
    // The order of a block's children matters, as they are found by index: child 0 is shown while
    // the jaw holds the block and child 1 marks the block that is next. P2 and B2's volume and
    // marker start switched off and wait for B1 to settle.
    level(R"(
      {"name": "B1", "position": [0, 0, 0], "components": [{"type": "JawDetectionMechanism", "JLoc": [0, -0.2, 0],
          "JRot": [0, 45, 0], "TLoc": [0, 0.3, 0], "TRot": [0, 0, 0], "JawTooth": "/Grip/Tooth", "nextBlock": "/B2",
          "NextDetector": "/Truck/P2", "isLast": false}, {"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true}],
       "children": [{"name": "Gripped", "active": false}, {"name": "Marker"}]},
      {"name": "B2", "position": [5, 0, 0], "components": [{"type": "JawDetectionMechanism", "TLoc": [0, 0.3, 0],
          "JawTooth": "/Grip/Tooth", "isLast": true}, {"type": "MeshRenderer"},
          {"type": "BoxVolume", "isTrigger": true, "enabled": false}],
       "children": [{"name": "Gripped", "active": false}, {"name": "Marker", "active": false}]},
      {"name": "Truck", "position": [20, 0, 0], "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}],
       "children": [{"name": "P1", "tag": "TruckPoint", "components": [{"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]},
                    {"name": "P2", "tag": "TruckPoint", "active": false, "position": [0, 0, 5],
                     "components": [{"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]}]})");
    auto& b1 = comp<bh::JawDetectionMechanism>("/B1");
    auto& b2 = comp<bh::JawDetectionMechanism>("/B2");
    // The truck point before the jaw holds the block: not moved.
    object("/Truck").transform().setPosition(Vec3(0, 0, 0));
    // Moving the truck to the origin puts P1 around B1, and a few frames give the overlap time to
    // be noticed. A block nobody has picked must stay a root object.
    frames(3);
    EXPECT_EQ(b1.object().parent(), nullptr);
    object("/Truck").transform().setPosition(Vec3(20, 0, 0));
    frames(3);

    touch("/Grip", 0, 0, 0);
    EXPECT_TRUE(b1.isPicked);
    // The block hangs under the jaw at once, so it moves with the grip while it is still gliding
    // to its place there.
    EXPECT_EQ(b1.object().parent(), &object("/Grip/Hold"));
    // The block's own mesh gives way to child 0, and the marker goes out because the block has
    // been found.
    EXPECT_FALSE(b1.object().getComponent<bh::MeshRenderer>()->enabled());
    EXPECT_TRUE(b1.object().child(0)->activeInTree());
    EXPECT_FALSE(b1.object().child(1)->activeInTree());
    seconds(2.1);
    expectVec3Near(object("/Grip/Tooth").transform().localEuler(), Vec3(41.3f, 0, 0), 0.01f);
    // JLoc is relative to the jaw's Hold, the new parent, not to the world.
    expectVec3Near(b1.transform().localPosition(), Vec3(0, -0.2f, 0), 1e-3f);

    enter("/Grip", 20, 0.2f, 0);
    EXPECT_EQ(b1.object().parent(), &object("/Truck/P1"));
    // Settling takes about 1 s. TLoc is then the position relative to P1, so the block rides along
    // with the truck.
    seconds(1.05);
    expectVec3Near(b1.transform().localPosition(), Vec3(0, 0.3f, 0), 1e-3f);
    // Only a settled block opens the next step: B2 can now be picked and is marked, and the second
    // truck point appears. The level stays open because B1 is not the last.
    EXPECT_TRUE(b2.object().getComponent<bh::BoxVolume>()->enabled());
    EXPECT_TRUE(b2.object().child(1)->activeInTree());
    EXPECT_TRUE(active("/Truck/P2"));
    EXPECT_FALSE(completed());

    away("/Grip");
    touch("/Grip", 5, 0, 0);
    EXPECT_TRUE(b2.isPicked);
    seconds(2.1);
    // P2 lies 5 along Z from the truck, which stands at x 20.
    enter("/Grip", 20, 0.2f, 5);
    const uint64_t at = eng().frameCount();
    framesUntil([this] { return completed(); }, 3);
    // This equals the settling time, so the last block completes the level as it comes to rest,
    // with no further delay.
    EXPECT_NEAR((eng().frameCount() - at) / 60.0, 1, kTol);
}

// The next truck point switched on where the first block already sits leaves that block alone and
// stays free for the next one.
TEST_F(JawTest, ABlockInTheTruckIgnoresTheNextTruckPointAroundIt) {
    // P2 sits only 0.5 from P1 and both volumes are 2 wide, so they span x 19.5 to 21.5 and 19 to
    // 21. B1 settles at x 20, inside both. Unlike in the test above, the blocks also carry
    // kinematic bodies.
    level(R"(
      {"name": "B1", "position": [0, 0, 0], "components": [{"type": "JawDetectionMechanism", "TLoc": [0, 0, 0],
          "JawTooth": "/Grip/Tooth", "nextBlock": "/B2", "NextDetector": "/Truck/P2", "isLast": false},
          {"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true},
          {"type": "RigidBody", "isKinematic": true, "useGravity": false}],
       "children": [{"name": "Gripped", "active": false}, {"name": "Marker"}]},
      {"name": "B2", "position": [5, 0, 0], "components": [{"type": "JawDetectionMechanism", "JawTooth": "/Grip/Tooth",
          "isLast": true}, {"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "enabled": false},
          {"type": "RigidBody", "isKinematic": true, "useGravity": false}],
       "children": [{"name": "Gripped", "active": false}, {"name": "Marker", "active": false}]},
      {"name": "Truck", "position": [20, 0, 0], "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}],
       "children": [{"name": "P1", "tag": "TruckPoint", "components": [{"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]},
                    {"name": "P2", "tag": "TruckPoint", "active": false, "position": [0.5, 0, 0],
                     "components": [{"type": "MeshRenderer"}, {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}]}]})");
    auto& b1 = comp<bh::JawDetectionMechanism>("/B1");
    auto& b2 = comp<bh::JawDetectionMechanism>("/B2");
    touch("/Grip", 0, 0, 0);
    ASSERT_TRUE(b1.isPicked);
    // The jaw goes to the truck straight after the pick, without waiting for its closing movement
    // to end, and the block must still be handed over.
    enter("/Grip", 20, 0.2f, 0);
    away("/Grip");
    seconds(1.5);  // settled: P2 is switched on around the block
    ASSERT_TRUE(active("/Truck/P2"));
    // Switching P2 on around the settled block must not take it away from P1.
    EXPECT_EQ(b1.object().parent(), &object("/Truck/P1"));
    EXPECT_TRUE(comp<bh::BoxVolume>("/Truck/P2").enabled()) << "P2 still waits for the second block";
    touch("/Grip", 5, 0, 0);
    // The jaw is at P2's centre, x 20 + 0.5, which also lies within P1's volume. The second block
    // must still go to P2, since P1 already has its block.
    enter("/Grip", 20.5f, 0.2f, 0);
    EXPECT_EQ(b2.object().parent(), &object("/Truck/P2"));
    framesUntil([this] { return completed(); }, 3);
    EXPECT_TRUE(completed());
}

TEST_F(JawTest, CarrotReactsToLeavingTheRingNotEnteringIt) {
    // The carrot's volume is small beside the ring's, and the ring starts out turning, so that the
    // drop can be seen to stop it.
    level(R"(
      {"name": "C1", "position": [0, 0, 0], "components": [{"type": "CarrotMechanism", "isLast": true,
          "RLoc": [0, 0.1, 0], "RRot": [0, 0, 90], "JLoc": [0, -0.3, 0], "JawTooth": "/Grip/Tooth"},
          {"type": "BoxVolume", "isTrigger": true, "size": [0.3, 0.3, 0.3]}]},
      {"name": "Ring", "tag": "Ring", "position": [20, 0, 0], "components": [{"type": "MeshRenderer"},
          {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]},
          {"type": "TweenAnimation", "kind": "Rotate", "to": [0, 90, 0], "loops": -1, "autoPlay": true}]})");
    auto& carrot = comp<bh::CarrotMechanism>("/C1");
    touch("/Grip", 0, 0, 0);
    EXPECT_TRUE(carrot.isPicked);
    EXPECT_EQ(carrot.object().parent(), &object("/Grip/Hold"));
    seconds(1.1);
    expectVec3Near(object("/Grip/Tooth").transform().localEuler(), Vec3(24.46f, 0, 0), 0.01f);
    // Into the ring: nothing yet.
    touch("/Grip", 20, 0.3f, 0);
    // Inside the ring the carrot still belongs to the jaw, and the ring's volume must stay on, or
    // leaving it could not be noticed.
    EXPECT_EQ(carrot.object().parent(), &object("/Grip/Hold"));
    EXPECT_TRUE(comp<bh::BoxVolume>("/Ring").enabled());
    // Out of it: the carrot drops into the ring, which stops turning.
    place("/Grip", 200, -50, 0);
    // The drop follows from the exit, which may take a few frames to be noticed, so the test waits
    // for the new parent and counts the finish from there.
    framesUntil([&] { return carrot.object().parent() == &object("/Ring"); }, 1);
    const uint64_t at = eng().frameCount();
    EXPECT_FALSE(comp<bh::MeshRenderer>("/Ring").enabled());
    EXPECT_FALSE(comp<bh::BoxVolume>("/Ring").enabled());
    // The mesh and the volume are off on the frame of the drop, while the tween component gets one
    // more frame to be gone.
    frames(1);
    EXPECT_EQ(object("/Ring").getComponent<bh::TweenAnimation>(), nullptr);
    framesUntil([this] { return completed(); }, 4);
    EXPECT_NEAR((eng().frameCount() - at) / 60.0, 3, kTol);
    // RLoc and RRot apply relative to the ring, the carrot's new parent.
    expectVec3Near(carrot.transform().localPosition(), Vec3(0, 0.1f, 0), 1e-3f);
    expectVec3Near(carrot.transform().localEuler(), Vec3(0, 0, 90), 0.01f);
}

class BreakableTest : public TaskTest {
protected:
    // minPieces is the number of children of the wall at which the level counts as won: with two
    // pieces, 2 is met from the start and 1 after one piece is gone. The pieces stand 3 apart, so
    // a tool at A does not reach B.
    void wall(int minPieces) {
        level(R"(
          {"name": "Counter", "components": [{"type": "ChildCounter", "minNumOfChildToWin": )" +
              std::to_string(minPieces) + R"(, "AnimCam": "/AnimCam", "Breakable": "/Wall", "ring": "/Ring"}]},
          {"name": "AnimCam", "active": false}, {"name": "Ring"},
          {"name": "Wall", "position": [0, 0, 0], "children": [
              {"name": "A", "position": [0, 0, 0], "components": [{"type": "BreakOffPiece", "breakSpeed": 2},
                  {"type": "BoxVolume"}]},
              {"name": "B", "position": [0, 0, 3], "components": [{"type": "BreakOffPiece", "breakSpeed": 2},
                  {"type": "BoxVolume"}]}]})");
    }
};

TEST_F(BreakableTest, StartingAtTheThresholdCompletesTwoSecondsAfterTheFirstFrame) {
    wall(2);
    // Already true when the level has loaded, since the wall's 2 children meet the threshold of 2
    // with nothing broken.
    EXPECT_TRUE(comp<bh::ChildCounter>("/Counter").isComplete);
    EXPECT_FALSE(active("/Ring"));
    EXPECT_TRUE(active("/AnimCam"));
    // One frame of the 2 s has been used up by the time the measuring starts.
    EXPECT_NEAR(secondsToComplete(), 2 - 1.0 / 60, kTol);
    seconds(2.05);
    EXPECT_FALSE(active("/AnimCam"));
}

TEST_F(BreakableTest, AFastToolBreaksPiecesOffASlowOneDoesNot) {
    wall(1);
    // The bucket comes in and rests against piece A: it stays.
    touch("/Loader", 0, 0, -0.6f);
    seconds(0.5);
    EXPECT_EQ(object("/Wall").childCount(), 2u);
    away("/Loader");
    // A swing through the piece at 6 m/s breaks it off: a free body beside the wall.
    place("/Loader", 0, 0, -1.2f);
    // Keeps the jump to the starting place apart from the swing that follows.
    frames(2);
    // Each step is 0.1 in one frame, which is 6 m/s and three times breakSpeed. Twelve steps lead
    // from z -1.2 to 0, and the loop stops on the frame the piece comes off, so that the 2 s
    // finish is counted from there.
    for (int i = 0; i < 12 && object("/Wall").childCount() == 2; ++i) {
        object("/Loader").transform().translate(Vec3(0, 0, 0.1f));
        frames(1);
    }
    const uint64_t at = eng().frameCount();
    EXPECT_EQ(object("/Wall").childCount(), 1u);
    bh::SceneObject* a = eng().rootNamed("A");
    ASSERT_NE(a, nullptr);
    // The level gave the piece no body, so this one was added when it broke off.
    ASSERT_NE(a->getComponent<bh::RigidBody>(), nullptr);
    EXPECT_TRUE(a->getComponent<bh::BreakOffPiece>()->broken());
    framesUntil([this] { return completed(); }, 3);
    EXPECT_NEAR((eng().frameCount() - at) / 60.0, 2, kTol);
}

}  // namespace
}  // namespace bhtest
