// The global operator new and delete of a program that counts allocations
// (support/allocation_counter.h).
#include "support/allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++keq::test::tThreadAllocations;
    if (keq::test::gCountAllocations.load(std::memory_order_relaxed)) {
        keq::test::gAllocations.fetch_add(1, std::memory_order_relaxed);
        keq::test::gAllocatedBytes.fetch_add(static_cast<long long>(size),
                                             std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The pair is malloc/free underneath, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Kept out of line: inlined into a caller, free() would seem to release
// memory from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
