// Synthesises the game's sound clips into WAV files (16-bit PCM mono, 22050 Hz).
//
//   synth_clips OUTDIR
//
// The committed clips under content/sounds/ are this tool's output; the sound_clips_match test
// regenerates them and compares byte for byte, so the output must not vary between runs or machines:
// noise comes from a fixed-seed xorshift32, everything else is plain double arithmetic with std::sin
// and std::exp, and samples are rounded with std::lround.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// Peak level of every clip: -3 dBFS of full scale (32767).
constexpr double kPeak = 23197.0;

using Signal = std::vector<double>;

int samplesFor(int milliseconds) { return milliseconds * kRate / 1000; }

double seconds(int sample) { return static_cast<double>(sample) / kRate; }

// Fixed-seed xorshift32: the same sequence on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Coefficient of a one-pole low-pass with the given cutoff.
double onePole(double cutoffHz) { return std::exp(-kTwoPi * cutoffHz / kRate); }

// Low-passes `x` as if it repeated forever: one warm-up pass over the clip settles the filter state,
// so the result continues seamlessly from its last sample into its first (the leftover transient
// shrinks by a^N, far below one bit).
Signal lowPassLooped(const Signal& x, double cutoffHz) {
    const double a = onePole(cutoffHz);
    double y = 0;
    for (double v : x) y = a * y + (1 - a) * v;
    Signal out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = y = a * y + (1 - a) * x[i];
    return out;
}

// Low-passes a one-shot signal starting from silence.
Signal lowPass(const Signal& x, double cutoffHz) {
    const double a = onePole(cutoffHz);
    double y = 0;
    Signal out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = y = a * y + (1 - a) * x[i];
    return out;
}

Signal whiteNoise(std::size_t count, Noise& noise) {
    Signal out(count);
    for (double& v : out) v = noise.next();
    return out;
}

// Smooth 0..1 ramp over `length` samples (exactly 0 at k = 0).
double rampIn(int k, int length) {
    if (k >= length) return 1;
    const double s = static_cast<double>(k) / length;
    return s * s * (3 - 2 * s);
}

// One-shots: ~2 ms fade-in at the start and a fade to exact silence over the last `fadeOutMs`.
void shapeOneShot(Signal& x, int fadeOutMs) {
    const int n = static_cast<int>(x.size());
    const int fadeIn = samplesFor(2);
    const int fadeOut = samplesFor(fadeOutMs);
    for (int k = 0; k < n; ++k) {
        x[k] *= rampIn(k, fadeIn);
        const int fromEnd = n - 1 - k;
        if (fromEnd < fadeOut) {
            const double g = static_cast<double>(fromEnd) / fadeOut;
            x[k] *= g * g;
        }
    }
}

// Loops: remove any DC offset so the level does not waste headroom.
void removeMean(Signal& x) {
    double sum = 0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    for (double& v : x) v -= mean;
}

// Hydraulic pump hum, 2 s loop. Every tone has a whole number of periods in 2 s (a multiple of
// 0.5 Hz) and the hiss is filtered as a loop, so the clip repeats without a click.
Signal hydraulicHum() {
    const int n = samplesFor(2000);
    Noise noise(0x48554d31u);
    // 110 Hz pump fundamental and harmonics, phases spread so the peaks do not stack up.
    struct Partial {
        double freq, amp, phase;
    };
    const Partial partials[] = {
        {110, 1.00, 0.0}, {220, 0.55, 1.3}, {330, 0.32, 2.1},
        {440, 0.16, 0.7}, {550, 0.10, 2.9}, {990, 0.05, 1.9},  // 990 Hz: gear mesh whine
    };
    // Fluid hiss: band-passed noise (low-pass at 2.5 kHz minus low-pass at 500 Hz).
    const Signal white = whiteNoise(n, noise);
    const Signal upper = lowPassLooped(white, 2500);
    const Signal lower = lowPassLooped(white, 500);

    Signal x(n);
    for (int k = 0; k < n; ++k) {
        const double t = seconds(k);
        double tone = 0;
        for (const Partial& p : partials) tone += p.amp * std::sin(kTwoPi * p.freq * t + p.phase);
        // Slight 5.5 Hz pressure ripple (11 periods per loop).
        tone *= 1 + 0.08 * std::sin(kTwoPi * 5.5 * t);
        x[k] = tone + 0.5 * (upper[k] - lower[k]);
    }
    removeMean(x);
    return x;
}

