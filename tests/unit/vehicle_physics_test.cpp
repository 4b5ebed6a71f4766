// The driving controller: top speed, stopping, holding, direction changes and steering of a small
// wheeled body on a floor; then the shipped tractor in the test yard (its tagged forks, a carried
// block, holding still, and the same pose from the same inputs).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app_fixture.h"
#include "engine_test_support.h"
#include "platform/touch_input.h"
#include "platform/vehicle_physics.h"
#include "vehicle/controls_panel.h"

namespace bhtest {
namespace {

using bh::Json;
using bh::Vec3;

// ---- a small car on a floor ----

/// A 6 t body on four wheels; the controller's fields come from `controller` (JSON).
Json carScene(const Json& controller) {
    Json wheels = Json::array();
    for (int i = 0; i < 4; ++i) {
        const float x = i % 2 ? 0.9f : -0.9f, z = i < 2 ? 1.3f : -1.3f;
        Json tyre = {{"name", "Tyre"}, {"rotation", {0, 0, 90}}};
        wheels.push_back({{"name", "W" + std::to_string(i)},
                          {"position", {x, -0.2f, z}},
                          {"components", {{{"type", "WheelVolume"}, {"radius", 0.45}, {"suspensionDistance", 0.3}}}},
                          {"children", {tyre}}});
    }
    Json c = controller;
    c["type"] = "VehicleController";
    Json car = {{"name", "Car"},
                {"position", {0, 1.2, 0}},
                {"components",
                 {{{"type", "BoxVolume"}, {"size", {2, 0.6, 4}}},
                  {{"type", "RigidBody"}, {"mass", 6000}, {"centerOfMass", {0, -0.3, 0}}},
                  c}},
                {"children", wheels}};
    Json floor = {{"name", "Floor"},
                  {"position", {0, -0.5, 0}},
                  {"components", {{{"type", "BoxVolume"}, {"size", {400, 1, 400}}}}}};
    return Json::array({floor, car});
}

class VehicleDriving : public EngineTest {
protected:
    void load(const Json& controller = Json::object()) {
        scene("Yard", carScene(controller).dump());
        boot();
        frames(90);  // settle on the springs
    }
    bh::VehicleController& ctl() { return comp<bh::VehicleController>("/Car"); }
    bh::RigidBody& rb() { return comp<bh::RigidBody>("/Car"); }
    Vec3 pos() { return object("/Car").transform().position(); }
    float groundSpeed() { return glm::length(rb().velocity()); }
    float heading() { return object("/Car").transform().euler().y; }
    void axis(const std::string& name, float v) { eng().input().setAxis(name, v); }
    void key(bh::KeyCode k, bool down) { eng().input().setKey(k, down); }
    /// Runs `n` frames and returns the largest forward speed seen.
    float drive(int n) {
        float top = -1e9f;
        for (int i = 0; i < n; ++i) {
            frames(1);
            top = std::max(top, ctl().forwardSpeed());
        }
        return top;
    }
};

TEST_F(VehicleDriving, ThrottleBuildsUpToTheTopSpeedAndCoastingStops) {
    load({{"speed", 4}});
    const Vec3 start = pos();
    EXPECT_LT(groundSpeed(), 0.05f) << "resting before any input";
    axis("Vertical", 1);
    frames(12);
    EXPECT_GT(ctl().throttle(), 0.1f);
    EXPECT_LT(ctl().throttle(), 0.4f) << "a heavy machine's throttle builds up";
    const float top = drive(600);
    EXPECT_NEAR(ctl().forwardSpeed(), 4, 0.25f);
    EXPECT_LT(top, 4.3f) << "never much above the top speed";
    EXPECT_GT(pos().z - start.z, 25);
    EXPECT_NEAR(pos().x, start.x, 0.3f) << "straight ahead";
    axis("Vertical", 0);
    frames(600);
    EXPECT_LT(std::fabs(ctl().forwardSpeed()), 0.05f) << "the engine brake stops a coasting machine";
}

TEST_F(VehicleDriving, SpeedZeroStopsAndTheHoldingBrakeKeepsItStill) {
    load();
    axis("Vertical", 1);
    frames(300);
    ASSERT_GT(ctl().forwardSpeed(), 2);
    // What the game writes when the tractor reaches a work area; the throttle stays held.
    ctl().speed = 0;
    ctl().brakeTorque = 100000;
    frames(120);
    EXPECT_LT(groundSpeed(), 0.05f);
    const Vec3 held = pos();
    rb().addImpulse(Vec3(0, 0, 12000));  // a shove does not roll it away
    frames(180);
    EXPECT_LT(glm::length(pos() - held), 0.1f);
    EXPECT_TRUE(ctl().braking());
    // Speed 0 alone, without the holding brake, also keeps it from driving off.
    ctl().brakeTorque = 0;
    const Vec3 still = pos();
    frames(180);
    EXPECT_LT(glm::length(pos() - still), 0.05f);
}

TEST_F(VehicleDriving, PushingTheOtherWayBrakesFirstThenReversesSlowly) {
    load({{"speed", 4}, {"reverseSpeed", 1.5}});
    axis("Vertical", 1);
    frames(300);
    const float forward = ctl().forwardSpeed();
    ASSERT_GT(forward, 2);
    axis("Vertical", -1);
    frames(6);
    EXPECT_TRUE(ctl().braking()) << "still rolling forward: the brakes act, not the motor";
    float lowest = 1e9f;
    for (int i = 0; i < 600; ++i) {
        frames(1);
        lowest = std::min(lowest, ctl().forwardSpeed());
    }
    EXPECT_NEAR(ctl().forwardSpeed(), -1.5f, 0.2f);
    EXPECT_GT(lowest, -1.8f) << "reverse is limited to reverseSpeed";
}

TEST_F(VehicleDriving, TheBrakeKeyStopsWithTheThrottleHeld) {
    load();
    axis("Vertical", 1);
    frames(300);
    ASSERT_GT(ctl().forwardSpeed(), 2);
    key(bh::KeyCode::LeftShift, true);
    frames(150);
    EXPECT_LT(std::fabs(ctl().forwardSpeed()), 0.05f);
    key(bh::KeyCode::LeftShift, false);
    frames(120);
    EXPECT_GT(ctl().forwardSpeed(), 0.5f) << "letting go of the brake drives on";
}

TEST_F(VehicleDriving, SteeringTurnsAtItsRateAndLessAtSpeed) {
    load({{"maxSteerAngle", 30}, {"steerAngleAtSpeed", 10}, {"steerRate", 45}, {"speed", 4}});
    axis("Horizontal", 1);
    frames(12);  // 0.2 s: the wheels are on their way, not at full lock
    EXPECT_NEAR(ctl().steerAngle(), 9, 1.0f);
    frames(60);
    EXPECT_NEAR(ctl().steerAngle(), 30, 0.05f);
    EXPECT_NEAR(comp<bh::WheelVolume>("/Car/W0").steerAngle, 30, 0.05f) << "front wheels steer";
    EXPECT_EQ(comp<bh::WheelVolume>("/Car/W2").steerAngle, 0) << "rear wheels do not";
    // At top speed the lock is smaller, and the machine turns right (towards +X) at a sane rate.
    axis("Vertical", 1);
    frames(600);
    EXPECT_NEAR(ctl().steerAngle(), 10, 1.5f);
    const float before = heading();
    frames(60);
    float turned = heading() - before;
    if (turned < 0) turned += 360;
    EXPECT_GT(turned, 5) << "turning right";
    EXPECT_LT(turned, 45) << "degrees per second at top speed";
    // The tyre model turns with its wheel.
    const Vec3 e = object("/Car/W0/Tyre").transform().localEuler();
    EXPECT_GT(std::fabs(e.y) + std::fabs(e.x) + std::fabs(e.z - 90), 1);
}

TEST_F(VehicleDriving, BrokenInputAndMissingBodyDriveNothing) {
    load({{"throttleAxis", ""}, {"steerAxis", ""}, {"brakeKey", "None"}});
    ctl().throttleInput = std::nanf("");
    ctl().steerInput = std::numeric_limits<float>::infinity();
    frames(120);
    EXPECT_LT(groundSpeed(), 0.05f);
    EXPECT_TRUE(std::isfinite(pos().x) && std::isfinite(pos().z));
    EXPECT_EQ(ctl().steerAngle(), 0) << "an infinite request is no request";
    // Code drives a vehicle whose axes are not read (a scripted truck).
    ctl().throttleInput = 1;
    frames(240);
    EXPECT_GT(ctl().forwardSpeed(), 1);
    // Without its rigid body the controller says so once and does nothing.
    eng().destroy(rb());
    frames(5);
    int lines = 0;
    for (auto& l : eng().log().lines()) lines += l == "VehicleController on \"/Car\" has no rigid body to drive";
    EXPECT_EQ(lines, 1);
}

// ---- the shipped tractor in the test yard ----

/// Records the tags of the volumes that enter its object's trigger, in order.
class TagRecorder : public bh::Component {
public:
    std::vector<std::string> tags;
    std::vector<bh::Volume*> volumes;
    /// Only volumes below this object count (loose things pushed through the gate do not).
    bh::Ref<bh::SceneObject> of;
    void onTriggerEnter(bh::Volume& other) override {
        bool mine = false;
        for (bh::SceneObject* o = &other.object(); o && !mine; o = o->parent()) mine = o == of.get();
        if (!mine) return;
        tags.push_back(other.object().tag());
        volumes.push_back(&other);
    }
    static void describe(bh::TypeBuilder<TagRecorder>&) {}
};

class TractorInYard : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestTypes();
        static bool registered = false;
        if (!registered) bh::Registry::get().component<TagRecorder>("TestTagRecorder");
        registered = true;
        run = std::make_unique<bh::test::GameRun>(data.path);
        run->start("TestYard");
        run->seconds(1);  // settled on its wheels
    }
    bh::Engine& eng() { return *run->engine; }
    bh::SceneObject& tractor() { return *eng().rootNamed("Tractor"); }
    bh::SceneObject& at(const std::string& path) {
        bh::SceneObject* o = tractor().findPath(path);
        if (!o) throw std::runtime_error("no " + path);
        return *o;
    }
    Vec3 pos() { return tractor().transform().position(); }
    void axis(const std::string& name, float v) { eng().input().setAxis(name, v); }
    void key(bh::KeyCode k, bool down) { eng().input().setKey(k, down); }
    /// A fixed trigger box at a world position, recording the tractor's volumes that enter it.
    TagRecorder& gate(const Vec3& at, const Vec3& size) {
        bh::SceneObject& g = eng().createObject("Gate");
        g.transform().setPosition(at);
        g.transform().setRotation(tractor().transform().rotation());
        auto* v = g.addComponent<bh::BoxVolume>();
        v->isTrigger = true;
        v->size = size;
        auto* rec = g.addComponent<TagRecorder>();
        rec->of = &tractor();
        return *rec;
    }

