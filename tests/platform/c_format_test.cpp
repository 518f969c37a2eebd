// Fixed C formats must write a decimal point whatever locale the process
// runs in: a GUI toolkit takes the desktop's locale, and a German one turns
// printf's "37.50" into "37,50".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/c_format.h"
#include "support/german_locale.h"

namespace keq {
namespace {

TEST(CFormatText, WritesWhatPrintfWritesInTheCLocale)
{
    EXPECT_EQ(CFormat("%.3f : 1", 2.4691), "2.469 : 1");
    EXPECT_EQ(CFormat("%.2f%%", 37.5), "37.50%");
    EXPECT_EQ(CFormat("%.0e", 3e16), "3e+16");
    EXPECT_EQ(CFormat("%.15g", 0.1), "0.1");
    EXPECT_EQ(CFormat("%s%d", "+", 3), "+3");
    EXPECT_EQ(CFormat("%s", ""), "");
}

TEST(CFormatText, HasNoLengthLimit)
{
    const std::string word(1000, 'x');
    const std::string text = CFormat("%s %.1f", word.c_str(), 1.25);
    EXPECT_EQ(text, word + " 1.2");
    EXPECT_EQ(CFormat("%.0f", 1e300).size(), 301u);
}

TEST(CFormatText, GermanProcessLocaleKeepsThePoint)
{
    test::ScopedGermanLocale german;
    KEQ_NEED_GERMAN_LOCALE(german);
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.2f", 37.5);
    ASSERT_STREQ(plain, "37,50") << "the locale must give printf a decimal comma";
    EXPECT_EQ(CFormat("%.2f", 37.5), "37.50");
    EXPECT_EQ(CFormat("%.3f : 1", 2469.0), "2469.000 : 1");
    EXPECT_EQ(CFormat("%'.0f", 1234567.0), "1234567") << "no grouping in the C locale";
    // The thread goes back to the process locale afterwards.
    std::snprintf(plain, sizeof plain, "%.1f", 0.5);
    EXPECT_STREQ(plain, "0,5");
    // Another thread formats the same way.
    std::string fromThread;
    std::thread([&fromThread] { fromThread = CFormat("%.2f", 12345.678); }).join();
    EXPECT_EQ(fromThread, "12345.68");
}

} // namespace
} // namespace keq
