// The mission director over a small scene: the clock of Mission4, the preparations and car special
// of Mission2, the target counts of Mission3 and Mission6, and the bomb sequence of Mission5.
#include <string>

#include "engine_test_support.h"
#include "level/game_manager.h"
#include "level/mission_ai.h"

namespace bhtest {
namespace {

using bh::Json;

/// Counts the "Action" calls it gets (the car special's target).
class ActionCounter : public bh::Component {
public:
    // Starts at 0 for each component, so two of them on one object can show that both were
    // reached, and once each.
    int actions = 0;
    void Action() { ++actions; }
    // The operation is registered under a name, so a caller can reach it without knowing this
    // type.
    static void describe(bh::TypeBuilder<ActionCounter>& t) { t.op("Action", &ActionCounter::Action); }
};

// Turns seconds into frames in seconds(), so every time below holds only while the test engine
// steps 60 frames a second.
constexpr int kFps = 60;

class LevelMissionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // SetUp runs before every test and again inside the loops below, so the type is registered
        // just the first time. allowsMany lets the car in the scene carry two of them.
        if (!bh::Registry::get().find("LevelTestAction")) bh::Registry::get().component<ActionCounter>("LevelTestAction").allowsMany = true;
    }

    /// Loads the scene with a director of `mission`, `soldiers` targets and the player at `playerX`
    /// metres from the bomb's placing point, and runs its first frame.
    void load(const std::string& mission, int soldiers = 0, float playerX = 20) {
        Json objects = Json::parse(R"([
          {"name": "Controller", "components": [{"type": "GameManager",
              "pnLevelComplete": "/Panels/Done", "pnGameOver": "/Panels/Over"}]},
          {"name": "Panels", "children": [{"name": "Done", "active": false}, {"name": "Over", "active": false},
                                          {"name": "Blood", "active": false}]},
          {"name": "Clock", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
          {"name": "Weapon"}, {"name": "Joystick"},
          {"name": "Car", "components": [{"type": "BoxVolume", "isTrigger": true}, {"type": "LevelTestAction"},
                                         {"type": "LevelTestAction"}]},
          {"name": "_Time_Bomb"},
          {"name": "_bombPlacingPosition", "position": [10, 0, 5], "rotation": [0, 90, 0]},
          {"name": "Bomb", "active": false, "scale": [3, 3, 3]},
          {"name": "Boom", "active": false},
          {"name": "Debris", "children": [
              {"name": "Held", "components": [{"type": "RigidBody", "drag": 0.2, "useGravity": false}]},
              {"name": "Loose", "children": [{"name": "Inner"}]},
              {"name": "Hidden", "active": false}]},
          {"name": "Player", "tag": "Player"},
          {"name": "Director", "components": [{"type": "MissionAI", "btnWeapon": "/Weapon",
              "carSpecialCollider": "/Car", "txtTimer": "/Clock/Text", "moveJoystick": "/Joystick",
              "timeBomb": "/Bomb", "explosion": "/Boom", "explosionObjects": "/Debris", "pnBlood": "/Panels/Blood"}]}
        ])");
        // The director must stay the last object and the player the one before it, because these
        // two lines find them by position. Targets are therefore appended afterwards.
        objects.back()["components"][0]["mission"] = mission;
        // The placing point is at x 10, z 5 and the player shares its z, so playerX is the exact
        // distance: 7.9 puts the player at x 17.9.
        objects[objects.size() - 2]["position"] = Json::array({10 + playerX, 0, 5});
        for (int i = 0; i < soldiers; ++i) objects.push_back({{"name", "Soldier" + std::to_string(i)}, {"tag", "Soldier"}});
        scene("Level", objects.dump());
        boot();
        // This frame has already run when a test starts counting, so each elapsed time is one
        // frame longer than the seconds it asks for.
        frames(1);
    }

    bh::MissionAI& director() { return comp<bh::MissionAI>("/Director"); }
    bh::GameManager& controller() { return comp<bh::GameManager>("/Controller"); }
    std::string clock() { return comp<bh::Text>("/Clock/Text").text; }
    // The added half rounds to the nearest frame. A product such as 118.9 * 60 may land just under
    // 7134, and the cast alone would then drop a frame.
    void seconds(double s) { frames(static_cast<int>(s * kFps + 0.5)); }
    int logged(const std::string& line) {
        int n = 0;
        // Whole lines are compared, so a line with any extra text is not counted.
        for (auto& l : eng().log().lines()) n += l == line;
        return n;
    }
    /// Active objects named `name` (copies keep their template's name).
    int activeNamed(const std::string& name) {
        int n = 0;
        eng().forEachObject([&](bh::SceneObject& o) {
            // Activity is judged through the parents too, so an inactive template is left out and
            // what remains are the copies in play.
            n += o.name() == name && o.activeInTree();
            return true;
        });
        return n;
    }
};

