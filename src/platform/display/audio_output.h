// Plays the scene's AudioSources on the sound device. Without a device (as in CI) the game runs
// silent and says so once in the log.
#pragma once

#include <memory>

namespace bh {

class Engine;

class AudioOutput {
public:
    explicit AudioOutput(Engine& engine);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    /// Whether a sound device was opened.
    bool available() const;
    /// Once per frame: starts, stops and updates voices from the AudioSources (clip, volume, pitch,
    /// loop, play / stop / one-shots), honours the global audio pause, and puts the listener on the
    /// first active camera.
    void update();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
