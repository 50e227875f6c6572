// The system's tick counter (1/60 s), by which the editors time their idle
// steps, and the order of its millisecond stamps.
#pragma once

#include <cstdint>

namespace fxwin
{

constexpr uint32_t kTicksPerSecond = 60;

// Ticks of 1/60 s since an arbitrary start, from the monotonic clock.
uint64_t tickCount();

// The tick counter in milliseconds (so in 1/60 s steps), wrapping at 2^32.
uint32_t tickMilliseconds();

// Whether millisecond stamp a lies before b. The stamps wrap at 2^32 (about
// 49.7 days); comparing their difference keeps the order right across the
// wrap, where a plain comparison would stall an idle step until the counter
// caught up again.
inline bool isBefore(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) < 0;
}

} // namespace fxwin
