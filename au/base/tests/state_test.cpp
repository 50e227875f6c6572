// Parameters, scheduled events with their slices, and the saved state.
#include "TestUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// Short aliases for the global, input and output scopes, used in the calls and expected lists
// below.
const AudioUnitScope G = kAudioUnitScope_Global;
const AudioUnitScope I = kAudioUnitScope_Input;
const AudioUnitScope O = kAudioUnitScope_Output;

// Builds an immediate event in global scope. The struct is value-initialised, so the unused ramp
// fields of the union are zero. The parameter defaults to kGainParameter.
AudioUnitParameterEvent Immediate(UInt32 offset, Float32 value,
                                  AudioUnitParameterID id = kGainParameter)
{
    AudioUnitParameterEvent event{};
    event.scope = G;
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = offset;
    event.eventValues.immediate.value = value;
    return event;
}

// Builds a ramp on kGainParameter in global scope. The start is signed, so a negative value
// describes a ramp that began before the rendered call, counted back from its first frame.
AudioUnitParameterEvent Ramp(SInt32 start, UInt32 duration, Float32 from, Float32 to)
{
    AudioUnitParameterEvent event{};
    event.scope = G;
    event.parameter = kGainParameter;
    event.eventType = kParameterEvent_Ramped;
    event.eventValues.ramp.startBufferOffset = start;
    event.eventValues.ramp.durationInFrames = duration;
    event.eventValues.ramp.startValue = from;
    event.eventValues.ramp.endValue = to;
    return event;
}

// Installs RampInput as the render callback of input element 0, so a render of the unit has an
// input to pull from. The test stops at once if the property is refused.
void UseRampInput(AudioUnit unit)
{
    const AURenderCallbackStruct callback{RampInput, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, I, 0, &callback,
                                   sizeof callback),
              noErr);
}

// Renders `frames` frames at sample time `time` into two-channel host buffers and returns the
// render status. The buffers are local, so the output is discarded; tests read only the recorded
// slices.
OSStatus RenderFrames(AudioUnit unit, Float64 time, UInt32 frames)
{
    HostBuffers out(2, frames, true);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = SampleTime(time);
    return AudioUnitRender(unit, &flags, &stamp, 0, frames, &out.List());
}

// Fetches the saved state through kAudioUnitProperty_ClassInfo. The caller owns the returned
// dictionary and releases it, as every test here does. If the get fails, the cast null stays,
// because `state` starts as nullptr.
CFDictionaryRef Save(AudioUnit unit)
{
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, G, 0, &state, &size), noErr);
    return static_cast<CFDictionaryRef>(state);
}

// Passes the address of the reference, with a pointer-sized length, so the unit reads the
// reference itself. The tests also pass a null reference and a non-dictionary this way to check
// refusals.
OSStatus Restore(AudioUnit unit, CFPropertyListRef state)
{
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, G, 0, &state, sizeof state);
}

// Appends the four bytes of `value` most significant first; for example, 0x00000103 becomes 00 00
// 01 03. This matches the byte order the saved "data" blob is compared against.
void PutBigEndian(std::vector<UInt8>& bytes, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<UInt8>(value >> shift));
}

// Appends one saved parameter pair: the ID, then the float's raw bit pattern, both big-endian.
// memcpy copies the bits without any numeric conversion, so 0.3f round-trips exactly.
void PutPair(std::vector<UInt8>& bytes, UInt32 id, Float32 value)
{
    UInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutBigEndian(bytes, id);
    PutBigEndian(bytes, bits);
}

// Returns a new mutable copy that the caller must release; `state` itself is untouched. A null
// value removes the key, and any other value adds or replaces it.
CFMutableDictionaryRef CopyWith(CFDictionaryRef state, CFStringRef key, CFTypeRef value)
{
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, state);
    if (value == nullptr)
        CFDictionaryRemoveValue(copy, key);
    else
        CFDictionarySetValue(copy, key, value);
    return copy;
}

// Creates a CFNumber holding a signed 32-bit value; the caller owns and releases it.
CFNumberRef Number(SInt32 value)
{
    return CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
}

// Wraps a copy of the byte vector in a CFData that the caller owns.
CFDataRef Data(const std::vector<UInt8>& bytes)
{
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

// The status is ignored, and the value starts at -1, so -1 comes back whenever the call writes
// nothing. The truncation cases use that as their "absent" marker.
Float32 Parameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope = G)
{
    Float32 value = -1.0f;
    AudioUnitGetParameter(unit, id, scope, 0, &value);
    return value;
}

// Copies the current preset's name into a zeroed 64-byte buffer as UTF-8 and returns it as a
// std::string. The zeroed buffer gives an empty string if nothing is copied.
std::string PresetName(AudioUnit unit)
{
    AUPreset preset{};
    UInt32 size = sizeof preset;
    AudioUnitGetProperty(unit, kAudioUnitProperty_CurrentPreset, G, 0, &preset, &size);
    char text[64] = {};
    CFStringGetCString(preset.presetName, text, sizeof text, kCFStringEncodingUTF8);
    return text;
}

} // namespace

