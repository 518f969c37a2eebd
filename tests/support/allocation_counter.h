#pragma once
// Test and benchmark support: counts operator new calls, and the bytes they
// ask for, while `gCountAllocations` is set, so that a test can show that a
// repeated run allocates nothing or that a load stays within a memory
// budget (the bytes are a sum over every call, freed or not: an upper bound
// of the peak). The counting operator new and delete replace the global ones
// in support/allocation_counter.cpp, which a program that uses these
// counters links once.
#include <atomic>

namespace keq::test {
inline std::atomic<bool> gCountAllocations{false};
inline std::atomic<long> gAllocations{0};
inline std::atomic<long long> gAllocatedBytes{0};
// Allocations made by the calling thread, counted whether or not
// `gCountAllocations` is set.
inline thread_local long tThreadAllocations = 0;
} // namespace keq::test
