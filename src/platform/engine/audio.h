// Sound sources as scene components. Headless they keep the state that the game and the checks
// read; the window build plays them on the sound device.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace bh {

/// Plays a sound clip at its object's position.
class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;  // 0..1
    float pitch = 1;   // playback speed; 2 is an octave up
    bool loop = false;
    bool playOnStart = false;

    /// Plays `clip` from its start (again, if it is playing).
    void play();
    void stop();
    /// Plays `c` once on top of whatever plays, at `volume * volumeScale`; one-shots overlap.
    void playOnce(const std::shared_ptr<AudioClip>& c, float volumeScale = 1);
    bool isPlaying() const { return playing_; }
    /// How often `play` and `playOnce` were called (the checks read it).
    int playCount() const { return playCount_; }
    void onStart() override;
    static void describe(TypeBuilder<AudioSource>& t);

    // ---- for the sound output ----
    /// Raised by every play(): a new value means "start the clip from its beginning".
    uint64_t playSerial() const { return playSerial_; }
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float volumeScale = 1;
    };
    /// The one-shots asked for since the last call (at most the last 16 are kept).
    std::vector<OneShot> takeOneShots() { return std::move(oneShots_); }
    /// The sound output reports that a clip without loop has played to its end.
    void finished() { playing_ = false; }

private:
    bool playing_ = false;
    int playCount_ = 0;
    uint64_t playSerial_ = 0;
    std::vector<OneShot> oneShots_;
};

}  // namespace bh