// Fixture for scheduled parameter events; each test renders the unit and inspects the slices its
// object recorded.
class Scheduling : public UnitTest
{
protected:
    // Opens a unit, attaches the ramp input and initialises it, so it is ready for
    // AudioUnitRender.
    AudioUnit OpenInitialised()
    {
        AudioUnit unit = Open();
        UseRampInput(unit);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
        return unit;
    }
};

// The two events arrive out of offset order. The slices are still cut by offset: the event at 0
// sets the first slice and the one at 100 sets the rest.
TEST_F(Scheduling, ImmediateEventsCutTheCallIntoSlices)
{
    AudioUnit unit = OpenInitialised();
    const AudioUnitParameterEvent events[] = {Immediate(100, 0.75f), Immediate(0, 0.5f)};
    ASSERT_EQ(AudioUnitScheduleParameters(unit, events, 2), noErr);
    EXPECT_EQ(Parameter(unit, kGainParameter), 0.5f); // applied at once, in order

    ASSERT_EQ(RenderFrames(unit, 0, 256), noErr);
    // A reference into the unit object's slice vector, so it shows every later render and clear
    // without being fetched again.
    const auto& slices = UnitObject(unit)->slices;
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].start, 0u);
    EXPECT_EQ(slices[0].frames, 100u);
    EXPECT_EQ(slices[0].gainStart, 0.5f);
    EXPECT_EQ(slices[1].start, 100u);
    EXPECT_EQ(slices[1].frames, 156u);
    EXPECT_EQ(slices[1].gainStart, 0.75f);
    EXPECT_EQ(slices[1].gainEnd, 0.75f);

    // Events belong to one call only.
    ASSERT_EQ(RenderFrames(unit, 256, 256), noErr);
    EXPECT_EQ(slices.size(), 2u);
}

// The ramp runs from 0 to 1 over 128 frames, 1/128 per frame. At the call's first frame it is 64
// frames in, so 0 + 64 × 1/128 = 0.5, and it ends at frame 64 with 1.0.
TEST_F(Scheduling, RampsSplitAtTheirEndsAndStartMidway)
{
    AudioUnit unit = OpenInitialised();
    // A ramp that began 64 frames before this call and lasts 128 frames.
    const AudioUnitParameterEvent ramp = Ramp(-64, 128, 0.0f, 1.0f);
    ASSERT_EQ(AudioUnitScheduleParameters(unit, &ramp, 1), noErr);
    ASSERT_EQ(RenderFrames(unit, 0, 256), noErr);
    const auto& slices = UnitObject(unit)->slices;
    ASSERT_GE(slices.size(), 1u);
    EXPECT_EQ(slices[0].frames, 64u);
    EXPECT_FLOAT_EQ(slices[0].gainStart, 0.5f); // value 1 + 64 x delta
    EXPECT_FLOAT_EQ(slices[0].gainEnd, 1.0f);

    struct Boundary
    {
        UInt32 start, frames;
    };
    // Clears the record so the next render's slices start at index 0. The `slices` reference above
    // sees the cleared vector.
    UnitObject(unit)->slices.clear();
    const AudioUnitParameterEvent mixed[] = {Ramp(32, 64, 0.0f, 1.0f), Immediate(200, 0.25f)};
    ASSERT_EQ(AudioUnitScheduleParameters(unit, mixed, 2), noErr);
    ASSERT_EQ(RenderFrames(unit, 256, 256), noErr);
    // The cuts are the ramp start 32, the ramp end 32 + 64 = 96, the immediate at 200, and the
    // call end 256. That gives 0–32, 32–96 (64 frames), 96–200 (104 frames) and 200–256 (56
    // frames).
    const Boundary expected[] = {{0, 32}, {32, 64}, {96, 104}, {200, 56}};
    ASSERT_EQ(slices.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(slices[i].start, expected[i].start) << i;
        EXPECT_EQ(slices[i].frames, expected[i].frames) << i;
    }
    EXPECT_FLOAT_EQ(slices[1].gainStart, 0.0f);
    EXPECT_FLOAT_EQ(slices[1].gainEnd, 1.0f);
    // The last slice takes the immediate value exactly, with no interpolation.
    EXPECT_EQ(slices[3].gainStart, 0.25f);

    // A ramp that ended before this call leaves the value alone instead of
    // being extended past its end value.
    UnitObject(unit)->slices.clear();
    // The ramp covers −200 to −100 relative to this call, so it ends before the first frame. The
    // single slice keeps the 0.25 set by the previous call's immediate event.
    const AudioUnitParameterEvent ended = Ramp(-200, 100, 0.0f, 1.0f);
    ASSERT_EQ(AudioUnitScheduleParameters(unit, &ended, 1), noErr);
    ASSERT_EQ(RenderFrames(unit, 512, 256), noErr);
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].gainStart, 0.25f);
    EXPECT_EQ(slices[0].gainEnd, 0.25f);
}

