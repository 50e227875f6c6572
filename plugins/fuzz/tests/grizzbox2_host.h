// The tests' host of the built Grizzbox2 bundle: the shared minimal VST 2
// host, with the helpers the fuzz's tests process and map values with.
#pragma once

#include "aeffectx.h"
#include "vst_test_host.h"

#include <string>
#include <vector>

namespace grizzbox2_test
{

using vst_test::HostCall;
using vst_test::Pins;

// Path of Grizzbox2.so in the bundle built for the tests.
std::string pluginPath();

// One opened Grizzbox2 (see vst_test::Plugin), with processing helpers.
class Plugin : public vst_test::Plugin
{
public:
    explicit Plugin(Pins pins = {}) : vst_test::Plugin("Grizzbox2", pins) {}

    // processReplacing over whole channel buffers, in blocks of blockSize.
    void process(std::vector<float>& inL, std::vector<float>& inR, std::vector<float>& outL,
                 std::vector<float>& outR, int blockSize = 512);
    // Stereo processing of one signal on both inputs; returns the left output.
    std::vector<float> processLeft(const std::vector<float>& input, int blockSize = 512);
};

// value, as the host value the parameter manager maps onto it
float hostValueFor(int index, float natural);

std::vector<float> sine(double frequency, double amplitude, double rate, int frames);

} // namespace grizzbox2_test
