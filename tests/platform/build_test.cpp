/*
 * Checks only that the test binary links GoogleTest and runs.
 */
#include <gtest/gtest.h>
TEST(Build, LinksGoogleTest)
{
    SUCCEED();
}
