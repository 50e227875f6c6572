#include "fxwindow/clock.h"

#include <time.h>

namespace fxwin
{

uint64_t tickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kTicksPerSecond +
           static_cast<uint64_t>(now.tv_nsec) * kTicksPerSecond / 1000000000u;
}

uint32_t tickMilliseconds()
{
    // Computed in 64 bits: ticks × 1000 overflows 32 bits after about 20
    // hours of uptime, which would send the clock backwards.
    return static_cast<uint32_t>(tickCount() * 1000u / kTicksPerSecond);
}

} // namespace fxwin
