/*
 * Tests the text conversions. Each byte decodes from Windows-1252 to UTF-8, and UTF-8 encodes back
 * with a question mark for whatever the code page lacks or what is broken. UTF-8 and UTF-16
 * convert in both directions, with U+FFFD replacing ill-formed input. DecodeWindows1252 yields
 * UTF-8, so the byte test passes its result through Utf8ToUtf16 to compare a single UTF-16 unit
 * per byte.
 */
#include "platform/codec_1252.h"

#include <gtest/gtest.h>

namespace keq {
namespace {

TEST(Windows1252, DecodesTheWholeHighHalf)
{
    // 0x80..0x9F, with the five undefined bytes kept as C1 controls.
    const char16_t c1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // Outside 0x80..0x9F each byte maps to the code point with the same number, so 0xE4
        // decodes to U+00E4.
        const char16_t expected = (b >= 0x80 && b < 0xA0) ? c1[b - 0x80] : static_cast<char16_t>(b);
        EXPECT_EQ(Utf8ToUtf16(DecodeWindows1252(byte)), std::u16string(1, expected))
            << "byte " << b;
    }
}

TEST(Windows1252, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // This holds for all 256 bytes only because the five undefined bytes decode to C1 controls
    // that encode back to themselves rather than to '?'.
    EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}

TEST(Windows1252, EncodesWithQuestionMarksForWhatItLacks)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string bytes;
    };
    // A valid character outside the code page gives one '?' whatever its length. A truncated
    // sequence also gives one '?'. Overlong, surrogate, over-range or invalid lead sequences give
    // one '?' per byte.
    const Case cases[] = {
        {"ascii", "Trade 1,2", "Trade 1,2"},
        {"euro and quotes", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", "\x80 \x93x\x94"},
        {"latin-1", "M\xC3\xBCnchen \xC3\xBF", "M\xFCnchen \xFF"},
        {"cjk",
         "a\xE4\xB8\xAD"
         "b",
         "a?b"},
        {"astral", "\xF0\x9D\x84\x9E", "?"},
        {"narrow nbsp",
         "1\xE2\x80\xAF"
         "2",
         "1?2"},
        {"lone continuation", "a\x80z", "a?z"},
        {"truncated two-byte", "a\xC3", "a?"},
        {"truncated three-byte then ascii", "\xE2\x82x", "?x"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"invalid lead", "\xFF\xFE", "??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeWindows1252(c.utf8), c.bytes) << c.name;
}

TEST(Utf16, ConvertsBothWaysAndReplacesBrokenInput)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // Well-formed text must survive both directions unchanged, including an embedded NUL and
    // U+10FFFF.
    const Case valid[] = {
        {"empty", "", u""},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
        {"nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : valid) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    }

    // As with the encoder's '?', a truncated sequence becomes one U+FFFD, while an encoded
    // surrogate becomes one per byte.
    EXPECT_EQ(Utf8ToUtf16("a\xC3"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98"), u"\uFFFD");

    const std::u16string loneHigh = {0xD800, u'x'};
    const std::u16string loneLow = {u'x', 0xDC00};
    // Surrogates join only when a high unit comes before a low one; a lone unit or a reversed pair
    // gives U+FFFD per unit.
    const std::u16string swapped = {0xDE00, 0xD83D};
    EXPECT_EQ(Utf16ToUtf8(loneHigh), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(loneLow), "x\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(swapped), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace keq
