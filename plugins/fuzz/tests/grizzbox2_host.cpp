/*
 * Runs the built bundle's processReplacing over whole buffers in blocks, with helpers that build
 * sine test tones and turn natural parameter values into the host values the plugin's own
 * parameter manager maps onto them.
 */
#include "grizzbox2_host.h"

#include "GrizzboxTwoParamManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace grizzbox2_test
{

std::string pluginPath()
{
    return vst_test::bundlePath("Grizzbox2");
}

void Plugin::process(std::vector<float>& inL, std::vector<float>& inR, std::vector<float>& outL,
                     std::vector<float>& outR, int blockSize)
{
    // The left input's length sets the frame count, so the other three buffers must be at least as
    // long.
    const size_t frames = inL.size();
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockSize))
    {
        // Takes the remainder for the last block, e.g. 1000 frames at 512 gives 512 then 488.
        const size_t n = std::min(frames - start, static_cast<size_t>(blockSize));
        float* inputs[2] = {inL.data() + start, inR.data() + start};
        float* outputs[2] = {outL.data() + start, outR.data() + start};
        record()->processReplacing(record(), inputs, outputs, static_cast<VstInt32>(n));
    }
}

std::vector<float> Plugin::processLeft(const std::vector<float>& input, int blockSize)
{
    // Copies the input because processReplacing takes non-const input pointers.
    std::vector<float> inL = input, inR = input;
    std::vector<float> outL(input.size()), outR(input.size());
    process(inL, inR, outL, outR, blockSize);
    return outL;
}

float hostValueFor(int index, float natural)
{
    GrizzboxTwoParamManager params;
    return params.VSTvalueFromNaturalValue(index, natural);
}

std::vector<float> sine(double frequency, double amplitude, double rate, int frames)
{
    std::vector<float> signal(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        signal[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return signal;
}

} // namespace grizzbox2_test
