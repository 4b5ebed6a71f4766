// Sound output: the device's whole mix is recorded to a WAV file (OpenAL's wave backend) and read
// back, so the tests hear what a player would. The backend mixes in real time in blocks of about
// 20 ms, and the file's time runs up to ~60 ms apart from the wall clock: the checks keep windows
// well away from the moment something changed.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "engine_test_support.h"
#include "platform/display/audio_output.h"
#include "platform/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

/// The config naming the recording file, written once per process before any device is opened, and
/// removed with the file at exit.
struct RecordingSetup {
    std::filesystem::path conf, wav;
    RecordingSetup() {
        const auto base = std::filesystem::temp_directory_path() / ("backhoe-audio-" + std::to_string(::getpid()));
        conf = base.string() + ".conf";
        wav = base.string() + ".wav";
        std::ofstream(conf) << "drivers=wave\n[wave]\nfile=" << wav.string() << "\n";
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        ::unsetenv("ALSOFT_DRIVERS");
    }
    ~RecordingSetup() {
        std::error_code ec;
        std::filesystem::remove(conf, ec);
        std::filesystem::remove(wav, ec);
    }
};

/// The file the device records to.
const std::filesystem::path& recordingFile() {
    static const RecordingSetup setup;
    return setup.wav;
}

/// The recorded mix: left and right channel, and the frame rate.
struct Mix {
    std::vector<float> left, right;
    int rate = 0;
    size_t frames() const { return left.size(); }
    size_t at(double seconds) const { return std::min(frames(), static_cast<size_t>(seconds * rate)); }
    /// Root mean square of both channels between two times (seconds from the device opening).
    double rms(double from, double to) const {
        const size_t a = at(from), b = at(to);
        if (b <= a) return 0;
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += left[i] * left[i] + right[i] * right[i];
        return std::sqrt(sum / (2.0 * static_cast<double>(b - a)));
    }
    double peak(const std::vector<float>& ch) const {
        float p = 0;
        for (float s : ch) p = std::max(p, std::fabs(s));
        return p;
    }
    /// Sign changes of the left channel between two times.
    int zeroCrossings(double from, double to) const {
        int n = 0;
        for (size_t i = at(from) + 1; i < at(to); ++i)
            if ((left[i - 1] < 0) != (left[i] < 0)) ++n;
        return n;
    }
};

Mix readRecording() {
    Mix m;
    SF_INFO info{};
    SNDFILE* f = sf_open(recordingFile().c_str(), SFM_READ, &info);
    if (!f) return m;
    std::vector<float> buf(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, buf.data(), info.frames);
    sf_close(f);
    m.rate = info.samplerate;
    for (sf_count_t i = 0; i < got; ++i) {
        const size_t base = static_cast<size_t>(i * info.channels);
        m.left.push_back(buf[base]);
        m.right.push_back(buf[base + (info.channels > 1 ? 1 : 0)]);
    }
    return m;
}

class AudioOutputTest : public bhtest::EngineTest {
protected:
    void SetUp() override {
        recordingFile();
        EngineTest::SetUp();
        std::filesystem::create_directories(dir / "sounds");
        scene("Main", "[]");
    }

