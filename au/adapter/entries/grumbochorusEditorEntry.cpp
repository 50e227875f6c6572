// The GrumboChorus view component's entry, through the generic entry logic:
// open creates a grumbochorusEditor, everything else goes to the Carbon view
// base's dispatcher; failures come back as status codes.
#include "grumbochorusEditor.h"

extern "C" __attribute__((visibility("default"))) ComponentResult
grumbochorusEditorEntry(ComponentParameters* params, void* storage)
{
    if (params == nullptr)
        return paramErr;
    return ComponentEntryPoint<grumbochorusEditor>::Dispatch(params, storage);
}
