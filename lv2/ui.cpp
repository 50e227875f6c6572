// The LV2 UI: the effect's own editor in the host's window. The UI makes an
// effect instance of its own, never connected to audio, because the editor
// expects an effect to read and set; the host's port values reach it through
// that instance's setParameter (which moves the editor's controls), and the
// editor's automation and edit gestures come back through the host callback
// as port writes and touch gestures. No access to the plug-in instance is
// needed.
#include "fxwindow/window.h"
#include "hostedeffect.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#ifndef FX_LV2_URI
#error "FX_LV2_URI names the plug-in"
#endif

namespace fxlv2
{

namespace
{

// The window the editor made in the parent, which is the UI's widget. The
// editor made it on this thread's connection to the server, so the window
// layer knows it without asking the server (a host's parent may belong to a
// connection of the host's own). An editor that draws straight into the
// parent has the parent as its widget.
LV2UI_Widget editorWindow(void* parent)
{
    const uintptr_t child = fxwin::newestChildX11(reinterpret_cast<uintptr_t>(parent));
    return child ? reinterpret_cast<LV2UI_Widget>(child) : parent;
}

class Ui : public EffectHost
{
public:
    static Ui* instantiate(LV2UI_Write_Function write, LV2UI_Controller controller,
                           LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~Ui() override;

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();

    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float opt) override;

private:
    Ui() = default;
    void touch(VstInt32 index, bool grabbed);

    AudioEffectX* effect = nullptr;
    PortLayout layout;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touchFeature = nullptr;
    bool open = false;
};

Ui* Ui::instantiate(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                    const LV2_Feature* const* features)
{
    void* parent = nullptr;
    bool hasParent = false;
    std::unique_ptr<Ui> self(new Ui);
    for (int i = 0; features && features[i]; ++i)
    {
        const char* uri = features[i]->URI;
        if (!std::strcmp(uri, LV2_UI__parent))
        {
            parent = features[i]->data;
            hasParent = true;
        }
        else if (!std::strcmp(uri, LV2_UI__resize))
            self->resize = static_cast<const LV2UI_Resize*>(features[i]->data);
        else if (!std::strcmp(uri, LV2_UI__touch))
            self->touchFeature = static_cast<const LV2UI_Touch*>(features[i]->data);
    }
    if (!hasParent || !parent)
    {
        std::fprintf(stderr, "%s: the host gives the UI no parent window (%s)\n", FX_LV2_URI,
                     LV2_UI__parent);
        return nullptr;
    }
    self->write = write;
    self->controller = controller;
    self->effect = createHostedEffect(*self);
    if (!self->effect)
    {
        std::fprintf(stderr, "%s: the effect could not be created for the UI\n", FX_LV2_URI);
        return nullptr;
    }
    self->layout = PortLayout::of(*self->effect);
    if (!(self->effect->getAeffect()->flags & effFlagsHasEditor))
    {
        std::fprintf(stderr, "%s: the effect has no editor\n", FX_LV2_URI);
        return nullptr;
    }
    ERect* rect = nullptr;
    self->effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f);
    if (!self->effect->dispatcher(effEditOpen, 0, 0, parent, 0.0f))
    {
        std::fprintf(stderr, "%s: the editor did not open\n", FX_LV2_URI);
        return nullptr;
    }
    self->open = true;
    *widget = editorWindow(parent);
    rect = nullptr;
    self->effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect && self->resize)
        self->resize->ui_resize(self->resize->handle, rect->right - rect->left,
                                rect->bottom - rect->top);
    return self.release();
}

Ui::~Ui()
{
    if (open)
        effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    destroyHostedEffect(effect);
}

void Ui::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (format != 0 || size != sizeof(float) || !buffer || !layout.isControl(port))
        return;
    const float value = *static_cast<const float*>(buffer);
    const auto index = static_cast<VstInt32>(port - layout.firstControl());
    // Hosts send every port's value when the UI opens, and again with each
    // preset: an editor that names the last changed parameter must hear
    // only real changes.
    if (!(value >= 0.0f && value <= 1.0f) || value == effect->getParameter(index))
        return;
    effect->setParameter(index, value);
}

int Ui::idle()
{
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    return 0;
}

void Ui::touch(VstInt32 index, bool grabbed)
{
    if (touchFeature && index >= 0 && static_cast<uint32_t>(index) < layout.parameters)
        touchFeature->touch(touchFeature->handle, layout.firstControl() + index, grabbed);
}

VstIntPtr Ui::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterAutomate:
        if (index >= 0 && static_cast<uint32_t>(index) < layout.parameters && write)
            write(controller, layout.firstControl() + static_cast<uint32_t>(index), sizeof(float),
                  0, &opt);
        return 0;
    case audioMasterBeginEdit:
        touch(index, true);
        return 1;
    case audioMasterEndEdit:
        touch(index, false);
        return 1;
    case audioMasterSizeWindow:
        if (resize)
            return resize->ui_resize(resize->handle, index, static_cast<int>(value)) == 0;
        return 0;
    default:
        return EffectHost::answer(opcode, index, value, ptr, opt);
    }
}

LV2UI_Handle instantiateCallback(const LV2UI_Descriptor*, const char*, const char*,
                                 LV2UI_Write_Function write, LV2UI_Controller controller,
                                 LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    return Ui::instantiate(write, controller, widget, features);
}

void cleanupCallback(LV2UI_Handle ui)
{
    delete static_cast<Ui*>(ui);
}

void portEventCallback(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format,
                       const void* buffer)
{
    static_cast<Ui*>(ui)->portEvent(port, size, format, buffer);
}

int idleCallback(LV2UI_Handle ui)
{
    return static_cast<Ui*>(ui)->idle();
}

const LV2UI_Idle_Interface kIdle = {idleCallback};

const void* extensionData(const char* uri)
{
    if (!std::strcmp(uri, LV2_UI__idleInterface))
        return &kIdle;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {
    FX_LV2_URI "#ui", instantiateCallback, cleanupCallback, portEventCallback, extensionData,
};

} // namespace

} // namespace fxlv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &fxlv2::kDescriptor : nullptr;
}
