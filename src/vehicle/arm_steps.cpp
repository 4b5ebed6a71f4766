/*
 * Stateless helpers for one step of motion: the caller passes the part, joint angles or sound to
 * change and the amount for this call, and nothing is remembered between calls.
 */
#include "vehicle/arm_steps.h"

#include <cmath>

#include "platform/touch_input.h"

namespace bh {

bool axisExactly(const std::string& name, float value) { return input().axis(name) == value; }

void slideStep(Transform& part, const Vec3& end, float distance) {
    const Vec3 current = part.localPosition();
    const Vec3 toEnd = end - current;
    const float squared = glm::dot(toEnd, toEnd);
    // The zero test prevents a division by zero below. Squares hide the sign, so a negative
    // distance is kept out here and moves the part away from `end`. With 3 left and a distance of
    // 5, 9 <= 25 lands on `end`.
    if (squared == 0.0f || (distance >= 0.0f && squared <= distance * distance)) {
        part.setLocalPosition(end);
        return;
    }
    part.setLocalPosition(current + toEnd / std::sqrt(squared) * distance);
}

void rotaryStep(Vec3& angles, int axis, float delta, float minValue, float maxValue) {
    if (axis < 0 || axis > 2) return;
    float v = angles[axis] + delta;
    // Compared in this order so that a reversed range still gives a defined result.
    if (v < minValue) v = minValue;
    else if (v > maxValue) v = maxValue;
    angles[axis] = v;
}

void setHydraulicPitch(const Ref<AudioSource>& source, float pitch) { source->pitch = pitch; }

void alignCylinder(const Ref<SceneObject>& first, const Ref<SceneObject>& second) {
    SceneObject* a = first.get();
    SceneObject* b = second.get();
    if (!a || !b) return;
    Transform& ta = a->transform();
    Transform& tb = b->transform();
    ta.lookAt(tb.position(), ta.up());
    tb.lookAt(ta.position(), tb.up());
}

}  // namespace bh
