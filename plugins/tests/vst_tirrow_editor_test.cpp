// Tirrow's editor in the VST 2 build follows every change of the effect it
// belongs to — from the host, from a program change, from MIDI inside a
// block — as the Audio Unit view does: the control moves and the status line
// names the parameter and its value.
#include "CEditor.h"
#include "CTirrow.h"
#include "fxwindowtest/font_cache_cleanup.h"
#include "vst_test_host.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class TirrowVstEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "this test needs an X server (DISPLAY)";
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        effect.reset(createEffectInstance(host));
        ASSERT_NE(effect, nullptr);
        record = effect->getAeffect();
        editor = static_cast<CEditor*>(effect->getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(
            dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))),
            1);
        ASSERT_TRUE(editor->isOpened());
    }
    void TearDown() override
    {
        if (effect)
            dispatch(effEditClose);
        effect.reset();
        if (display)
        {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr)
    {
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    }
    std::string status() const
    {
        char text[256] = {};
        editor->getStatusLine()->getText(text);
        return text;
    }

    Display* display = nullptr;
    Window window = 0;
    std::unique_ptr<AudioEffect> effect;
    AEffect* record = nullptr;
    CEditor* editor = nullptr;
};

TEST_F(TirrowVstEditor, OpensOnTheProgramWithTheTitle)
{
    EXPECT_EQ(status(), CEditor::kTitle);
    EXPECT_EQ(editor->getParameterControl(CTirrow::kCutoff)->getValue(), 1.0f);
    EXPECT_EQ(editor->getParameterControl(CTirrow::kLowPass)->getValue(), 1.0f);
}

TEST_F(TirrowVstEditor, FollowsTheHostProgramsAndMidi)
{
    record->setParameter(record, CTirrow::kDrive, 0.5f);
    EXPECT_EQ(editor->getParameterControl(CTirrow::kDrive)->getValue(), 0.5f);
    EXPECT_EQ(status(), "Drive : 050 %");
    EXPECT_TRUE(editor->isUpdateRequested());
    dispatch(effEditIdle);
    EXPECT_FALSE(editor->isUpdateRequested());

    dispatch(effSetProgram, 0, 3); // band-pass
    EXPECT_EQ(editor->getParameterControl(CTirrow::kBandPass)->getValue(), 1.0f);
    EXPECT_EQ(editor->getParameterControl(CTirrow::kLowPass)->getValue(), 0.0f);

    vst_test::EventList events;
    events.controlChange(100, 54, 0); // band-pass off, a hundred frames in
    dispatch(effProcessEvents, 0, 0, events.list());
    EXPECT_EQ(editor->getParameterControl(CTirrow::kBandPass)->getValue(), 1.0f)
        << "moved before its frame";
    std::vector<float> in(256, 0.1f), outL(256), outR(256);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    record->processReplacing(record, inputs, outputs, 256);
    EXPECT_EQ(editor->getParameterControl(CTirrow::kBandPass)->getValue(), 0.0f);
    EXPECT_EQ(status(), "Band Pass Filter : Off");
}

} // namespace
