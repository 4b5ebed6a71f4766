/*
 * Reads the vehicles' figures from the level scene once, on creation, and writes them into the
 * garage's profiles as bar fractions from 0 to 1. Each update then compares the garage's chosen
 * vehicle with the one shown and rewrites the texts only when it changed. Names, profiles and
 * figures are matched by index, so they must be in the same order. The turntable is independent of
 * this.
 */
#include "menus/garage_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "menus/level_scene_facts.h"
#include "menus/player_selection.h"
#include "platform/touch_input.h"

namespace bh {

namespace {

std::string formatted(const char* format, float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(v));
    return buf;
}

void setText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}

}  // namespace

void GarageStats::onCreate() {
    // Before the garage's first refresh: its bars then show the vehicles' real figures.
    for (const VehicleFacts& v : readLevelScene(levelScene).vehicles) figures_.push_back({v.topSpeed, v.steerAngle, v.torque});
    PlayerSelection* g = garage.get();
    if (!g) return;
    // Stops at the shorter list, so profiles without figures keep the values they have.
    for (size_t i = 0; i < g->playersData.size() && i < figures_.size(); ++i) {
        const Figures& f = figures_[i];
        PlayerProfile& p = g->playersData[i];
        // A speed of 4 against a full 8 fills half the bar; 10 would give 1.25 and is cut to 1.
        p.Speed = std::clamp(f.speed / fullSpeed, 0.0f, 1.0f);
        p.Handling = std::clamp(f.steer / fullSteer, 0.0f, 1.0f);
        p.Acceleration = std::clamp(f.torque / fullTorque, 0.0f, 1.0f);
    }
}

void GarageStats::onUpdate() {
    const PlayerSelection* g = garage.get();
    if (!g || g->playerID == shown_) return;
    shown_ = g->playerID;
    // A negative choice shows vehicle 0, except -1 at the start, which equals the initial shown_
    // and returns above.
    const size_t i = static_cast<size_t>(std::max(0, shown_));
    setText(nameText, i < names.size() ? names[i] : "");
    // Without figures the name has changed already, but the three numbers keep their previous
    // text.
    if (i >= figures_.size()) return;
    const Figures& f = figures_[i];
    // From metres per second: 8 becomes 28.8 and is shown as "29 km/h".
    setText(speedText, formatted("%.0f km/h", f.speed * 3.6f));
    setText(handlingText, formatted("%.0f deg", f.steer));
    setText(accelerationText, formatted("%.0f N m", f.torque));
}

void GarageStats::describe(TypeBuilder<GarageStats>& t) {
    t.field("garage", &GarageStats::garage);
    t.field("names", &GarageStats::names);
    t.field("nameText", &GarageStats::nameText);
    t.field("speedText", &GarageStats::speedText);
    t.field("handlingText", &GarageStats::handlingText);
    t.field("accelerationText", &GarageStats::accelerationText);
    t.field("levelScene", &GarageStats::levelScene);
    t.field("fullSpeed", &GarageStats::fullSpeed).range(0, 1e4);
    t.field("fullSteer", &GarageStats::fullSteer).range(0, 360);
    t.field("fullTorque", &GarageStats::fullTorque).range(0, 1e7);
}

void Turntable::onUpdate() {
    const float drag = input().axis("Mouse X");
    float turn = 0;
    if (drag != 0) {
        // Not scaled by the frame time, unlike the spin: the drag is already an amount of
        // movement, so 3 units at 4 degrees each turn 12 degrees at any frame rate.
        turn = drag * dragSpeed;
        draggedAt_ = engine().time();
    } else if (engine().time() - draggedAt_ >= holdSeconds) {
        turn = spinSpeed * engine().deltaTime();
    }
    // Multiplying from the left turns about the parent's vertical, so a tilted object keeps its
    // tilt.
    if (turn != 0) transform().setLocalRotation(quatFromEuler(Vec3(0, turn, 0)) * transform().localRotation());
}

void Turntable::describe(TypeBuilder<Turntable>& t) {
    t.field("spinSpeed", &Turntable::spinSpeed).range(-36000, 36000);
    t.field("dragSpeed", &Turntable::dragSpeed).range(-1e4, 1e4);
    t.field("holdSeconds", &Turntable::holdSeconds).range(0, 3600);
}

}  // namespace bh
