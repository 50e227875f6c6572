/*
 * Checks the host-facing parameter layer: GrizzboxTwoParamManager's four fuzz parameters and the
 * base vk_paramManager behaviour. It covers turning a host value (nominally 0..1) into a natural
 * value through each kind's curve, the natural-to-host inverse, the DSP value derived from the
 * natural one, and the bounded texts for names, units and values. Each TEST_F gets a fresh manager
 * at its defaults, while the plain TESTs build their own vk_paramManager or KindsManager. Cases
 * are tables checked in a loop, with the id or host value streamed into each failure message.
 */
#include "GrizzboxTwoParamManager.h"
#include "csd_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The 'x' prefill keeps bytes that getValueString leaves unwritten from passing as a terminator;
// the default maxLen of 8 fits well inside the 64-byte buffer.
std::string valueString(vk_paramManager& manager, int32_t id, int32_t maxLen = 8)
{
    char text[64];
    std::memset(text, 'x', sizeof text);
    manager.getValueString(id, text, maxLen);
    return text;
}

class FuzzParameters : public ::testing::Test
{
protected:
    GrizzboxTwoParamManager manager;
};

TEST_F(FuzzParameters, DeclaresFourParametersWithHostFacingTexts)
{
    struct Case
    {
        int32_t id;
        const char* shortName;
        const char* longName;
        const char* unit;
        float minimum, maximum, defaultValue;
        vk_paramTypes kind;
        float vstValue;
        const char* display;
    };
    // Output's default of -30 dB sits at host 0.16707 on the decibel curve, the same figure
    // table_inverse_calculate gives for that curve's -40..3 range; Filter's default is its
    // maximum, so host 1.
    const Case cases[] = {
        {0, "Fuzz Amt", "Fuzz Amount", "", 0.0f, 1.0f, 0.1f, kParamLinear, 0.1f, "   0"},
        {1, "Filter", "Filter Amount", "Hz", 400.0f, 14000.0f, 14000.0f, kParamFrequency, 1.0f,
         "14000"},
        {2, "Output", "Output Level", "dB", -40.0f, 3.0f, -30.0f, kParamDecibel, 0.16707f, " -30"},
        {3, "Stomp", "Stomp Switch", "", 0.0f, 1.0f, 1.0f, kParamOnOff, 1.0f, "On"},
    };
    for (const Case& c : cases)
    {
        // The three-argument getName gives the short name within maxLen characters, while the
        // one-argument form returns the long name as a string.
        char text[16];
        manager.getName(c.id, text, 8);
        EXPECT_STREQ(text, c.shortName);
        EXPECT_EQ(manager.getName(c.id), c.longName);
        manager.getUnitsName(c.id, text, 8);
        EXPECT_STREQ(text, c.unit);
        EXPECT_EQ(manager.getMinimumValue(c.id), c.minimum);
        EXPECT_EQ(manager.getMaximumValue(c.id), c.maximum);
        EXPECT_EQ(manager.getDefaultValue(c.id), c.defaultValue);
        EXPECT_EQ(manager.getType(c.id), c.kind);
        // Before any write the natural value equals the declared default.
        EXPECT_EQ(manager.getNaturalValue(c.id), c.defaultValue);
        EXPECT_NEAR(manager.getVSTvalue(c.id), c.vstValue, 1e-5f) << c.id;
        EXPECT_EQ(valueString(manager, c.id), c.display) << c.id;
    }
    EXPECT_EQ(FUZZ_FILTER_MIN, 400.0f);
    EXPECT_EQ(FUZZ_FILTER_MAX, 14000.0f);
    EXPECT_EQ(FUZZ_OUTPUT_GAIN_MIN, -40.0f);
    EXPECT_EQ(FUZZ_OUTPUT_GAIN_MAX, 3.0f);
    EXPECT_EQ(manager.getMetricalNames(), nullptr);
}

