/*
 * Checks that LogicalProcessorCount lies between 1 and 512, and that it equals
 * hardware_concurrency capped at 512 whenever that value is known.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace keq {
namespace {

TEST(SystemInfo, LogicalProcessorCountIsTheMachinesWithinBounds)
{
    const int n = LogicalProcessorCount();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 512);
    const unsigned hw = std::thread::hardware_concurrency();
    if (hw > 0) {
        EXPECT_EQ(n, static_cast<int>(std::min(hw, 512u)));
    }
}

} // namespace
} // namespace keq