TEST_F(LevelMissionTest, TheClockOfMission4CountsFrom120AndFailsAt0WithoutStopping) {
    load("Mission4");
    EXPECT_TRUE(object("/Clock").activeFlag());
    EXPECT_TRUE(object("/Weapon").activeFlag());
    EXPECT_EQ(director().timer, 120);
    // The first change of the text falls at about 2 s: it is still empty at 1.95 and reads 119 at
    // 2.05. From there it drops by one a second, giving 1 at 120 s and 0 at 121 s.
    seconds(1.95);
    EXPECT_EQ(clock(), "");
    seconds(0.1);
    EXPECT_EQ(clock(), "119");
    seconds(118.9);
    EXPECT_EQ(clock(), "1");
    EXPECT_FALSE(controller().isOver);
    seconds(1);
    EXPECT_EQ(clock(), "0");
    EXPECT_TRUE(controller().isOver);
    // The count goes on below zero, but the failure must not be raised again on -1 or -2, hence
    // one log line.
    seconds(2);
    EXPECT_EQ(clock(), "-2");
    EXPECT_EQ(logged("Game Over Fun"), 1);
}

TEST_F(LevelMissionTest, Mission4CompletedBeforeTheClockRunsOutStaysCompleted) {
    load("Mission4");
    seconds(10);
    director().MissionDone();
    EXPECT_TRUE(controller().isCompleted);
    // Together with the first 10 s this makes 125 s, past the moment near 121 s when the clock
    // reaches 0 and calls for the failure.
    seconds(115);
    EXPECT_EQ(logged("Game Over Fun"), 1);  // the clock still calls; the completion stands
    EXPECT_FALSE(object("/Panels/Over").activeFlag());
    EXPECT_TRUE(object("/Panels/Done").activeFlag());
}

TEST_F(LevelMissionTest, Mission2HidesTheWeaponRunsA30SecondClockAndTheCarSpecial) {
    load("Mission2");
    EXPECT_FALSE(object("/Weapon").activeFlag());
    EXPECT_TRUE(object("/Clock").activeFlag());
    EXPECT_EQ(director().timer, 30);
    // The two waits enclose the car special: not yet at 0.4 s, done by 0.6 s.
    seconds(0.4);
    EXPECT_EQ(logged("car special assigning"), 0);
    seconds(0.2);
    EXPECT_EQ(logged("car special assigning"), 1);
    // Every component of the volume's object that has the operation gets it once.
    for (auto* c : object("/Car").getComponents<ActionCounter>()) EXPECT_EQ(c->actions, 1);
    // 2.1 s have now passed, just beyond the first change of the text, so 30 has become 29.
    seconds(1.5);
    EXPECT_EQ(clock(), "29");
    director().MissionDone();
    EXPECT_TRUE(controller().isCompleted);
    EXPECT_EQ(logged("Mission DOne"), 1);
}

TEST_F(LevelMissionTest, TargetMissionsCompleteOnTheLastReportedTarget) {
    struct Case {
        const char* mission;
        int soldiers;
        bool hidesJoystick;
    };
    // With 3 targets, two reports leave the level open and the third completes it. With 0 or 1 the
    // loop of early reports does not run, and a single report is enough. Mission3 also switches
    // the joystick off, while Mission6 leaves it on.
    for (const Case& c : {Case{"Mission3", 3, true}, Case{"Mission6", 3, false}, Case{"Mission3", 0, true},
                          Case{"Mission6", 1, false}}) {
        SCOPED_TRACE(std::string(c.mission) + " with " + std::to_string(c.soldiers) + " targets");
        // The fixture is already set up on entry, so it is taken down first. Each case then gets
        // its own engine, and log counts start again from zero.
        TearDown();
        SetUp();
        load(c.mission, c.soldiers);
        EXPECT_EQ(director().enemiesToKill, c.soldiers);
        EXPECT_EQ(object("/Joystick").activeFlag(), !c.hidesJoystick);
        for (int i = 1; i < c.soldiers; ++i) director().MissionDone();
        EXPECT_FALSE(controller().isCompleted);
        EXPECT_EQ(logged("Mission DOne"), 0);
        director().MissionDone();
        EXPECT_TRUE(controller().isCompleted);
        EXPECT_EQ(logged("Mission DOne"), 1);
    }
}

