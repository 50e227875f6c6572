/* Helpers shared by the library's sources; not part of the public interface. */
#ifndef CSD_INTERNAL_H
#define CSD_INTERNAL_H

#include <stdint.h>

/* Truncation toward zero that is defined for every float: values beyond the
 * int32 range saturate, NaN gives nan_value. Attribute values arrive from
 * callers unchecked, and a plain cast of such values is undefined. */
static inline int32_t csd_truncate(float v, int32_t nan_value)
{
    if (v != v)
        return nan_value;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)v;
}

/* Coefficients and settings that a processing thread reads while another
 * thread's set_attr rewrites them: each is stored and loaded whole, as a
 * relaxed atomic (a plain move on the processors we build for), so that a
 * reader sees an old or a new value and never a torn one. Nothing orders one
 * field against another: a reader that needs a consistent set checks it. */
#define CSD_STORE_SHARED(field, value)                                                             \
    do                                                                                             \
    {                                                                                              \
        __typeof__(field) csd_stored_ = (value);                                                   \
        __atomic_store(&(field), &csd_stored_, __ATOMIC_RELAXED);                                  \
    } while (0)

#define CSD_LOAD_SHARED(field)                                                                     \
    __extension__({                                                                                \
        __typeof__((field) + 0) csd_loaded_; /* without the field's const */                       \
        __atomic_load(&(field), &csd_loaded_, __ATOMIC_RELAXED);                                   \
        csd_loaded_;                                                                               \
    })

#endif