// A ramp's end shortens the slice but does not end the scan: an event later in
// the sorted list may start, or end, before it.
TEST_F(Scheduling, SliceScanLooksPastTheFirstRampEnd)
{
    // One scenario: the events to schedule and the expected (start, frames) of each recorded
    // slice.
    struct Case
    {
        const char* name;
        std::vector<AudioUnitParameterEvent> events;
        std::vector<std::pair<UInt32, UInt32>> slices; // start, frames
    };
    // Worked cuts for the first case. The outer ramp ends at 400 and the inner one runs 50–150,
    // giving 0–50, 50–150, 150–400 and 400–512. The third case cuts at 10, 70 (10 + 60) and 400
    // (−100 + 500).
    const Case cases[] = {
        {"a ramp starting inside a longer one",
         {Ramp(0, 400, 0.0f, 1.0f), Ramp(50, 100, 1.0f, 0.0f)},
         {{0, 50}, {50, 100}, {150, 250}, {400, 112}}},
        {"an immediate change inside a ramp",
         {Ramp(0, 400, 0.0f, 1.0f), Immediate(200, 0.25f)},
         {{0, 200}, {200, 200}, {400, 112}}},
        {"a ramp ending before an earlier one's end",
         {Ramp(-100, 500, 0.0f, 1.0f), Ramp(10, 60, 1.0f, 0.0f)},
         {{0, 10}, {10, 60}, {70, 330}, {400, 112}}},
    };
    AudioUnit unit = OpenInitialised();
    // Each case renders a new call 512 samples after the last, so the unit never sees the same
    // sample time twice.
    Float64 time = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Slices are cleared per case so that `got` holds only this case's render.
        UnitObject(unit)->slices.clear();
        ASSERT_EQ(AudioUnitScheduleParameters(unit, c.events.data(),
                                              static_cast<UInt32>(c.events.size())),
                  noErr);
        ASSERT_EQ(RenderFrames(unit, time, 512), noErr);
        time += 512;
        std::vector<std::pair<UInt32, UInt32>> got;
        for (const SliceRecord& slice : UnitObject(unit)->slices)
            got.emplace_back(slice.start, slice.frames);
        EXPECT_EQ(got, c.slices);
    }
}

