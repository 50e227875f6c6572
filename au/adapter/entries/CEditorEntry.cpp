// The Tirrow view component's entry, through the generic entry logic: open
// creates a CEditor, everything else goes to the Carbon view base's
// dispatcher; failures come back as status codes.
#include "CEditor.h"

extern "C" __attribute__((visibility("default"))) ComponentResult
CEditorEntry(ComponentParameters* params, void* storage)
{
    if (params == nullptr)
        return paramErr;
    return ComponentEntryPoint<CEditor>::Dispatch(params, storage);
}
