// The Tirrow view component's entry: open creates a CEditor for the new
// instance, every other selector goes to the view base's dispatcher, and
// nothing that fails inside escapes as anything but a status.
#include "CEditor.h"

#include <memory>

extern "C" __attribute__((visibility("default"))) ComponentResult
CEditorEntry(ComponentParameters* params, void* storage)
{
    if (params == nullptr)
        return paramErr;
    return CatchStatus(
        [&]() -> OSStatus
        {
            if (params->what == kComponentOpenSelect)
            {
                const auto instance = ComponentParameter<ComponentInstance>(params, 0);
                // A constructor that throws leaves nothing behind: the
                // object is freed and the instance keeps no storage.
                auto editor = std::make_unique<CEditor>(instance);
                editor->PostConstructor();
                SetComponentInstanceStorage(instance,
                                            static_cast<ComponentBase*>(editor.release()));
                return noErr;
            }
            auto* editor = storage != nullptr
                               ? static_cast<AUCarbonViewBase*>(ComponentBase::FromStorage(storage))
                               : nullptr;
            return AUCarbonViewBase::ComponentEntryDispatch(params, editor);
        });
}
