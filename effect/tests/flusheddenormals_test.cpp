// Processing with denormals flushed: both flags set inside the effect's
// processing, the host's own mode back to the bit afterwards, whatever mode
// the host runs in.
#include "flusheddenormals.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace
{

// Records the mode its processing saw, and optionally changes it on its way
// (clears both flags, sets rounding toward zero) as careless code might.
class ModeProbe
{
public:
    virtual ~ModeProbe() = default;
    virtual void processReplacing(float**, float**, VstInt32) { record(); }
    virtual void process(float**, float**, VstInt32) { record(); }

    unsigned int seen = 0;
    bool changesMode = false;

private:
    void record()
    {
        seen = _mm_getcsr();
        if (changesMode)
            _mm_setcsr((seen & ~0x8040u) | 0x6000u);
    }
};

TEST(FlushedDenormals, SetForTheBlockAndTheHostsModeRestored)
{
    struct Case
    {
        unsigned int hostBits; // flush-to-zero 0x8000, denormals-are-zero 0x0040, rounding 0x6000
        bool changesMode;
    };
    const Case cases[] = {
        {0x0000u, false}, {0x8000u, false}, {0x0040u, false}, {0x8040u, false},
        {0x6000u, false}, {0x0000u, true},  {0x8040u, true},  {0xE040u, true},
    };
    const unsigned int saved = _mm_getcsr();
    for (const Case& c : cases)
    {
        for (const bool replacing : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "host bits 0x" << std::hex << c.hostBits
                                            << (c.changesMode ? ", mode changed inside" : "")
                                            << (replacing ? ", processReplacing" : ", process"));
            FlushedDenormals<ModeProbe> effect;
            effect.changesMode = c.changesMode;
            const unsigned int host = (saved & ~0xE040u) | c.hostBits;
            _mm_setcsr(host);
            if (replacing)
                effect.processReplacing(nullptr, nullptr, 16);
            else
                effect.process(nullptr, nullptr, 16);
            const unsigned int after = _mm_getcsr();
            _mm_setcsr(saved);
            EXPECT_EQ(effect.seen & 0x8040u, 0x8040u);
            EXPECT_EQ(after, host);
        }
    }
}

} // namespace