TEST_F(LevelMissionTest, TheBombFailsTheLevelInsideEightMetresAndCompletesItFromEight) {
    // 8 is exact in a float and so is 10 + 8, so the second case sits right on the limit and shows
    // that 8 m itself counts as far enough.
    for (float distance : {7.9f, 8.0f}) {
        SCOPED_TRACE("player " + std::to_string(distance) + " m from the bomb");
        TearDown();
        SetUp();
        load("Mission5", 0, distance);
        EXPECT_FALSE(object("/Weapon").activeFlag());
        director().MissionDone();
        // The carried bomb goes, a copy stands at the placing point at scale 1.
        EXPECT_FALSE(object("/_Time_Bomb").activeFlag());
        ASSERT_EQ(activeNamed("Bomb"), 1);
        // Template and copy share a name. The position and the scale of 1 tell them apart, as the
        // template keeps its scale of 3.
        bh::SceneObject* placed = eng().findByName("Bomb");
        expectVec3Near(placed->transform().position(), bh::Vec3(10, 0, 5), 1e-4f);
        expectVec3Near(placed->transform().localScale(), bh::Vec3(1, 1, 1), 1e-6f);
        // A second report during the sequence starts nothing.
        seconds(3);
        director().MissionDone();
        // 14.9 s after the first report the bomb still stands, and 0.2 s later it is gone, so the
        // blast comes at about 15 s. Had the second report restarted the sequence, it would come
        // at 18 s.
        seconds(11.9);
        EXPECT_EQ(activeNamed("Bomb"), 1);
        EXPECT_EQ(activeNamed("Boom"), 0);
        seconds(0.2);
        // The blast takes the placed bomb, leaves its template, and loosens the active debris.
        EXPECT_EQ(activeNamed("Bomb"), 0);
        EXPECT_TRUE(eng().rootNamed("Bomb") != nullptr);
        ASSERT_EQ(activeNamed("Boom"), 1);
        expectVec3Near(eng().findByName("Boom")->transform().position(), bh::Vec3(10, 0, 5), 1e-4f);
        for (const char* path : {"/Debris", "/Debris/Held", "/Debris/Loose", "/Debris/Loose/Inner"}) {
            SCOPED_TRACE(path);
            auto bodies = object(path).getComponents<bh::RigidBody>();
            // Held already has a body with drag 0.2. Finding one body with drag 1 shows that it
            // was changed in place, while the other objects were given a new one.
            ASSERT_EQ(bodies.size(), 1u);
            EXPECT_FLOAT_EQ(bodies[0]->drag, 1);
        }
        EXPECT_EQ(object("/Debris/Hidden").getComponent<bh::RigidBody>(), nullptr);
        // Now 18.9 s after the report, with no outcome yet. The next 0.2 s crosses 19 s, four
        // seconds after the blast, when the player's distance decides it.
        seconds(3.8);
        EXPECT_FALSE(controller().isCompleted || controller().isOver);
        seconds(0.2);
        const bool caught = distance < 8;
        EXPECT_EQ(controller().isOver, caught);
        EXPECT_EQ(controller().isCompleted, !caught);
        EXPECT_EQ(object("/Panels/Blood").activeFlag(), caught);
        // Long enough for a second sequence, started by the report at 3 s, to end and log its own
        // outcome.
        seconds(30);
        EXPECT_EQ(logged(caught ? "Game Over Fun" : "Level Complete Fun"), 1);
        EXPECT_EQ(logged(caught ? "Level Complete Fun" : "Game Over Fun"), 0);
    }
}

TEST_F(LevelMissionTest, Mission1CompletesAtOnceAndALaterReportIsIgnoredByTheController) {
    load("Mission1");
    EXPECT_FALSE(object("/Clock").activeFlag());
    director().MissionDone();
    // Repeating the report must leave a single completion line in the log.
    director().MissionDone();
    EXPECT_TRUE(controller().isCompleted);
    EXPECT_EQ(logged("Level Complete Fun"), 1);
}

}  // namespace
}  // namespace bhtest
