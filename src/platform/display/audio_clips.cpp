/*
 * Turns sound files into OpenAL buffers. On the first request for a path, ClipBuffers has
 * decodeClip read the whole file into 16-bit samples, uploads them and stores the buffer id; later
 * requests get the stored id without touching the file. Failures are stored as 0 in the same map.
 * An OpenAL context must be current from the first upload until the destructor has deleted the
 * buffers.
 */
#include "platform/display/audio_clips.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

#include "platform/engine/assets.h"

namespace bh {

namespace {
// Longest clip we decode into memory: ten minutes at 48 kHz (guards against broken headers).
constexpr sf_count_t kMaxFrames = sf_count_t{48000} * 600;

// Lets unique_ptr close the file on every return path of decodeClip.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
}  // namespace

float DecodedClip::seconds() const {
    if (channels <= 0 || sampleRate <= 0) return 0;
    // Samples are interleaved, so they are divided by the channels first: 96000 stereo samples are
    // 48000 frames, one second at 48 kHz.
    return static_cast<float>(samples.size() / static_cast<size_t>(channels)) / static_cast<float>(sampleRate);
}

bool decodeClip(const std::filesystem::path& file, DecodedClip& out, std::string& error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> f(sf_open(file.c_str(), SFM_READ, &info));
    if (!f) {
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        error = "no sound in it";
        return false;
    }
    if (info.frames > kMaxFrames) {
        error = "longer than ten minutes";
        return false;
    }
    const size_t frames = static_cast<size_t>(info.frames);
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<int16_t> raw(frames * channels);
    const sf_count_t got = sf_readf_short(f.get(), raw.data(), info.frames);
    if (got <= 0) {
        error = "could not read its samples";
        return false;
    }
    // Fewer frames may arrive than the header promised; the unread tail would otherwise play as
    // silence.
    raw.resize(static_cast<size_t>(got) * channels);
    out.sampleRate = info.samplerate;
    if (channels <= 2) {
        out.channels = info.channels;
        out.samples = std::move(raw);
        return true;
    }
    // OpenAL takes mono or stereo: mix the rest down to mono.
    out.channels = 1;
    out.samples.resize(static_cast<size_t>(got));
    for (size_t i = 0; i < out.samples.size(); ++i) {
        // The sum needs 32 bits: six channels at 32767 add up to 196602, and dividing by six
        // brings that back to 32767.
        int32_t sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += raw[i * channels + c];
        out.samples[i] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
    }
    return true;
}

ClipBuffers::ClipBuffers(std::filesystem::path contentRoot, LogFn log) : root_(std::move(contentRoot)), log_(std::move(log)) {}

ClipBuffers::~ClipBuffers() {
    for (auto& [path, b] : buffers_)
        if (b) alDeleteBuffers(1, &b);
}

ALuint ClipBuffers::buffer(AudioClip* clip) {
    if (!clip) return 0;
    const std::string& path = clip->path();
    if (auto it = buffers_.find(path); it != buffers_.end()) return it->second;
    // This inserts 0 before anything can fail, so each early return below leaves the path marked
    // as failed.
    ALuint& b = buffers_[path];
    DecodedClip pcm;
    std::string error;
    if (path.empty()) {
        log_("Sound clip without a file: not played");
        return 0;
    }
    if (!decodeClip(root_ / path, pcm, error)) {
        log_("Sound clip \"" + path + "\" cannot be decoded (" + error + "): not played");
        return 0;
    }
    // Clears any older error, so that the next check speaks only for alGenBuffers.
    alGetError();
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) {
        b = 0;
        log_("Sound clip \"" + path + "\": no sound buffer left: not played");
        return 0;
    }
    alBufferData(b, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.samples.data(),
                 static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)), pcm.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        b = 0;
        log_("Sound clip \"" + path + "\" was refused by the sound device: not played");
        return 0;
    }
    clip->length = pcm.seconds();
    return b;
}

}  // namespace bh
