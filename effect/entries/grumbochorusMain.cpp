// GrumboChorus as a VST 2 plug-in: the effect, its editor following every
// change, and the unique id hosts store it under (the component's subtype).
#include "editedeffect.h"
#include "grumbochorus.h"
#include "grumbochorusEditor.h"

#include <memory>

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    auto effect = std::make_unique<EditedEffect<grumbochorus>>(audioMaster);
    effect->setUniqueID(fourCharCode('q', 'G', 'r', 'c'));
    // The editor registers itself with the effect, which owns it from now on.
    new grumbochorusEditor(effect.get());
    return effect.release();
}
