// What a host's jump of one parameter between blocks does to an effect's
// output: the peak and the largest step from one sample to the next right
// after the jump, against those the two settings give when they are held. A
// jump that clicks shows a peak (an overshoot) or a step (a discontinuity)
// well above both.
#pragma once

#include "StereoBuffer.h"

#include "audioeffectx.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace test_support
{

// Tones at 110, 440 and 1760 Hz (44.1 kHz), mixed differently in each
// channel, so that every filter setting has something to pass; without noise,
// so that a discontinuity stands out from the signal's own steps.
inline Stereo ToneMix(int frames)
{
    Stereo s(frames);
    constexpr double kTwoPi = 6.283185307179586;
    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / 44100.0;
        const double low = std::sin(kTwoPi * 110.0 * t);
        const double mid = std::sin(kTwoPi * 440.0 * t);
        const double high = std::sin(kTwoPi * 1760.0 * t);
        s.left[i] = static_cast<float>(0.3 * low + 0.2 * mid + 0.1 * high);
        s.right[i] = static_cast<float>(0.1 * low + 0.2 * mid + 0.3 * high);
    }
    return s;
}

// The largest magnitude and the largest sample-to-sample step of a stretch of
// output, over both channels.
struct Extremes
{
    float peak = 0.0f;
    float step = 0.0f;
};

struct JumpPeaks
{
    Extremes before; // held at the first value, over the frames before the jump
    Extremes after;  // held at the second value, over the frames after the jump
    Extremes jump;   // jumped, over the frames after the jump
};

inline std::ostream& operator<<(std::ostream& out, const JumpPeaks& p)
{
    return out << "held peaks " << p.before.peak << " and " << p.after.peak << ", jumped "
               << p.jump.peak << "; held steps " << p.before.step << " and " << p.after.step
               << ", jumped " << p.jump.step;
}

struct JumpCase
{
    std::function<std::unique_ptr<AudioEffectX>()> make; // a resumed effect, set up
    VstInt32 index;                                      // the parameter that jumps
    float from, to;
    int settleFrames = 22050; // before the jump
    int watchFrames = 11025;  // after the jump
    int block = 64;
};

// Three runs of one effect over the same signal, in blocks of c.block: held
// at c.from, held at c.to, and jumped from one to the other at the first
// block boundary from c.settleFrames on.
inline JumpPeaks MeasureJump(const JumpCase& c)
{
    // The jump falls between two blocks.
    const int jumpAt = (c.settleFrames + c.block - 1) / c.block * c.block;
    const int total = jumpAt + c.watchFrames;
    const Stereo input = ToneMix(total);
    const auto run = [&](float first, float second)
    {
        std::unique_ptr<AudioEffectX> effect = c.make();
        effect->setParameter(c.index, first);
        Stereo in = input;
        Stereo out(total);
        for (int offset = 0; offset < total; offset += c.block)
        {
            if (offset == jumpAt)
                effect->setParameter(c.index, second);
            const int frames = std::min(c.block, total - offset);
            float* i[2] = {in.left.data() + offset, in.right.data() + offset};
            float* o[2] = {out.left.data() + offset, out.right.data() + offset};
            effect->processReplacing(i, o, frames);
        }
        return out;
    };
    const auto extremes = [](const Stereo& s, int from, int to)
    {
        Extremes e;
        for (int i = from; i < to; ++i)
        {
            e.peak = std::max({e.peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
            e.step = std::max({e.step, std::fabs(s.left[i] - s.left[i - 1]),
                               std::fabs(s.right[i] - s.right[i - 1])});
        }
        return e;
    };
    JumpPeaks peaks;
    // The run held at the first value is measured over the second half of
    // the frames before the jump: the first half is the effect starting up.
    peaks.before = extremes(run(c.from, c.from), jumpAt / 2, jumpAt);
    peaks.after = extremes(run(c.to, c.to), jumpAt, total);
    peaks.jump = extremes(run(c.from, c.to), jumpAt, total);
    return peaks;
}

} // namespace test_support
