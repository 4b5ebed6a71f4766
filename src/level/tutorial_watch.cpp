/*
 * Watches how the player drives and works the tutorial steps off one by one. On every frame
 * onUpdate takes the current step from the tutorial's count; begin stores the starting values when
 * the step's tip comes into view, done measures against them on later frames, and advance calls
 * the tutorial operation for a finished step. The tutorial alone moves the count on. Once all
 * steps are counted, the objects in reveal are switched on.
 */
#include "level/tutorial_watch.h"

#include <cmath>

#include "vehicle/cabin.h"

namespace bh {

namespace {

/// Heading about the world's vertical, degrees (0 facing +Z).
float headingOf(const SceneObject& o) {
    // Only the horizontal part of the turned forward axis is used, so facing +X gives 90 and
    // facing -X gives -90.
    const Vec3 f = o.transform().rotation() * Vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
}

/// The shorter signed difference of two headings, degrees.
float turnBetween(float from, float to) { return std::fmod(to - from + 540.0f, 360.0f) - 180.0f; }

float horizontalDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// The body may sit on the vehicle object or above it; with none the speed reads as 0.
float speedOf(SceneObject* car) {
    RigidBody* body = car->getComponent<RigidBody>();
    if (!body) body = car->findComponentAbove<RigidBody>();
    return body ? glm::length(body->velocity()) : 0.0f;
}

}  // namespace

// The player's vehicle: the first active object tagged "Player" (the one the profile chose), looked
// up again only when it is gone or switched off.
SceneObject* TutorialWatch::vehicle() {
    if (!car_ || !car_->activeInTree()) car_ = engine().findTagged("Player");
    return car_.get();
}

// Only full deflection in either direction counts; values between do not.
bool TutorialWatch::held(const char* axis) const {
    const float v = input().axis(axis);
    return v == 1.0f || v == -1.0f;
}

bool TutorialWatch::anyDoorOpen(SceneObject* car) const {
    Cabin* cabin = car->findComponentBelow<Cabin>();
    return cabin && (cabin->isOpen(0) || cabin->isOpen(1));
}

// Takes fresh starting values, so that nothing done before the tip appeared counts towards the
// step.
void TutorialWatch::begin(int step, SceneObject* car) {
    watching_ = step;
    progress_ = 0;
    braking_ = false;
    lastPosition_ = car->transform().position();
    lastHeading_ = headingOf(*car);
    doorWasOpen_ = anyDoorOpen(car);
}

bool TutorialWatch::done(int step, SceneObject* car) {
    const float dt = engine().deltaTime();
    switch (step) {
        case 0: {  // drive a few metres, forward or back
            const Vec3 p = car->transform().position();
            // Sums the path frame by frame: 2 m forward and 2 m back make 4, not 0.
            progress_ += horizontalDistance(p, lastPosition_);
            lastPosition_ = p;
            return progress_ >= driveDistance;
        }
        case 1: {  // steer: the heading turns
            const float h = headingOf(*car);
            // The wrap matters at the half turn: from 170 to -170 adds 20 degrees, not 340.
            progress_ += std::abs(turnBetween(lastHeading_, h));
            lastHeading_ = h;
            return progress_ >= turnAngle;
        }
        case 2: {  // brake from speed down to a stop
            const float speed = speedOf(car);
            // Stays set once the key was held at sufficient speed, so the key may be released
            // before the vehicle stops.
            if (input().held(brakeKey) && speed >= brakeSpeed) braking_ = true;
            return braking_ && speed < stopSpeed;
        }
        case 3:  // look around
            progress_ += std::abs(input().axis("Mouse X")) + std::abs(input().axis("Mouse Y"));
            return progress_ >= lookAmount || input().pressed(viewKey);
        case 4:  // the front loader arm
            // Separate presses add up; letting go keeps the time gathered so far.
            if (held("Lifter")) progress_ += dt;
            return progress_ >= holdTime;
        case 5:  // the front tool's tilt
            if (held("Bucket")) progress_ += dt;
            return progress_ >= holdTime;
        case 6:  // the rear arm
            if (held("upperArm") || held("LowerArm")) progress_ += dt;
            return progress_ >= holdTime;
        case 7:  // the jaw
            if (held("Hand")) progress_ += dt;
            return progress_ >= holdTime;
        case 8: {  // a cabin door opens
            const bool open = anyDoorOpen(car);
            // Only the change from closed to open counts: if a door is open when the tip appears,
            // both must be closed first.
            const bool opened = open && !doorWasOpen_;
            doorWasOpen_ = open;
            return opened;
        }
        default:
            return false;
    }
}

// The case number, not the operation's name, ties a step to its check in done; keep both switches
// in the same order.
void TutorialWatch::advance(int step) {
    Tutorial& t = *tutorial.get();
    switch (step) {
        case 0: t.CharacterMove(); break;
        case 1: t.CharacterRotate(); break;
        case 2: t.PickUpCar(); break;
        case 3: t.GunAimSet(); break;
        case 4: t.ShootFire(); break;
        case 5: t.PlayerHealth(); break;
        case 6: t.MissionHelp(); break;
        case 7: t.MissionKey(); break;
        case 8: t.Radar(); break;
        default: break;
    }
}

void TutorialWatch::onUpdate() {
    Tutorial* t = tutorial.get();
    if (!t) return;
    if (t->count >= Tutorial::kSteps) {
        // Done once, so an object hidden again later stays hidden.
        if (!revealed_) {
            revealed_ = true;
            for (auto& o : reveal)
                if (o) o->setActive(true);
        }
        return;
    }
    const int step = t->count;
    // Between tips (the second after a step) and while the game stands still nothing is watched.
    SceneObject* tip = step < static_cast<int>(t->tutorials.size()) ? t->tutorials[step].get() : nullptr;
    SceneObject* car = vehicle();
    if (!tip || !tip->activeInTree() || !car || engine().timeScale() == 0) {
        // Forgets partial progress: after a pause the step is measured from the start.
        watching_ = -1;
        return;
    }
    if (watching_ != step) {
        begin(step, car);
        return;
    }
    if (done(step, car)) {
        // Cleared before the call, so whichever step is watched next goes through begin first.
        watching_ = -1;
        advance(step);
    }
}

void TutorialWatch::describe(TypeBuilder<TutorialWatch>& t) {
    t.field("tutorial", &TutorialWatch::tutorial);
    t.field("driveDistance", &TutorialWatch::driveDistance).range(0, 100);
    t.field("turnAngle", &TutorialWatch::turnAngle).range(0, 360);
    t.field("brakeSpeed", &TutorialWatch::brakeSpeed).range(0, 50);
    t.field("stopSpeed", &TutorialWatch::stopSpeed).range(0, 50);
    t.field("brakeKey", &TutorialWatch::brakeKey);
    t.field("lookAmount", &TutorialWatch::lookAmount).range(0, 10000);
    t.field("viewKey", &TutorialWatch::viewKey);
    t.field("holdTime", &TutorialWatch::holdTime).range(0, 60);
    t.field("reveal", &TutorialWatch::reveal);
}

}  // namespace bh
