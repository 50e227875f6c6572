// An effect whose open editor follows every parameter change.
//
// An effect written for both builds tells its editor about a change only in
// the Audio Unit build, where the editor is a separate view that cannot see
// the change otherwise. In the VST build the editor is the effect's own:
// this tells it, the same way (postUpdate, then the editor's setParameter),
// after every change, whoever made it — the host, a program change, MIDI or
// the editor itself.
#pragma once

#include "aeffguieditor.h"

template <class Effect> class EditedEffect : public Effect
{
public:
    using Effect::Effect;

    void setParameter(VstInt32 index, float value) override
    {
        Effect::setParameter(index, value);
        if (auto* gui = static_cast<AEffGUIEditor*>(this->editor))
        {
            gui->postUpdate();
            gui->setParameter(index, value);
        }
    }
};
