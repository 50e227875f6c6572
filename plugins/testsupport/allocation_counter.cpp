/*
 * Replaces the program's global operator new and delete with malloc and free, and counts each new
 * made while a Watch is alive. The watching flag and the count are shared by all Watches:
 * constructing one zeroes the count and starts counting, and destroying one stops it.
 */
#include "allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{

bool watching = false;
int count = 0;

void* allocate(std::size_t n)
{
    if (watching)
        ++count;
    // A zero-byte request takes one byte, so a successful new never returns null for size 0.
    return std::malloc(n != 0 ? n : 1);
}

} // namespace

namespace allocation_counter
{

Watch::Watch()
{
    count = 0;
    watching = true;
}

Watch::~Watch()
{
    watching = false;
}

int Watch::allocations() const
{
    return count;
}

} // namespace allocation_counter

void* operator new(std::size_t n)
{
    // Null from malloc means out of memory; the throwing forms throw bad_alloc, while the nothrow
    // forms pass null on.
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return allocate(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
