// The entries of the FxTestView.component bundle: the test effect and its
// view, each through the generic entry logic.
#include "testview.h"

extern "C" __attribute__((visibility("default"))) ComponentResult
FxTestViewEffectEntry(ComponentParameters* params, void* storage)
{
    if (params == nullptr)
        return paramErr;
    return ComponentEntryPoint<testview::ViewTestEffect>::Dispatch(params, storage);
}

extern "C" __attribute__((visibility("default"))) ComponentResult
FxTestViewEditorEntry(ComponentParameters* params, void* storage)
{
    if (params == nullptr)
        return paramErr;
    return ComponentEntryPoint<testview::ViewTestEditor>::Dispatch(params, storage);
}
