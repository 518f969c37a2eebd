/*
 * Checks the thread-local rand-style generator. Reseeding with CrtSrand restarts the same
 * sequence, values stay within 0..kCrtRandMax, and each thread keeps separate state. CrtRandS
 * draws from a separate secure source and reports success through its return value.
 */
#include "platform/crt_random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace keq {
namespace {

// The first five draws after seeding with 1; every test that seeds 1 compares against these.
const std::vector<int> kSeedOneStart = {41, 18467, 6334, 26500, 19169};

std::vector<int> Draw(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(CrtRand());
    return v;
}

TEST(CrtRand, ReproducesTheRuntimeSequence)
{
    CrtSrand(1);
    EXPECT_EQ(Draw(5), kSeedOneStart);
    CrtSrand(1);
    EXPECT_EQ(Draw(5), kSeedOneStart);
}

TEST(CrtRand, StaysWithinRandMax)
{
    CrtSrand(0xFFFFFFFFu);
    int lo = kCrtRandMax, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kCrtRandMax);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Over 100000 draws both ends of the range should be reached to within 16.
    EXPECT_LT(lo, 16);
    EXPECT_GT(hi, kCrtRandMax - 16);
}

TEST(CrtRand, EachThreadHasItsOwnState)
{
    CrtSrand(1);
    EXPECT_EQ(CrtRand(), 41);

    std::vector<int> fresh, reseeded;
    std::thread a([&] { fresh = Draw(5); }); // never seeded: starts at seed 1
    std::thread b([&] {
        CrtSrand(12345);
        Draw(1000);
        CrtSrand(1);
        reseeded = Draw(5);
    });
    a.join();
    b.join();

    EXPECT_EQ(fresh, kSeedOneStart);
    EXPECT_EQ(reseeded, kSeedOneStart);
    // This thread's sequence went on undisturbed.
    EXPECT_EQ(CrtRand(), 18467);
    EXPECT_EQ(CrtRand(), 6334);
}

TEST(CrtRandS, DrawsFromTheSecureSource)
{
    uint32_t first = 0;
    ASSERT_TRUE(CrtRandS(first));
    bool differs = false;
    // Nine equal secure draws in a row would point to a stuck source; the loop stops at the first
    // difference.
    for (int i = 0; i < 8 && !differs; ++i) {
        uint32_t v = 0;
        ASSERT_TRUE(CrtRandS(v));
        differs = v != first;
    }
    EXPECT_TRUE(differs);
}

} // namespace
} // namespace keq