// Rejection rules: scope 9 gives kAudioUnitErr_InvalidScope, and a null list with a nonzero count
// gives paramErr. A null list with count 0 is accepted as nothing to do.
TEST_F(Scheduling, RefusedEventsAndIndexedParameters)
{
    AudioUnit unit = OpenInitialised();
    AudioUnitParameterEvent badScope = Immediate(0, 1.0f);
    badScope.scope = 9;
    EXPECT_EQ(AudioUnitScheduleParameters(unit, &badScope, 1), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitScheduleParameters(unit, nullptr, 1), paramErr);
    EXPECT_EQ(AudioUnitScheduleParameters(unit, nullptr, 0), noErr);

    // With indexed globals, ID 1 is accepted and ID 2 refused. The parameter list reports 8 bytes,
    // which is two 4-byte AudioUnitParameterIDs.
    AudioUnit indexed = Open({.indexedGlobals = true});
    EXPECT_EQ(AudioUnitSetParameter(indexed, 1, G, 0, 0.5f, 0), noErr);
    EXPECT_EQ(AudioUnitSetParameter(indexed, 2, G, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);
    UInt32 size = 0;
    Boolean writable = 0;
    AudioUnitGetPropertyInfo(indexed, kAudioUnitProperty_ParameterList, G, 0, &size, &writable);
    EXPECT_EQ(size, 8u);
}

namespace
{

// What one slice saw: its frames and, per parameter, the ramp start and end
// values of the slice (or NaN for a parameter no event covers).
struct SliceSeen
{
    // `from` and `to` are indexed by parameter ID 0–2. Both producers overwrite them with NaN
    // before filling, so the zero defaults are never compared.
    UInt32 start = 0, frames = 0;
    Float32 from[3] = {}, to[3] = {};
};

// Returns the float's raw bits, so the comparisons below are exact: they tell −0 from 0 and
// compare NaN patterns rather than failing on NaN.
UInt32 Bits(Float32 value)
{
    UInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The common start of either event kind, widened to SInt64. Ramp starts may be negative; immediate
// offsets are unsigned and go through SInt32 first.
SInt64 StartOf(const AudioUnitParameterEvent& event)
{
    return event.eventType == kParameterEvent_Ramped
               ? event.eventValues.ramp.startBufferOffset
               : static_cast<SInt32>(event.eventValues.immediate.bufferOffset);
}

// The slicing written out from its definition, every slice scanning every
// event: the call is cut at each event start and ramp end inside it, and a
// parameter in a slice follows the last event in start order that covers the
// slice (a ramp overlapping it, or an immediate value at or before its start).
std::vector<SliceSeen> SlicesByDefinition(std::vector<AudioUnitParameterEvent> events,
                                          UInt32 frames)
{
    // A stable sort keeps the host's order among equal starts, so with tied offsets the later
    // event in the list wins, as the tie rounds of the test expect.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return StartOf(a) < StartOf(b); });
    // The set is seeded with `frames`, so the last slice always ends at the call's end. Being a
    // set, it also orders the cuts and drops duplicates.
    std::set<SInt64> cuts{frames};
    for (const auto& event : events)
    {
        const SInt64 start = StartOf(event);
        // `end` is only meaningful for ramps; it is used under the ramp check below.
        const SInt64 end = start + event.eventValues.ramp.durationInFrames;
        // Starts at or before 0, or at or after the call end, add no cut. So an event at offset 0
        // never makes a zero-length first slice, and events past the call are ignored here.
        if (start > 0 && start < frames)
            cuts.insert(start);
        if (event.eventType == kParameterEvent_Ramped && end > 0 && end < frames)
            cuts.insert(end);
    }
    std::vector<SliceSeen> slices;
    SInt64 sliceStart = 0;
    // Each cut closes the slice that began at the previous cut; the first slice starts at 0.
    for (const SInt64 sliceEnd : cuts)
    {
        SliceSeen seen{static_cast<UInt32>(sliceStart), static_cast<UInt32>(sliceEnd - sliceStart)};
        for (AudioUnitParameterID p = 0; p < 3; ++p)
        {
            // NaN marks a parameter that no event covers in this slice; the comparison later skips
            // it.
            seen.from[p] = seen.to[p] = std::nanf("");
            const AudioUnitParameterEvent* last = nullptr;
            for (const auto& event : events)
            {
                const SInt64 start = StartOf(event);
                // A ramp covers the slice if its span [start, start + duration) overlaps
                // [sliceStart, sliceEnd). A zero-length ramp therefore covers only slices that
                // strictly contain its start. An immediate event covers every slice starting at or
                // after its offset.
                const bool covers =
                    event.eventType == kParameterEvent_Ramped
                        ? start < sliceEnd &&
                              start + event.eventValues.ramp.durationInFrames > sliceStart
                        : event.eventValues.immediate.bufferOffset <= sliceStart;
                // The events are sorted, so the last match is the covering event that starts
                // latest, with ties going to host order.
                if (event.parameter == p && covers)
                    last = &event;
            }
            if (last == nullptr)
                continue;
            // The expected values come from the base layer's own event record, so the arithmetic
            // is the same as the unit's and the bit-exact comparison is fair.
            ParameterMapEvent record;
            record.SetScheduledEvent(*last, seen.start, seen.frames);
            Float32 delta = 0.0f;
            record.GetRampSliceStartEnd(seen.from[p], seen.to[p], delta);
        }
        slices.push_back(seen);
        sliceStart = sliceEnd;
    }
    return slices;
}

// A unit that records what each slice of the base layer's slicing sees.
class SliceRecorder : public AUBase
{
public:
    // A bare AUBase built directly, without an AudioUnit handle, so the test can drive scheduling
    // and slicing through its methods.
    SliceRecorder() : AUBase(nullptr, 0, 0) { PostConstructor(); }
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return false; }
    // Called once per slice. It records each slice's bounds and, for parameter IDs 0–2 that exist
    // in the global scope, the ramp start and end values for the slice.
    OSStatus ProcessScheduledSlice(void*, UInt32 start, UInt32 frames, UInt32) override
    {
        SliceSeen seen{start, frames};
        for (AudioUnitParameterID p = 0; p < 3; ++p)
        {
            seen.from[p] = seen.to[p] = std::nanf("");
            Float32 delta = 0.0f;
            if (Globals()->HasParameterID(p))
                Globals()->GetRampSliceStartEnd(p, seen.from[p], seen.to[p], delta);
        }
        slices.push_back(seen);
        return noErr;
    }
    std::vector<SliceSeen> slices;
};

} // namespace

// Random event lists, in order (ties included: the host's order decides
// among equal offsets) and out of order (distinct offsets), with immediate
// values and ramps that start before the call, end after it or before it,
// or last no frames.
TEST(SchedulingSlices, MatchTheirDefinitionForMixedEventLists)
{
    // The fixed seed makes every round repeatable. Even rounds are sorted with ties allowed; odd
    // rounds keep their random order but have distinct starts.
    std::mt19937 random(15);
    constexpr UInt32 kFrames = 512;
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        const bool inOrder = round % 2 == 0;
        // One to forty events per round.
        const int count = 1 + static_cast<int>(random() % 40);
        std::vector<AudioUnitParameterEvent> events;
        std::set<SInt64> starts;
        while (static_cast<int>(events.size()) < count)
        {
            AudioUnitParameterEvent event{};
            event.scope = G;
            event.parameter = random() % 3;
            const auto value = static_cast<Float32>(random() % 1000) / 1000.0f;
            // About one event in three is a ramp.
            if (random() % 3 == 0)
            {
                event.eventType = kParameterEvent_Ramped;
                // Ramp starts range from −150 to 549, so ramps begin before, inside and after the
                // 512-frame call.
                event.eventValues.ramp.startBufferOffset =
                    static_cast<SInt32>(random() % 700) - 150;
                // A quarter of ramps last zero frames; the rest last 0–299 frames, drawn with a
                // second random() call.
                event.eventValues.ramp.durationInFrames = random() % 4 == 0 ? 0 : random() % 300;
                event.eventValues.ramp.startValue = value;
                event.eventValues.ramp.endValue = 1.0f - value;
            }
            else
            {
                event.eventType = kParameterEvent_Immediate;
                // Immediate offsets range from 0 to 551, so some fall past the call end and must
                // add no cut.
                event.eventValues.immediate.bufferOffset = random() % (kFrames + 40);
                event.eventValues.immediate.value = value;
            }
            // In out-of-order rounds, a duplicate start drops the event and the loop draws again.
            // Ties then never depend on list order, which an unsorted list would leave undefined.
            if (!inOrder && !starts.insert(StartOf(event)).second)
                continue;
            events.push_back(event);
        }
        if (inOrder)
            std::stable_sort(events.begin(), events.end(),
                             [](const auto& a, const auto& b) { return StartOf(a) < StartOf(b); });

        // The expected slices are computed from the same list the unit receives, before it is
        // scheduled.
        const std::vector<SliceSeen> expected = SlicesByDefinition(events, kFrames);
        SliceRecorder unit;
        // Schedules the list and then slices one 512-frame call directly through the base layer,
        // without a render.
        ASSERT_EQ(unit.ScheduleParameter(events.data(), static_cast<UInt32>(events.size())), noErr);
        ASSERT_EQ(unit.ProcessForScheduledParams(unit.GetParamEventList(), kFrames, nullptr),
                  noErr);
        ASSERT_EQ(unit.slices.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const SliceSeen& got = unit.slices[i];
            EXPECT_EQ(got.start, expected[i].start) << "slice " << i;
            EXPECT_EQ(got.frames, expected[i].frames) << "slice " << i;
            // A parameter no event covers keeps whatever an earlier slice or
            // the scheduling left in it; the covered ones must match exactly.
            for (int p = 0; p < 3; ++p)
            {
                if (std::isnan(expected[i].from[p]))
                    continue;
                EXPECT_EQ(Bits(got.from[p]), Bits(expected[i].from[p]))
                    << "slice " << i << " p" << p;
                EXPECT_EQ(Bits(got.to[p]), Bits(expected[i].to[p])) << "slice " << i << " p" << p;
            }
        }
    }
}

