// Test signals for the effects: a stereo buffer with the channel pointers the
// effect interface takes, and seeded noise that repeats exactly on every run.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support
{

// Two channels of audio with the pointer arrays the effect interface takes.
struct Stereo
{
    explicit Stereo(int frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) {}
    float** channels()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

// Advances a linear congruential generator and answers its top 24 bits as a
// sample in [-0.5, 0.5).
inline float NextNoise(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
}

// One channel of noise.
inline std::vector<float> Noise(size_t frames, uint32_t seed)
{
    std::vector<float> signal(frames);
    for (float& sample : signal)
        sample = NextNoise(seed);
    return signal;
}

// What the right channel of NoiseStereo carries beside the noise on the left.
enum class RightChannel
{
    Sine,  // 0.8 sin(0.01 n), a slow sine
    Noise, // more noise, drawn after the left sample of the same frame
};

inline Stereo NoiseStereo(int frames, uint32_t seed, RightChannel right)
{
    Stereo s(frames);
    for (int i = 0; i < frames; ++i)
    {
        s.left[i] = NextNoise(seed);
        s.right[i] = right == RightChannel::Sine ? 0.8f * std::sin(0.01f * static_cast<float>(i))
                                                 : NextNoise(seed);
    }
    return s;
}

} // namespace test_support
