/*
 * Exercises the reading of trade text into a Sequence, through ReadTradesText and ReadTradesFile,
 * together with the tokenizer, date and number helpers the reader shares. Most tests build a
 * TextFileFmt with Layout, read through the fixture's Read into a ListTarget, and inspect
 * target.seq. ScopedMessageBoxService sends every message box to a recorder, so notices can be
 * counted and their text checked. The cases cover the conversion for each column code, delimiters,
 * merged and skipped lines, locale dates and numbers, the date checks and sorting after a read,
 * appending against replacing, file encodings and hostile input. Seeded random tests compare the
 * reader with the tokenizer and locale parsers on the same text, and a round trip reads back
 * BuildTradesText output.
 */
#include "trades/trade_text_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_text.h"
#include "platform/message_box_recorder.h"
#include "platform/ole_date.h"
#include "support/list_target.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"
#include "trades/text_file_fmt.h"
#include "trades/tokenizer.h"
#include "trades/trade_list_target.h"
#include "trades/trade_text_writer.h"

namespace keq {
namespace {

const std::string kDataDir = std::string(KEQ_TEST_DATA_DIR) + "/tradefiles/";
const std::string kSamplesDir = std::string(KEQ_SAMPLES_DIR) + "/";

// Exact wording of the notice shown when a read had to sort trades by exit date; compared verbatim
// below.
constexpr char kOutOfSequence[] =
    "Trades are out of sequence. List of trades will be sorted by exit date.";

using test::ListTarget;

// Sets exactly one delimiter flag to match delimiter; any other character leaves all four clear,
// as Layout({}) does in the tokenizer test. Codes are copied in order, so Layout({ColSymbol}, ';')
// gives one symbol column split at semicolons. The codes must fit within columnCodes.
TextFileFmt Layout(std::vector<int32_t> codes, char delimiter = ',')
{
    TextFileFmt f;
    f.commaDelimiter = delimiter == ',';
    f.tabDelimiter = delimiter == '\t';
    f.spaceDelimiter = delimiter == ' ';
    f.semicolonDelimiter = delimiter == ';';
    f.columnCount = static_cast<int32_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        f.columnCodes[i] = codes[i];
    return f;
}

// Every dated test trade falls in March 2021; Day(15, 14, 30, 5) is 15 March 2021 at 14:30:05.
OleDate Day(int d, int h = 0, int m = 0, int s = 0)
{
    return OleDate::fromParts(2021, 3, d, h, m, s);
}

class TradeTextReaderTest : public ::testing::Test {
protected:
    // Shared with install, which routes message boxes to this recorder while the fixture lives;
    // boxes must be declared first because members initialize in declaration order.
    std::shared_ptr<MessageBoxRecorder> boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install{boxes};
    ListTarget target;