// Fixture for saving and restoring the unit's state dictionary.
class SavedState : public UnitTest
{
};

// The state must carry values in two scopes, an output element name and the preset, then restore
// them into a freshly opened unit.
TEST_F(SavedState, RoundTripKeepsValuesNamesAndPreset)
{
    AudioUnit unit = Open();
    AudioUnitSetParameter(unit, kGainParameter, G, 0, 0.3f, 0);
    AudioUnitSetParameter(unit, kOtherParameter, I, 0, 0.6f, 0);
    CFStringRef mainOut = CFSTR("Main out");
    AudioUnitSetProperty(unit, kAudioUnitProperty_ElementName, O, 0, &mainOut, sizeof mainOut);
    const AUPreset warm{-1, CFSTR("Warm")};
    AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, G, 0, &warm, sizeof warm);

    CFDictionaryRef state = Save(unit);
    ASSERT_NE(state, nullptr);
    SInt32 number = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(state, CFSTR("version"))),
                     kCFNumberSInt32Type, &number);
    EXPECT_EQ(number, 0);
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(state, CFSTR("subtype"))),
                     kCFNumberSInt32Type, &number);
    EXPECT_EQ(number, kTestUnitSubType);
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(state, CFSTR("type"))),
                     kCFNumberSInt32Type, &number);
    EXPECT_EQ(static_cast<UInt32>(number), static_cast<UInt32>(kAudioUnitType_Effect));

    // Global element 0 with its one parameter, then input element 0.
    std::vector<UInt8> expected;
    // Each record is scope, element and pair count, followed by that many ID/value pairs, all
    // 4-byte big-endian. Global 0 with one pair comes first, then input (scope 1) element 0.
    PutBigEndian(expected, 0);
    PutBigEndian(expected, 0);
    PutBigEndian(expected, 1);
    PutPair(expected, kGainParameter, 0.3f);
    PutBigEndian(expected, 1);
    PutBigEndian(expected, 0);
    PutBigEndian(expected, 1);
    PutPair(expected, kOtherParameter, 0.6f);
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, CFSTR("data")));
    ASSERT_EQ(CFDataGetLength(data), static_cast<CFIndex>(expected.size()));
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(data), expected.data(), expected.size()), 0);
    auto names = static_cast<CFDictionaryRef>(CFDictionaryGetValue(state, CFSTR("element-name")));
    ASSERT_NE(names, nullptr);
    // Element names are keyed by the scope number as a decimal string ("2" for output), then by
    // the element number as a string.
    auto outputNames = static_cast<CFDictionaryRef>(CFDictionaryGetValue(names, CFSTR("2")));
    ASSERT_NE(outputNames, nullptr);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(outputNames, CFSTR("0")), mainOut));
    EXPECT_EQ(CFDictionaryGetValue(state, CFSTR("part")), nullptr);

    // Listeners on both preset properties share one counter, and the restore must raise two
    // notices in total.
    AudioUnit fresh = Open();
    int presetNotices = 0;
    const auto count = [](void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                          AudioUnitElement) { ++*static_cast<int*>(refCon); };
    AudioUnitAddPropertyListener(fresh, kAudioUnitProperty_CurrentPreset, count, &presetNotices);
    AudioUnitAddPropertyListener(fresh, kAudioUnitProperty_PresentPreset, count, &presetNotices);
    ASSERT_EQ(Restore(fresh, state), noErr);
    EXPECT_EQ(presetNotices, 2);
    EXPECT_EQ(Parameter(fresh, kGainParameter), 0.3f);
    EXPECT_EQ(Parameter(fresh, kOtherParameter, I), 0.6f);
    EXPECT_EQ(PresetName(fresh), "Warm");
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    ASSERT_EQ(AudioUnitGetProperty(fresh, kAudioUnitProperty_ElementName, O, 0, &name, &size),
              noErr);
    EXPECT_TRUE(CFEqual(name, mainOut));
    // The name from the get is released here by the test.
    CFRelease(name);

    // Without "name" the preset becomes "Untitled".
    CFMutableDictionaryRef unnamed = CopyWith(state, CFSTR("name"), nullptr);
    ASSERT_EQ(Restore(fresh, unnamed), noErr);
    EXPECT_EQ(PresetName(fresh), "Untitled");
    CFRelease(unnamed);
    CFRelease(state);
}

