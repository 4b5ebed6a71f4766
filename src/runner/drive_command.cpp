// The scenario command `drive-to PATH RADIUS SECONDS`: drives the current vehicle toward an object
// as a player would, through the "Vertical" and "Horizontal" axes and the brake key only, until its
// root is within RADIUS metres of the object (measured flat), then lets go of the controls.
//
// The current vehicle is the first active VehicleController on an object tagged "Player" (else the
// first active one). Each frame it reads the two world poses and steers toward the target, slows
// down as it comes near and brakes when it is too fast for the distance left; a target close beside
// or behind it is reached by backing up, and a vehicle that stops coming nearer (against a wall)
// backs away, turning, before it tries again. It is a check: it fails when the vehicle did not
// arrive in time.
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

/// One frame's controls toward `target`. A target close beside or behind the vehicle, inside its
/// turning circle, is reached by backing up: straight at it when it is behind, else swinging the
/// nose round toward it until it lies ahead. `reversing` carries that choice between frames.
void steer(ScenarioRun& run, const VehicleController& v, const Vec3& target, bool& reversing) {
    const Transform& t = v.transform();
    const Vec3 p = t.position(), f = t.forward();
    const float dx = target.x - p.x, dz = target.z - p.z;
    const float dist = std::hypot(dx, dz);
    // Signed angle from the heading to the target about +Y, positive to the right.
    const float angle = std::atan2(f.z * dx - f.x * dz, f.x * dx + f.z * dz) * 57.29578f;
    const float side = angle >= 0 ? 1.0f : -1.0f;
    if (!reversing && std::abs(angle) > 60 && dist < 9) reversing = true;
    else if (reversing && (std::abs(angle) < 25 || dist > 12)) reversing = false;

    float throttle = std::clamp(dist / 6, 0.35f, 1.0f);
    float steerInput = std::clamp(angle / 30, -1.0f, 1.0f);
    if (reversing) {
        throttle = -std::clamp(dist / 6, 0.4f, 0.8f);
        // Backing up, steering one way swings the tail that way and the nose the other.
        steerInput = std::abs(angle) > 135 ? side * std::clamp((180 - std::abs(angle)) / 30, 0.0f, 1.0f) : -side;
    } else if (std::abs(angle) > 60) {
        throttle = std::min(throttle, 0.5f);
    }
    const float speed = std::abs(v.forwardSpeed());
    const bool tooFast = speed > std::max(1.0f, dist * 0.7f);
    // Changing direction: stop first, as a player would.
    const bool wrongWay = (reversing && v.forwardSpeed() > 0.3f) || (!reversing && v.forwardSpeed() < -0.3f);
    run.engine().input().setAxis("Vertical", tooFast || wrongWay ? 0 : throttle);
    run.engine().input().setAxis("Horizontal", steerInput);
    run.setKey(KeyCode::LeftShift, tooFast || wrongWay);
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
                bool reversing = false;
                // Progress: the nearest it has come, and when. Three seconds without coming 0.3 m
                // nearer means it is stuck against something: it backs away for 1.5 s, turning.
                float nearest = 1e30f;
                int64_t nearestAt = 0, backUntil = -1;
                for (int64_t n = 0;; ++n) {
                    if (!goal || !vehicle) break;
                    const float dist = flatDistance(vehicle->transform().position(), goal->transform().position());
                    if (dist <= radius) {
                        letGo(run);
                        return run.pass();
                    }
                    if (n >= frames) break;
                    if (dist < nearest - 0.3f) {
                        nearest = dist;
                        nearestAt = n;
                    } else if (n - nearestAt > 180 && n > backUntil) {
                        backUntil = n + 90;
                        nearestAt = backUntil;
                    }
                    if (n < backUntil) {
                        run.engine().input().setAxis("Vertical", -0.7f);
                        run.engine().input().setAxis("Horizontal", reversing ? -1.0f : 1.0f);
                        run.setKey(KeyCode::LeftShift, false);
                    } else {
                        steer(run, *vehicle, goal->transform().position(), reversing);
                    }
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
