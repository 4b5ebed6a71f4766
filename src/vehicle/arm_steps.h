// Motion steps shared by the tractor's arms and tools: straight slides, clamped rotary joints,
// exact-value axis tests, the hydraulic sound pitch and the cylinder alignment.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

/// Pitch of the hydraulic sound while a part moves, and at rest.
inline constexpr float kHydraulicMovingPitch = 1.14f;
inline constexpr float kHydraulicRestPitch = 1.0f;

/// Whether the named axis holds exactly `value` this frame (the joints react to -1 and 1 only).
bool axisExactly(const std::string& name, float value);

/// Moves `part`'s local position toward `end` by `distance` along the straight line, landing on
/// `end` when it is within reach.
void slideStep(Transform& part, const Vec3& end, float distance);

/// Adds `delta` degrees to the Euler component `axis` (0 x, 1 y, 2 z) of `angles`, then clamps it
/// to [minValue, maxValue]. An axis outside 0..2 changes nothing.
void rotaryStep(Vec3& angles, int axis, float delta, float minValue, float maxValue);

/// Sets the pitch of a hydraulic sound source.
void setHydraulicPitch(const Ref<AudioSource>& source, float pitch);

/// Points the two halves of a hydraulic cylinder at each other, first then second, each keeping
/// its own up direction as reference; skipped when either half is unset.
void alignCylinder(const Ref<SceneObject>& first, const Ref<SceneObject>& second);

}  // namespace bh
