/*
 * Runs audio through a VST plug-in in blocks via processBlocks, and delivers controller changes as
 * MIDI control-change events at their exact frames. The changes are sorted once; then each block
 * takes the ones that fall inside it, dispatches them as one event list before processing, and
 * moves the running frame offset on.
 */
#include "processing.h"

namespace fxhost
{

ProcessingResult processAudio(VstPlugin& plugin, const Audio& input, size_t frames,
                              VstInt32 blockSize, const BlockSink& sink,
                              const std::vector<ControllerChange>& changes)
{
    // A stable sort keeps changes that share a frame in the order the caller gave them.
    std::vector<ControllerChange> pending(changes);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const ControllerChange& a, const ControllerChange& b)
                     { return a.frame < b.frame; });
    // One event list with room for every change, made before the loop: a
    // list of n events is the header and n pointers.
    std::vector<VstMidiEvent> events(pending.size());
    std::vector<unsigned char> listMemory(sizeof(VstEvents) +
                                          sizeof(VstEvent*) * std::max<size_t>(pending.size(), 2));
    auto* list = reinterpret_cast<VstEvents*>(listMemory.data());
    auto** slots = &list->events[0];

    size_t next = 0;
    size_t start = 0;
    return processBlocks(
        input, frames, static_cast<size_t>(blockSize),
        static_cast<size_t>(std::max(0, plugin.numInputs())),
        static_cast<size_t>(std::max(0, plugin.numOutputs())),
        [&](float** inputs, float** outputs, size_t n)
        {
            VstInt32 count = 0;
            // This takes every pending change before the block's end. For example, with start 1024
            // and n 512, a change at frame 1100 gets deltaFrames 76.
            for (; next < pending.size() && pending[next].frame < start + n; ++next, ++count)
            {
                // Each change has its own slot in events, so the pointers stored in the list stay
                // distinct.
                VstMidiEvent& event = events[next];
                event = VstMidiEvent{};
                event.type = kVstMidiType;
                event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
                event.deltaFrames = static_cast<VstInt32>(pending[next].frame - start);
                // 0xB0 is a control-change status byte, and the masks keep the controller and
                // value within MIDI's 7-bit range.
                event.midiData[0] = static_cast<char>(0xB0);
                event.midiData[1] = static_cast<char>(pending[next].controller & 0x7F);
                event.midiData[2] = static_cast<char>(pending[next].value & 0x7F);
                slots[count] = reinterpret_cast<VstEvent*>(&event);
            }
            if (count > 0)
            {
                list->numEvents = count;
                list->reserved = 0;
                plugin.dispatch(effProcessEvents, 0, 0, list);
            }
            plugin.process(inputs, outputs, static_cast<VstInt32>(n));
            // Advancing start here makes the next block's deltas count from its own first frame.
            start += n;
        },
        sink);
}

} // namespace fxhost
