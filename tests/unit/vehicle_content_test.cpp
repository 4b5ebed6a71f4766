// The shipped tractor's content: the loader plate tilts over the whole arm travel, and every
// keyboard key that moves a joint lets the hydraulic sound fall when it is released, as the
// binding table makes it hold the joint's key field.
#include "app_fixture.h"
#include "engine_test_support.h"
#include "platform/touch_input.h"
#include "platform/touch_input/bindings.h"
#include "vehicle/front_arm.h"
#include "vehicle/rear_arm.h"

namespace {

using bh::KeyCode;

class ShippedTractor : public ::testing::Test {
protected:
    void SetUp() override {
        bhtest::registerTestTypes();
        run = std::make_unique<bh::test::GameRun>(data.path);
        run->start("TestYard");
        run->frames(2);
    }
    bh::Engine& eng() { return *run->engine; }
    bh::SceneObject& at(const std::string& path) { return *eng().rootNamed("Tractor")->findPath(path); }
    void key(KeyCode k, bool down) {
        devices.key(k, down);
        devices.apply(eng().input());
        run->frames(1);
    }

    bh::test::TempDir data;
    std::unique_ptr<bh::test::GameRun> run;
    bh::DeviceInput devices{bh::loadContentBindings(BACKHOE_CONTENT_DIR)};
};

TEST_F(ShippedTractor, EveryArmKeyReleaseLetsTheSoundFall) {
    bh::AudioSource& rear = *at("RearArm").getComponent<bh::RearArron>()->audioF;
    bh::AudioSource& front = *at("FrontLoader").getComponent<bh::FrontArrow>()->audioF;
    const struct {
        KeyCode key;
        bh::AudioSource* sound;
    } cases[] = {{KeyCode::I, &front}, {KeyCode::K, &front}, {KeyCode::U, &front}, {KeyCode::J, &front},
                 {KeyCode::Q, &rear},  {KeyCode::E, &rear},  {KeyCode::F, &rear},  {KeyCode::R, &rear},
                 {KeyCode::G, &rear},  {KeyCode::T, &rear},  {KeyCode::H, &rear},  {KeyCode::Y, &rear}};
    for (const auto& c : cases) {
        key(c.key, true);
        run->frames(5);
        EXPECT_FLOAT_EQ(c.sound->pitch, 1.14f) << bh::keyName(c.key);
        key(c.key, false);
        EXPECT_FLOAT_EQ(c.sound->pitch, 1.0f) << bh::keyName(c.key) << " released";
    }
}

// The carriage moves while its slider is at an end; letting go of the pointer after centring it
// lets the sound fall.
TEST_F(ShippedTractor, CarriageSoundFallsWhenThePointerLetsGo) {
    bh::RearArron& arm = *at("RearArm").getComponent<bh::RearArron>();
    devices.mouseButton(bh::MouseButton::Left, true);
    devices.apply(eng().input());
    arm.RearSlide->setValue(0);
    run->frames(5);
    EXPECT_FLOAT_EQ(arm.audioF->pitch, 1.14f);
    arm.Reset();
    devices.mouseButton(bh::MouseButton::Left, false);
    devices.apply(eng().input());
    run->frames(1);
    EXPECT_FLOAT_EQ(arm.audioF->pitch, 1.0f);
}

// The mounted front and rear tools and the open doors are marked on their buttons.
TEST_F(ShippedTractor, MountedToolsAndOpenDoorsAreMarked) {
    auto mark = [&](const char* button, const char* name) {
        return at(std::string("Controls/ToolPanel/") + button + "/" + name).activeInTree();
    };
    run->frames(1);
    EXPECT_TRUE(mark("ToolChoice/ToolForks", "Mounted"));
    EXPECT_TRUE(mark("ToolChoice/ToolDigger", "Mounted"));
    EXPECT_FALSE(mark("ToolChoice/ToolBucket", "Mounted"));
    at("Controls/ToolPanel/ToolChoice/ToolBucket").getComponent<bh::Button>()->click();
    at("Controls/ToolPanel/ToolChoice/ToolJaw").getComponent<bh::Button>()->click();
    run->frames(1);
    EXPECT_TRUE(mark("ToolChoice/ToolBucket", "Mounted"));
    EXPECT_FALSE(mark("ToolChoice/ToolForks", "Mounted"));
    EXPECT_TRUE(mark("ToolChoice/ToolJaw", "Mounted"));
    EXPECT_FALSE(mark("ToolChoice/ToolDigger", "Mounted"));
    EXPECT_FALSE(mark("CabinButtons/RightDoor", "Open"));
    key(KeyCode::Alpha2, true);
    key(KeyCode::Alpha2, false);
    EXPECT_TRUE(mark("CabinButtons/RightDoor", "Open"));
    EXPECT_FALSE(mark("CabinButtons/LeftDoor", "Open"));
    key(KeyCode::Alpha2, true);
    key(KeyCode::Alpha2, false);
    EXPECT_FALSE(mark("CabinButtons/RightDoor", "Open"));
}

TEST_F(ShippedTractor, PlateTiltsAtBothEndsOfTheArmTravel) {
    bh::FrontArrow& loader = *at("FrontLoader").getComponent<bh::FrontArrow>();
    for (float lift : {1.0f, -1.0f}) {
        eng().input().setAxis("Lifter", lift);
        run->seconds(5);  // the arm at the end of its travel
        eng().input().setAxis("Lifter", 0);
        for (float tilt : {1.0f, -1.0f}) {
            const float before = loader.plateRot.x;
            eng().input().setAxis("Bucket", tilt);
            run->frames(10);
            eng().input().setAxis("Bucket", 0);
            EXPECT_GT(std::abs(loader.plateRot.x - before), 3) << "arm " << lift << ", tilt " << tilt;
        }
    }
}

}  // namespace