// Diesel idle, 2 s loop: 50 firings (25 per second), each a decaying low thump with a knock of
// filtered noise. Pulses are summed around the loop, so tails of the last firings continue into the
// first ones and the clip repeats seamlessly.
Signal motor() {
    const int n = samplesFor(2000);
    const int firings = 50;
    const int spacing = n / firings;  // 882 samples, 40 ms
    const int pulseLength = 3 * spacing;
    Noise noise(0x4d4f5431u);

    Signal x(n, 0.0);
    for (int i = 0; i < firings; ++i) {
        // Each firing differs a little in strength and timing, as a real engine does.
        const double strength = 1 + 0.15 * noise.next();
        const int start = i * spacing + static_cast<int>(std::lround(6 * noise.next()));
        const Signal knock = lowPass(whiteNoise(pulseLength, noise), 1200);
        for (int d = 0; d < pulseLength; ++d) {
            const double t = seconds(d);
            const double attack = 1 - std::exp(-t / 0.0015);
            const double body = std::exp(-t / 0.018) * std::sin(kTwoPi * 55 * t);
            const double rattle = 0.45 * std::exp(-t / 0.005) * std::sin(kTwoPi * 160 * t);
            const double clatter = 2.2 * std::exp(-t / 0.004) * knock[d];
            x[((start + d) % n + n) % n] += strength * attack * (body + rattle + clatter);
        }
    }
    // A low 25 Hz drone under the pulses for body (50 periods per loop).
    for (int k = 0; k < n; ++k) x[k] += 0.25 * std::sin(kTwoPi * 25 * seconds(k));
    removeMean(x);
    return x;
}

// Cabin door closing: a low thump falling in pitch, an impact burst of noise, a latch tick and a
// short panel resonance.
Signal doorClunk() {
    const int n = samplesFor(400);
    Noise noise(0x444f4f52u);
    const Signal impact = lowPass(whiteNoise(n, noise), 900);
    const Signal white = whiteNoise(n, noise);
    const Signal latch = lowPass(white, 3000);
    const Signal latchLow = lowPass(white, 800);
    const int latchStart = samplesFor(12);

    Signal x(n);
    double phase = 0;
    for (int k = 0; k < n; ++k) {
        const double t = seconds(k);
        const double freq = 60 + 35 * std::exp(-t / 0.05);
        phase += kTwoPi * freq / kRate;
        double v = std::exp(-t / 0.09) * std::sin(phase);
        v += 2.0 * std::exp(-t / 0.02) * impact[k];
        v += 0.2 * std::exp(-t / 0.04) * std::sin(kTwoPi * 240 * t);
        if (k >= latchStart) {
            const double tl = seconds(k - latchStart);
            v += 0.9 * std::exp(-tl / 0.003) * (latch[k] - latchLow[k]);
        }
        x[k] = v;
    }
    shapeOneShot(x, 60);
    return x;
}

// UI button click: a short bright tick.
Signal click() {
    const int n = samplesFor(80);
    Noise noise(0x434c4b31u);
    const Signal white = whiteNoise(n, noise);
    const Signal low = lowPass(white, 2000);

    Signal x(n);
    for (int k = 0; k < n; ++k) {
        const double t = seconds(k);
        double v = std::exp(-t / 0.006) * std::sin(kTwoPi * 2000 * t);
        v += 0.5 * std::exp(-t / 0.003) * std::sin(kTwoPi * 4100 * t);
        v += 0.6 * std::exp(-t / 0.0015) * (white[k] - low[k]);
        x[k] = v;
    }
    shapeOneShot(x, 20);
    return x;
}

