// The scenario command `drive-to PATH RADIUS SECONDS`: drives the current vehicle toward an object
// as a player would, through the "Vertical" and "Horizontal" axes and the brake key only, until its
// root is within RADIUS metres of the object (measured flat), then lets go of the controls.
//
// The current vehicle is the first active VehicleController on an object tagged "Player" (else the
// first active one). Each frame it reads the two world poses and steers toward the target, slows
// down as it comes near and brakes when it is too fast for the distance left; a target behind it
// and close is reached in reverse. It is a check: it fails when the vehicle did not arrive in time.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/vehicle_physics.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

VehicleController* currentVehicle(Engine& engine) {
    VehicleController* any = nullptr;
    for (VehicleController* v : engine.findComponents<VehicleController>()) {
        if (!v->activeAndEnabled()) continue;
        if (v->object().tag() == "Player") return v;
        if (!any) any = v;
    }
    return any;
}

float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(b.x - a.x, b.z - a.z); }

void letGo(ScenarioRun& run) {
    run.engine().input().setAxis("Vertical", 0);
    run.engine().input().setAxis("Horizontal", 0);
    run.setKey(KeyCode::LeftShift, false);
}

/// One frame's controls toward `target`.
void steer(ScenarioRun& run, const VehicleController& v, const Vec3& target) {
    const Transform& t = v.transform();
    const Vec3 p = t.position(), f = t.forward();
    const float dx = target.x - p.x, dz = target.z - p.z;
    const float dist = std::hypot(dx, dz);
    // Signed angle from the heading to the target about +Y, positive to the right.
    const float angle = std::atan2(f.z * dx - f.x * dz, f.x * dx + f.z * dz) * 57.29578f;
    const bool reverse = std::abs(angle) > 110 && dist < 8;
    float throttle = std::clamp(dist / 6, 0.35f, 1.0f);
    if (!reverse && std::abs(angle) > 60) throttle = std::min(throttle, 0.5f);
    float steerInput = std::clamp(angle / 30, -1.0f, 1.0f);
    if (reverse) {
        throttle = -throttle;
        // Backing up, the wheel turns the other way round: aim the tail at the target.
        const float back = (angle > 0 ? 180 - angle : -180 - angle);
        steerInput = std::clamp(back / 30, -1.0f, 1.0f);
    }
    const float speed = std::abs(v.forwardSpeed());
    const bool tooFast = speed > std::max(1.0f, dist * 0.7f);
    run.engine().input().setAxis("Vertical", tooFast ? 0 : throttle);
    run.engine().input().setAxis("Horizontal", steerInput);
    run.setKey(KeyCode::LeftShift, tooFast);
}

}  // namespace

void addDriveCommand(std::map<std::string, ScenarioCommand>& table) {
    table["drive-to"] = ScenarioCommand{
        "drive-to", "drive-to PATH RADIUS SECONDS", ScenarioPhase::Time, 3, 3,
        [](const ScenarioArgs& a) -> ScenarioAction {
            const float radius = static_cast<float>(scenarioNumber(a[1], "a radius in metres"));
            if (!(radius > 0)) throw ScenarioSyntaxError("expected a radius above 0, found " + a[1]);
            const int64_t frames = framesOf(a[2]);
            return [path = parseScenarioPath(a[0]), text = a[0], radius, frames, seconds = a[2]](ScenarioRun& run) {
                std::string why;
                SceneObject* target = run.resolve(path, why);
                if (!target) return run.fail("expected an object at " + text + " to drive to, " + why);
                VehicleController* v = currentVehicle(run.engine());
                if (!v) return run.fail("expected a vehicle to drive, found no active VehicleController");
                Ref<SceneObject> goal(target);
                Ref<VehicleController> vehicle(v);
                for (int64_t n = 0;; ++n) {
                    if (!goal || !vehicle) break;
                    if (flatDistance(vehicle->transform().position(), goal->transform().position()) <= radius) {
                        letGo(run);
                        return run.pass();
                    }
                    if (n >= frames) break;
                    steer(run, *vehicle, goal->transform().position());
                    if (!run.frame()) break;
                }
                letGo(run);
                std::ostringstream m;
                m << "expected the vehicle within " << radius << " m of " << text << " within " << seconds << " s, ";
                if (goal && vehicle)
                    m << "it stopped " << flatDistance(vehicle->transform().position(), goal->transform().position())
                      << " m away";
                else
                    m << "the " << (goal ? "vehicle" : "target") << " is gone";
                run.fail(m.str());
            };
        }};
}

}  // namespace bh::scenario_detail