TEST_F(FuzzParameters, HostValuesToNaturalValues)
{
    struct Case
    {
        int32_t id;
        float vst;
        float natural;
        float tolerance;
    };
    // Filter's exponential curve gives the geometric mean at 0.5: sqrt(400 x 14000) = 2366.4. The
    // decibel curve dips below its -40 minimum near the low end (0.01 gives -69.3) and comes back
    // to -40 only around 0.094. Stomp is on only above 0.5.
    const Case cases[] = {
        {0, 0.25f, 0.25f, 0.0f},
        {1, 0.0f, 400.0f, 0.0f},
        {1, 1.0f, 14000.0f, 0.01f},
        {1, 0.5f, 2366.4f, 1.0f},
        {2, 1.0f, 3.0f, 0.0f},
        {2, 0.0f, -40.0f, 0.0f},
        {2, 0.01f, -69.3f, 0.1f},
        {2, 0.094f, -40.0f, 0.2f},
        {3, 0.5f, 0.0f, 0.0f},
        {3, 0.51f, 1.0f, 0.0f},
        // Positions outside 0..1 are held at the ends of the curves.
        {1, 1.5f, 14000.0f, 0.01f},
        {1, -0.5f, 400.0f, 0.0f},
        {1, kNaN, 400.0f, 0.0f},
        {2, 7.0f, 3.0f, 0.0f},
        {2, -1.0f, -40.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // setVSTvalue keeps the host value as given, so 1.5 reads back as 1.5; only the natural
        // value derived from it is held at the curve's end.
        manager.setVSTvalue(c.id, c.vst);
        EXPECT_NEAR(manager.getNaturalValue(c.id), c.natural, c.tolerance)
            << "id " << c.id << " vst " << c.vst;
        // NaN compares unequal to itself, so the read-back check is skipped for it.
        if (!std::isnan(c.vst))
        {
            EXPECT_EQ(manager.getVSTvalue(c.id), c.vst); // stored as given
        }
    }
    manager.setVSTvalue(3, 0.5f);
    EXPECT_EQ(valueString(manager, 3), "Off");
    manager.setVSTvalue(3, 0.51f);
    EXPECT_EQ(valueString(manager, 3), "On");
}

TEST_F(FuzzParameters, NaturalValuesToHostValuesAreLimited)
{
    // Natural-to-host runs the inverse curve and clamps to 0..1, but the natural value itself is
    // kept unclamped: 20000 Hz reads back as 20000 while its host value is 1.
    manager.setNaturalValue(2, -30.0f);
    EXPECT_NEAR(manager.getVSTvalue(2), 0.16707f, 1e-5f);
    manager.setNaturalValue(1, 20000.0f);
    EXPECT_EQ(manager.getVSTvalue(1), 1.0f);
    EXPECT_EQ(manager.getNaturalValue(1), 20000.0f);
    manager.setNaturalValue(1, 100.0f);
    EXPECT_EQ(manager.getVSTvalue(1), 0.0f);
    manager.setNaturalValue(0, -3.0f);
    EXPECT_EQ(manager.getVSTvalue(0), 0.0f);
}

TEST_F(FuzzParameters, DspValuesAreLimitedAndConverted)
{
    // The Output DSP value is a linear gain from decibels after limiting to the parameter's range:
    // -50 dB is held at -40 dB, 10^(-40/20) = 0.01, and 0 dB gives 1. Filter is limited to 14000
    // Hz, and Fuzz passes through.
    manager.setNaturalValue(2, -50.0f);
    EXPECT_EQ(manager.getDSPValue(2), 0.01f);
    manager.setNaturalValue(2, 0.0f);
    EXPECT_EQ(manager.getDSPValue(2), 1.0f);
    manager.setNaturalValue(1, 20000.0f);
    EXPECT_EQ(manager.getDSPValue(1), 14000.0f);
    manager.setNaturalValue(0, 0.5f);
    EXPECT_EQ(manager.getDSPValue(0), 0.5f);
}

TEST_F(FuzzParameters, TextsAreBoundedAndTerminated)
{
    char text[16];
    // maxLen counts characters without the terminator: 9 keeps 'Fuzz Amou', so the buffer needs
    // maxLen + 1 bytes.
    manager.getName(0, text, 9);
    EXPECT_STREQ(text, "Fuzz Amou");
    manager.getName(0, text, 15);
    EXPECT_STREQ(text, "Fuzz Amount");
    manager.getName(1, text, 3);
    EXPECT_STREQ(text, "Fil");
    // The value text is cut the same way: '14000' with maxLen 2 becomes '14'.
    EXPECT_EQ(valueString(manager, 1, 2), "14");

    // The host-value text is eight characters in both cases: six decimals for 0.1 and four for
    // 123.25.
    manager.getVSTvalueString(0, text);
    EXPECT_STREQ(text, "0.100000");
    manager.setVSTvalue(1, 123.25f);
    manager.getVSTvalueString(1, text);
    EXPECT_STREQ(text, "123.2500");

    std::memset(text, 'x', sizeof text);
    // A negative maxLen writes nothing, not even a terminator, so the prefilled byte survives.
    manager.getName(0, text, -1);
    manager.getValueString(0, text, -1);
    EXPECT_EQ(text[0], 'x');
}

TEST_F(FuzzParameters, UndeclaredIdsReadZeroAndIgnoreWrites)
{
    // -1 lies below the four declared ids, 4 just past them and 1000 far past them; writes are
    // dropped, and reads give zero, kParamLinear and empty texts.
    for (const int32_t id : {-1, 4, 1000})
    {
        manager.setVSTvalue(id, 0.7f);
        manager.setNaturalValue(id, 5.0f);
        EXPECT_EQ(manager.getVSTvalue(id), 0.0f);
        EXPECT_EQ(manager.getNaturalValue(id), 0.0f);
        EXPECT_EQ(manager.getDSPValue(id), 0.0f);
        EXPECT_EQ(manager.getType(id), kParamLinear);
        EXPECT_EQ(manager.getName(id), "");
        char text[16];
        manager.getName(id, text, 8);
        EXPECT_STREQ(text, "");
        manager.getUnitsName(id, text, 8);
        EXPECT_STREQ(text, "");
    }
}

TEST(ParamManager, TimeTexts)
{
    // floatToTimeStr belongs to the base class, so a manager with no parameters is enough.
    vk_paramManager manager;
    struct Case
    {
        float milliseconds;
        int32_t maxLen;
        const char* want;
    };
    // Up to 1000 ms the text is whole milliseconds, right-aligned to three places for 5.4. Above
    // that it is seconds with three decimals: 1500 gives '1.500', cut to '1.5' when maxLen is 3.
    const Case cases[] = {
        {1500.0f, 8, "1.500"}, {250.0f, 8, "250"},  {1000.0f, 8, "1000"},
        {5.4f, 8, "  5"},      {1500.0f, 3, "1.5"}, {1e30f, 6, "100000"},
    };
    for (const Case& c : cases)
    {
        char text[16];
        std::memset(text, 'x', sizeof text);
        manager.floatToTimeStr(text, c.milliseconds, c.maxLen);
        EXPECT_STREQ(text, c.want) << c.milliseconds;
        // maxLen characters and a terminator fill indices 0..maxLen, so index maxLen + 1 must keep
        // its 'x'.
        EXPECT_EQ(text[c.maxLen + 1], 'x') << "wrote past the terminator";
    }
}

// A manager with one parameter of each remaining kind.
class KindsManager : public vk_paramManager
{
public:
    // Ids 3 and 4 take the raw kind values 2 and 9 by cast; the test checks only the results
    // listed for them.
    KindsManager()
    {
        newParameter(0, "Steps", "Steps", "", 1.0f, 8.0f, 1.0f, kParamInteger);
        newParameter(1, "Division", "Div", "", 0.0f, 14.0f, 8.0f, kParamBeatDivision);
        newParameter(2, "Width", "Width", "%", 20.0f, 20000.0f, 20.0f, kParamLinear);
        newParameter(3, "Two", "Two", "", -1.0f, 1.0f, 0.0f, static_cast<vk_paramTypes>(2));
        newParameter(4, "Nine", "Nine", "", -1.0f, 1.0f, 0.0f, static_cast<vk_paramTypes>(9));
    }
};

TEST(ParamManager, IntegerAndUnnamedKinds)
{
    KindsManager manager;
    struct Case
    {
        int32_t id;
        float vst;
        float natural;
        const char* display;
    };
    // The integer kind rounds to the nearest step: 1 + 7 x 0.5 = 4.5 gives 5, and 1 + 7 x 0.07 =
    // 1.49 gives 1. Id 3 maps linearly, -1 + 2 x 0.75 = 0.5, yet its text shows '   0'.
    const Case cases[] = {
        {0, 0.5f, 5.0f, "   5"},  {0, 0.0f, 1.0f, "   1"},  {0, 1.0f, 8.0f, "   8"},
        {0, 0.07f, 1.0f, "   1"}, {3, 0.75f, 0.5f, "   0"}, {4, 0.0f, -1.0f, "  -1"},
    };
    for (const Case& c : cases)
    {
        manager.setVSTvalue(c.id, c.vst);
        EXPECT_EQ(manager.getNaturalValue(c.id), c.natural) << c.id << " " << c.vst;
        EXPECT_EQ(valueString(manager, c.id), c.display) << c.id << " " << c.vst;
    }
    // The inverse here is (natural - min) / (max - min): (4.5 - 1) / 7 = 0.5, and for id 4 (0 + 1)
    // / 2 = 0.5.
    manager.setNaturalValue(0, 4.5f);
    EXPECT_EQ(manager.getVSTvalue(0), 0.5f);
    manager.setNaturalValue(4, 0.0f);
    EXPECT_EQ(manager.getVSTvalue(4), 0.5f);
    manager.setVSTvalue(0, kNaN); // no crash, no out-of-range conversion
    EXPECT_EQ(valueString(manager, 0), "   0");
}

// (max - min) * x + min, all in single precision.
TEST(ParamManager, LinearKindInSinglePrecision)
{
    KindsManager manager;
    // Counts the steps where a double-precision formula rounds differently, so the test would
    // notice a switch of the curve to double.
    int doubleDiffers = 0;
    for (int step = 0; step <= 1000; ++step)
    {
        const float x = static_cast<float>(step) * 0.000973f;
        manager.setVSTvalue(2, x);
        const float want = (20000.0f - 20.0f) * x + 20.0f;
        ASSERT_EQ(manager.getNaturalValue(2), want) << x;
        if (static_cast<float>(19980.0 * static_cast<double>(x) + 20.0) != want)
            ++doubleDiffers;
    }
    EXPECT_GT(doubleDiffers, 0);
}

TEST(ParamManager, BeatDivisions)
{
    const char* const names[] = {"1/32 ", "1/16T", "1/16 ", "1/8 T", "1/16.",
                                 "1/8  ", "1/4 T", "1/8. ", "1/4  ", "1/2 T",
                                 "1/4 .", "1/2  ", "1/1 T", "1/2 .", "1/1  "};
    const float beats[] = {0.125f, 1.0f / 6, 0.25f, 1.0f / 3, 0.375f,   0.5f, 2.0f / 3, 0.75f,
                           1.0f,   4.0f / 3, 1.5f,  2.0f,     8.0f / 3, 3.0f, 4.0f};
    for (int i = 0; i < kNumBeatDivisions; ++i)
    {
        EXPECT_STREQ(beatTimeStr[i], names[i]) << i;
        EXPECT_FLOAT_EQ(gBeatMults[i], beats[i]) << i;
    }

    KindsManager manager;
    struct Case
    {
        float vst;
        float natural;
        float dsp;
        const char* display;
    };
    // Natural is 0.99 x 15 x host cut to a whole index. 0.5 gives 7.425, so index 7 and multiplier
    // 0.75. 1.5 gives 22.275, past the last index, yet the DSP value and the text hold the last
    // division. NaN stays NaN with DSP value 0.
    const Case cases[] = {
        {1.0f, 14.0f, 4.0f, "1/1  "},  {0.5f, 7.0f, 0.75f, "1/8. "},
        {0.0f, 0.0f, 0.125f, "1/32 "}, {1.5f, 22.0f, 4.0f, "1/1  "}, // beyond the host range
        {kNaN, kNaN, 0.0f, "1/32 "},
    };
    for (const Case& c : cases)
    {
        manager.setVSTvalue(1, c.vst);
        const float natural = manager.getNaturalValue(1);
        if (std::isnan(c.natural))
        {
            EXPECT_TRUE(std::isnan(natural));
        }
        else
        {
            EXPECT_EQ(natural, c.natural) << c.vst;
            EXPECT_EQ(manager.getDSPValue(1), c.dsp) << c.vst;
        }
        EXPECT_EQ(valueString(manager, 1), c.display) << c.vst;
    }
    manager.setNaturalValue(1, 7.0f);
    // This inverse divides by the 15 divisions, so natural 7 gives 7/15, not the 0.5 that produced
    // 7 above.
    EXPECT_EQ(manager.getVSTvalue(1), 7.0f / 15.0f);
}

// Re-declaring a parameter replaces its curve (the old table is released).
TEST(ParamManager, RedeclaringReplacesTheCurve)
{
    vk_paramManager manager;
    // Re-declaring id 7 resets its host value to the new default's position, here the maximum
    // 20000, and later reads use the new range and kind.
    manager.newParameter(7, "Cutoff", "Cut", "Hz", 100.0f, 1000.0f, 100.0f, kParamFrequency);
    manager.newParameter(7, "Cutoff", "Cut", "Hz", 20.0f, 20000.0f, 20000.0f, kParamFrequency);
    EXPECT_EQ(manager.getVSTvalue(7), 1.0f);
    manager.setVSTvalue(7, 0.0f);
    EXPECT_EQ(manager.getNaturalValue(7), 20.0f);
    manager.newParameter(7, "Level", "Lvl", "dB", -60.0f, 6.0f, 0.0f, kParamLinear);
    manager.setVSTvalue(7, 1.0f);
    EXPECT_EQ(manager.getNaturalValue(7), 6.0f);
}

// The beat-division text is chosen from 15 x the host value, while the
// natural value (and so the beat multiplier) comes from 0.99 x 15 x the host
// value: just above a division's fifteenth the two name neighbouring entries.
TEST(ParamManager, BeatDivisionTextComesFromTheHostValue)
{
    KindsManager manager;
    struct Case
    {
        float vst;
        float natural;
        const char* display;
    };
    const Case cases[] = {
        {0.0667f, 0.0f, "1/16T"}, // 15 x 0.0667 = 1.0005, natural 0.99
        {0.6667f, 9.0f, "1/4 ."}, // 10.0005, natural 9.90
        {0.935f, 13.0f, "1/1  "}, // 14.025, natural 13.88
    };
    for (const Case& c : cases)
    {
        manager.setVSTvalue(1, c.vst);
        EXPECT_EQ(manager.getNaturalValue(1), c.natural) << c.vst;
        EXPECT_EQ(valueString(manager, 1), c.display) << c.vst;
    }
}
} // namespace
