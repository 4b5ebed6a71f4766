// Sound output on OpenAL: one voice (OpenAL source) per playing AudioSource, a bounded pool of
// voices for one-shots, a listener on the first active camera.
#include "platform/display/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <vector>

#include "platform/display/audio_clips.h"
#include "platform/engine.h"
#include "platform/settings_store.h"
#include "platform/vehicle_physics.h"

namespace bh {

namespace {
// One-shots playing at once; a new one beyond this takes the voice of the oldest.
constexpr size_t kMaxOneShots = 32;
// Sounds keep full volume up to this distance from the listener (metres), then fade with 1 / d.
constexpr float kFullVolumeDistance = 10;
constexpr float kMaxDistance = 500;

// The game's space has +X right, +Y up and +Z forward; OpenAL's has -Z forward. Mirroring Z keeps
// left and right where the player sees them.
void toAl(const Vec3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

float clampedVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
// OpenAL needs a positive pitch; nonsense values play at normal speed.
float clampedPitch(float p) { return std::isfinite(p) && p > 0 ? std::clamp(p, 0.05f, 8.0f) : 1.0f; }

// The player's volume settings: whole percent in the settings store, full volume when absent.
float storedVolume(Engine& engine, const char* key) {
    return std::clamp(static_cast<float>(engine.store().getInt(key, 100)), 0.0f, 100.0f) / 100.0f;
}

// A vehicle's own engine sound follows the engine volume; every other sound the effects volume.
bool isEngineSound(const AudioSource& src) {
    const VehicleController* vc = src.object().getComponent<VehicleController>();
    return vc && vc->engineSound.get() == &src;
}

ALint stateOf(ALuint s) {
    ALint st = AL_INITIAL;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    return st;
}
}  // namespace

struct AudioOutput::Impl {
    // The voice of one AudioSource's own clip.
    struct SourceVoice {
        Ref<AudioSource> owner;  // reads as empty once the component is freed
        ALuint al = 0;
        ALuint buffer = 0;
        uint64_t serial = 0;
        bool pendingStart = false;  // asked to start while the audio pause held
        bool seen = false;
    };
    // A one-shot: plays to its end, even when its source goes away meanwhile (a picked-up coin).
    struct ShotVoice {
        ALuint al = 0;
        uint64_t order = 0;
    };

    explicit Impl(Engine& e) : engine(e) {}

    Engine& engine;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::unique_ptr<ClipBuffers> clips;
    std::vector<SourceVoice> voices;
    std::vector<ShotVoice> shots;
    std::vector<ALuint> spare;  // generated sources not in use
    uint64_t shotOrder = 0;
    bool paused = false;
    float effectsGain = 1, engineGain = 1;  // the volume settings, read each update
    bool outOfVoicesLogged = false;
    bool canTellLost = false;  // the device reports being unplugged
    bool lostLogged = false;

    void log(const std::string& line) { engine.log().write(line); }

    bool open() {
        device = alcOpenDevice(nullptr);
        if (!device) return false;
        context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            if (context) alcDestroyContext(context);
            context = nullptr;
            alcCloseDevice(device);
            device = nullptr;
            return false;
        }
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        canTellLost = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;
        const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
        log(std::string("Sound: playing on ") + (name ? name : "the default device"));
        clips = std::make_unique<ClipBuffers>(engine.assets().root(), [this](const std::string& l) { log(l); });
        return true;
    }

    void close() {
        if (!context) return;
        for (auto& v : voices) spare.push_back(v.al);
        for (auto& s : shots) spare.push_back(s.al);
        voices.clear();
        shots.clear();
        for (ALuint s : spare) {
            alSourceStop(s);
            alDeleteSources(1, &s);
        }
        spare.clear();
        clips.reset();  // buffers go after the sources that used them
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
    }

    // A free OpenAL source, or 0 when the device has none left (logged once).
    ALuint takeSource() {
        if (!spare.empty()) {
            ALuint s = spare.back();
            spare.pop_back();
            return s;
        }
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() == AL_NO_ERROR) return s;
        if (!outOfVoicesLogged) log("Sound: the device has no voice left; some sounds are not played");
        outOfVoicesLogged = true;
        return 0;
    }

    void giveBack(ALuint s) {
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        spare.push_back(s);
    }

    static void place(ALuint s, const Transform& t) {
        ALfloat p[3];
        toAl(t.position(), p);
        alSourcefv(s, AL_POSITION, p);
        alSourcef(s, AL_REFERENCE_DISTANCE, kFullVolumeDistance);
        alSourcef(s, AL_MAX_DISTANCE, kMaxDistance);
    }

    void setPaused(bool p) {
        if (p == paused) return;
        paused = p;
        auto apply = [&](ALuint s, bool pendingStart) {
            const ALint st = stateOf(s);
            if (paused && st == AL_PLAYING) alSourcePause(s);
            else if (!paused && (st == AL_PAUSED || pendingStart)) alSourcePlay(s);
        };
        for (auto& v : voices) {
            apply(v.al, v.pendingStart);
            if (!paused) v.pendingStart = false;
        }
        for (auto& s : shots) apply(s.al, false);
    }

