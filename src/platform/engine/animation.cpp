/*
 * Reads keyframe clips from JSON and plays them on the objects at and below the one that carries
 * the player. Parsing rejects bad lengths, unordered times and repeated paths, and the sampling
 * code relies on that and checks nothing again. Starting a clip looks up one target per track;
 * each update then advances the time, folds it according to the wrap mode and writes the sampled
 * pose to those targets. Targets and tracks are matched by index, so binding must come before
 * showing. Registration also adds a content check that reads the clip files in the animations
 * folder.
 */
#include "platform/engine/animation.h"

#include "platform/engine/json_text.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/engine/content.h"
#include "platform/engine/world.h"

namespace bh {

// ---- clips ----

namespace {

// The two forms build the place shown in an error step by step, for example
// "tracks[1].position[2]"; an empty start adds no leading dot.
std::string at(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }
std::string at(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

// Times and values must be plain numbers: a NaN would spread through every pose it touches.
float finiteNumber(const Json& j, const std::string& where) {
    // The type is tested before the value is taken, so that text or null is reported with its
    // place in the clip and not as an error of the JSON library.
    if (!j.is_number() || !std::isfinite(j.get<double>()))
        throw ContentError("expected a number, found " + shownValue(j), where);
    return j.get<float>();
}

// [[t, x, y, z], ...] with times from 0 to `length`, increasing.
template <class Key, class Convert>
std::vector<Key> readKeys(const Json& j, float length, const std::string& where, Convert convert) {
    if (!j.is_array()) throw ContentError("expected a list of [time, x, y, z] keys, found " + shownValue(j), where);
    // An empty list is accepted and gives no keys, which the player treats like a part that is not
    // animated.
    std::vector<Key> keys;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string here = at(where, i);
        const Json& k = j[i];
        if (!k.is_array() || k.size() != 4) throw ContentError("expected [time, x, y, z], found " + shownValue(k), here);
        Key key;
        key.time = finiteNumber(k[0], here);
        if (key.time < 0 || key.time > length)
            throw ContentError("expected a time from 0 to the clip's length " + Json(length).dump() + ", found " +
                                   shownValue(k[0]),
                               here);
        // Equal times are refused too: sampling divides by the distance between neighbouring keys,
        // which must not be zero.
        if (!keys.empty() && key.time <= keys.back().time)
            throw ContentError("expected times in increasing order, found " + shownValue(k[0]) + " after " +
                                   Json(keys.back().time).dump(),
                               here);
        // `convert` turns the three numbers into what the key stores: unchanged for position and
        // scale, a quaternion made from Euler angles for rotation.
        key.value = convert(Vec3(finiteNumber(k[1], here), finiteNumber(k[2], here), finiteNumber(k[3], here)));
        keys.push_back(key);
    }
    return keys;
}

// Without this a misspelled key such as "positon" would be ignored and the object would simply not
// move.
void onlyKeys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto& item : j.items()) {
        const std::string& k = item.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; }))
            throw ContentError("unknown key \"" + clipText(k) + "\"", where);
    }
}

// Index of the first key after `time`.
template <class Key>
size_t keyAfter(const std::vector<Key>& keys, float time) {
    // A binary search, so the keys must be sorted. With keys at 0, 1 and 2, time 1 gives index 2,
    // since an equal key counts as passed; a time before the first gives 0, and 2 or later gives
    // 3, the size.
    return static_cast<size_t>(
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; }) -
        keys.begin());
}

