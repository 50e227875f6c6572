// Each effect sounds the same in every format fxhost hosts it in: Tirrow and
// GrumboChorus rendered through their VST 2 bundles equal the renders through
// their Audio Unit bundles, for factory programs, parameter settings and
// controller changes at frames inside a block. The controller changes take
// two different roads — the component's render is cut at each change, the
// VST 2 plug-in gets them as events with their offset into a whole block —
// so the equality also shows that every change lands on its frame.
#include "fxhost_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

using namespace fxhost_test;

std::string bundle(const std::string& name)
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    EXPECT_NE(dir, nullptr);
    return std::string(dir ? dir : "") + "/" + name;
}

struct FormatCase
{
    const char* effect;
    const char* options;
};

class FormatsSoundAlike : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override { folder = makeTempFolder(); }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    AudioFile render(const std::string& plugin, const std::string& name)
    {
        const CommandResult run = runFxhost("render " + plugin + " -o " + path(name) +
                                            " --seconds 3 " + GetParam().options);
        EXPECT_EQ(run.status, 0) << plugin << " " << GetParam().options << "\n" << run.err;
        AudioFile audio;
        EXPECT_TRUE(readAudio(path(name), audio)) << name;
        return audio;
    }

    std::string folder;
};

TEST_P(FormatsSoundAlike, VstRenderEqualsTheComponentRender)
{
    const std::string effect = GetParam().effect;
    const AudioFile component = render(bundle(effect + ".component"), "component.wav");
    const AudioFile vst = render(bundle(effect + ".vst"), "vst.wav");
    ASSERT_EQ(vst.channels, component.channels);
    ASSERT_EQ(vst.frames(), component.frames());
    ASSERT_GT(vst.frames(), 0u);

    double largest = 0.0, energy = 0.0;
    size_t worst = 0;
    for (size_t i = 0; i < vst.samples.size(); ++i)
    {
        const double difference = std::fabs(static_cast<double>(vst.samples[i]) -
                                            static_cast<double>(component.samples[i]));
        if (!(difference <= largest))
        {
            largest = difference;
            worst = i / static_cast<size_t>(vst.channels);
        }
        energy += static_cast<double>(vst.samples[i]) * vst.samples[i];
    }
    EXPECT_LE(largest, 1e-6) << "first worst frame " << worst;
    EXPECT_GT(energy, 0.0) << "silence proves nothing";
}

// The controller sweep opens the low-pass program step by step, at frames
// that fall inside 512- and 100-frame blocks alike.
constexpr const char* kCutoffSweep = "--program 1 --cc 50=5@0.25 --cc 50=30@0.7 --cc 50=64@1.1 "
                                     "--cc 50=100@1.7 --cc 50=127@2.3 --cc 51=90@2.5";

INSTANTIATE_TEST_SUITE_P(
    Effects, FormatsSoundAlike,
    ::testing::Values(FormatCase{"Tirrow", "--program 0"}, FormatCase{"Tirrow", "--program 3"},
                      FormatCase{"Tirrow", "--program 7"}, FormatCase{"Tirrow", "--program 12"},
                      FormatCase{"Tirrow", kCutoffSweep},
                      FormatCase{"Tirrow",
                                 "--block 100 --program 1 --cc 50=20@0.31 --cc 50=90@1.2"},
                      FormatCase{"Tirrow", "--set 2=0.8 --set 6=1 --set 3=0"},
                      FormatCase{"GrumboChorus", ""}, FormatCase{"GrumboChorus", "--set 0=1"},
                      FormatCase{"GrumboChorus", "--block 37 --set 1=0.9 --set 2=0.25"}));

} // namespace
