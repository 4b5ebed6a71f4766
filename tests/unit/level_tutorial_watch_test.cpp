// The tutorial watch over a small scene: a vehicle tagged "Player" with a cabin, the nine tips and
// the spot it reveals. Each step is done with its real input or motion while its tip is shown.
#include <functional>
#include <string>

#include "app/preferences.h"
#include "engine_test_support.h"
#include "level/tutorial.h"
#include "level/tutorial_watch.h"
#include "vehicle/cabin.h"

namespace bhtest {
namespace {

using bh::KeyCode;
using bh::Vec3;

constexpr int kFps = 60;

class LevelTutorialWatchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string tips, list;
        for (int i = 0; i < 9; ++i) {
            tips += R"({"name": "Tip)" + std::to_string(i) + R"(", "active": false},)";
            list += std::string(i ? "," : "") + R"("/Tutorial/Tip)" + std::to_string(i) + "\"";
        }
        scene("Level", R"([
          {"name": "Car", "tag": "Player", "components": [{"type": "RigidBody", "useGravity": false}],
           "children": [{"name": "Cabin", "components": [{"type": "Cabin", "Door_Left": "DoorL", "keyLeftDoor": "Alpha1",
               "angelFB_LeftDoor": -70, "Door_Right": "DoorR", "keyRightDoor": "Alpha2", "angelFB_RightDoor": 70}],
               "children": [{"name": "DoorL"}, {"name": "DoorR"}]}]},
          {"name": "Tutorial", "components": [{"type": "Tutorial", "tutorials": [)" + list + R"(]},
              {"type": "TutorialWatch", "tutorial": "/Tutorial", "reveal": ["/Spot"]}],
           "children": [)" + tips.substr(0, tips.size() - 1) + R"(]},
          {"name": "Spot", "active": false}])");
        start();
        bh::Preferences::Instance().setLevel(1);
        eng().boot();
        frames(2);
    }

    int count() { return comp<bh::Tutorial>("/Tutorial").count; }
    bh::Transform& car() { return object("/Car").transform(); }
    void seconds(double s) { frames(static_cast<int>(s * kFps + 0.5)); }
    /// Holds an axis for `s` seconds, then lets it go.
    void hold(const char* axis, double s) {
        eng().input().setAxis(axis, 1);
        seconds(s);
        eng().input().setAxis(axis, 0);
        frames(1);
    }
    void tap(KeyCode k) {
        eng().input().setKey(k, true);
        frames(1);
        eng().input().setKey(k, false);
        frames(1);
    }
    bh::RigidBody& body() { return comp<bh::RigidBody>("/Car"); }
    /// Rolls the vehicle `metres` ahead over `s` seconds, turning `degrees` on the way; it keeps
    /// rolling afterwards until stopped.
    void drive(float metres, float degrees, double s) {
        const int n = static_cast<int>(s * kFps);
        const bh::Quat heading = car().rotation();
        body().setVelocity(Vec3(0, 0, metres / static_cast<float>(s)));
        for (int i = 1; i <= n; ++i) {
            car().setRotation(bh::quatAngleAxis(degrees * i / n, Vec3(0, 1, 0)) * heading);
            frames(1);
        }
    }
    void stop() {
        body().setVelocity(Vec3(0));
        frames(3);
    }
    /// Holds the brake while rolling, then comes to rest.
    void brakeToStop() {
        eng().input().setKey(KeyCode::LeftShift, true);
        frames(3);
        stop();
        eng().input().setKey(KeyCode::LeftShift, false);
        frames(1);
    }
    /// Waits out the second between tips.
    void nextTip() { seconds(1.1); }
};

// The nine steps, in order, each done the way a player does it; the spot shows after the ninth.
TEST_F(LevelTutorialWatchTest, EachStepMovesOnWhenItsControlIsUsed) {
    const std::vector<std::function<void()>> steps = {
        [&] { drive(3.5f, 0, 1); },
        [&] { drive(2, 30, 1); },
        [&] {
            drive(2, 0, 0.5);
            brakeToStop();
        },
        [&] {
            eng().input().setAxis("Mouse X", 2);
            frames(8);
            eng().input().setAxis("Mouse X", 0);
            frames(1);
        },
        [&] { hold("Lifter", 0.5); },
        [&] { hold("Bucket", 0.5); },
        [&] { hold("LowerArm", 0.5); },
        [&] { hold("Hand", 0.5); },
        [&] { tap(KeyCode::Alpha1); },
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1));
        EXPECT_TRUE(object("/Tutorial/Tip" + std::to_string(k)).activeFlag());
        EXPECT_FALSE(object("/Spot").activeFlag());
        steps[k]();
        EXPECT_EQ(count(), static_cast<int>(k) + 1);
        nextTip();
    }
    EXPECT_TRUE(object("/Spot").activeFlag());
}

// What must not count: a short touch of a tool, braking while standing, a tool used in the second
// between tips, while another tip is up or while paused, and a door already open when its tip
// comes up.
TEST_F(LevelTutorialWatchTest, NearMissesDoNotCount) {
    hold("Lifter", 1);  // the tool tip is not up yet
    drive(2, 0, 1);
    EXPECT_EQ(count(), 0) << "2 m is not yet a few metres";
    drive(1.5f, 0, 0.5);
    EXPECT_EQ(count(), 1);
    drive(1, 40, 0.5);  // steering in the second between tips
    nextTip();
    EXPECT_EQ(count(), 1);
    drive(1, 50, 0.5);
    EXPECT_EQ(count(), 2);
    nextTip();
    stop();
    brakeToStop();  // standing still: nothing to brake
    EXPECT_EQ(count(), 2);
    drive(2, 50, 0.5);
    brakeToStop();
    EXPECT_EQ(count(), 3);
    nextTip();
    eng().setTimeScale(0);  // paused
    tap(KeyCode::Tab);
    EXPECT_EQ(count(), 3);
    eng().setTimeScale(1);
    frames(1);
    tap(KeyCode::Tab);
    EXPECT_EQ(count(), 4);
    nextTip();
    hold("Lifter", 0.2);
    hold("Lifter", 0.15);
    EXPECT_EQ(count(), 4) << "held too briefly";
    hold("Lifter", 0.5);
    nextTip();
    for (const char* axis : {"Bucket", "upperArm", "Hand"}) {
        hold(axis, 0.5);
        nextTip();
    }
    EXPECT_EQ(count(), 8);
    // Open before the tip comes up: shut and open again.
    comp<bh::Tutorial>("/Tutorial").tutorials[8]->setActive(false);
    tap(KeyCode::Alpha2);
    comp<bh::Tutorial>("/Tutorial").tutorials[8]->setActive(true);
    frames(2);
    EXPECT_EQ(count(), 8);
    tap(KeyCode::Alpha2);
    EXPECT_EQ(count(), 8);
    tap(KeyCode::Alpha2);
    EXPECT_EQ(count(), 9);
}

}  // namespace
}  // namespace bhtest
