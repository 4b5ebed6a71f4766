/*
 * Keeps a sound source's playing state, call counts and waiting one-shots, which the sound output
 * picks up through playSerial and takeOneShots.
 */
#include "platform/engine/audio.h"

namespace bh {

namespace {
// Headless nothing takes the one-shots: keep only the newest few.
constexpr size_t kMaxPendingOneShots = 16;
}  // namespace

void AudioSource::play() {
    playing_ = true;
    ++playCount_;
    ++playSerial_;
}

void AudioSource::stop() { playing_ = false; }

void AudioSource::playOnce(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    // Counted before the null test, so a call without a clip counts too.
    ++playCount_;
    if (!c) return;
    // With 16 waiting, the oldest is dropped to make room.
    if (oneShots_.size() >= kMaxPendingOneShots) oneShots_.erase(oneShots_.begin());
    oneShots_.push_back({c, volumeScale});
}

void AudioSource::onStart() {
    if (playOnStart) play();
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip);
    t.allowMany();
    t.field("volume", &AudioSource::volume).range(0, 1);
    t.field("pitch", &AudioSource::pitch).range(-3, 3);
    t.field("loop", &AudioSource::loop);
    t.field("playOnStart", &AudioSource::playOnStart);
    t.op("Play", &AudioSource::play);
    t.op("Stop", &AudioSource::stop);
}

}  // namespace bh
