// The inputs the effects' benchmarks time them on: an effect whose cost
// depends on what it is fed shows it on one of these.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench_signals
{

enum class Kind
{
    Music,        // plucked tones and a bass, like fxhost's test signal
    WhiteNoise,   // full-scale white noise
    BurstSilence, // a tenth of a second of noise, then silence
    DecayingTone, // a 440 Hz tone decaying from 0.5 through the subnormal range to 0
};

inline const char* name(Kind kind)
{
    switch (kind)
    {
    case Kind::Music:
        return "music";
    case Kind::WhiteNoise:
        return "white_noise";
    case Kind::BurstSilence:
        return "burst_then_silence";
    case Kind::DecayingTone:
        return "decaying_tone";
    }
    return "";
}

struct Stereo
{
    std::vector<float> left, right;
};

// frames of the signal at 44.1 kHz; the same on every run.
inline Stereo make(Kind kind, int frames)
{
    constexpr double kRate = 44100.0;
    constexpr double kTwoPi = 6.283185307179586;
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    uint32_t seed = 12345u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / kRate;
        switch (kind)
        {
        case Kind::Music:
        {
            // A new note every quarter second, decaying, over a held bass.
            const double note = std::fmod(t, 0.25);
            const double hz = 220.0 * std::pow(2.0, static_cast<int>(t / 0.25) % 5 / 4.0);
            const double pluck = 0.4 * std::exp(-note * 12.0) * std::sin(kTwoPi * hz * note);
            const double bass = 0.3 * std::sin(kTwoPi * 55.0 * t);
            s.left[i] = static_cast<float>(0.6 * pluck + bass);
            s.right[i] = static_cast<float>(pluck + 0.6 * bass);
            break;
        }
        case Kind::WhiteNoise:
            s.left[i] = noise();
            s.right[i] = noise();
            break;
        case Kind::BurstSilence:
            if (t < 0.1)
            {
                s.left[i] = noise();
                s.right[i] = noise();
            }
            break;
        case Kind::DecayingTone:
        {
            // From 0.5 down to about 1e-46 (below the smallest subnormal)
            // over the whole signal.
            const double level = 0.5 * std::exp(-106.0 * static_cast<double>(i) / frames);
            const auto x = static_cast<float>(level * std::sin(kTwoPi * 440.0 * t));
            s.left[i] = x;
            s.right[i] = -x;
            break;
        }
        }
    }
    return s;
}

} // namespace bench_signals
