// Tirrow as a VST 2 plug-in: the effect with MIDI at its frame, its editor
// following every change, and the unique id hosts store it under (the
// component's subtype).
#include "CEditor.h"
#include "CTirrow.h"
#include "editedeffect.h"
#include "timedevents.h"

#include <memory>

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    auto effect = std::make_unique<EditedEffect<TimedEvents<CTirrow>>>(audioMaster);
    effect->setUniqueID(fourCharCode('q', 'T', 'i', 'r'));
    // The editor registers itself with the effect, which owns it from now on.
    new CEditor(effect.get());
    return effect.release();
}