// The object a track path names below `root` ("" the root itself), or nullptr when a step is missing.
SceneObject* below(SceneObject& root, const std::string& path) {
    SceneObject* o = &root;
    size_t pos = 0;
    // "Arm/Hand" asks the root for Arm and the result for Hand; a missing step makes `o` null and
    // ends the walk. Empty steps are skipped, so an empty path returns the root and a doubled or
    // trailing slash changes nothing.
    while (o && pos <= path.size()) {
        const size_t next = path.find('/', pos);
        const std::string step = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!step.empty()) o = o->findChild(step);
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return o;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::parse(const Json& j) {
    if (!j.is_object()) throw ContentError("expected {\"length\", \"tracks\"}, found " + shownValue(j));
    onlyKeys(j, {"length", "tracks"}, "");
    auto clip = std::make_shared<AnimationClip>();
    // The length is read before the tracks because their key times are checked against it.
    if (!j.contains("length")) throw ContentError("a clip needs a \"length\" in seconds");
    clip->length = finiteNumber(j["length"], "length");
    // A zero length must not get through: the player takes the time modulo the length.
    if (clip->length <= 0) throw ContentError("expected a length above 0 seconds, found " + shownValue(j["length"]), "length");
    // Missing tracks are allowed and give a clip that lasts its length but moves nothing.
    const Json tracks = j.value("tracks", Json::array());
    if (!tracks.is_array()) throw ContentError("expected a list, found " + shownValue(tracks), "tracks");
    for (size_t i = 0; i < tracks.size(); ++i) {
        const std::string where = at("tracks", i);
        const Json& t = tracks[i];
        if (!t.is_object()) throw ContentError("expected {\"path\", \"position\", \"rotation\", \"scale\"}, found " + shownValue(t), where);
        onlyKeys(t, {"path", "position", "rotation", "scale"}, where);
        Track track;
        if (t.contains("path")) {
            if (!t["path"].is_string()) throw ContentError("expected a path string, found " + shownValue(t["path"]), at(where, "path"));
            track.path = t["path"].get<std::string>();
        }
        // Two tracks for one path would overwrite each other's pose. A missing path counts as the
        // empty one, so at most one track may leave it out.
        for (auto& other : clip->tracks)
            if (other.path == track.path)
                throw ContentError("the path \"" + track.path + "\" has a track already", at(where, "path"));
        const auto same = [](const Vec3& v) { return v; };
        if (t.contains("position")) track.position = readKeys<VecKey>(t["position"], clip->length, at(where, "position"), same);
        if (t.contains("rotation"))
            track.rotation = readKeys<RotKey>(t["rotation"], clip->length, at(where, "rotation"), quatFromEuler);
        if (t.contains("scale")) track.scale = readKeys<VecKey>(t["scale"], clip->length, at(where, "scale"), same);
        clip->tracks.push_back(std::move(track));
    }
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::load(const std::filesystem::path& file, const std::string& path) {
    const JsonDocument doc = readContentJson(file, "content/" + path);  // its errors name the file and line
    try {
        return parse(doc.value);
    } catch (ContentError& e) {
        // parse knows only the place inside the clip, so the file's path is put in front:
        // "tracks[0].path" becomes "animations/a.json: tracks[0].path". The exception is caught by
        // reference, so the bare throw passes on the changed object.
        e.where = e.where.empty() ? path : path + ": " + e.where;
        throw;
    }
}

// Needs at least one key. Times outside the keys hold the first or last value; between two keys
// the value is blended linearly. Example: x = 0 at time 1 and x = 10 at time 3 give f = 0.25 at
// time 1.5, so x = 2.5.
Vec3 AnimationClip::sample(const std::vector<VecKey>& keys, float time) {
    const size_t i = keyAfter(keys, time);
    if (i == 0) return keys.front().value;
    if (i == keys.size()) return keys.back().value;
    const VecKey &a = keys[i - 1], &b = keys[i];
    const float f = (time - a.time) / (b.time - a.time);
    return a.value + (b.value - a.value) * f;
}

// Holds the end keys as the vector form does, but blends along the arc between the two rotations;
// normalising removes the rounding error that would otherwise leave the result slightly off unit
// length.
Quat AnimationClip::sample(const std::vector<RotKey>& keys, float time) {
    const size_t i = keyAfter(keys, time);
    if (i == 0) return keys.front().value;
    if (i == keys.size()) return keys.back().value;
    const RotKey &a = keys[i - 1], &b = keys[i];
    const float f = (time - a.time) / (b.time - a.time);
    return glm::normalize(glm::slerp(a.value, b.value, f));  // the shorter way round
}

// ---- the player ----

void AnimationPlayer::play() {
    if (!clip) {
        stop();
        return;
    }
    // Calling play again while the same clip runs does not restart it. In ClampForever mode the
    // player still counts as playing at the end, so a restart there needs stop first; after a
    // finished Once it starts from 0.
    if (playing_ && playingClip_ == clip) return;
    // Kept apart from `clip`, so that assigning another clip during play has no effect until the
    // next play and the targets keep matching the tracks.
    playingClip_ = clip;
    time_ = 0;
    playing_ = true;
    bindTargets();
    // Applies the first pose at once, without waiting for the next update.
    show(0);
}

// The objects keep the pose they have reached, and a later play starts again from 0, not from
// here.
void AnimationPlayer::stop() { playing_ = false; }

void AnimationPlayer::onStart() {
    if (playOnStart) play();
}

void AnimationPlayer::onUpdate() {
    if (!playing_ || !playingClip_) return;
    const float length = playingClip_->length;
    time_ += Engine::get().deltaTime();
    // Folded into the clip each frame, so a long run keeps its precision.
    switch (wrapMode) {
    case WrapMode::Once:
        // Lands exactly on the end pose even when the frame overshoots it, then stops writing to
        // the objects.
        if (time_ >= length) {
            time_ = length;
            playing_ = false;
        }
        show(time_);
        break;
    case WrapMode::Loop:
        // Keeps the overshoot, so loops do not drift: with length 2, a time of 2.5 becomes 0.5.
        time_ = std::fmod(time_, length);
        show(time_);
        break;
    case WrapMode::PingPong:
        // One cycle is there and back, twice the length. With length 2, time 3 lies on the way
        // back and shows the pose at 1.
        time_ = std::fmod(time_, 2 * length);
        show(time_ <= length ? time_ : 2 * length - time_);
        break;
    case WrapMode::ClampForever:
        // Unlike Once, this goes on playing and writes the end pose again each frame, overriding
        // other changes to the animated parts.
        time_ = std::min(time_, length);
        show(time_);
        break;
    }
}

void AnimationPlayer::bindTargets() {
    targets_.clear();
    for (auto& track : playingClip_->tracks) {
        SceneObject* o = below(object(), track.path);
        // A null target is stored as well, because show pairs targets with tracks by index.
        targets_.emplace_back(o);
        // Binding happens on each new start, so the paths already reported are remembered and a
        // missing object is logged once per player and path.
        if (!o && std::find(reported_.begin(), reported_.end(), track.path) == reported_.end()) {
            reported_.push_back(track.path);
            if (Engine::exists())
                Engine::get().log().write("AnimationPlayer on " + object().path() + ": clip " + playingClip_->path() +
                                          " animates \"" + track.path + "\", which is not below it");
        }
    }
}

void AnimationPlayer::show(float clipTime) {
    const auto& tracks = playingClip_->tracks;
    for (size_t i = 0; i < tracks.size() && i < targets_.size(); ++i) {
        SceneObject* o = targets_[i].get();
        // A track without an object is passed over, and the rest of the clip still plays.
        if (!o) continue;
        Transform& tf = o->transform();
        const auto& track = tracks[i];
        // A part without keys keeps the object's own value; the test also guards sample, which
        // reads the first key without checking.
        if (!track.position.empty()) tf.setLocalPosition(AnimationClip::sample(track.position, clipTime));
        if (!track.rotation.empty()) tf.setLocalRotation(AnimationClip::sample(track.rotation, clipTime));
        if (!track.scale.empty()) tf.setLocalScale(AnimationClip::sample(track.scale, clipTime));
    }
}

void AnimationPlayer::describe(TypeBuilder<AnimationPlayer>& t) {
    t.field("clip", &AnimationPlayer::clip);
    t.field("wrapMode", &AnimationPlayer::wrapMode);
    t.field("playOnStart", &AnimationPlayer::playOnStart);
    t.op("Play", &AnimationPlayer::play);
    t.op("Stop", &AnimationPlayer::stop);
}

void registerAnimationTypes(Registry& r) {
    r.enumeration<WrapMode>({{"Once", 0}, {"Loop", 1}, {"PingPong", 2}, {"ClampForever", 3}});
    r.component<AnimationPlayer>("AnimationPlayer");
    // Every clip file is read, also those that nothing refers to yet.
    Content::addCheck([](Content& content) {
        // Problems are collected, not thrown, so one pass reports all the broken clips.
        std::vector<std::string> errors;
        std::vector<std::filesystem::path> files;
        // With the error code, a missing animations folder yields an empty listing and therefore
        // no errors, not an exception.
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator(content.root() / "animations", ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
        // Directory order is unspecified; sorting gives the messages the same order on each run.
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            try {
                // The clip itself is thrown away, as only the errors raised while reading it are
                // wanted.
                AnimationClip::load(f, "animations/" + f.filename().string());
            } catch (const ContentError& e) {
                // Named as the other content files are; a parse error names its file already.
                errors.push_back(e.where.empty() ? e.message() : "content/" + e.message());
            }
        }
        return errors;
    });
}

}  // namespace bh