TEST_F(SavedState, UnitWithoutParametersSavesEmptyData)
{
    // A unit with no parameters still saves a "data" entry, but an empty one. With no names set,
    // "element-name" is left out entirely.
    AudioUnit unit = Open({.withGain = false});
    CFDictionaryRef state = Save(unit);
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, CFSTR("data")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(CFDataGetLength(data), 0);
    EXPECT_EQ(CFDictionaryGetValue(state, CFSTR("element-name")), nullptr);
    CFRelease(state);
}

TEST_F(SavedState, TravelsThroughAnAupresetFile)
{
    // mkdtemp replaces the XXXXXX in place with a unique directory name, so the buffer must be
    // writable.
    char folder[] = "/tmp/aupresetXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Warm.aupreset";

    AudioUnit unit = Open();
    AudioUnitSetParameter(unit, kGainParameter, G, 0, 1.75f, 0);
    CFDictionaryRef state = Save(unit);
    CFErrorRef error = nullptr;
    // The state is written as an XML property list and read back, going through a file as a host
    // would.
    ASSERT_TRUE(
        FxPropertyListWriteFile(state, path.c_str(), kCFPropertyListXMLFormat_v1_0, &error));
    CFRelease(state);

    AudioUnit fresh = Open();
    CFDictionaryRef read = FxPropertyListReadDictionaryFile(path.c_str(), &error);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(Restore(fresh, read), noErr);
    EXPECT_EQ(Parameter(fresh, kGainParameter), 1.75f);
    CFRelease(read);

    // A damaged file is refused by the reader, and a host that passes the
    // missing result on gets a refusal; the unit keeps its values.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps only the first half of the file, which cuts the XML off mid-document.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    CFDictionaryRef damaged = FxPropertyListReadDictionaryFile(path.c_str(), &error);
    EXPECT_EQ(damaged, nullptr);
    ASSERT_NE(error, nullptr);
    CFRelease(error);
    // A host passing on the reader's null result gets kAudioUnitErr_InvalidPropertyValue, and the
    // gain keeps the value from the earlier restore.
    EXPECT_EQ(Restore(fresh, damaged), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(Parameter(fresh, kGainParameter), 1.75f);
    std::remove(path.c_str());
    rmdir(folder);
}

// Each case breaks one key of a good state. Every refusal must leave the unit exactly as it was:
// gain at its opened value 1.0, other 0.9, preset "Kept", one input.
TEST_F(SavedState, RefusedRestoresChangeNothing)
{
    AudioUnit source = Open();
    AudioUnitSetParameter(source, kGainParameter, G, 0, 0.125f, 0);
    CFDictionaryRef state = Save(source);

    AudioUnit unit = Open();
    AudioUnitSetParameter(unit, kOtherParameter, I, 0, 0.9f, 0);
    const AUPreset kept{-1, CFSTR("Kept")};
    AudioUnitSetProperty(unit, kAudioUnitProperty_CurrentPreset, G, 0, &kept, sizeof kept);

    // A valid global record followed by a record for scope 7 with no pairs. The unchanged gain
    // after the refusal shows that nothing from the first record is applied before the second is
    // rejected.
    std::vector<UInt8> badScope;
    PutBigEndian(badScope, 0);
    PutBigEndian(badScope, 0);
    PutBigEndian(badScope, 1);
    PutPair(badScope, kGainParameter, 0.5f);
    PutBigEndian(badScope, 7);
    PutBigEndian(badScope, 0);
    PutBigEndian(badScope, 0);

    CFNumberRef one = Number(1);
    CFNumberRef zero = Number(0);
    // A code that matches neither the saved subtype nor the saved manufacturer, used for both the
    // subtype and manufacturer cases.
    CFNumberRef otherCode = Number(0x6F746872);
    CFDataRef badScopeData = Data(badScope);
    const void* badKey[] = {CFSTR("x")};
    const void* name[] = {CFSTR("In")};
    const void* numberValue[] = {one};
    const void* secondGlobal[] = {CFSTR("1")};
    // Element names with the non-decimal key "x".
    CFDictionaryRef badKeyNames = CFDictionaryCreate(
        nullptr, badKey, name, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // An element name that is a number, not a string.
    CFDictionaryRef numberNames =
        CFDictionaryCreate(nullptr, secondGlobal, numberValue, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    // A name for element "1", placed under scope "0" below, so it asks for a second global
    // element.
    CFDictionaryRef globalOne =
        CFDictionaryCreate(nullptr, secondGlobal, name, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    // Wraps an inner element-name dictionary under a single scope key. The CFType callbacks retain
    // `inner`, so it is still released separately at the end.
    const auto scopeNames = [](CFStringRef scope, CFDictionaryRef inner)
    {
        const void* keys[] = {scope};
        const void* values[] = {inner};
        return CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks);
    };
    CFDictionaryRef namesBadKey = scopeNames(CFSTR("1"), badKeyNames);
    CFDictionaryRef namesNotString = scopeNames(CFSTR("1"), numberNames);
    CFDictionaryRef namesSecondGlobal = scopeNames(CFSTR("0"), globalOne);

    struct Case
    {
        const char* what;
        CFStringRef key;
        CFTypeRef value; // null removes the key
        OSStatus status;
    };
    const Case cases[] = {
        {"version 1", CFSTR("version"), one, kAudioUnitErr_InvalidPropertyValue},
        {"version missing", CFSTR("version"), nullptr, kAudioUnitErr_InvalidPropertyValue},
        {"version a string", CFSTR("version"), CFSTR("0"), kAudioUnitErr_InvalidPropertyValue},
        {"part present", CFSTR("part"), zero, kAudioUnitErr_InvalidPropertyValue},
        {"other subtype", CFSTR("subtype"), otherCode, kAudioUnitErr_InvalidPropertyValue},
        {"other manufacturer", CFSTR("manufacturer"), otherCode,
         kAudioUnitErr_InvalidPropertyValue},
        {"manufacturer missing", CFSTR("manufacturer"), nullptr,
         kAudioUnitErr_InvalidPropertyValue},
        {"data a string", CFSTR("data"), CFSTR("data"), kAudioUnitErr_InvalidPropertyValue},
        {"name a number", CFSTR("name"), one, kAudioUnitErr_InvalidPropertyValue},
        {"render quality a string", CFSTR("render-quality"), CFSTR("high"),
         kAudioUnitErr_InvalidPropertyValue},
        {"element names not a dictionary", CFSTR("element-name"), one,
         kAudioUnitErr_InvalidPropertyValue},
        {"element number not decimal", CFSTR("element-name"), namesBadKey,
         kAudioUnitErr_InvalidPropertyValue},
        {"element name not a string", CFSTR("element-name"), namesNotString,
         kAudioUnitErr_InvalidPropertyValue},
        {"second global element", CFSTR("element-name"), namesSecondGlobal,
         kAudioUnitErr_InvalidPropertyValue},
        {"scope 7 after a good record", CFSTR("data"), badScopeData, kAudioUnitErr_InvalidScope},
    };
    for (const Case& c : cases)
    {
        CFMutableDictionaryRef changed = CopyWith(state, c.key, c.value);
        EXPECT_EQ(Restore(unit, changed), c.status) << c.what;
        CFRelease(changed);
        EXPECT_EQ(Parameter(unit, kGainParameter), 1.0f) << c.what;
        EXPECT_EQ(Parameter(unit, kOtherParameter, I), 0.9f) << c.what;
        EXPECT_EQ(PresetName(unit), "Kept") << c.what;
        UInt32 inputs = 0, size = sizeof inputs;
        AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, I, 0, &inputs, &size);
        EXPECT_EQ(inputs, 1u) << c.what;
    }
    // Anything that is not a dictionary is refused outright.
    EXPECT_EQ(Restore(unit, CFSTR("not a dictionary")), kAudioUnitErr_InvalidPropertyValue);

    // An indexed element refuses an ID outside its range before anything is set.
    AudioUnit indexed = Open({.indexedGlobals = true});
    std::vector<UInt8> outOfRange;
    PutBigEndian(outOfRange, 0);
    PutBigEndian(outOfRange, 0);
    PutBigEndian(outOfRange, 2);
    PutPair(outOfRange, 0, 0.5f);
    PutPair(outOfRange, 5, 0.5f);
    CFDataRef outOfRangeData = Data(outOfRange);
    CFMutableDictionaryRef changed = CopyWith(state, CFSTR("data"), outOfRangeData);
    EXPECT_EQ(Restore(indexed, changed), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(Parameter(indexed, kGainParameter), 1.0f);

    // Every object created in this test is released once, including `state` from Save.
    for (CFTypeRef object : std::initializer_list<CFTypeRef>{
             changed, outOfRangeData, one, zero, otherCode, badScopeData, badKeyNames, numberNames,
             globalOne, namesBadKey, namesNotString, namesSecondGlobal, state})
        CFRelease(object);
}

TEST_F(SavedState, TruncatedDataAppliesOnlyWholeRecords)
{
    // The global record is 12 header bytes plus 3 × 8 pair bytes = 36 bytes. The input record adds
    // another 20, for 56 bytes in all.
    std::vector<UInt8> full;
    PutBigEndian(full, 0);
    PutBigEndian(full, 0);
    PutBigEndian(full, 3);
    PutPair(full, 0, 0.1f);
    PutPair(full, 1, 0.2f);
    PutPair(full, 2, 0.3f);
    PutBigEndian(full, 1); // a second record, for input element 0
    PutBigEndian(full, 0);
    PutBigEndian(full, 1);
    PutPair(full, 4, 0.4f);
    // The first 20 bytes are the global header plus one pair. Bytes 10 and 11 are the low half of
    // the big-endian count at bytes 8–11, so the count becomes 0x0000FFFF against one pair
    // present.
    std::vector<UInt8> overCount(full.begin(), full.begin() + 20);
    overCount[11] = 0xFF; // claims 255 pairs, holds one
    overCount[10] = 0xFF;

    struct Case
    {
        const char* what;
        std::vector<UInt8> bytes;
        std::vector<std::pair<AudioUnitParameterID, Float32>> globals; // expected, -1 = absent
        Float32 input4;
    };
    const auto cut = [&](size_t n) { return std::vector<UInt8>(full.begin(), full.begin() + n); };
    // The units have no parameters of their own, so a value reads back only if a whole pair
    // supplied it. For example, cut(33) is 12 + 16 + 5, so IDs 0 and 1 apply while the 5 bytes of
    // ID 2 are ignored. cut(46) stops 10 bytes into the input header.
    const Case cases[] = {
        {"whole", full, {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}}, 0.4f},
        {"last pair cut", cut(full.size() - 3), {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}}, -1.0f},
        {"second header cut", cut(36 + 10), {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}}, -1.0f},
        {"inside the third pair", cut(12 + 8 * 2 + 5), {{0, 0.1f}, {1, 0.2f}, {2, -1.0f}}, -1.0f},
        {"header only", cut(12), {{0, -1.0f}}, -1.0f},
        {"half a header", cut(7), {{0, -1.0f}}, -1.0f},
        {"count larger than the bytes", overCount, {{0, 0.1f}, {1, -1.0f}}, -1.0f},
    };
    for (const Case& c : cases)
    {
        AudioUnit source = Open({.withGain = false});
        CFDictionaryRef state = Save(source);
        AudioUnit unit = Open({.withGain = false});
        CFDataRef data = Data(c.bytes);
        CFMutableDictionaryRef changed = CopyWith(state, CFSTR("data"), data);
        // Truncation is never an error: the restore succeeds and applies each complete pair read
        // before the bytes ran out.
        EXPECT_EQ(Restore(unit, changed), noErr) << c.what;
        for (const auto& [id, value] : c.globals)
            EXPECT_EQ(Parameter(unit, id), value) << c.what << " id " << id;
        EXPECT_EQ(Parameter(unit, 4, I), c.input4) << c.what;
        CFRelease(changed);
        CFRelease(data);
        CFRelease(state);
    }
}