    // replace 1 discards the trades already held and 0 appends to them; quiet 1 suppresses the
    // out-of-sequence notice. The result is 1 when the text was taken and 0 when it was refused.
    int Read(std::string_view text, const TextFileFmt& layout, int replace = 1, int quiet = 0)
    {
        return ReadTradesText(target, text, layout, replace, quiet);
    }
    // at() throws when the list is shorter than expected, so a missing trade fails the test
    // instead of reading past the end.
    const Trade& T(int i) const { return target.seq.trades.at(i); }
    // Exit dates in storage order, as serial day values, for comparing whole lists at once.
    std::vector<double> ExitDays() const
    {
        std::vector<double> out;
        for (int32_t i = 0; i < target.seq.tradeCount; ++i)
            out.push_back(T(i).exitDate.value());
        return out;
    }
    // Exit dates of the trades in order-position order.
    std::vector<double> OrderedExitDays() const
    {
        std::vector<double> out;
        // orderLength can be smaller than tradeCount when only a range is ordered, as the range
        // test shows with two positions.
        for (int32_t p = 0; p < target.seq.orderLength; ++p)
            out.push_back(T(target.seq.order[p]).exitDate.value());
        return out;
    }
};

// ---------------------------------------------------------------------------
// One column per label: what each field text becomes.

struct FieldCase {
    const char* name;
    int32_t code;
    const char* text;
    // Runs against the single trade the case's line produces.
    std::function<void(const Trade&)> check;
};

TEST_F(TradeTextReaderTest, EachLabelReadsItsField)
{
    const std::vector<FieldCase> cases = {
        {"entry price grouped", ColEntryPrice, "\"1,234.50\"",
         [](const Trade& t) {
             // Quotes let the grouping comma stay inside one field, and the grouping is then
             // removed.
             EXPECT_EQ(t.entryPrice, 1234.5);
             EXPECT_EQ(t.hasEntryPrice, 1);
         }},
        {"entry price with currency", ColEntryPrice, "$12.25",
         [](const Trade& t) {
             EXPECT_EQ(t.entryPrice, 12.25);
             EXPECT_EQ(t.hasEntryPrice, 1);
         }},
        {"entry price empty", ColEntryPrice, "",
         [](const Trade& t) { EXPECT_EQ(t.hasEntryPrice, 0); }},
        {"entry price text reads as given 0", ColEntryPrice, "n/a",
         [](const Trade& t) {
             // Text that does not convert still counts as a given price of 0, while an overflowing
             // number leaves the flag clear.
             EXPECT_EQ(t.entryPrice, 0.0);
             EXPECT_EQ(t.hasEntryPrice, 1);
         }},
        {"entry price out of range", ColEntryPrice, "1e999",
         [](const Trade& t) {
             EXPECT_EQ(t.hasEntryPrice, 0);
             EXPECT_EQ(t.entryPrice, 0.0);
         }},
        {"exit price", ColExitPrice, "99.5",
         [](const Trade& t) {
             EXPECT_EQ(t.exitPrice, 99.5);
             EXPECT_EQ(t.hasExitPrice, 1);
         }},
        {"stop price", ColStopPrice, "97.25",
         [](const Trade& t) {
             EXPECT_EQ(t.stopPrice, 97.25);
             EXPECT_EQ(t.hasStopPrice, 1);
         }},
        {"profit in parentheses", ColProfitLoss, "\"($1,250.00)\"",
         [](const Trade& t) {
             // Parentheses make the amount negative; the currency sign and grouping are dropped.
             EXPECT_EQ(t.profitLoss, -1250.0);
             EXPECT_EQ(t.hasProfitLoss, 1);
         }},
        {"profit percent", ColProfitLoss, "12%",
         [](const Trade& t) { EXPECT_EQ(t.profitLoss, 12.0); }},
        {"risk", ColRisk, "250",
         [](const Trade& t) {
             EXPECT_EQ(t.risk, 250.0);
             EXPECT_EQ(t.hasRisk, 1);
         }},
        {"size truncated", ColSize, "3.9",
         [](const Trade& t) {
             // 3.9 truncates toward zero to 3, and the positive size reads as long.
             EXPECT_EQ(t.size, 3);
             EXPECT_EQ(t.direction, 1);
         }},
        {"negative size marks a short", ColSize, "-2",
         [](const Trade& t) {
             // The sign moves into direction, so size stays positive.
             EXPECT_EQ(t.size, 2);
             EXPECT_EQ(t.direction, -1);
         }},
        {"size beyond int32 is no size", ColSize, "1e12",
         [](const Trade& t) { EXPECT_EQ(t.size, 0); }},
        {"atr", ColAtr, "1.75",
         [](const Trade& t) {
             EXPECT_EQ(t.atr, 1.75);
             EXPECT_EQ(t.hasAtr, 1);
         }},
        {"currency factor", ColCurrencyConv, "0.5",
         [](const Trade& t) { EXPECT_EQ(t.currencyConv, 0.5); }},
        {"currency factor text keeps 1", ColCurrencyConv, "EUR",
         [](const Trade& t) { EXPECT_EQ(t.currencyConv, 1.0); }},
        {"currency factor zero keeps 1", ColCurrencyConv, "0",
         [](const Trade& t) { EXPECT_EQ(t.currencyConv, 1.0); }},
        {"currency factor empty keeps 1", ColCurrencyConv, "",
         [](const Trade& t) { EXPECT_EQ(t.currencyConv, 1.0); }},
        {"symbol stripped", ColSymbol, "\" 'ES 03-21' \"",
         [](const Trade& t) { EXPECT_EQ(t.symbol, "ES 03-21"); }},
        {"symbol in Windows-1252", ColSymbol,
         "M\xfc"
         "nchen",
         [](const Trade& t) {
             // The single high byte of this field is stored in the symbol as a two-byte UTF-8
             // sequence.
             EXPECT_EQ(t.symbol,
                       "M\xc3\xbc"
                       "nchen");
         }},
        {"entry date with time", ColEntryDate, "3/15/2021 2:30:05 PM",
         [](const Trade& t) { EXPECT_EQ(t.entryDate, Day(15, 14, 30, 5)); }},
        {"exit date", ColExitDate, "03/16/2021",
         [](const Trade& t) { EXPECT_EQ(t.exitDate, Day(16)); }},
        {"unreadable date stays null", ColExitDate, "tomorrow",
         [](const Trade& t) { EXPECT_TRUE(t.exitDate.isNull()); }},
        {"skip column", ColSkip, "123",
         [](const Trade& t) { EXPECT_EQ(t.hasProfitLoss + t.hasEntryPrice + t.size, 0); }},
        {"unknown code", 77, "123",
         [](const Trade& t) { EXPECT_EQ(t.hasProfitLoss + t.hasEntryPrice + t.size, 0); }},
        {"negative code", -3, "123",
         [](const Trade& t) { EXPECT_EQ(t.hasProfitLoss + t.hasEntryPrice + t.size, 0); }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A skipped second column keeps an empty field from making a blank line.
        ASSERT_EQ(Read(std::string(c.text) + ",x\r\n", Layout({c.code, ColSkip})), 1);
        // Read replaces by default, so the list holds only this line's trade.
        ASSERT_EQ(target.seq.tradeCount, 1);
        c.check(T(0));
    }
}

TEST_F(TradeTextReaderTest, DirectionWords)
{
    // With a negative size the size decides when the text does not.
    const struct {
        const char* text;
        int32_t direction;
    } cases[] = {
        {"Buy", 1},    {"cover", 1}, {"Long", 1},        {"long exit", 1}, {"1", 1},
        {"2.5", 1},    {"-1", -1},   {"Sell short", -1}, {"Sell", -1},     {"vente", -1},
        {"SHORT", -1}, {"0.7", -1},  {"0", -1},          {"flat", -1},     {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The size column is always -3, so every text that does not name a direction (0.7, 0,
        // flat, empty) reads short from the size.
        ASSERT_EQ(Read(std::string(c.text) + ",-3\n", Layout({ColLongShort, ColSize})), 1);
        EXPECT_EQ(T(0).direction, c.direction);
    }
}

TEST_F(TradeTextReaderTest, TradeTypeNamesAndNumbers)
{
    const struct {
        const char* text;
        int32_t type;
    } cases[] = {
        {"Regular", 0},
        {"Fee", 1},
        {"Cost/Fee", 1},
        {"commission", 1},
        {"Add/With Amt", 2},
        {"Add/With Pct", 3},
        {"add/with percent", 3},
        {"P", 3},
        {"'A'", 2},
        {"2", 2},
        {"3.9", 3},
        {"-1", 0},
        {"7", 0},
        {"X", 0},
        {"", 0},
    };
    // Numbers truncate, so 3.9 is type 3; numbers outside 0 to 3 and unknown words give Regular,
    // and single letters, even quoted, pick an add/with type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The profit column keeps each line from being blank.
        ASSERT_EQ(Read(std::string(c.text) + ",10\n", Layout({ColTradeType, ColProfitLoss})), 1);
        EXPECT_EQ(T(0).tradeType, c.type);
    }
}

TEST_F(TradeTextReaderTest, LaterColumnReplacesOnlyWhenItConverts)
{
    const TextFileFmt layout = Layout({ColEntryPrice, ColEntryPrice, ColExitDate, ColExitDate});
    // The empty second price and the unreadable second date leave the first column's values in
    // place.
    ASSERT_EQ(Read("5,,3/2/2021,garbage\n", layout), 1);
    EXPECT_EQ(T(0).entryPrice, 5.0);
    EXPECT_EQ(T(0).exitDate, OleDate::fromParts(2021, 3, 2));
    // When both columns convert, the later one wins: 7 over 5 and 4 March over 2 March.
    ASSERT_EQ(Read("5,7,3/2/2021,3/4/2021\n", layout), 1);
    EXPECT_EQ(T(0).entryPrice, 7.0);
    EXPECT_EQ(T(0).exitDate, OleDate::fromParts(2021, 3, 4));
}

// ---------------------------------------------------------------------------
// Delimiters, merged lines, skipped lines.

TEST_F(TradeTextReaderTest, EachDelimiterSeparatesColumns)
{
    const TextFileFmt base = Layout({ColSymbol, ColProfitLoss, ColSize});
    const struct {
        const char* name;
        int tab, comma, space, semicolon;
        const char* line;
    } cases[] = {
        {"tab", 1, 0, 0, 0, "ES\t12.5\t2\r\n"},
        {"comma", 0, 1, 0, 0, "ES,12.5,2\r\n"},
        {"blank", 0, 0, 1, 0, "ES 12.5 2\r\n"},
        {"semicolon", 0, 0, 0, 1, "ES;12.5;2\r\n"},
        {"comma or semicolon", 0, 1, 0, 1, "ES;12.5,2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFileFmt f = base;
        f.tabDelimiter = c.tab;
        f.commaDelimiter = c.comma;
        f.spaceDelimiter = c.space;
        f.semicolonDelimiter = c.semicolon;
        // With both comma and semicolon set, each splits fields, so the mixed line still gives
        // three fields.
        ASSERT_EQ(Read(c.line, f), 1);
        EXPECT_EQ(T(0).symbol, "ES");
        EXPECT_EQ(T(0).profitLoss, 12.5);
        EXPECT_EQ(T(0).size, 2);
    }
    // A delimiter that is not set stays inside the field.
    TextFileFmt tabOnly = base;
    tabOnly.commaDelimiter = 0;
    tabOnly.tabDelimiter = 1;
    // Only the tab splits, so the symbol keeps the comma and 7 lands in the profit column.
    ASSERT_EQ(Read("ES,12.5\t7\r\n", tabOnly), 1);
    EXPECT_EQ(T(0).symbol, "ES,12.5");
    EXPECT_EQ(T(0).profitLoss, 7.0);
}

TEST_F(TradeTextReaderTest, MergedLinesFormOneRecord)
{
    TextFileFmt f = Layout({ColEntryDate, ColEntryPrice, ColExitDate, ColExitPrice, ColProfitLoss});
    f.mergeTwoLines = 1;
    // Each pair of physical lines makes one record whose fields run on across the break: entry
    // date and price from the first line, exit date, price and profit from the second.
    const char* text = "3/1/2021,100\r\n3/2/2021,101,10\r\n"
                       "3/3/2021,102\r\n3/4/2021,99,-30\r\n";
    ASSERT_EQ(Read(text, f), 1);
    ASSERT_EQ(target.seq.tradeCount, 2);
    EXPECT_EQ(T(1).entryDate, Day(3));
    EXPECT_EQ(T(1).entryPrice, 102.0);
    EXPECT_EQ(T(1).exitDate, Day(4));
    EXPECT_EQ(T(1).exitPrice, 99.0);
    EXPECT_EQ(T(1).profitLoss, -30.0);
}

TEST_F(TradeTextReaderTest, SkippedLines)
{
    TextFileFmt f = Layout({ColProfitLoss});
    f.skipFirstLines = 1;
    f.linesToSkip = 2;
    ASSERT_EQ(Read("Profit\r\n\r\n---\r\n1\r\n2\r\n", f), 1);
    EXPECT_EQ(ExitDays().size(), 2u);
    EXPECT_EQ(T(0).profitLoss, 1.0);

    // Skipping counts physical lines even in a merged layout.
    f.mergeTwoLines = 1;
    f.linesToSkip = 1;
    // After head is dropped, the pairs 1 with x and 2 with y make the two records, and x and y
    // fall beyond the single column.
    ASSERT_EQ(Read("head\r\n1\r\nx\r\n2\r\ny\r\n", f), 1);
    EXPECT_EQ(target.seq.tradeCount, 2);
    EXPECT_EQ(T(1).profitLoss, 2.0);

    // More lines to skip than the file holds: nothing is read.
    f.mergeTwoLines = 0;
    f.linesToSkip = 5;
    ASSERT_EQ(Read("1\r\n2\r\n3\r\n", f), 1);
    // All three lines are skipped, and the empty result is not refused.
    EXPECT_EQ(target.seq.tradeCount, 0);

    // Without the flag, and with a negative count, nothing is skipped.
    f.linesToSkip = -4;
    ASSERT_EQ(Read("1\r\n2\r\n3\r\n", f), 1);
    EXPECT_EQ(target.seq.tradeCount, 3);
    f.skipFirstLines = 0;
    f.linesToSkip = 2;
    ASSERT_EQ(Read("1\r\n2\r\n3\r\n", f), 1);
    EXPECT_EQ(target.seq.tradeCount, 3);
}

TEST_F(TradeTextReaderTest, BlankLinesAtTheEndAreNoRecords)
{
    // Lines of only delimiters and blanks are blank; only the run of them at the end of the text
    // is dropped, so five lines give three records.
    ASSERT_EQ(Read("1\r\n,,\r\n2\r\n , \r\n,\r\n", Layout({ColProfitLoss})), 1);
    ASSERT_EQ(target.seq.tradeCount, 3); // the blank line in the middle is a record
    EXPECT_EQ(T(1).hasProfitLoss, 0);
    EXPECT_EQ(T(2).profitLoss, 2.0);
}

// ---------------------------------------------------------------------------
// Dates in the file locale, with time columns.

TEST_F(TradeTextReaderTest, DateAndTimeColumnsMergeIn1033)
{
    const TextFileFmt f = Layout({ColEntryDate, ColEntryTime, ColExitDate, ColExitTime});
    ASSERT_EQ(Read("03/15/2021,14:30:05,3/16/2021,9:05:00 AM\n", f), 1);
    EXPECT_EQ(T(0).entryDate, Day(15, 14, 30, 5));
    EXPECT_EQ(T(0).exitDate, Day(16, 9, 5, 0));
    // The time column's time replaces a time in the date column.
    ASSERT_EQ(Read("03/15/2021 10:00,14:30:05,3/16/2021,\n", f), 1);
    EXPECT_EQ(T(0).entryDate, Day(15, 14, 30, 5));
    // An empty exit time leaves the exit at midnight of its date.
    EXPECT_EQ(T(0).exitDate, Day(16));
    // A time without a date gives no date.
    ASSERT_EQ(Read(",14:30:05,3/16/2021,\n", f), 1);
    EXPECT_TRUE(T(0).entryDate.isNull());
}

TEST_F(TradeTextReaderTest, DatesAndNumbersIn1031)
{
    target.lcid = kLcidGerman;
    const TextFileFmt f =
        Layout({ColEntryDate, ColEntryTime, ColEntryPrice, ColExitDate, ColProfitLoss}, ';');
    // Semicolons split the fields; the price groups with a point and uses a comma for decimals,
    // and the quoted profit in parentheses is negative.
    ASSERT_EQ(Read("15.03.2021;14:30:05;14.502,50;16.03.2021;\"(812,50 \x80)\"\r\n", f), 1);
    EXPECT_EQ(T(0).entryDate, Day(15, 14, 30, 5));
    EXPECT_EQ(T(0).entryPrice, 14502.5);
    EXPECT_EQ(T(0).exitDate, Day(16));
    EXPECT_EQ(T(0).profitLoss, -812.5);
    // Day before month in 1031, month before day in 1033; the point
    // separates date fields only where it is the locale's date separator.
    ASSERT_EQ(Read("03.04.2021;;;03.04.2021;\r\n", f), 1);
    EXPECT_EQ(T(0).exitDate, OleDate::fromParts(2021, 4, 3));
    target.lcid = kLcidEnglishUS;
    ASSERT_EQ(Read("03/04/2021;;;03/04/2021;\r\n", f), 1);
    EXPECT_EQ(T(0).exitDate, OleDate::fromParts(2021, 3, 4));
    ASSERT_EQ(Read("03.04.2021;;;03.04.2021;\r\n", f), 1);
    // In 1033 the dotted date does not read as a valid date.
    EXPECT_FALSE(T(0).exitDate.isValid());
}

TEST_F(TradeTextReaderTest, GermanFixtureFile)
{
    target.lcid = kLcidGerman;
    TextFileFmt f = Layout({ColSymbol, ColEntryDate, ColEntryTime, ColEntryPrice, ColExitDate,
                            ColExitTime, ColExitPrice, ColLongShort, ColSize, ColProfitLoss},
                           ';');
    // The fixture's first line is skipped; the remaining three lines are trades.
    f.skipFirstLines = 1;
    f.linesToSkip = 1;
    ASSERT_EQ(ReadTradesFile(target, kDataDir + "german_1031.csv", f, 1, 0), 1);
    ASSERT_EQ(target.seq.tradeCount, 3);
    EXPECT_EQ(T(0).exitDate, Day(15, 14, 30, 5));
    EXPECT_EQ(T(0).profitLoss, 2925.0);
    EXPECT_EQ(T(1).direction, -1);
    EXPECT_EQ(T(1).profitLoss, -812.5);
    EXPECT_EQ(T(2).entryPrice, 104.36);
    EXPECT_EQ(T(2).size, 150);
    EXPECT_EQ(T(2).direction, 1);
    EXPECT_EQ(target.seq.chronological, 1);
    // A German file read under the German locale needs no notice and is already in exit order.
    EXPECT_EQ(boxes->count(), 0u);
}

// ---------------------------------------------------------------------------
// Fix-ups of a record.

TEST_F(TradeTextReaderTest, ExitBeforeEntryMovesTheEntry)
{
    // Entry on 20 March after an exit on 10 March: the entry is moved back to the exit date.
    ASSERT_EQ(Read("3/20/2021,3/10/2021\n", Layout({ColEntryDate, ColExitDate})), 1);
    EXPECT_EQ(T(0).entryDate, Day(10));
}

TEST_F(TradeTextReaderTest, ZeroPricesOfNonTradingTypesAreNotGiven)
{
    const TextFileFmt f = Layout({ColTradeType, ColEntryPrice, ColExitPrice, ColStopPrice});
    // In the non-Regular rows, zero entry and exit prices are cleared together with a zero stop
    // (row one), a nonzero stop stays (row two), and a nonzero exit keeps all three given (row
    // four); Regular keeps its zeros as given.
    ASSERT_EQ(Read("Fee,0,0,0\nAdd/With Pct,0,0,5\nRegular,0,0,0\nFee,0,1,0\n", f), 1);
    EXPECT_EQ(T(0).hasEntryPrice + T(0).hasExitPrice + T(0).hasStopPrice, 0);
    EXPECT_EQ(T(1).hasEntryPrice + T(1).hasExitPrice, 0);
    EXPECT_EQ(T(1).hasStopPrice, 1);
    EXPECT_EQ(T(2).hasEntryPrice + T(2).hasExitPrice + T(2).hasStopPrice, 3);
    EXPECT_EQ(T(3).hasEntryPrice + T(3).hasExitPrice + T(3).hasStopPrice, 3);
}

// ---------------------------------------------------------------------------
// The date checks after reading.

TEST_F(TradeTextReaderTest, DateChecks)
{
    const TextFileFmt f = Layout({ColEntryDate, ColExitDate});
    struct Case {
        const char* name;
        const char* text;
        int32_t chronological;
        int32_t dateStatus;
    };
    // Each case fixes the chronological flag and the date status the read sets; none may raise a
    // notice.
    const Case cases[] = {
        {"in order", "3/1/2021,3/2/2021\n3/2/2021,3/3/2021\n", 1, 0},
        {"third lacks its exit",
         "3/1/2021,3/5/2021\n3/2/2021,3/3/2021\n3/2/2021,\n3/9/2021,3/9/2021\n", 0, 4},
        {"first lacks its exit", ",\n3/2/2021,3/3/2021\n", 0, 2},
        {"one trade within a second", "3/1/2021 10:00:00,3/1/2021 10:00:00\n", 0, 1},
        {"one trade an hour long", "3/1/2021 9:00:00,3/1/2021 10:00:00\n", 1, 0},
        {"same exit, entries missing", ",3/1/2021\n,3/1/2021\n", 0, 1},
        {"no records", "\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notices are counted per case, so the recorder starts empty each time.
        boxes->clear();
        ASSERT_EQ(Read(c.text, f), 1);
        EXPECT_EQ(target.seq.chronological, c.chronological);
        EXPECT_EQ(target.seq.dateStatus, c.dateStatus);
        EXPECT_EQ(target.sortedCalls, 0); // the unsorted list stopped at a missing exit
        EXPECT_EQ(boxes->count(), 0u);
    }
}

TEST_F(TradeTextReaderTest, MissingEntryDatesTakeTheExitDate)
{
    ASSERT_EQ(Read(",3/2/2021\n3/1/2021,3/3/2021\n", Layout({ColEntryDate, ColExitDate})), 1);
    // The first trade had no entry, so it takes its exit date of 2 March; the second keeps its
    // own.
    EXPECT_EQ(T(0).entryDate, Day(2));
    EXPECT_EQ(T(1).entryDate, Day(1));
    EXPECT_EQ(target.seq.chronological, 1);
}

TEST_F(TradeTextReaderTest, OutOfOrderExitsAreSortedWithOneNotice)
{
    const TextFileFmt f = Layout({ColExitDate, ColProfitLoss});
    const char* text = "3/2/2021,2\n3/1/2021,1\n3/3/2021,3\n3/1/2021,4\n";
    // Exits on 2, 1, 3 and 1 March are out of order; with quiet 0 the read sorts them and shows a
    // single notice.
    ASSERT_EQ(Read(text, f, 1, 0), 1);
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_EQ(boxes->last().text, kOutOfSequence);
    EXPECT_EQ(boxes->last().caption, "KEQ");
    EXPECT_EQ(boxes->last().icon, MbIconProgram);
    EXPECT_EQ(target.sortedCalls, 1);
    // Stable: the two trades of 1 March keep their file order.
    EXPECT_EQ(T(0).profitLoss, 1.0);
    EXPECT_EQ(T(1).profitLoss, 4.0);
    EXPECT_EQ(T(2).profitLoss, 2.0);
    EXPECT_EQ(T(3).profitLoss, 3.0);
    EXPECT_EQ(target.seq.chronological, 1);
    EXPECT_TRUE(target.seq.HasValidOrder());
    // After sorting, the order is the identity over the sorted trades.
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(target.seq.order[p], p);

    boxes->clear();
    // With quiet 1 the same text is sorted again (the count runs over both reads) but no notice
    // appears.
    ASSERT_EQ(Read(text, f, 1, 1), 1);
    EXPECT_EQ(boxes->count(), 0u);
    EXPECT_EQ(target.sortedCalls, 2);
    EXPECT_EQ(T(3).profitLoss, 3.0);
}

// ---------------------------------------------------------------------------
// Replacing and appending.

class AppendTest : public TradeTextReaderTest {
protected:
    const TextFileFmt layout = Layout({ColExitDate, ColProfitLoss});
    void SetUp() override
    {
        // Each test starts from three trades in exit order: 10, 20 and 30 March, with profits
        // equal to the day.
        ASSERT_EQ(Read("3/10/2021,10\n3/20/2021,20\n3/30/2021,30\n", layout), 1);
        ASSERT_EQ(target.seq.chronological, 1);
    }
};

TEST_F(AppendTest, AppendKeepsOldTradesFirstReplaceDropsThem)
{
    // replace 0: the new trades follow the old ones and the range end moves to the last trade.
    ASSERT_EQ(Read("3/31/2021,31\n4/1/2021,32\n", layout, 0), 1);
    ASSERT_EQ(target.seq.tradeCount, 5);
    EXPECT_EQ(T(0).profitLoss, 10.0);
    EXPECT_EQ(T(4).profitLoss, 32.0);
    EXPECT_EQ(target.seq.lastIndex, 4);
    EXPECT_TRUE(target.seq.HasValidOrder());
    // The last reset the target saw carries the new count, 5 here and 2 after replacing.
    EXPECT_EQ(target.resets.back(), std::make_pair(5, 1));

    ASSERT_EQ(Read("3/31/2021,31\n4/1/2021,32\n", layout, 1), 1);
    ASSERT_EQ(target.seq.tradeCount, 2);
    EXPECT_EQ(T(0).profitLoss, 31.0);
    EXPECT_EQ(target.resets.back(), std::make_pair(2, 0));
}

TEST_F(AppendTest, SortingKeepsAShuffledOrderOnTheSameTrades)
{
    const int32_t shuffled[] = {2, 0, 1};
    // The order visits 30, 10 and 20 March; orderChanged marks it as the user's own order to keep.
    target.seq.SetOrder(3, shuffled, 0, 2);
    target.seq.orderChanged = 1;
    ASSERT_EQ(Read("3/5/2021,5\n3/25/2021,25\n", layout, 0, 1), 1);
    EXPECT_EQ(target.sortedCalls, 1);
    // Sorting places 5 March first and 25 March before 30 March in storage.
    EXPECT_EQ(ExitDays(),
              (std::vector<double>{Day(5).value(), Day(10).value(), Day(20).value(),
                                   Day(25).value(), Day(30).value()}));
    EXPECT_TRUE(target.seq.HasValidOrder());
    // The old order follows its trades to their new indexes, and the two new trades follow it in
    // read order.
    EXPECT_EQ(OrderedExitDays(),
              (std::vector<double>{Day(30).value(), Day(10).value(), Day(20).value(),
                                   Day(5).value(), Day(25).value()}));
    EXPECT_EQ(target.seq.orderChanged, 1);
}

TEST_F(AppendTest, SortingMovesARangeThatStaysAdjacent)
{
    target.seq.SetRange(0, 1); // 10 and 20 March; the range does not grow
    // 5 March sorts before the range and 9 April after it, so 10 and 20 March shift to indexes 1
    // and 2 and stay next to each other.
    ASSERT_EQ(Read("3/5/2021,5\n4/9/2021,40\n", layout, 0, 1), 1);
    EXPECT_TRUE(target.seq.HasValidOrder());
    EXPECT_EQ(target.seq.firstIndex, 1);
    EXPECT_EQ(target.seq.lastIndex, 2);
    EXPECT_EQ(OrderedExitDays(), (std::vector<double>{Day(10).value(), Day(20).value()}));
}

TEST_F(AppendTest, SortingThatSplitsTheRangeResetsToAllTrades)
{
    target.seq.SetRange(1, 2); // 20 and 30 March, ending at the last trade
    const int32_t reversed[] = {2, 1};
    // Within the range the order is reversed: 30 March, then 20 March.
    target.seq.SetOrder(2, reversed, 1, 2);
    target.seq.orderChanged = 1;
    ASSERT_EQ(Read("3/5/2021,5\n3/25/2021,25\n", layout, 0, 1), 1);
    // The range grew by the two new trades; sorted, 10 March lies between.
    EXPECT_TRUE(target.seq.HasValidOrder());
    // Sorted storage is 5, 10, 20, 25, 30 March; the grown range holds everything but 10 March at
    // index 1, so it cannot stay contiguous and the whole list is used, with order reset to
    // identity.
    EXPECT_EQ(target.seq.firstIndex, 0);
    EXPECT_EQ(target.seq.lastIndex, 4);
    for (int32_t p = 0; p < 5; ++p)
        EXPECT_EQ(target.seq.order[p], p);
    EXPECT_EQ(target.seq.orderChanged, 0);
}

TEST_F(AppendTest, EmptyFileWhileHoldingTradesIsRefused)
{
    const Sequence before = target.seq;
    // An empty text is refused, appending or replacing, with one notice each time and the list
    // kept.
    EXPECT_EQ(Read("", layout, 0), 0);
    EXPECT_EQ(Read("", layout, 1), 0);
    ASSERT_EQ(boxes->count(), 2u);
    EXPECT_EQ(boxes->last().text, "Trades file is empty.");
    EXPECT_EQ(boxes->last().icon, MbIconExclamation);
    EXPECT_EQ(target.seq.tradeCount, before.tradeCount);
    EXPECT_EQ(ExitDays().size(), 3u);
}

TEST_F(TradeTextReaderTest, FileWithoutRecordsEmptiesTheListOnce)
{
    ASSERT_EQ(Read("1\n", Layout({ColProfitLoss})), 1);
    target.resets.clear();
    // A text of only blank lines is not refused: with replace it empties the list through a single
    // reset and shows no notice.
    ASSERT_EQ(Read(" , \r\n", Layout({ColProfitLoss}), 1), 1);
    ASSERT_EQ(target.resets.size(), 1u);
    EXPECT_EQ(target.resets[0], std::make_pair(0, 0));
    EXPECT_EQ(target.seq.tradeCount, 0);
    EXPECT_EQ(boxes->count(), 0u);
}

// ---------------------------------------------------------------------------
// Files.

TEST_F(TradeTextReaderTest, TradeStationSampleFile)
{
    TextFileFmt f;
    // The preset layout is set on a default TextFileFmt rather than built with Layout.
    f.SetTradeStationPreset();
    ASSERT_EQ(ReadTradesFile(target, kSamplesDir + "es_tradestation_1033.csv", f, 1, 0), 1);
    ASSERT_EQ(target.seq.tradeCount, 20);
    EXPECT_EQ(boxes->count(), 0u);
    EXPECT_EQ(target.seq.chronological, 1);
    // 1,Buy,1/5/2021 9:45 AM,BO LE,3712.50,ES,2,"($50.00)" ... exit 1/8/2021 1:45 PM at 3712.00
    EXPECT_EQ(T(0).direction, 1);
    EXPECT_EQ(T(0).entryDate, OleDate::fromParts(2021, 1, 5, 9, 45, 0));
    EXPECT_EQ(T(0).entryPrice, 3712.5);
    EXPECT_EQ(T(0).size, 2);
    EXPECT_EQ(T(0).profitLoss, -50.0);
    EXPECT_EQ(T(0).exitDate, OleDate::fromParts(2021, 1, 8, 13, 45, 0));
    EXPECT_EQ(T(0).exitPrice, 3712.0);
    int shorts = 0;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(T(i).hasProfitLoss, 1);
        EXPECT_TRUE(T(i).exitDate.isValid());
        // The sample's P/L is 50 a point per contract.
        const double points = (T(i).exitPrice - T(i).entryPrice) * T(i).direction;
        EXPECT_NEAR(T(i).profitLoss, points * 50.0 * T(i).size, 1e-6) << "trade " << i;
        shorts += T(i).direction < 0;
    }
    // At least one short, so the sign of direction is tested by the point formula above.
    EXPECT_GT(shorts, 0);
}

TEST_F(TradeTextReaderTest, TabSampleFile)
{
    TextFileFmt f = Layout({ColSymbol, ColEntryDate, ColEntryTime, ColEntryPrice, ColExitDate,
                            ColExitTime, ColExitPrice, ColStopPrice, ColLongShort, ColSize,
                            ColProfitLoss, ColRisk, ColTradeType},
                           '\t');
    f.skipFirstLines = 1;
    f.linesToSkip = 1;
    ASSERT_EQ(ReadTradesFile(target, kSamplesDir + "futures_tab.txt", f, 1, 0), 1);
    ASSERT_EQ(target.seq.tradeCount, 14);
    EXPECT_EQ(boxes->count(), 0u);
    EXPECT_EQ(target.seq.chronological, 1);
    EXPECT_EQ(T(0).symbol, "CL");
    EXPECT_EQ(T(0).entryDate, OleDate::fromParts(2022, 3, 1, 9, 0, 0));
    EXPECT_EQ(T(0).exitDate, OleDate::fromParts(2022, 3, 2, 12, 45, 0));
    EXPECT_EQ(T(0).direction, -1);
    EXPECT_EQ(T(0).risk, 1920.0);
    EXPECT_EQ(T(6).tradeType, TradeCostFee);
    // Trade 6 is a fee whose prices are not given; trade 12 is an add/with amount whose entry
    // equals its exit.
    EXPECT_EQ(T(6).hasEntryPrice + T(6).hasExitPrice, 0);
    EXPECT_EQ(T(6).profitLoss, -45.0);
    EXPECT_EQ(T(12).tradeType, TradeAddWithAmount);
    EXPECT_EQ(T(12).entryDate, T(12).exitDate);
}

TEST_F(TradeTextReaderTest, FilesThatCannotBeReadReturnZeroQuietly)
{
    ASSERT_EQ(Read("1\n", Layout({ColProfitLoss})), 1);
    // A missing file and a directory both return 0 without a notice and keep the single trade.
    EXPECT_EQ(ReadTradesFile(target, kDataDir + "no_such_file.csv", Layout({ColProfitLoss}), 1, 0),
              0);
    EXPECT_EQ(ReadTradesFile(target, kDataDir, Layout({ColProfitLoss}), 1, 0), 0);
    EXPECT_EQ(boxes->count(), 0u);
    EXPECT_EQ(target.seq.tradeCount, 1);

    // An empty file, read here with append, gives the empty-file notice and keeps the list.
    EXPECT_EQ(ReadTradesFile(target, kDataDir + "empty.csv", Layout({ColProfitLoss}), 0, 0), 0);
    EXPECT_EQ(boxes->last().text, "Trades file is empty.");
    EXPECT_EQ(target.seq.tradeCount, 1);
}

TEST_F(TradeTextReaderTest, MarkedUnicodeFilesReadLikeTheir8BitTwin)
{
    // Each file holds "Caf\u00e9,100" and "DAX,-50" in its own encoding.
    for (const char* name : {"bom_utf8.csv", "bom_utf16le.csv", "bom_utf16be.csv"}) {
        SCOPED_TRACE(name);
        // A fresh target per encoding keeps one file's trades out of the next.
        ListTarget fresh;
        ASSERT_EQ(ReadTradesFile(fresh, kDataDir + name, Layout({ColSymbol, ColProfitLoss}), 1, 0),
                  1);
        ASSERT_EQ(fresh.seq.tradeCount, 2);
        EXPECT_EQ(fresh.seq.trades[0].symbol, "Caf\u00e9");
        EXPECT_EQ(fresh.seq.trades[0].profitLoss, 100.0);
        EXPECT_EQ(fresh.seq.trades[1].symbol, "DAX");
        EXPECT_EQ(fresh.seq.trades[1].profitLoss, -50.0);
    }
    EXPECT_EQ(boxes->count(), 0u);
}

TEST_F(TradeTextReaderTest, BinaryFileIsRefusedAndTheTradesStay)
{
    ASSERT_EQ(Read("1\n2\n", Layout({ColProfitLoss})), 1);
    const std::string path = kDataDir + "nul_led.csv";
    EXPECT_EQ(ReadTradesFile(target, path, Layout({ColProfitLoss}), 1, 0), 0);
    ASSERT_EQ(boxes->count(), 1u);
    // The notice names the full path, and the two trades read before are unchanged.
    EXPECT_EQ(boxes->last().text, path + " is not a text file of trades.");
    EXPECT_EQ(target.seq.tradeCount, 2);
    EXPECT_EQ(T(1).profitLoss, 2.0);
}

TEST(ToTradeTextTest, MarksDecideTheEncoding)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
        std::string result;
    };
    using namespace std::string_literals;
    // ToTradeText converts the bytes in place and reports whether they are trade text; each case
    // checks both the result and the bytes left behind.
    const Case cases[] = {
        {"no mark", "a,\xE9\r\n", true, "a,\xE9\r\n"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "a,\xC3\xA9",
         true, "a,\xE9"},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", true, ""},
        {"UTF-16 LE, odd last byte",
         "\xFF\xFE"
         "a\0\xE9\0\xAC\x20x"s,
         true, "a\xE9\x80"},
        {"UTF-16 BE, a character outside the code page", "\xFE\xFF\0a\x4E\x2D"s, true, "a?"},
        {"zero byte without a mark", "1,2\r\n\0"s, false, "1,2\r\n\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        EXPECT_EQ(ToTradeText(bytes), c.text);
        EXPECT_EQ(bytes, c.result);
    }
}

TEST_F(TradeTextReaderTest, XmlExtensionGoesToTheXmlReader)
{
    // The .xml extension sends the file to the XML reader, so the one-column layout plays no part
    // in the result.
    ASSERT_EQ(ReadTradesFile(target, kDataDir + "two_trades.xml", Layout({ColProfitLoss}), 1, 0),
              1);
    ASSERT_EQ(target.seq.tradeCount, 2);
    EXPECT_EQ(T(0).symbol, "CL");
    EXPECT_EQ(T(0).direction, -1);
    EXPECT_EQ(T(0).size, 3);
    EXPECT_EQ(T(0).profitLoss, 1500.0);
    EXPECT_EQ(T(1).exitPrice, 72.55);
}

// ---------------------------------------------------------------------------
// Hostile input: every read ends, crashes nothing and leaves a sound list.

TEST_F(TradeTextReaderTest, HostileInputs)
{
    const TextFileFmt all =
        Layout({ColEntryDate, ColEntryPrice, ColExitDate, ColExitPrice, ColStopPrice, ColLongShort,
                ColProfitLoss, ColRisk, ColSize, ColSymbol, ColAtr, ColCurrencyConv, ColTradeType,
                ColEntryTime, ColExitTime});
    // Each byte comes from its index, and a zero is replaced by 1 so no zero byte ends the text
    // early.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919 + 13) % 256 == 0 ? 1 : (i * 7919 + 13) % 256);
    // A single quoted field of one mebibyte of digits, followed by a date.
    const std::string hugeField = "\"" + std::string(1 << 20, '9') + "\",3/1/2021\n";
    const std::string manyDelimiters =
        std::string(5000, ',') + "\n" + std::string(3000, ';') + "x\n";
    // Quotes that open and never close, and doubled quotes inside fields.
    const std::string unbalancedQuotes = "\"3/1/2021,\"\"1,\"\n\"\n\"\",,\"\n";
    const std::string ragged =
        "3/1/2021\n3/1/2021,1,3/2/2021,2,1,1,5,1,1,ES,1,1,0,1,1,1,1,1,1,1\n,,\n1\n";
    const std::string outOfRange =
        "1e400,-1e400,1e-400,99999999999999999999,0x1p9,inf,nan,-inf,1e308\n";
    const std::string zeroInside = std::string("3/1/2021,1\n3/2/2021,2\n") + '\0' + "3/3/2021,3\n";
    const std::string lonelyBreaks = "\r\r\n\n\r,\r\n\r\n";
    const std::string badDates = "2/30/2021,1,13/13/2021,1,1,1,1,1,1,x,1,1,1,25:00,0:60\n";
    const struct {
        const char* name;
        std::string text;
    } inputs[] = {
        {"binary", binary},
        {"huge field", hugeField},
        {"many delimiters", manyDelimiters},
        {"unbalanced quotes", unbalancedQuotes},
        {"ragged rows", ragged},
        {"out of range", outOfRange},
        {"zero byte", zeroInside},
        {"line breaks", lonelyBreaks},
        {"bad dates", badDates},
    };
    for (const auto& in : inputs) {
        // Each input is read both plainly and with merged lines.
        for (int merge = 0; merge < 2; ++merge) {
            SCOPED_TRACE(std::string(in.name) + (merge ? " merged" : ""));
            TextFileFmt f = all;
            f.mergeTwoLines = merge;
            // Semicolon is added to the comma, so both split fields.
            f.semicolonDelimiter = 1;
            ASSERT_EQ(Read(in.text, f), 1);
            // Whatever was read, the order must stay valid and every trade must hold finite
            // prices, a non-negative size, a type from 0 to 3 and a nonzero currency factor.
            EXPECT_TRUE(target.seq.HasValidOrder());
            for (int32_t i = 0; i < target.seq.tradeCount; ++i) {
                EXPECT_TRUE(std::isfinite(T(i).profitLoss));
                EXPECT_TRUE(std::isfinite(T(i).entryPrice));
                EXPECT_GE(T(i).size, 0);
                EXPECT_TRUE(T(i).tradeType >= 0 && T(i).tradeType <= 3);
                EXPECT_NE(T(i).currencyConv, 0.0);
            }
        }
    }
    // A number or date field of a megabyte is none.
    TextFileFmt f = Layout({ColExitDate, ColProfitLoss});
    // The first record's profit is a mebibyte of digits; the second record's date has a mebibyte
    // of blanks before its time.
    ASSERT_EQ(Read("3/1/2021," + std::string(1 << 20, '1') + "\n3/1/2021" +
                       std::string(1 << 20, ' ') + "10:00,5\n",
                   f),
              1);
    EXPECT_EQ(T(0).hasProfitLoss, 0);
    EXPECT_TRUE(T(1).exitDate.isNull());
    EXPECT_EQ(T(1).profitLoss, 5.0);

    // The zero byte ends the text.
    ASSERT_EQ(Read(zeroInside, f), 1);
    // Only the two records before the zero byte are read.
    EXPECT_EQ(target.seq.tradeCount, 2);
}

TEST_F(TradeTextReaderTest, LayoutValuesOutOfRangeAreClamped)
{
    TextFileFmt f = Layout({ColProfitLoss, ColSize});
    // The column count far exceeds the codes set, and the skip count is the largest int32.
    f.columnCount = 5000;
    f.skipFirstLines = 1;
    f.linesToSkip = 2147483647;
    ASSERT_EQ(Read("1,2\n3,4\n", f), 1);
    // The skip count covers every line, so nothing is read.
    EXPECT_EQ(target.seq.tradeCount, 0);
    f.skipFirstLines = 0;
    ASSERT_EQ(Read("1,2\n3,4\n", f), 1);
    // Without skipping, both lines read, and the second column still gives size 4.
    EXPECT_EQ(target.seq.tradeCount, 2);
    EXPECT_EQ(T(1).size, 4);
}

TEST_F(TradeTextReaderTest, TooManyRecordsAreRefusedAndTheListKept)
{
    ASSERT_EQ(Read("3/1/2021,1\n", Layout({ColExitDate, ColProfitLoss})), 1);
    std::string many;
    many.reserve(2 * (kMaxReadTrades + 1));
    for (int32_t i = 0; i < kMaxReadTrades; ++i)
        many += "1\n";
    // Exactly the limit fits when replacing, not when appending to a trade.
    EXPECT_EQ(Read(many, Layout({ColProfitLoss}), 0), 0);
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_NE(boxes->last().text.find("Could not read the trades file"), std::string::npos);
    // The refused read leaves the earlier trade in place.
    EXPECT_EQ(target.seq.tradeCount, 1);
    EXPECT_EQ(T(0).profitLoss, 1.0);
}

// ---------------------------------------------------------------------------
// What the writer writes, the reader reads back.

TEST_F(TradeTextReaderTest, WrittenFilesReadBackTheSameTrades)
{
    ListTarget source;
    // Source is filled directly, without reading text: two regular trades with fractional values,
    // one with a UTF-8 symbol and a non-unit currency factor, then a fee and a percent add/with
    // record.
    source.resetForRead(4, 0);
    Sequence& s = source.seq;
    s.AddTrade(1250.5, 1, 300.25, 2, 3712.25, 1, Day(1, 9, 30, 0), 3725.0, 1, Day(2, 15, 45, 10),
               3700.5, 1, 1, "ES", 12.75, 1.0, TradeRegular);
    s.AddTrade(-0.125, 1, 0.0, 3, 1.08915, 1, Day(3, 10, 0, 0), 1.0905, 1, Day(4), 0.0, 0, -1,
               "M\xc3\xbc"
               "nchen 6E",
               0.0, 0.9123456, TradeRegular);
    s.AddTrade(-45.0, 1, 0.0, 0, 0.0, 0, Day(5), 0.0, 0, Day(5, 17, 0, 0), 0.0, 0, 0, "", 0.0, 1.0,
               TradeCostFee);
    s.AddTrade(2.5, 1, 0.0, 0, 0.0, 0, Day(6), 0.0, 0, Day(6, 12, 0, 0), 0.0, 0, 0, "", 0.0, 1.0,
               TradeAddWithPercent);

    TextFileFmt withTimes =
        Layout({ColSymbol, ColEntryDate, ColEntryTime, ColEntryPrice, ColExitDate, ColExitTime,
                ColExitPrice, ColStopPrice, ColLongShort, ColProfitLoss, ColRisk, ColSize, ColAtr,
                ColCurrencyConv, ColTradeType},
               ';');
    // The same layout writes and reads, so merging, skipping and the semicolon delimiter must
    // agree between BuildTradesText and the reader.
    withTimes.mergeTwoLines = 1;
    withTimes.skipFirstLines = 1;
    withTimes.linesToSkip = 3;
    TextFileFmt byDefault;
    byDefault.SetDefault();
    const struct {
        const char* name;
        TextFileFmt layout;
        Lcid lcid;
    } cases[] = {
        {"default 1033", byDefault, kLcidEnglishUS},
        {"default 1031", byDefault, kLcidGerman},
        {"times, merged, skipped 1033", withTimes, kLcidEnglishUS},
        {"times, merged, skipped 1031", withTimes, kLcidGerman},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing and reading use one locale, and every double must come back exactly equal, not
        // only near.
        const std::string text = BuildTradesText(s, c.layout, c.lcid);
        target.lcid = c.lcid;
        ASSERT_EQ(Read(text, c.layout), 1);
        EXPECT_EQ(boxes->count(), 0u);
        ASSERT_EQ(target.seq.tradeCount, 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Trade& a = s.trades[i];
            const Trade& b = T(i);
            EXPECT_EQ(b.profitLoss, a.profitLoss);
            EXPECT_EQ(b.hasProfitLoss, a.hasProfitLoss);
            EXPECT_EQ(b.risk, a.risk);
            EXPECT_EQ(b.size, a.size);
            EXPECT_EQ(b.direction, a.direction);
            EXPECT_EQ(b.entryPrice, a.entryPrice);
            EXPECT_EQ(b.hasEntryPrice, a.hasEntryPrice);
            EXPECT_EQ(b.exitPrice, a.exitPrice);
            EXPECT_EQ(b.hasExitPrice, a.hasExitPrice);
            EXPECT_EQ(b.stopPrice, a.stopPrice);
            EXPECT_EQ(b.hasStopPrice, a.hasStopPrice);
            EXPECT_EQ(b.entryDate, a.entryDate);
            EXPECT_EQ(b.exitDate, a.exitDate);
            EXPECT_EQ(b.symbol, a.symbol);
            EXPECT_EQ(b.atr, a.atr);
            EXPECT_EQ(b.currencyConv, a.currencyConv);
            EXPECT_EQ(b.tradeType, a.tradeType);
        }
        EXPECT_EQ(target.seq.chronological, 1);
    }
}

// ---------------------------------------------------------------------------
// The reader's shortcuts for dates and plain numbers give exactly what the
// locale parsers give.

const Lcid kCheckedLocales[] = {1033, 1031, 1036, 2055, 2057, 1041, 1053, 1049};

// A seeded generator, so every run builds the same texts and a failing text can be reproduced.
class TextMaker {
public:
    // Steps the state and drops its low 8 bits.
    uint32_t Next() { return (state_ = state_ * 1664525u + 1013904223u) >> 8; }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // Gives 1 to maxDigits digits; the first digit is 0 to 3 plus, two times in three, 0 to 6
    // more, so it stays at most 9 and can be a leading zero.
    std::string Number(int maxDigits)
    {
        const int digits = 1 + Below(maxDigits);
        std::string s;
        for (int i = 0; i < digits; ++i)
            s += static_cast<char>(
                '0' + (i == 0 ? Below(4) + (Below(3) == 0 ? 0 : Below(7)) : Below(10)));
        return s;
    }

private:
    uint32_t state_ = 2463534242u;
};

std::string Joined(const std::string& a, const char* between, const std::string& b)
{
    std::string out = a;
    out.append(between);
    out.append(b);
    return out;
}

TEST(TradeDateReaderTest, GivesWhatTheDateParserGives)
{
    TextMaker make;
    static const char* const kDesignators[] = {"",   "",   " AM", " PM", "am", "p",
                                               " a", "PM", " Pm", " x",  " ",  "fm"};
    // Day-first and month-first orders, '.' dates, lower-case and other
    // designators, none at all.
    for (Lcid lcid : {1033u, 1031u, 2057u, 1053u, 1041u}) {
        SCOPED_TRACE(lcid);
        TradeDateReader reader(lcid);
        int read = 0;
        for (int i = 0; i < 1500; ++i) {
            // Slash is drawn twice as often as dash or point.
            const char sep = "/-/."[make.Below(4)];
            std::string date = make.Number(2);
            date += sep;
            date += make.Number(2);
            // One date in five has no third part.
            if (make.Below(5) != 0) {
                // One in eight third parts uses a slash whatever the first separator, mixing
                // separators in one date.
                date += make.Below(8) == 0 ? '/' : sep;
                date += make.Number(make.Below(2) == 0 ? 2 : 4);
            }
            std::string time = make.Number(2);
            time += ':';
            time += make.Number(2);
            if (make.Below(2) == 0) {
                time += ':';
                time += make.Number(2);
            }
            time += kDesignators[make.Below(12)];
            // The same pieces are tried alone, joined by one or two blanks, and with the time
            // before the date.
            const std::string texts[] = {date, Joined(date, " ", time), time,
                                         Joined(date, "  ", time), Joined(time, " ", date)};
            for (const std::string& text : texts) {
                // Each text is also read with kDateTimeValueOnly, so both flag paths must agree
                // with the parser.
                for (unsigned flags : {0u, kDateTimeValueOnly}) {
                    OleDate fast, slow;
                    const bool fastOk = reader.Read(text, flags, fast);
                    const bool slowOk = ParseDateText(text, lcid, flags, slow);
                    ASSERT_EQ(fastOk, slowOk) << "'" << text << "' flags " << flags;
                    if (fastOk) {
                        ASSERT_EQ(fast.value(), slow.value()) << "'" << text << "' flags " << flags;
                        ASSERT_TRUE(fast.isValid());
                        ++read;
                    }
                }
            }
        }
        // read counts successes over all texts and flags; more than 1500 shows that values were
        // really compared.
        EXPECT_GT(read, 1500); // the texts are dates often enough to compare values
    }
}

TEST_F(TradeTextReaderTest, NumberFieldsReadAsTheLocaleParserReadsThem)
{
    TextMaker make;
    static const char* const kPieces[] = {"0",   "1",  "2", "5",  "9", "12", "999",  "-",    "-",
                                          ".",   ".",  ",", ",",  " ", "$",  "\x80", "\xa0", "'",
                                          "CHF", "kr", "e", "e5", "+", "(",  "x"};
    // Tab splits the fields, so commas, points and blanks from the pieces stay inside the number
    // field.
    const TextFileFmt f = Layout({ColProfitLoss, ColSkip}, '\t');
    for (Lcid lcid : kCheckedLocales) {
        SCOPED_TRACE(lcid);
        target.lcid = lcid;
        // The expected value comes from the locale's currency symbol, thousand separator and C
        // runtime locale.
        const std::string currency = GetLocaleCurrencySymbol(lcid);
        const std::string thousands = GetLocaleThousandSeparator(lcid);
        const std::optional<CrtLocale> crt = MakeCrtLocale(lcid);
        std::string file;
        std::vector<std::string> fields;
        for (int i = 0; i < 3000; ++i) {
            std::string field;
            const int pieces = 1 + make.Below(7);
            for (int k = 0; k < pieces; ++k)
                field += kPieces[make.Below(25)];
            fields.push_back(field);
            file += field + "\tx\r\n";
        }
        // All 3000 fields are read in one file, each line ending with a skipped column so no field
        // makes a blank line.
        ASSERT_EQ(Read(file, f), 1);
        ASSERT_EQ(target.seq.tradeCount, 3000);
        for (int i = 0; i < 3000; ++i) {
            // The field text as the tokenizer gives it; an empty field is never a given number.
            std::string text = GetFieldText("\t", fields[i], 0, false);
            double expected = 0.0;
            const bool given =
                !text.empty() && ParseNumberForLocale(text, currency, thousands, crt, expected);
            ASSERT_EQ(T(i).hasProfitLoss, given ? 1 : 0) << "'" << fields[i] << "'";
            if (given) {
                ASSERT_EQ(T(i).profitLoss, expected) << "'" << fields[i] << "'";
            }
        }
    }
}

// The symbol rule applied to a field text: quotes removed, then blanks,
// apostrophes, tabs and line breaks stripped at both ends.
std::string SymbolOf(std::string text)
{
    // Quotes are removed everywhere in the text, not only at its ends.
    std::erase(text, '"');
    const char* strip = " '\t\r\n";
    const size_t b = text.find_first_not_of(strip);
    // A text made only of stripped characters gives an empty symbol.
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(strip) - b + 1);
}

TEST_F(TradeTextReaderTest, FieldsAreThoseTheTokenizerGives)
{
    // The records and fields of the text by the tokenizer's own walk.
    TextMaker make;
    static const char* const kPieces[] = {"a", "b", "1",    ",",  ";",  " ",    "\t",   "\"", "(",
                                          ")", "%", "\xe9", "\r", "\n", "\r\n", "\n\n", "ab", "  "};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int pieces = 1 + make.Below(60);
        for (int i = 0; i < pieces; ++i)
            text += kPieces[make.Below(18)];
        // No codes and no delimiter to start; the flags are then drawn for each round.
        TextFileFmt f = Layout({});
        f.commaDelimiter = make.Below(2);
        f.semicolonDelimiter = make.Below(2);
        f.tabDelimiter = make.Below(2);
        // Blanks split one round in four and merging happens one round in three, so most rounds
        // test other delimiters.
        f.spaceDelimiter = make.Below(4) == 0;
        f.mergeTwoLines = make.Below(3) == 0;
        const std::string delimiters = f.DelimiterSet();
        const bool merge = f.mergeTwoLines != 0;
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " column " << k);
            // The symbol sits in column k and every earlier column is skipped, for k from 0 to 3.
            f.columnCount = k + 1;
            f.columnCodes.fill(ColSkip);
            f.columnCodes[k] = ColSymbol;
            ASSERT_EQ(Read(text, f), 1);
            const int lines = CountTextLines(delimiters, text, merge);
            // The reader makes one trade per logical line the tokenizer counts, blank lines
            // included.
            ASSERT_EQ(target.seq.tradeCount, lines);
            size_t start = 0;
            for (int r = 0; r < lines; ++r) {
                const int fields = CountLineFields(delimiters, text, start, merge);
                size_t p = start;
                for (int j = 0; j < k; ++j)
                    p = NextFieldStart(delimiters, text, p, start, merge);
                // A record with k or fewer fields has no column k, so its symbol stays empty.
                const std::string expected =
                    k < fields ? SymbolOf(GetFieldText(delimiters, text, p, merge)) : "";
                ASSERT_EQ(T(r).symbol, expected) << "record " << r;
                // Moves start to the next logical line, which covers two physical lines when
                // merging.
                start = SkipLogicalLine(text, start, merge);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Plain C conversions.

TEST(PlainConversionTest, ReadLikeTheCRuntime)
{
    bool ok = false;
    // Leading blanks are skipped and trailing text is ignored once a number has been read.
    EXPECT_EQ(ParsePlainNumber("  12.5abc", &ok), 12.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParsePlainNumber("+3e2"), 300.0);
    EXPECT_EQ(ParsePlainNumber("-.5"), -0.5);
    // The comma ends the number, so 12,5 reads as 12.
    EXPECT_EQ(ParsePlainNumber("12,5"), 12.0);
    EXPECT_EQ(ParsePlainNumber("1e"), 1.0);
    EXPECT_EQ(ParsePlainNumber("abc", &ok), 0.0);
    // Text that does not convert gives 0 and still reports ok; only overflow reports failure.
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParsePlainNumber("inf"), 0.0);
    // Infinity and hex forms are not taken and give 0.
    EXPECT_EQ(ParsePlainNumber("0x10"), 0.0);
    EXPECT_EQ(ParsePlainNumber("1e999", &ok), 0.0);
    EXPECT_FALSE(ok);

    EXPECT_EQ(ParsePlainInt(" 2021 "), 2021);
    // Decimals truncate toward zero, so -7.9 gives -7.
    EXPECT_EQ(ParsePlainInt("-7.9"), -7);
    EXPECT_EQ(ParsePlainInt("+5"), 5);
    // The lowest int32 is taken, while one past the highest gives 0 and fails.
    EXPECT_EQ(ParsePlainInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(ParsePlainInt("2147483648", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ParsePlainInt("99999999999999999999999"), 0);
    EXPECT_EQ(ParsePlainInt(""), 0);
}

} // namespace
} // namespace keq
