// The shipped tractor's wheel dust: thrown up when it brakes hard on open ground, not on a road.
#include "platform/vehicle_physics.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

class WheelDustTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        shipVehicles();
    }
    /// Drives the tractor ahead at full throttle for two seconds, then brakes; true when any wheel's
    /// dust was emitting during the first half second of braking.
    bool dustWhenBraking(const std::string& ground) {
        level(ground + R"({"name": "Ground", "tag": "Terrain", "components": [{"type": "BoxVolume", "size": [200, 1, 200], "center": [0, -0.5, 0]}]},
                 {"prefab": "Tractor", "name": "Tractor", "position": [0, 0.05, 0]})");
        seconds(1);
        auto& vc = comp<bh::VehicleController>("/Tractor");
        vc.throttleAxis.clear();
        vc.brakeKey = bh::KeyCode::None;
        vc.throttleInput = 1;
        seconds(2);
        EXPECT_GT(vc.forwardSpeed(), 2.0f);
        vc.throttleInput = 0;
        vc.brakeInput = true;
        bool dust = false;
        for (int i = 0; i < kFps / 2; ++i) {
            frames(1);
            for (bh::ParticleSystem* ps : eng().findComponents<bh::ParticleSystem>())
                if (ps->object().name() == "Dust") dust = dust || ps->emitting;
        }
        return dust;
    }
};

TEST_F(WheelDustTest, BrakingOnOpenGroundThrowsDust) { EXPECT_TRUE(dustWhenBraking("")); }

TEST_F(WheelDustTest, BrakingOnARoadThrowsNone) {
    // A road under the whole run: a plane tagged "Paved", drawn only (the ground box carries the wheels).
    EXPECT_FALSE(dustWhenBraking(R"({"name": "Road", "tag": "Paved", "position": [0, 0.015, 10], "scale": [8, 1, 60],
                                     "components": [{"type": "MeshRenderer", "shape": "Plane"}]},)"));
}

}  // namespace
}  // namespace bhtest
