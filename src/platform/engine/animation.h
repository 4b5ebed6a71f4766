// Single-clip animation: clips of keyframed local poses (a content asset) and a player component
// that plays one clip on its object and the objects below it, sampled in game time every frame.
//
// content/animations/NAME.json   a clip, referred to as "animations/NAME.json" (comments allowed)
//
//   {"length": 0.8,                                seconds, above 0
//    "tracks": [                                   one per animated object, each path at most once
//      {"path": "",                                "" the player's own object; "Leg/Foot" a child
//                                                  path below it, names separated by '/'
//       "position": [[t, x, y, z], ...],           local position keys (metres)
//       "rotation": [[t, ex, ey, ez], ...],        local Euler angle keys (degrees, Ry * Rx * Rz)
//       "scale":    [[t, x, y, z], ...]},          local scale keys
//      ...]}
//
// A key is [time in seconds, three numbers]; times run from 0 to "length" in increasing order.
// Between two keys positions and scales move in a straight line and rotations turn the shorter way
// (keys less than 180 degrees apart describe a turn exactly); before the first key the first key's
// value holds, after the last the last's. A track sets only the properties it has keys for, and a
// track whose path names no object below the player is skipped (logged once per player).
//
// Every error names the file and the entry at fault ("animations/walk.json: tracks[1].rotation[2]").
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace bh {

/// Keyframed local poses of an object and of objects below it, over `length` seconds.
class AnimationClip : public Asset {
public:
    static constexpr const char* kKind = "animation";

    struct VecKey {
        float time = 0;
        Vec3 value{0, 0, 0};
    };
    struct RotKey {
        float time = 0;
        Quat value{1, 0, 0, 0};
    };
    /// The keys of one object, found by `path` below the player's object ("" the object itself).
    struct Track {
        std::string path;
        std::vector<VecKey> position;
        std::vector<RotKey> rotation;
        std::vector<VecKey> scale;
    };

    float length = 1;  // seconds
    std::vector<Track> tracks;

    /// Reads a clip from its file's JSON; throws ContentError whose `where` names the entry.
    static std::shared_ptr<AnimationClip> parse(const Json& j);
    /// Reads a clip file under the content folder (`path` as content refers to it); throws ContentError.
    static std::shared_ptr<AnimationClip> load(const std::filesystem::path& file, const std::string& path);

    /// The value of a key list at `time` seconds (the list must not be empty).
    static Vec3 sample(const std::vector<VecKey>& keys, float time);
    static Quat sample(const std::vector<RotKey>& keys, float time);
};

/// What a player does when its clip reaches the end.
enum class WrapMode {
    Once = 0,          // shows the last pose and stops
    Loop = 1,          // starts over from the beginning
    PingPong = 2,      // plays backwards to the beginning, then forwards again, and so on
    ClampForever = 3,  // holds the last pose and goes on playing
};

/// Plays one clip on its object (and the objects below it), advancing in game time each frame: it
/// stands still while the time scale is 0 and runs the same way on every run.
class AnimationPlayer : public Component {
public:
    std::shared_ptr<AnimationClip> clip;
    WrapMode wrapMode = WrapMode::Once;
    /// Plays `clip` when the component starts.
    bool playOnStart = false;

    /// Plays `clip` from its beginning, showing its first pose at once. Goes on undisturbed when
    /// that clip is already playing; without a clip it stops.
    void play();
    /// Stops where it is (the pose stays as it was last shown).
    void stop();
    bool isPlaying() const { return playing_; }
    /// The clip being played (or last played), which `clip` may since have replaced.
    const AnimationClip* playingClip() const { return playingClip_.get(); }
    /// Seconds since the clip started, as the wrap mode folds them into the clip.
    float time() const { return time_; }

    void onStart() override;
    void onUpdate() override;
    static void describe(TypeBuilder<AnimationPlayer>& t);

private:
    void bindTargets();
    void show(float clipTime);

    std::shared_ptr<AnimationClip> playingClip_;
    std::vector<Ref<SceneObject>> targets_;  // per track of the playing clip; empty when missing
    std::vector<std::string> reported_;       // paths already logged as missing
    float time_ = 0;
    bool playing_ = false;
};

// registerAnimationTypes (declared in assets.h) registers the player and the wrap mode names.

}  // namespace bh
