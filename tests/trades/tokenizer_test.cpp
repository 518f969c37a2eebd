/*
 * Exercises the delimiter tokenizer through its public walk. CountLineFields sizes a logical line,
 * GetFieldText reads the field at a position, NextFieldStart and NextFieldStartBefore step to the
 * next field, SkipLogicalLine jumps to the next record, and CountTextLines counts records. A
 * logical line is one physical line, or two when merge is set, and empty lines between records are
 * swallowed. The cases pin quoting, trimming, number cleanup, byte conversion to UTF-8, the
 * 1000-field cap, and that a zero byte ends the text.
 */
#include "trades/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keq {
namespace {

using namespace std::string_literals;

// Every field of the logical line at `lineStart`, walked the way the
// readers do it.
std::vector<std::string> Fields(std::string_view delims, std::string_view text, bool merge,
                                size_t lineStart = 0)
{
    std::vector<std::string> out;
    // The count is taken first so the loop reads exactly that many fields.
    const int n = CountLineFields(delims, text, lineStart, merge);
    // `end` bounds NextFieldStartBefore so that after the last field the position stays inside
    // this logical line instead of sliding into the next record.
    const size_t end = SkipLogicalLine(text, lineStart, merge);
    size_t p = lineStart;
    for (int k = 0; k < n; ++k) {
        out.push_back(GetFieldText(delims, text, p, merge));
        p = NextFieldStartBefore(delims, text, p, end);
    }
    return out;
}

struct FieldCase {
    const char* name;
    std::string delims;
    std::string text;
    bool merge;
    std::vector<std::string> fields;
};

class TokenizerFields : public ::testing::TestWithParam<FieldCase> { };

TEST_P(TokenizerFields, SplitsTheFirstLogicalLine)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(Fields(c.delims, c.text, c.merge), c.fields);
}

