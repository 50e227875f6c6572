/*
 * Runs one distortion stage per sample. set_attr stores gain and level whole as shared fields.
 * Each dsp call loads both, passes the gain through dist_mxr_drive, applies dist_mxr_step to the
 * sample and keeps the result for get_output. Unknown attributes are ignored on write and read
 * back as zero.
 */
#include "dist_mxr.h"

#include "csd_internal.h"

void dist_mxr_init(dist_mxr_struct* state)
{
    state->gain = 0.0f;
    state->level = 0.0f;
    state->output = 0.0f;
}

void dist_mxr_free(dist_mxr_struct* state)
{
    (void)state;
}

/* The gain and the level may be read by a processing thread meanwhile. */
void dist_mxr_set_attr(dist_mxr_struct* state, int attribute, float value)
{
    if (attribute == DIST_MXR_ATTR_GAIN)
        CSD_STORE_SHARED(state->gain, value);
    else if (attribute == DIST_MXR_ATTR_LEVEL)
        CSD_STORE_SHARED(state->level, value);
}

float dist_mxr_get_attr(const dist_mxr_struct* state, int attribute)
{
    if (attribute == DIST_MXR_ATTR_GAIN)
        return CSD_LOAD_SHARED(state->gain);
    if (attribute == DIST_MXR_ATTR_LEVEL)
        return CSD_LOAD_SHARED(state->level);
    return 0.0f;
}

float dist_mxr_dsp(dist_mxr_struct* state, float x)
{
    /* The two loads are independent, so one sample may pair an old gain with a new level. */
    state->output = dist_mxr_step(dist_mxr_drive(CSD_LOAD_SHARED(state->gain)),
                                  CSD_LOAD_SHARED(state->level), x);
    return state->output;
}

float dist_mxr_get_output(const dist_mxr_struct* state)
{
    return state->output;
}