    void playShot(const AudioSource& src, const AudioSource::OneShot& shot) {
        const ALuint buffer = clips->buffer(shot.clip.get());
        if (!buffer) return;
        ALuint s = 0;
        if (shots.size() >= kMaxOneShots) {
            auto oldest = std::min_element(shots.begin(), shots.end(),
                                           [](const ShotVoice& a, const ShotVoice& b) { return a.order < b.order; });
            s = oldest->al;
            shots.erase(oldest);
            alSourceStop(s);
        } else {
            s = takeSource();
            if (!s) return;
        }
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, AL_FALSE);
        alSourcef(s, AL_GAIN, clampedVolume(src.volume * shot.volumeScale) * groupGain(src));
        alSourcef(s, AL_PITCH, clampedPitch(src.pitch));
        place(s, src.transform());
        alSourcePlay(s);
        shots.push_back({s, ++shotOrder});
    }

    float groupGain(const AudioSource& src) const { return isEngineSound(src) ? engineGain : effectsGain; }

    void release(size_t i) {
        giveBack(voices[i].al);
        voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(i));
    }

    void sync(AudioSource& src) {
        // One-shots asked for during the pause are dropped: they would come late and all at once.
        for (auto& shot : src.takeOneShots())
            if (!paused) playShot(src, shot);

        auto it = std::find_if(voices.begin(), voices.end(), [&](const SourceVoice& v) { return v.owner.get() == &src; });
        if (it != voices.end()) it->seen = true;
        if (!src.isPlaying()) {
            if (it != voices.end()) release(static_cast<size_t>(it - voices.begin()));
            return;
        }
        const ALuint buffer = clips->buffer(src.clip.get());
        if (!buffer) {
            // Nothing to play: a clip without loop is over at once, so nothing waits for it forever.
            if (it != voices.end()) release(static_cast<size_t>(it - voices.begin()));
            if (!src.loop) src.finished();
            return;
        }
        bool start = false;
        if (it == voices.end()) {
            const ALuint s = takeSource();
            if (!s) return;
            voices.push_back({Ref<AudioSource>(src), s, 0, src.playSerial(), false, true});
            it = voices.end() - 1;
            start = true;
        }
        SourceVoice& v = *it;
        if (v.serial != src.playSerial()) {
            v.serial = src.playSerial();
            start = true;
        }
        if (v.buffer != buffer) {
            alSourceStop(v.al);
            alSourcei(v.al, AL_BUFFER, static_cast<ALint>(buffer));
            v.buffer = buffer;
            start = true;
        }
        alSourcef(v.al, AL_GAIN, clampedVolume(src.volume) * groupGain(src));
        alSourcef(v.al, AL_PITCH, clampedPitch(src.pitch));
        alSourcei(v.al, AL_LOOPING, src.loop ? AL_TRUE : AL_FALSE);
        place(v.al, src.transform());
        if (start) {
            if (paused) {
                alSourceRewind(v.al);
                v.pendingStart = true;
            } else {
                alSourcePlay(v.al);  // from the beginning, also when it was playing
                v.pendingStart = false;
            }
            return;
        }
        if (!v.pendingStart && stateOf(v.al) == AL_STOPPED) {
            // Played to its end (a looping voice only stops when the device is lost).
            if (!src.loop) src.finished();
            release(static_cast<size_t>(it - voices.begin()));
        }
    }

    void placeListener(const Camera* cam) {
        ALfloat pos[3] = {0, 0, 0};
        ALfloat orient[6] = {0, 0, -1, 0, 1, 0};
        if (cam) {
            const Transform& t = cam->transform();
            toAl(t.position(), pos);
            toAl(t.forward(), orient);
            toAl(t.up(), orient + 3);
        }
        alListenerfv(AL_POSITION, pos);
        alListenerfv(AL_ORIENTATION, orient);
    }

    // An unplugged device stops every voice for good: say so once.
    void checkLost() {
        if (!canTellLost || lostLogged) return;
        ALCint connected = ALC_TRUE;
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        if (connected) return;
        lostLogged = true;
        log("Sound: the audio device was lost; the game runs silent");
    }

    void update() {
        checkLost();
        setPaused(engine.audioPaused());
        alListenerf(AL_GAIN, storedVolume(engine, "masterVolume"));
        effectsGain = storedVolume(engine, "effectsVolume");
        engineGain = storedVolume(engine, "engineVolume");
        for (auto& v : voices) v.seen = false;
        const Camera* listener = nullptr;
        engine.forEachObject(
            [&](SceneObject& o) {
                if (!o.activeInTree()) return true;
                if (!listener)
                    for (Camera* c : o.getComponents<Camera>())
                        if (c->activeAndEnabled()) {
                            listener = c;
                            break;
                        }
                for (AudioSource* s : o.getComponents<AudioSource>())
                    if (s->activeAndEnabled()) sync(*s);
                return true;
            },
            false);
        // Voices of sources that were destroyed, deactivated or disabled.
        for (size_t i = voices.size(); i-- > 0;)
            if (!voices[i].seen) release(i);
        // One-shots that have played out go back to the spare sources.
        for (size_t i = shots.size(); i-- > 0;)
            if (stateOf(shots[i].al) == AL_STOPPED) {
                giveBack(shots[i].al);
                shots.erase(shots.begin() + static_cast<std::ptrdiff_t>(i));
            }
        placeListener(listener);
    }
};

AudioOutput::AudioOutput(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {
    if (!impl_->open()) impl_->log("Sound: no audio device; the game runs silent");
}

AudioOutput::~AudioOutput() { impl_->close(); }

bool AudioOutput::available() const { return impl_->context != nullptr; }

void AudioOutput::update() {
    if (available()) impl_->update();
}

}  // namespace bh