    bh::test::TempDir data;
    std::unique_ptr<bh::test::GameRun> run;
};

TEST_F(TractorInYard, DrivenThroughATriggerTheForksEnterOnceAsLifter) {
    const bh::Transform& t = tractor().transform();
    TagRecorder& rec = gate(t.position() + t.forward() * 9.0f + Vec3(0, 1.5f, 0), Vec3(6, 3, 1));
    axis("Vertical", 1);
    for (int i = 0; i < 60 * 12 && glm::dot(pos() - rec.transform().position(), t.forward()) < 4; ++i) run->frames(1);
    ASSERT_GT(glm::dot(pos() - rec.transform().position(), t.forward()), 4) << "drove through the gate";
    ASSERT_FALSE(rec.tags.empty());
    EXPECT_EQ(rec.tags.front(), "Lifter") << "the forks lead";
    EXPECT_EQ(std::count(rec.tags.begin(), rec.tags.end(), "Lifter"), 1);
    EXPECT_EQ(std::count(rec.tags.begin(), rec.tags.end(), "Tractor"), 1);
    EXPECT_EQ(std::count(rec.tags.begin(), rec.tags.end(), "Bucket"), 0) << "the bucket is not mounted";
    // What the work-area task relies on: the "Tractor" volume's object names its control panel, and
    // the controller sits three levels above it.
    for (size_t i = 0; i < rec.tags.size(); ++i) {
        if (rec.tags[i] != "Tractor") continue;
        bh::SceneObject& o = rec.volumes[i]->object();
        ASSERT_NE(o.getComponent<bh::TaskManager>(), nullptr);
        EXPECT_NE(o.getComponent<bh::TaskManager>()->controlPanel.get(), nullptr);
        ASSERT_TRUE(o.parent() && o.parent()->parent() && o.parent()->parent()->parent());
        EXPECT_NE(o.parent()->parent()->parent()->getComponent<bh::VehicleController>(), nullptr);
    }
    // The forks' children 0 to 3 are the carried items, hidden.
    bh::SceneObject& lifter = *eng().findTagged("Lifter");
    ASSERT_GE(lifter.childCount(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(lifter.child(i)->activeFlag()) << i;
}

TEST_F(TractorInYard, ABlockParentedToTheForksRidesWithThem) {
    bh::SceneObject& lifter = *eng().findTagged("Lifter");
    bh::SceneObject& block = eng().createObject("WoodBlock");
    block.transform().setPosition(lifter.transform().position() + Vec3(0, 0.35f, 0));
    block.addComponent<bh::BoxVolume>()->size = Vec3(0.8f, 0.4f, 0.8f);
    run->frames(2);
    block.setParent(&lifter, true);  // as a pickup does
    const Vec3 held = block.transform().localPosition();
    const float startY = block.transform().position().y;
    // Forks up, arm up, then drive a few metres.
    key(bh::KeyCode::Z, true);
    axis("Lifter", 1);
    run->seconds(2);
    key(bh::KeyCode::Z, false);
    axis("Lifter", 0);
    EXPECT_GT(block.transform().position().y, startY + 0.8f) << "lifted with the forks and the arm";
    const Vec3 before = pos();
    axis("Vertical", 1);
    run->seconds(3);
    axis("Vertical", 0);
    run->seconds(2);
    EXPECT_GT(glm::length(pos() - before), 4) << "the tractor drove with the load";
    bhtest::expectVec3Near(block.transform().localPosition(), held, 1e-4f);
    bhtest::expectVec3Near(block.transform().position(), lifter.transform().transformPoint(held), 1e-3f);
    EXPECT_GT(tractor().transform().up().y, 0.95f) << "still on its wheels";
}

TEST_F(TractorInYard, SpeedZeroAndFullBrakeHoldItWhereItIs) {
    axis("Vertical", 1);
    run->seconds(3);
    // What the work-area task does on the controller three levels above the "Tractor" volume.
    bh::SceneObject* volume = eng().findTagged("Tractor");
    ASSERT_NE(volume, nullptr);
    auto* ctl = volume->parent()->parent()->parent()->getComponent<bh::VehicleController>();
    ASSERT_NE(ctl, nullptr);
    ASSERT_GT(ctl->forwardSpeed(), 2);
    ctl->speed = 0;
    ctl->brakeTorque = 100000;
    run->seconds(2);
    const Vec3 held = pos();
    axis("Horizontal", 1);  // the player keeps pushing
    run->seconds(3);
    EXPECT_LT(glm::length(pos() - held), 0.05f);
    EXPECT_LT(std::fabs(ctl->forwardSpeed()), 0.02f);
}

TEST_F(TractorInYard, TheTruckIsParkedUntilCodeDrivesItAndCarriesItsTruckPoint) {
    bh::SceneObject& truck = *eng().rootNamed("Truck");
    auto& ctl = *truck.getComponent<bh::VehicleController>();
    bh::SceneObject* point = truck.findPath("Bed/TruckPoint");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->tag(), "TruckPoint");
    ASSERT_NE(point->getComponent<bh::BoxVolume>(), nullptr);
    EXPECT_TRUE(point->getComponent<bh::BoxVolume>()->isTrigger);
    const Vec3 parked = truck.transform().position();
    axis("Vertical", 1);  // the player's drive axis moves the tractor, not the truck
    run->seconds(2);
    EXPECT_LT(glm::length(truck.transform().position() - parked), 0.02f);
    ctl.brakeTorque = 0;
    ctl.throttleInput = 1;
    run->seconds(3);
    const Vec3 moved = truck.transform().position() - parked;
    EXPECT_GT(glm::dot(moved, truck.transform().forward()), 3) << "forward along its heading";
    bhtest::expectVec3Near(point->transform().position(), truck.transform().transformPoint(Vec3(0, 1.5f, -0.9f)), 1e-3f);
}

/// Pose of the tractor, its arm joints and the trucks after a fixed drive, as raw floats.
std::vector<float> scriptedDrive() {
    bh::test::TempDir data;
    bh::test::GameRun run(data.path);
    run.start("TestYard");
    bh::Input& in = run.engine->input();
    const struct {
        double at;
        const char* axis;
        float value;
    } script[] = {{0.5, "Vertical", 1}, {2.0, "Horizontal", 1}, {3.5, "upperArm", 1}, {4.0, "Horizontal", -0.6f},
                  {5.0, "Lifter", 1},   {5.5, "Vertical", -1}, {6.5, "upperArm", 0}, {7.0, "Vertical", 0}};
    size_t next = 0;
    for (int f = 0; f < 60 * 9; ++f) {
        while (next < std::size(script) && f >= script[next].at * 60) {
            in.setAxis(script[next].axis, script[next].value);
            ++next;
        }
        if (f == 60 * 6) in.setKey(bh::KeyCode::LeftShift, true);
        run.frames(1);
    }
    std::vector<float> out;
    for (const char* root : {"Tractor", "Truck", "Truck2"}) {
        bh::SceneObject* o = run.engine->rootNamed(root);
        const Vec3 p = o->transform().position();
        const bh::Quat q = o->transform().rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
    const bh::Quat boom = run.engine->rootNamed("Tractor")->findPath("RearArm/Carriage/Arrow1/Arrow2")->transform().localRotation();
    out.insert(out.end(), {boom.w, boom.x, boom.y, boom.z});
    return out;
}

TEST(TractorDeterminism, TheSameInputsGiveTheSamePose) {
    registerTestTypes();
    const std::vector<float> a = scriptedDrive(), b = scriptedDrive();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_GT(std::hypot(a[0], a[2]), 3) << "it did drive";
}

}  // namespace
}  // namespace bhtest
