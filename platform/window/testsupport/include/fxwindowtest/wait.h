// Waiting in tests for what an event loop brings about.
#pragma once

#include <chrono>
#include <functional>

namespace windowtest
{

// Runs `step` (a turn of the event loop) until `done` holds or `seconds`
// pass; whether it held.
inline bool stepUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        step();
        if (done())
            return true;
    }
    return false;
}

} // namespace windowtest