// Each case splits only the first logical line, so text after the first break (the "x" in the
// comma case) must not appear. The expected values show the conversions: "(250)" reads as "-250",
// "12%" as "12", quotes are stripped with their inner blanks kept, and bytes 0x80 and 0xE9 come
// back as UTF-8. With merge set, "a,b" and "c" join into one record and "d,e" is left for the
// next.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerFields,
    ::testing::Values(
        FieldCase{"comma", ",", "a,b,c\r\nx", false, {"a", "b", "c"}},
        FieldCase{"tab", "\t", "a\tb c\td\n", false, {"a", "b c", "d"}},
        FieldCase{"blankTwiceIsEmptyField", " ", "a b  c\n", false, {"a", "b", "", "c"}},
        FieldCase{"semicolonAtEndOfText", ";", "1;2;3", false, {"1", "2", "3"}},
        FieldCase{"severalDelimiters", "\t,", "a,b\tc\r\n", false, {"a", "b", "c"}},
        FieldCase{"emptySetIsOneField", "", "a,b c;d\r\n", false, {"a,b c;d"}},
        FieldCase{"quotesProtectDelimiter", ",", "a,\"1,5\",x\r\n", false, {"a", "1,5", "x"}},
        FieldCase{"quotesEndAtLogicalLine", ",", "\"a\r\nb\",c\r\n", false, {"a"}},
        FieldCase{"unbalancedQuoteRunsToLineEnd", ",", "a,\"b,c\r\nd\r\n", false, {"a", "b,c"}},
        FieldCase{"trailingCommaCrLf", ",", "a,b,\r\n", false, {"a", "b", "", ""}},
        FieldCase{"trailingCommaLf", ",", "a,b,\n", false, {"a", "b", ""}},
        FieldCase{"lastFieldWholeAtEndOfText", ",", "a,b,77", false, {"a", "b", "77"}},
        FieldCase{"mergedRecord", ",", "a,b\r\nc\r\nd,e\r\n", true, {"a", "b", "c"}},
        FieldCase{"mergedRecordLf", ",", "a\nb,c\nd\n", true, {"a", "b", "c"}},
        FieldCase{"crOnlyBreaks", ",", "a,b\rc,d\r", false, {"a", "b"}},
        FieldCase{"trimSetIgnoresDelimiters", "\t", "x; \tnext\n", false, {"x", "next"}},
        FieldCase{
            "bracketsAndPercent", ",", "(250),12%,\"$1,000\"\n", false, {"-250", "12", "$1,000"}},
        FieldCase{"trimKeepsInnerBlanksOfQuoted", ",", "\" ES \",x\n", false, {" ES ", "x"}},
        FieldCase{
            "windows1252Bytes", ",", "\x80 5,caf\xE9\n", false, {"\xE2\x82\xAC 5", "caf\xC3\xA9"}},
        FieldCase{"zeroByteEndsText", ",", "a,b\0c,d\n"s, false, {"a", "b"}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// SkipLogicalLine is the loop step. The empty line after the header is skipped rather than giving
// an empty row. The last record "5,6" has no break and still counts, because the loop runs until p
// reaches text.size().
TEST(Tokenizer, WalksRecordsLineByLine)
{
    const std::string text = "h1,h2\r\n\r\n1,2\r\n3,4\n5,6";
    std::vector<std::vector<std::string>> rows;
    for (size_t p = 0; p < text.size(); p = SkipLogicalLine(text, p, false))
        rows.push_back(Fields(",", text, false, p));
    const std::vector<std::vector<std::string>> expected = {
        {"h1", "h2"}, {"1", "2"}, {"3", "4"}, {"5", "6"}};
    EXPECT_EQ(rows, expected);
}

TEST(Tokenizer, NextFieldStartFindsTheLineEndItself)
{
    const std::string text = "a,b\r\nc,d\r\n";
    EXPECT_EQ(NextFieldStart(",", text, 0, 0, false), 2u);
    EXPECT_EQ(NextFieldStart(",", text, 2, 0, false), 5u); // past CR LF: the end of the line
    EXPECT_EQ(NextFieldStart(",", text, 2, 0, true), 5u);  // merged: the second line's first field
    EXPECT_EQ(NextFieldStart(",", text, 7, 0, true), 10u);
}

TEST(Tokenizer, SkipLogicalLineSwallowsEmptyLinesAndStopsAtTheEnd)
{
    const std::string text = "ab\r\n\r\ncd\nef";
    // Without merge, "ab\r\n\r\n" is one step of 6 bytes: the break and the empty line after it
    // are consumed together. With merge the step also takes "cd\n", reaching 9.
    EXPECT_EQ(SkipLogicalLine(text, 0, false), 6u);
    EXPECT_EQ(SkipLogicalLine(text, 0, true), 9u);
    EXPECT_EQ(SkipLogicalLine(text, 9, true), text.size());
    EXPECT_EQ(SkipLogicalLine(text, text.size(), false), text.size());
    // A start beyond the end is clamped to text.size() rather than returned as given.
    EXPECT_EQ(SkipLogicalLine(text, text.size() + 50, false), text.size());
    const std::string withZero = "ab\0cd\n"s;
    // The zero byte at index 2 ends the text for both SkipLogicalLine and TokenizerText, so "cd"
    // is never seen.
    EXPECT_EQ(SkipLogicalLine(withZero, 0, false), 2u);
    EXPECT_EQ(TokenizerText(withZero), "ab");
}

struct LineCountCase {
    const char* name;
    std::string delims;
    std::string text;
    bool merge;
    int lines;
};

class TokenizerLineCount : public ::testing::TestWithParam<LineCountCase> { };

TEST_P(TokenizerLineCount, CountsLogicalLines)
{
    const LineCountCase& c = GetParam();
    EXPECT_EQ(CountTextLines(c.delims, c.text, c.merge), c.lines);
}

// Lines made only of blanks and delimiters count in the middle but are dropped at the end. A tab
// is blank only when it is a delimiter. Merged counting pairs lines up and rounds an odd count up:
// three lines give 2. The zero byte after "b" cuts the text to two lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerLineCount,
    ::testing::Values(LineCountCase{"empty", ",", "", false, 0},
                      LineCountCase{"emptyLinesVanish", ",", "r1\r\n\r\nr2\r\n", false, 2},
                      LineCountCase{"noFinalBreak", ",", "r1\nr2", false, 2},
                      LineCountCase{"crOnly", ",", "a\rb\rc", false, 3},
                      LineCountCase{"mixedBreakRuns", ",", "a\n\rb\r\n\r\n\nc", false, 3},
                      LineCountCase{"trailingBlankLinesDropped", ",", "r1\r\n,, ,\r\n \r\n", false,
                                    1},
                      LineCountCase{"blankLineInMiddleCounts", ",", "r1\r\n,,\r\nr2\r\n", false, 3},
                      LineCountCase{"tabIsNotBlankUnlessDelimiter", ",", "a\n\t\n", false, 2},
                      LineCountCase{"tabDelimiterIsBlank", "\t", "a\n\t\n", false, 1},
                      LineCountCase{"onlyBlankLines", ";", " ;\n;;\n", false, 0},
                      LineCountCase{"mergedPairs", ",", "a\r\nb\r\nc\r\nd\r\n", true, 2},
                      LineCountCase{"mergedOddCount", ",", "a\nb\nc\n", true, 2},
                      LineCountCase{"zeroByteEndsText", ",", "a\nb\0\nc\nd\n"s, false, 2}),
    [](const ::testing::TestParamInfo<LineCountCase>& info) {
        return std::string(info.param.name);
    });

TEST(Tokenizer, FieldsPerLineAreCappedAtOneThousand)
{
    // 1200 commas would make 1201 fields, but the count stops at 1000. A start at or past the end
    // of the text gives 0 fields.
    const std::string line = std::string(1200, ',') + "\r\n";
    EXPECT_EQ(CountLineFields(",", line, 0, false), 1000);
    EXPECT_EQ(CountLineFields(",", "", 0, false), 0);
    EXPECT_EQ(CountLineFields(",", "x", 5, false), 0);
}

TEST(Tokenizer, RaggedRowsKeepTheirOwnFieldCounts)
{
    // Records need not share a width: each count comes from its own line, giving 3, 1 and 2.
    const std::string text = "a,b,c\r\nd\r\ne,f\r\n";
    std::vector<int> counts;
    for (size_t p = 0; p < text.size(); p = SkipLogicalLine(text, p, false))
        counts.push_back(CountLineFields(",", text, p, false));
    EXPECT_EQ(counts, (std::vector<int>{3, 1, 2}));
}

TEST(Tokenizer, HugeFieldsAreTakenWhole)
{
    // A 4 MB field shows that a single field has no length limit; only the number of fields per
    // line is capped.
    const std::string big(4'000'000, 'x');
    const std::string text = big + ",y\r\n";
    EXPECT_TRUE(Fields(",", text, false) == (std::vector<std::string>{big, "y"}));

    // A quoted field full of delimiters and a line of many short fields.
    const std::string quoted = "\"" + std::string(1'000'000, ',') + "\",z\n";
    const auto f = Fields(",", quoted, false);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(f[0] == std::string(1'000'000, ',')); // protected by the quotes
    EXPECT_EQ(f[1], "z");

    std::string many;
    // With 200000 short fields on one line, the field count still stops at 1000 and the line count
    // stays 1.
    for (int i = 0; i < 200'000; ++i)
        many += "1,";
    many += "\n";
    EXPECT_EQ(CountLineFields(",", many, 0, false), 1000);
    EXPECT_EQ(CountTextLines(",", many, false), 1);
}

TEST(Tokenizer, ArbitraryBytesAreSafe)
{
    // Every byte value, in every position of a short line, through every
    // function: must never read past the text (checked under ASan).
    for (int b = 0; b < 256; ++b) {
        // Each byte is tried in four shapes: alone, after a letter, after an opening quote, and
        // before a lone CR. Every start position up to and including t.size() is tried in both
        // merge modes, and the delimiter set includes blank and tab.
        for (const std::string& t : {std::string(1, char(b)), std::string("a") + char(b),
                                     std::string("\"") + char(b), std::string(1, char(b)) + "\r"}) {
            for (bool merge : {false, true}) {
                const int lines = CountTextLines(",; \t", t, merge);
                EXPECT_GE(lines, 0);
                for (size_t p = 0; p <= t.size(); ++p) {
                    (void)GetFieldText(",; \t", t, p, merge);
                    EXPECT_LE(NextFieldStart(",; \t", t, p, 0, merge), t.size());
                    EXPECT_LE(SkipLogicalLine(t, p, merge), t.size());
                    EXPECT_LE(CountLineFields(",; \t", t, p, merge), kMaxLineFields);
                }
            }
        }
    }
}

} // namespace
} // namespace keq