// Coin pick-up: two quick rising bell tones (B5 then E6), each with a few decaying partials.
Signal coin() {
    const int n = samplesFor(350);
    struct Tone {
        int startMs;
        double freq, decay;
    };
    const Tone tones[] = {{0, 987.77, 0.05}, {75, 1318.51, 0.09}};
    struct Partial {
        double ratio, amp, decayScale;
    };
    const Partial partials[] = {{1.0, 1.0, 1.0}, {2.0, 0.35, 0.6}, {2.76, 0.15, 0.4}};

    Signal x(n, 0.0);
    for (const Tone& tone : tones) {
        const int start = samplesFor(tone.startMs);
        for (int k = start; k < n; ++k) {
            const double t = seconds(k - start);
            double v = 0;
            for (const Partial& p : partials)
                v += p.amp * std::exp(-t / (tone.decay * p.decayScale)) *
                     std::sin(kTwoPi * tone.freq * p.ratio * t);
            x[k] += rampIn(k - start, samplesFor(2)) * v;
        }
    }
    shapeOneShot(x, 80);
    return x;
}

// Scales to the common peak level and rounds to 16-bit samples.
std::vector<std::int16_t> toPcm(const Signal& x) {
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0 ? kPeak / peak : 0;
    std::vector<std::int16_t> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long s = std::lround(x[i] * scale);
        out[i] = static_cast<std::int16_t>(std::clamp(s, -32768L, 32767L));
    }
    return out;
}

void put16(std::string& bytes, std::uint32_t v) {
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& bytes, std::uint32_t v) {
    put16(bytes, v & 0xffff);
    put16(bytes, v >> 16);
}

// Canonical 44-byte RIFF/WAVE header followed by little-endian samples.
std::string wavBytes(const std::vector<std::int16_t>& samples) {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::string b;
    b.reserve(44 + dataSize);
    b += "RIFF";
    put32(b, 36 + dataSize);
    b += "WAVE";
    b += "fmt ";
    put32(b, 16);         // fmt chunk size
    put16(b, 1);          // PCM
    put16(b, 1);          // mono
    put32(b, kRate);      // sample rate
    put32(b, kRate * 2);  // byte rate
    put16(b, 2);          // block align
    put16(b, 16);         // bits per sample
    b += "data";
    put32(b, dataSize);
    for (std::int16_t s : samples) put16(b, static_cast<std::uint16_t>(s));
    return b;
}

// Writes through a temporary file and renames it, so a failed run never leaves a truncated clip in
// place of a good one.
bool writeFile(const fs::path& path, const std::string& bytes, std::string& error) {
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + path.string() + " (is the folder writable?)";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            error = "cannot write " + path.string() + " (disk full?)";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = "cannot replace " + path.string();
        return false;
    }
    return true;
}

int usage(std::ostream& out, int status) {
    out << "usage: synth_clips OUTDIR\n"
           "Writes the game's sound clips (16-bit PCM mono WAV, 22050 Hz) into OUTDIR,\n"
           "creating it when missing.\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))
        return usage(std::cout, 0);
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::cerr << "synth_clips: expected exactly one output folder\n";
        return usage(std::cerr, 2);
    }
    const fs::path outDir = argv[1];
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir)) {
        std::cerr << "synth_clips: cannot use " << outDir.string() << " as the output folder"
                  << (ec ? ": " + ec.message() : std::string(": not a folder")) << "\n";
        return 2;
    }

    struct Clip {
        const char* name;
        Signal (*make)();
    };
    const Clip clips[] = {
        {"hydraulic_hum.wav", hydraulicHum}, {"motor.wav", motor}, {"door_clunk.wav", doorClunk},
        {"click.wav", click},                {"coin.wav", coin},
    };
    for (const Clip& clip : clips) {
        const std::vector<std::int16_t> pcm = toPcm(clip.make());
        const fs::path path = outDir / clip.name;
        std::string error;
        if (!writeFile(path, wavBytes(pcm), error)) {
            std::cerr << "synth_clips: " << error << "\n";
            return 2;
        }
        std::cout << "wrote " << path.string() << " (" << pcm.size() << " samples, "
                  << (pcm.size() * 1000 + kRate / 2) / kRate << " ms)\n";
    }
    return 0;
}
