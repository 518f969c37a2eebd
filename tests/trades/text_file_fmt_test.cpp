/*
 * Checks the import layout in TextFileFmt: delimiter flags, line-skip and two-line-merge options,
 * and a code array of which the first columnCount entries are used. Presets, assignment and Clamp
 * are checked for which fields they set and how far they trust columnCount. One test feeds a
 * sample export through the tokenizer functions using the TradeStation preset's codes, to confirm
 * the column positions match. Serialize is checked for its int32 record order, for round trips,
 * and for reading out-of-range or truncated records.
 */
#include "trades/text_file_fmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive.h"
#include "trades/tokenizer.h"

namespace keq {
namespace {

std::vector<int32_t> Codes(const TextFileFmt& f)
{
    // Only the used prefix of the codes is compared. Codes beyond columnCount are checked on their
    // own.
    return std::vector<int32_t>(f.columnCodes.begin(), f.columnCodes.begin() + f.UsedColumns());
}

TEST(TextFileFmt, EmptyAndDefaultLayouts)
{
    TextFileFmt f;
    EXPECT_EQ(f.commaDelimiter, 1);
    EXPECT_EQ(f.tabDelimiter + f.spaceDelimiter + f.semicolonDelimiter + f.skipFirstLines +
                  f.mergeTwoLines,
              0);
    EXPECT_EQ(f.columnCount, 0);
    for (int32_t c : f.columnCodes)
        ASSERT_EQ(c, ColSkip);

    f.tabDelimiter = 1;
    f.skipFirstLines = 1;
    f.linesToSkip = 7;
    // These codes are set before SetDefault to see which ones it leaves as they are.
    f.columnCodes[13] = ColExitTime;
    f.columnCodes[999] = ColRisk;
    f.SetDefault();
    EXPECT_EQ(f.DelimiterSet(), ",");
    EXPECT_EQ(f.skipFirstLines, 0);
    EXPECT_EQ(f.linesToSkip, 0);
    EXPECT_EQ(Codes(f), (std::vector<int32_t>{10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13}));
    // Codes past the thirteen used ones are left alone.
    EXPECT_EQ(f.columnCodes[13], ColExitTime);
    EXPECT_EQ(f.columnCodes[999], ColRisk);

    // Unlike SetDefault, SetEmpty resets every code, including those past the count.
    f.SetEmpty();
    EXPECT_TRUE(f.SameLayout(TextFileFmt()));
    EXPECT_EQ(f.columnCodes[999], ColSkip);
}

TEST(TextFileFmt, AssignmentCopiesOnlyTheUsedCodes)
{
    TextFileFmt src;
    src.columnCount = 2;
    src.columnCodes[0] = ColSymbol;
    src.columnCodes[1] = ColProfitLoss;
    src.columnCodes[2] = ColRisk; // beyond the count: not copied
    src.semicolonDelimiter = 1;
    src.linesToSkip = 3;

    TextFileFmt dst;
    dst.columnCodes[1] = ColSize;
    dst.columnCodes[2] = ColAtr;
    // Assignment copies the options and the codes below the count. dst's third code (ColAtr)
    // survives because it lies past src's count of 2.
    dst = src;
    EXPECT_EQ(dst.columnCount, 2);
    EXPECT_EQ(dst.semicolonDelimiter, 1);
    EXPECT_EQ(dst.linesToSkip, 3);
    EXPECT_EQ(dst.columnCodes[0], ColSymbol);
    EXPECT_EQ(dst.columnCodes[1], ColProfitLoss);
    EXPECT_EQ(dst.columnCodes[2], ColAtr);

    // A hostile count copies at most the 1000 codes there are.
    src.columnCount = 5000;
    // A count of 5000 is capped at 1000, so the third code is now copied.
    dst = src;
    EXPECT_EQ(dst.columnCodes[2], ColRisk);
    src.columnCount = -3;
    dst.columnCodes[0] = ColSize;
    // A negative count copies no codes.
    dst = src;
    EXPECT_EQ(dst.columnCodes[0], ColSize);
}

TEST(TextFileFmt, TradeStationPresetCodes)
{
    TextFileFmt f;
    f.tabDelimiter = 1;
    f.commaDelimiter = 0;
    f.columnCodes[40] = ColSymbol;
    // Unlike SetDefault, the preset sets every code past its 26 to ColSkip, as the check on index
    // 40 shows.
    f.SetTradeStationPreset();
    EXPECT_EQ(f.skipFirstLines, 1);
    EXPECT_EQ(f.linesToSkip, 4);
    EXPECT_EQ(f.mergeTwoLines, 1);
    EXPECT_EQ(f.DelimiterSet(), "\t"); // delimiter flags untouched
    ASSERT_EQ(f.columnCount, 26);
    std::vector<int32_t> expected(26, ColSkip);
    expected[1] = ColLongShort;
    expected[2] = ColEntryDate;
    expected[4] = ColEntryPrice;
    expected[6] = ColSize;
    expected[7] = ColProfitLoss;
    expected[16] = ColExitDate;
    expected[18] = ColExitPrice;
    EXPECT_EQ(Codes(f), expected);
    EXPECT_EQ(f.columnCodes[40], ColSkip);
}

// A trade list exported in the shape the preset expects: four heading
// lines, then each trade on two lines, the exit half starting at column 16.
TEST(TextFileFmt, TradeStationPresetFindsItsColumnsInAnExport)
{
    // The first trade line has 16 fields (0 to 15), so the exit line's date, time and price fall
    // at merged columns 16, 17 and 18.
    const std::string text =
        "Strategy Performance Report\r\n"
        "Demo Strategy ES 5 min\r\n"
        "Generated 03/20/2021\r\n"
        "#\tType\tDate\tTime\tPrice\tSignal\tShares\tProfit\tCum\tRun-"
        "up\tDrawdown\tE\tF\tG\tH\tI\r\n"
        "1\tBuy\t03/15/"
        "2021\t09:35\t3,925.25\tLE\t2\t$1,250.00\t$1,250.00\t$1,400.00\t($150.00)"
        "\tx\tx\tx\tx\tx\r\n"
        "03/16/2021\t15:10\t3,937.75\tLX\t\t12.5%\t\t\r\n"
        "2\tSell "
        "Short\t03/17/"
        "2021\t10:00\t3,950.00\tSE\t1\t($300.00)\t$950.00\t$50.00\t($350.00)\tx\tx\tx\tx\tx\r\n"
        "03/17/2021\t14:00\t3,956.00\tSX\t\t-0.2%\t\t\r\n";
    TextFileFmt f;
    f.tabDelimiter = 1;
    f.commaDelimiter = 0;
    f.SetTradeStationPreset();
    const std::string delims = f.DelimiterSet();

    size_t p = 0;
    for (int i = 0; i < f.linesToSkip; ++i)
        p = SkipLogicalLine(text, p, false);
    // With merging on, the four physical lines after the heading count as 2 records.
    ASSERT_EQ(CountTextLines(delims, std::string_view(text).substr(p), true), 2);

    std::vector<std::vector<std::string>> records;
    for (; p < text.size(); p = SkipLogicalLine(text, p, true)) {
        const size_t end = SkipLogicalLine(text, p, true);
        // Fields past columnCount are ignored.
        const int n = std::min(CountLineFields(delims, text, p, true), f.columnCount);
        std::vector<std::string> byCode(kTradeColumnCodeCount);
        size_t q = p;
        for (int k = 0; k < n; ++k) {
            const int32_t code = f.columnCodes[k];
            if (code != ColSkip)
                byCode[code] = GetFieldText(delims, text, q, true);
            // Limiting the search to end keeps a field from running into the next record.
            q = NextFieldStartBefore(delims, text, q, end);
        }
        records.push_back(byCode);
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][ColLongShort], "Buy");
    EXPECT_EQ(records[0][ColEntryDate], "03/15/2021");
    EXPECT_EQ(records[0][ColEntryPrice], "3,925.25");
    EXPECT_EQ(records[0][ColSize], "2");
    EXPECT_EQ(records[0][ColProfitLoss], "$1,250.00");
    EXPECT_EQ(records[0][ColExitDate], "03/16/2021");
    EXPECT_EQ(records[0][ColExitPrice], "3,937.75");
    // Only tab is a delimiter, so "Sell Short" stays one field.
    EXPECT_EQ(records[1][ColLongShort], "Sell Short");
    // The bracketed amount "($300.00)" comes back with a leading minus.
    EXPECT_EQ(records[1][ColProfitLoss], "-$300.00");
    EXPECT_EQ(records[1][ColExitDate], "03/17/2021");
    EXPECT_EQ(records[1][ColExitPrice], "3,956.00");
}

TEST(TextFileFmt, ZelvaronPresetIsCommaSeparated)
{
    TextFileFmt f;
    f.tabDelimiter = f.skipFirstLines = f.mergeTwoLines = 1;
    f.linesToSkip = 3;
    // The preset replaces the delimiters and clears skipping and merging, whatever the flags were
    // before.
    f.SetZelvaronPreset();
    EXPECT_EQ(f.DelimiterSet(), ",");
    EXPECT_EQ(f.skipFirstLines + f.mergeTwoLines + f.linesToSkip, 0);
    EXPECT_EQ(Codes(f), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
}

TEST(TextFileFmt, DelimitersAndWriterSeparator)
{
    struct Case {
        int tab, comma, space, semi;
        const char* set;
        char out;
    };
    // The set lists tab, comma, space and semicolon in that order. The writer's separator fits a
    // priority of comma, semicolon, tab and then space, with comma when no flag is set.
    const Case cases[] = {
        {0, 0, 0, 0, "", ','},     {1, 1, 1, 1, "\t, ;", ','}, {1, 0, 0, 1, "\t;", ';'},
        {1, 0, 1, 0, "\t ", '\t'}, {0, 0, 1, 0, " ", ' '},     {0, 1, 0, 0, ",", ','},
    };
    for (const Case& c : cases) {
        TextFileFmt f;
        f.tabDelimiter = c.tab;
        f.commaDelimiter = c.comma;
        f.spaceDelimiter = c.space;
        f.semicolonDelimiter = c.semi;
        EXPECT_EQ(f.DelimiterSet(), c.set);
        EXPECT_EQ(f.OutputSeparator(), c.out);
    }
}

TEST(TextFileFmt, ClampAndColumnLookup)
{
    TextFileFmt f;
    f.columnCount = 123456;
    f.linesToSkip = -4;
    // Clamp holds columnCount to 0 to 1000 and linesToSkip to 0 to 999.
    f.Clamp();
    EXPECT_EQ(f.columnCount, 1000);
    EXPECT_EQ(f.linesToSkip, 0);
    f.columnCount = -1;
    f.linesToSkip = 1 << 30;
    f.Clamp();
    EXPECT_EQ(f.columnCount, 0);
    EXPECT_EQ(f.linesToSkip, 999);

    f.columnCount = 2;
    f.columnCodes[0] = ColEntryTime;
    f.columnCodes[2] = ColExitTime;
    EXPECT_TRUE(f.HasColumn(ColEntryTime));
    // HasColumn looks only at the used codes, and index 2 is past the count of 2.
    EXPECT_FALSE(f.HasColumn(ColExitTime));
}

TEST(TextFileFmt, Labels)
{
    EXPECT_STREQ(ColumnCodeLabel(ColEntryDate), "Entry Date");
    EXPECT_STREQ(ColumnCodeLabel(ColSkip), " ");
    EXPECT_STREQ(ColumnCodeLabel(ColCurrencyConv), "Currency Conv");
    EXPECT_STREQ(ColumnCodeLabel(ColExitTime), "Exit Time");
    // Codes outside the known range get an empty label, while ColSkip's label is a single space.
    EXPECT_STREQ(ColumnCodeLabel(16), "");
    EXPECT_STREQ(ColumnCodeLabel(-1), "");
}

std::vector<int32_t> Ints(const std::vector<uint8_t>& bytes)
{
    // Reads the bytes as little-endian 32-bit ints, which is the layout the expected records below
    // assume.
    std::vector<int32_t> out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int32_t(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                         uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24);
    return out;
}

Archive LoadingArchive(const std::vector<int32_t>& ints)
{
    // The ints are written with a storing archive, so their bytes are in the form Serialize reads.
    Archive out = Archive::forStoring();
    for (int32_t v : ints)
        out.writeInt32(v);
    return Archive::forLoading(out.takeBytes());
}

TEST(TextFileFmt, DocumentRecordOrderAndRoundTrip)
{
    TextFileFmt f;
    f.mergeTwoLines = 1;
    f.linesToSkip = 2;
    f.skipFirstLines = 1;
    f.commaDelimiter = 0;
    f.semicolonDelimiter = 1;
    f.spaceDelimiter = 0;
    f.tabDelimiter = 1;
    f.columnCount = 3;
    f.columnCodes[0] = ColSymbol;
    f.columnCodes[1] = ColProfitLoss;
    f.columnCodes[2] = ColExitDate;

    Archive out = Archive::forStoring();
    f.Serialize(out);
    // The record is eight option and flag ints, with linesToSkip second, then the count, then one
    // int per used code.
    EXPECT_EQ(Ints(out.bytes()), (std::vector<int32_t>{1, 2, 1, 0, 0, 1, 0, 1, 3, 10, 6, 2}));

    Archive in = Archive::forLoading(out.takeBytes());
    TextFileFmt back;
    back.Serialize(in);
    EXPECT_TRUE(back.SameLayout(f));
    // Loading uses exactly the bytes that storing wrote.
    EXPECT_TRUE(in.atEnd());
}

TEST(TextFileFmt, DocumentRecordWithHostileValues)
{
    // More than 1000 codes: the first 1000 are kept and the record stays in
    // step with what follows it.
    std::vector<int32_t> ints = {0, 5'000'000, 1, 1, 0, 0, 0, 0, 1500};
    for (int k = 0; k < 1500; ++k)
        ints.push_back(k % 16);
    ints.push_back(777);
    Archive in = LoadingArchive(ints);
    TextFileFmt f;
    f.Serialize(in);
    EXPECT_EQ(f.columnCount, 1000);
    EXPECT_EQ(f.linesToSkip, 999);
    EXPECT_EQ(f.columnCodes[999], 999 % 16);
    EXPECT_EQ(in.readInt32(), 777);

    // A negative count reads no codes.
    Archive neg = LoadingArchive({0, -9, 0, 1, 0, 0, 0, 0, -20, 42});
    TextFileFmt g;
    g.Serialize(neg);
    EXPECT_EQ(g.columnCount, 0);
    EXPECT_EQ(g.linesToSkip, 0);
    EXPECT_EQ(neg.readInt32(), 42);

    // A count the file cannot hold is a damaged file, not an allocation.
    Archive huge = LoadingArchive({0, 0, 0, 1, 0, 0, 0, 0, 0x7fffffff, 1, 2});
    TextFileFmt h;
    EXPECT_THROW(h.Serialize(huge), ArchiveException);

    // A record that stops after four ints also throws.
    Archive cut = LoadingArchive({0, 0, 0, 1});
    EXPECT_THROW(h.Serialize(cut), ArchiveException);
}

} // namespace
} // namespace keq