    /// Writes a mono 16-bit sine clip under the content folder.
    void tone(const std::string& rel, double hz, double seconds, int rate = 22050) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((dir / rel).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<short> s(static_cast<size_t>(seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<short>(12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size()));
        sf_close(f);
    }

    std::shared_ptr<bh::AudioClip> clip(const std::string& rel) { return eng().assets().load<bh::AudioClip>(rel); }

    bh::AudioSource& speaker(const std::string& name, const std::string& clipPath, bool loop = false) {
        bh::SceneObject& o = eng().createObject(name);
        auto* s = o.addComponent<bh::AudioSource>();
        s->clip = clip(clipPath);
        s->loop = loop;
        return *s;
    }

    /// Runs frames with sound updates for `seconds` of wall time.
    void play(bh::AudioOutput& out, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            eng().frame();
            out.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    /// Opens the device, runs `script` (which calls play), closes the device and returns the mix.
    template <class F>
    Mix record(F script) {
        {
            bh::AudioOutput out(eng());
            EXPECT_TRUE(out.available());
            if (!out.available()) return {};
            opened = Clock::now();
            script(out);
        }
        return readRecording();
    }

    /// Seconds since the device of the running recording opened.
    double now() const { return std::chrono::duration<double>(Clock::now() - opened).count(); }

    Clock::time_point opened;
};

// Anything above this is sound; silence from the mixer is exact zeros.
constexpr double kHeard = 0.01;
constexpr double kSilent = 0.001;

TEST_F(AudioOutputTest, PlayingClipsFromContentAreHeardAndFinish) {
    boot();
    for (const char* name : {"click", "coin", "hydraulic_hum"}) shipped(std::string("sounds/") + name + ".wav");
    for (const char* name : {"click", "coin"}) {
        SCOPED_TRACE(name);
        bh::AudioSource& s = speaker(name, std::string("sounds/") + name + ".wav");
        double start = 0, finished = -1;
        Mix m = record([&](bh::AudioOutput& out) {
            s.play();
            start = now();
            for (int i = 0; i < 400 && finished < 0; ++i) {
                play(out, 0.01);
                if (!s.isPlaying()) finished = now();
            }
        });
        ASSERT_GT(m.frames(), 0u);
        EXPECT_GT(m.rms(0, m.frames() / static_cast<double>(m.rate)), kHeard / 4);
        ASSERT_GE(finished, 0) << "never reported finished";
        EXPECT_GT(s.clip->length, 0.01f);
        EXPECT_GE(finished - start, s.clip->length * 0.8) << "finished before the clip could have played";
        eng().destroyNow(s.object());
    }
}

TEST_F(AudioOutputTest, PitchTwoDoublesTheFrequency) {
    boot();
    tone("sounds/a440.wav", 440, 2);
    int crossings[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        bh::AudioSource& s = speaker("Tone", "sounds/a440.wav", true);
        s.pitch = i == 0 ? 1.0f : 2.0f;
        Mix m = record([&](bh::AudioOutput& out) {
            s.play();
            play(out, 0.7);
        });
        ASSERT_GT(m.frames(), m.at(0.6));
        EXPECT_GT(m.rms(0.3, 0.6), kHeard);
        crossings[i] = m.zeroCrossings(0.3, 0.6);
        eng().destroyNow(s.object());
    }
    // 440 Hz has 880 crossings a second: 264 in the window at pitch 1.
    EXPECT_NEAR(crossings[0], 264, 30);
    EXPECT_NEAR(static_cast<double>(crossings[1]) / crossings[0], 2.0, 0.2);
}

// Each case plays a loop, silences it one way after a while, and (for the pause) lifts it again.
struct SilenceCase {
    const char* name;
    std::function<void(bh::Engine&, bh::AudioSource&)> silence;
    std::function<void(bh::Engine&, bh::AudioSource&)> undo;  // null: stays silent
};

TEST_F(AudioOutputTest, StopPauseDestroyAndDeactivateSilence) {
    boot();
    tone("sounds/hum.wav", 220, 0.5);
    const std::vector<SilenceCase> cases = {
        {"stop", [](bh::Engine&, bh::AudioSource& s) { s.stop(); }, nullptr},
        {"audio pause", [](bh::Engine& e, bh::AudioSource&) { e.setAudioPaused(true); },
         [](bh::Engine& e, bh::AudioSource&) { e.setAudioPaused(false); }},
        // A restart asked for during the pause waits for its end.
        {"play during the audio pause",
         [](bh::Engine& e, bh::AudioSource& s) {
             e.setAudioPaused(true);
             s.play();
         },
         [](bh::Engine& e, bh::AudioSource&) { e.setAudioPaused(false); }},
        {"deactivate", [](bh::Engine&, bh::AudioSource& s) { s.object().setActive(false); }, nullptr},
        {"disable", [](bh::Engine&, bh::AudioSource& s) { s.setEnabled(false); }, nullptr},
        {"destroy", [](bh::Engine& e, bh::AudioSource& s) { e.destroy(s.object()); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bh::AudioSource& s = speaker("Hum", "sounds/hum.wav", true);
        bh::Ref<bh::SceneObject> obj(s.object());
        double silencedAt = 0, undoneAt = 0;
        Mix m = record([&](bh::AudioOutput& out) {
            s.play();
            play(out, 0.4);
            c.silence(eng(), s);
            silencedAt = now();
            play(out, 0.5);
            if (c.undo) {
                c.undo(eng(), s);
                undoneAt = now();
                play(out, 0.4);
            }
        });
        ASSERT_GT(m.frames(), 0u);
        EXPECT_GT(m.rms(0.15, silencedAt - 0.05), kHeard) << "not heard before";
        EXPECT_LT(m.rms(silencedAt + 0.15, silencedAt + 0.45), kSilent) << "still heard after";
        if (c.undo) {
            EXPECT_GT(m.rms(undoneAt + 0.1, undoneAt + 0.3), kHeard) << "not heard again";
        }
        if (obj) eng().destroyNow(*obj);
        eng().frame();
    }
}

TEST_F(AudioOutputTest, PlayAgainRestartsFromTheBeginning) {
    boot();
    // 0.3 s of tone then 0.7 s of silence: the tone comes back only when play() restarts it.
    tone("sounds/blip.wav", 330, 0.3);
    SF_INFO info{};
    {
        SNDFILE* f = sf_open((dir / "sounds/blip.wav").c_str(), SFM_RDWR, &info);
        ASSERT_NE(f, nullptr);
        std::vector<short> quiet(static_cast<size_t>(0.7 * info.samplerate));
        sf_seek(f, 0, SEEK_END);
        sf_write_short(f, quiet.data(), static_cast<sf_count_t>(quiet.size()));
        sf_close(f);
    }
    bh::AudioSource& s = speaker("Blip", "sounds/blip.wav");
    double again = 0;
    Mix m = record([&](bh::AudioOutput& out) {
        s.play();
        play(out, 0.7);
        s.play();
        again = now();
        play(out, 0.3);
    });
    EXPECT_LT(m.rms(0.42, again - 0.12), kSilent);
    EXPECT_GT(m.rms(again + 0.05, again + 0.2), kHeard);
}

TEST_F(AudioOutputTest, LoopOutlastsItsClipWhileAClipWithoutLoopFinishes) {
    boot();
    tone("sounds/short.wav", 300, 0.2);
    tone("sounds/other.wav", 500, 0.2);
    bh::AudioSource& looped = speaker("Loop", "sounds/short.wav", true);
    bh::AudioSource& once = speaker("Once", "sounds/other.wav");
    Mix m = record([&](bh::AudioOutput& out) {
        looped.play();
        once.play();
        play(out, 0.9);
    });
    EXPECT_NEAR(looped.clip->length, 0.2f, 0.01f);
    EXPECT_TRUE(looped.isPlaying());
    EXPECT_FALSE(once.isPlaying());
    // Only the loop is left after the first 0.2 s: three times its length later it still sounds.
    EXPECT_GT(m.rms(0.6, 0.8), kHeard);
    EXPECT_EQ(once.playCount(), 1);
}

TEST_F(AudioOutputTest, OneShotsOverlapAndFollowVolume) {
    boot();
    tone("sounds/ping.wav", 440, 0.5);
    // Peak of the mix for n one-shots started in one frame at a volume scale.
    auto peakOf = [&](int n, float scale) {
        bh::AudioSource& s = speaker("Pinger", "sounds/ping.wav");
        auto c = clip("sounds/ping.wav");
        Mix m = record([&](bh::AudioOutput& out) {
            play(out, 0.1);
            for (int i = 0; i < n; ++i) s.playOnce(c, scale);
            play(out, 0.5);
        });
        eng().destroyNow(s.object());
        return std::max(m.peak(m.left), m.peak(m.right));
    };
    const double one = peakOf(1, 0.5), two = peakOf(2, 0.5), quiet = peakOf(1, 0.25);
    EXPECT_GT(one, kHeard);
    EXPECT_NEAR(two / one, 2.0, 0.3) << "two one-shots did not add up";
    EXPECT_NEAR(quiet / one, 0.5, 0.1);
    // More one-shots than voices: the oldest give way, nothing fails.
    EXPECT_GT(peakOf(40, 0.02), kHeard);
}

TEST_F(AudioOutputTest, OneShotOutlivesItsSource) {
    boot();
    tone("sounds/coin.wav", 660, 0.6);
    bh::AudioSource& s = speaker("Coin", "sounds/coin.wav");
    double goneAt = 0;
    Mix m = record([&](bh::AudioOutput& out) {
        s.playOnce(s.clip);
        play(out, 0.1);
        eng().destroy(s.object());  // a picked-up coin disappears at once
        goneAt = now();
        play(out, 0.7);
    });
    EXPECT_GT(m.rms(goneAt + 0.1, goneAt + 0.3), kHeard);
}

TEST_F(AudioOutputTest, SourceOnTheCameraRightIsLouderOnTheRight) {
    boot();
    tone("sounds/side.wav", 440, 2);
    bh::SceneObject& cam = eng().createObject("Camera");
    cam.addComponent<bh::Camera>();
    cam.transform().setPosition({10, 0, 10});
    cam.transform().lookAt({10, 0, 20});  // looking along +Z: +X is to its right
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        bh::AudioSource& s = speaker("Side", "sounds/side.wav", true);
        s.transform().setPosition({10 + 3 * side, 0, 10});
        Mix m = record([&](bh::AudioOutput& out) {
            s.play();
            play(out, 0.5);
        });
        const double l = m.peak(m.left), r = m.peak(m.right);
        EXPECT_GT(std::max(l, r), kHeard);
        if (side > 0) {
            EXPECT_GT(r, l * 1.5);
        } else {
            EXPECT_GT(l, r * 1.5);
        }
        eng().destroyNow(s.object());
    }
}

TEST_F(AudioOutputTest, BrokenClipIsLoggedOnceAndSkipped) {
    boot();
    write("sounds/broken.wav", "this is not a sound file");
    tone("sounds/good.wav", 440, 2);
    bh::AudioSource& a = speaker("A", "sounds/broken.wav");
    bh::AudioSource& b = speaker("B", "sounds/broken.wav");
    bh::AudioSource& looped = speaker("C", "sounds/broken.wav", true);
    bh::AudioSource& good = speaker("D", "sounds/good.wav", true);
    Mix m = record([&](bh::AudioOutput& out) {
        a.play();
        b.play();
        looped.play();
        good.play();
        a.playOnce(a.clip);
        play(out, 0.5);
    });
    int lines = 0;
    for (auto& l : eng().log().lines())
        if (l.find("broken.wav") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    // Without loop it is over at once (nothing waits for it); the others still play.
    EXPECT_FALSE(a.isPlaying());
    EXPECT_FALSE(b.isPlaying());
    EXPECT_TRUE(looped.isPlaying());
    EXPECT_GT(m.rms(0.2, 0.4), kHeard);
}

TEST_F(AudioOutputTest, NoDeviceRunsSilent) {
    // Runs in a fresh process so that the sound library reads the missing driver at its start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("ALSOFT_DRIVERS", "nosuch", 1);
            const auto conf = dir / "nosuch.conf";
            std::ofstream(conf) << "drivers=nosuch\n";
            ::setenv("ALSOFT_CONF", conf.c_str(), 1);
            boot();
            tone("sounds/t.wav", 440, 0.2);
            bh::AudioSource& s = speaker("S", "sounds/t.wav");
            bh::AudioOutput out(eng());
            s.play();
            s.playOnce(s.clip);
            for (int i = 0; i < 5; ++i) {
                eng().frame();
                out.update();
            }
            int lines = 0;
            for (auto& l : eng().log().lines())
                if (l.find("no audio device") != std::string::npos) ++lines;
            std::exit(!out.available() && lines == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
