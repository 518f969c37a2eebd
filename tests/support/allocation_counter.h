#pragma once
// Test and benchmark support: counts operator new calls, and the bytes they
// ask for, while `gCountAllocations` is set, so that a test can show that a
// repeated run allocates nothing or that a load stays within a memory
// budget (the bytes are a sum over every call, freed or not: an upper bound
// of the peak). This replaces the global operator new and delete: include
// it in one source file of a program only.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace keq::test {
inline std::atomic<bool> gCountAllocations{false};
inline std::atomic<long> gAllocations{0};
inline std::atomic<long long> gAllocatedBytes{0};
} // namespace keq::test

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (keq::test::gCountAllocations.load(std::memory_order_relaxed)) {
        keq::test::gAllocations.fetch_add(1, std::memory_order_relaxed);
        keq::test::gAllocatedBytes.fetch_add(static_cast<long long>(size),
                                             std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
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
