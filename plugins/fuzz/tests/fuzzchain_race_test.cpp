// Grizzbox2's signal chain driven as hosts drive it: automation arriving on
// one thread while another processes. Built with ThreadSanitizer, which ends
// the test with a failure on the first data race it sees.
#include "fuzzchain.h"

#include "csd_utilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace
{

constexpr int kBlock = 64;

std::vector<float> tone(int frames)
{
    std::vector<float> signal(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        signal[static_cast<size_t>(i)] =
            static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * i / 44100.0));
    return signal;
}

} // namespace

TEST(FuzzChainThreads, AutomationWhileProcessingIsRaceFreeAndStaysBounded)
{
    csd_set_attr(CSD_ATTR_SAMPLING_RATE, 44100.0f);
    FuzzChain chain(1.0f, 1.0f, 14000.0f, 1.0f);

    // Relaxed flags only: an ordering between the threads would hide from the
    // sanitizer the very accesses it is to check.
    std::atomic<bool> processing{true};
    std::atomic<bool> started{false};
    int changes = 0; // read after the join
    std::thread automation(
        [&]
        {
            // Every setting, between its ends and through its middle.
            for (int k = 0; processing.load(std::memory_order_relaxed); ++k)
            {
                const float x = static_cast<float>(k % 17) / 16.0f;
                chain.setCutoff(400.0f + 13600.0f * x);
                chain.setFuzzAmount(1.0f - x);
                chain.setLevel(0.01f + x);
                chain.setStomp(k % 5 == 0 ? 0.0f : 1.0f);
                started.store(true, std::memory_order_relaxed);
                ++changes;
            }
        });

    const std::vector<float> input = tone(44100);
    std::vector<float> outL(kBlock), outR(kBlock);
    float loudest = 0.0f;
    // Once the automation runs, a fixed amount of processing alongside it.
    while (!started.load(std::memory_order_relaxed))
        std::this_thread::yield();
    for (int blocks = 0; blocks < 20000; ++blocks)
    {
        const float* in = input.data() + (blocks * kBlock) % (input.size() - kBlock);
        if (blocks % 3 == 0)
            chain.processMono(in, outL.data(), kBlock);
        else
            chain.processStereo(in, in, outL.data(), outR.data(), kBlock);
        for (int i = 0; i < kBlock; ++i)
            loudest = std::max({loudest, std::fabs(outL[i]), std::fabs(outR[i])});
    }
    processing.store(false, std::memory_order_relaxed);
    automation.join();

    EXPECT_GT(changes, 1) << "the automation never ran";
    // A level up to 1 on a curve within +-1, through filters whose largest
    // response to any input within +-1 is about 1.6; NaN fails this too.
    EXPECT_LT(loudest, 2.0f);
}
