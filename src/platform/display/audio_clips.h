// Sound clips decoded to 16-bit PCM and kept as one OpenAL buffer per content path.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace bh {

class AudioClip;

/// A clip decoded to interleaved 16-bit samples (1 or 2 channels).
struct DecodedClip {
    std::vector<int16_t> samples;
    int channels = 0;
    int sampleRate = 0;
    /// Length in seconds.
    float seconds() const;
};

/// Decodes any file the sound-file library reads; returns false and sets `error` when it cannot.
/// Mono stays mono, stereo stays stereo, more channels are mixed down to mono.
bool decodeClip(const std::filesystem::path& file, DecodedClip& out, std::string& error);

/// Buffers of decoded clips by content path; needs a current OpenAL context.
class ClipBuffers {
public:
    using LogFn = std::function<void(const std::string&)>;
    /// Clips are read from below `contentRoot`; problems go to `log`.
    ClipBuffers(std::filesystem::path contentRoot, LogFn log);
    ~ClipBuffers();
    ClipBuffers(const ClipBuffers&) = delete;
    ClipBuffers& operator=(const ClipBuffers&) = delete;

    /// The buffer of `clip` (decoded on first use, and its length filled in), or 0 when there is no
    /// clip or it cannot be decoded (logged once per path).
    ALuint buffer(AudioClip* clip);

private:
    std::filesystem::path root_;
    LogFn log_;
    std::unordered_map<std::string, ALuint> buffers_;  // 0: failed, not tried again
};

}  // namespace bh