// Naming input element 3 on a unit with one input must grow the input scope to four elements.
// Exactly one element-count notice, for the input scope, is raised.
TEST_F(SavedState, ElementNamesBeyondTheCountGrowTheScope)
{
    AudioUnit unit = Open();
    CFDictionaryRef state = Save(unit);
    const void* numbers[] = {CFSTR("3")};
    const void* texts[] = {CFSTR("Aux")};
    CFDictionaryRef inner =
        CFDictionaryCreate(nullptr, numbers, texts, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    const void* scopes[] = {CFSTR("1")};
    const void* inners[] = {inner};
    CFDictionaryRef names =
        CFDictionaryCreate(nullptr, scopes, inners, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    CFMutableDictionaryRef changed = CopyWith(state, CFSTR("element-name"), names);

    std::vector<AudioUnitScope> countChanges;
    AudioUnitAddPropertyListener(
        unit, kAudioUnitProperty_ElementCount,
        [](void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope scope, AudioUnitElement)
        { static_cast<std::vector<AudioUnitScope>*>(refCon)->push_back(scope); },
        &countChanges);
    ASSERT_EQ(Restore(unit, changed), noErr);
    EXPECT_EQ(countChanges, std::vector<AudioUnitScope>{I});
    UInt32 inputs = 0, size = sizeof inputs;
    AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, I, 0, &inputs, &size);
    EXPECT_EQ(inputs, 4u);
    CFStringRef got = nullptr;
    size = sizeof got;
    // The grown element carries the restored name, and the caller releases the returned string.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ElementName, I, 3, &got, &size), noErr);
    EXPECT_TRUE(CFEqual(got, CFSTR("Aux")));
    CFRelease(got);
    for (CFTypeRef object : std::initializer_list<CFTypeRef>{changed, names, inner, state})
        CFRelease(object);
}
