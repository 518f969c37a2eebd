// The global operator new and delete of a program that counts allocations
// (support/allocation_counter.h).
#include "support/allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

void* CountedAllocation(std::size_t size) noexcept
{
    ++keq::test::tThreadAllocations;
    if (keq::test::gCountAllocations.load(std::memory_order_relaxed)) {
        keq::test::gAllocations.fetch_add(1, std::memory_order_relaxed);
        keq::test::gAllocatedBytes.fetch_add(static_cast<long long>(size),
                                             std::memory_order_relaxed);
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// Every plain form is replaced, the nothrow and array ones too: a form left to
// the runtime (std::stable_sort's buffer takes the nothrow one) would hand
// memory from another allocator to the free() below.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (void* p = CountedAllocation(size))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    if (void* p = CountedAllocation(size))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size);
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
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
