#include "vehicle/vehicle_swap.h"

#include <cmath>

#include "platform/vehicle_physics.h"
#include "vehicle/camera_orbit.h"

namespace bh {

namespace {

constexpr float kParkingBrake = 20000;  // N·m per wheel: holds a tractor on a slope

void show(const Ref<SceneObject>& o, bool shown) {
    if (o) o->setActive(shown);
}

}  // namespace

void VehicleSwap::onStart() {
    if (car) car->setEnabled(false);
    show(carCamera, false);
    show(enterButton, false);
    show(leaveButton, false);
}

// Searched again only when the one found last is gone or switched off, not every frame.
VehicleController* VehicleSwap::playerVehicle() {
    if (player_ && player_->activeAndEnabled()) return player_.get();
    player_ = nullptr;
    for (VehicleController* v : engine().findComponents<VehicleController>())
        if (v->activeAndEnabled() && v->object().tag() == "Player") {
            player_ = Ref<VehicleController>(v);
            break;
        }
    return player_.get();
}

// The vehicle's own orbit camera and its tool panel; its drive controls (stick, brake) stay, the
// car uses the same ones.
void VehicleSwap::showVehicleView(VehicleController& v, bool shown) {
    if (CameraOrbitEx* cam = v.object().findComponentBelow<CameraOrbitEx>(true)) cam->object().setActive(shown);
    if (SceneObject* tools = v.object().findPath("Controls/ToolPanel")) tools->setActive(shown);
}

void VehicleSwap::onUpdate() {
    if (!car || driving()) return;
    VehicleController* v = playerVehicle();
    bool near = false;
    if (v) {
        const Vec3 a = v->transform().position(), b = car->transform().position();
        near = std::hypot(a.x - b.x, a.z - b.z) <= range;
    }
    if (enterButton && enterButton->activeFlag() != near) enterButton->setActive(near);
}

void VehicleSwap::Enter() {
    if (!car || driving() || !enterButton || !enterButton->activeInTree()) return;
    VehicleController* v = playerVehicle();
    if (!v) return;
    parked_ = Ref<VehicleController>(v);
    driving_ = true;
    parkedSpeed_ = v->speed;
    parkedBrake_ = v->brakeTorque;
    v->speed = 0;
    v->brakeTorque = kParkingBrake;
    showVehicleView(*v, false);
    car->setEnabled(true);
    show(carCamera, true);
    show(enterButton, false);
    show(leaveButton, true);
    logLine("Driving the car");
}

void VehicleSwap::Leave() {
    if (!driving()) return;
    driving_ = false;
    VehicleController* v = parked_.get();
    parked_ = nullptr;
    if (car) car->setEnabled(false);
    show(carCamera, false);
    show(leaveButton, false);
    if (v) {  // gone with its scene objects: nothing to hand back
        v->speed = parkedSpeed_;
        v->brakeTorque = parkedBrake_;
        showVehicleView(*v, true);
    }
    logLine("Back in the tractor");
}

void VehicleSwap::describe(TypeBuilder<VehicleSwap>& t) {
    t.field("car", &VehicleSwap::car);
    t.field("carCamera", &VehicleSwap::carCamera);
    t.field("enterButton", &VehicleSwap::enterButton);
    t.field("leaveButton", &VehicleSwap::leaveButton);
    t.field("range", &VehicleSwap::range).range(0.5, 100);
    t.op("Enter", &VehicleSwap::Enter);
    t.op("Leave", &VehicleSwap::Leave);
}

}  // namespace bh
