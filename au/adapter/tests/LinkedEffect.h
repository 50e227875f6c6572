// The effect object behind an open unit, found as the unit's own view finds
// it: through the adapter's private link property. Kept apart from
// AdapterHost.h, which also serves tests that see the units only from outside
// and are built without the adapter's headers.
#pragma once

#include "audioeffectx.h"

#include <AudioUnit/AudioUnit.h>

#include <gtest/gtest.h>

namespace adapter_host
{

template <typename Effect> Effect* LinkedEffect(AudioUnit unit)
{
    AudioEffectX* effect = nullptr;
    UInt32 size = sizeof effect;
    EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kAudioUnitProperty_EffectLink,
                                          kAudioUnitScope_Global, 0, &effect, &size));
    return dynamic_cast<Effect*>(effect);
}

} // namespace adapter_host
