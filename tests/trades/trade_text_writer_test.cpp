/*
 * Tests the trade text writer. BuildTradesText turns a Sequence into quoted, delimited,
 * locale-formatted lines under a TextFileFmt layout, and SaveTradesFile picks, confirms and writes
 * the file a TradeFileLink points to. Helpers build Sequences through AddTrade from TradeSpec
 * records, and layouts from a list of column codes. Parameterized cases pin the exact bytes for
 * delimiter precedence, skipped lines, merged records and split date and time columns. Round-trip
 * cases feed the bytes back through ReadTradesText and compare every field. Each save test gets a
 * fresh temporary folder, a scripted save dialog and a recorder installed as the message-box
 * service, whose queued answers drive the dialog flow.
 */
#include "trades/trade_text_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/message_box_recorder.h"
#include "platform/ole_date.h"
#include "trades/locale_number.h"
#include "support/full_drive.h"
#include "support/list_target.h"
#include "trades/trade_list_target.h"
#include "trades/trade_text_reader.h"
#include "trades/sequence.h"
#include "trades/trade.h"

namespace keq {
namespace {

namespace fs = std::filesystem;

// A trade as AddTrade takes it.
using TradeSpec = ReadTradeFields;

// Resize makes room for exactly specs.size() trades before any are added. Each spec's fields then
// go to AddTrade in list order, so the sequence lists the trades in the order given.
Sequence MakeSequence(const std::vector<TradeSpec>& specs)
{
    Sequence seq;
    seq.Resize(0, 0, static_cast<int32_t>(specs.size()));
    for (const TradeSpec& s : specs)
        seq.AddTrade(s.profitLoss, s.hasProfitLoss, s.risk, s.size, s.entryPrice, s.hasEntryPrice,
                     s.entryDate, s.exitPrice, s.hasExitPrice, s.exitDate, s.stopPrice,
                     s.hasStopPrice, s.direction, s.symbol, s.atr, s.currencyConv, s.tradeType);
    return seq;
}

// A long trade with every field given, and a short cost record with
// nothing given, midnight dates, a zero currency factor and a euro sign.
TradeSpec FullLong()
{
    TradeSpec s;
    s.profitLoss = 125.5;
    s.hasProfitLoss = 1;
    s.risk = 50;
    s.size = 2;
    s.entryPrice = 4100.25;
    s.hasEntryPrice = 1;
    // Dates with a time of day. Under 1033 they are expected as 9:30:00 AM and 2:30:05 PM, and
    // under 1031 as 09:30:00 and 14:30:05.
    s.entryDate = OleDate::fromParts(2024, 3, 15, 9, 30, 0);
    s.exitPrice = 4110.5;
    s.hasExitPrice = 1;
    s.exitDate = OleDate::fromParts(2024, 3, 15, 14, 30, 5);
    s.stopPrice = 4090;
    s.hasStopPrice = 1;
    // Long, with size 2. WriterLayouts flips this to -1, and without a Long/Short column the size
    // is then written as -2.
    s.direction = 1;
    s.symbol = "ES";
    s.atr = 12.75;
    s.currencyConv = 1.0;
    return s;
}

TradeSpec BareShortFee()
{
    TradeSpec s;
    // With no time of day, these dates are expected as the date alone, such as "3/18/2024", with
    // no time part.
    s.entryDate = OleDate::fromParts(2024, 3, 18);
    s.exitDate = OleDate::fromParts(2024, 3, 19);
    s.direction = -1;
    s.symbol = "\xE2\x82\xAC"
               "X"; // euro sign, X
    // The default-layout expectations show this zero factor written as "1", the same as FullLong's
    // factor of 1.0.
    s.currencyConv = 0.0;
    // In the default layout this type is written as the bare integer 1, where FullLong's type is
    // written as 0.
    s.tradeType = TradeCostFee;
    return s;
}

// The expected lines show this layout's column order: symbol, entry date, entry price, exit date,
// exit price, stop, direction, P/L, risk, size, ATR, currency factor and trade type.
TextFileFmt DefaultLayout()
{
    TextFileFmt f;
    f.SetDefault();
    return f;
}

// Starts from a default-constructed TextFileFmt and appends the codes in the order given, so
// columnCount ends equal to the number of codes. The commaBeatsTab case shows that the default
// leaves the comma delimiter on, and the skip flags stay off.
TextFileFmt Columns(std::initializer_list<int32_t> codes)
{
    TextFileFmt f;
    f.columnCount = 0;
    for (int32_t c : codes)
        f.columnCodes[static_cast<size_t>(f.columnCount++)] = c;
    return f;
}

// Text, prices and decimal values are quoted, while direction, size and type are bare integers. A
// value not given is an empty field, and every record ends in CR LF. The UTF-8 euro sign of the
// second trade is expected as the single byte \x80.
TEST(BuildTradesText, DefaultLayoutIn1033)
{
    const Sequence seq = MakeSequence({FullLong(), BareShortFee()});
    EXPECT_EQ(BuildTradesText(seq, DefaultLayout(), kLcidEnglishUS),
              "\"ES\",\"3/15/2024 9:30:00 AM\",\"4100.25\",\"3/15/2024 2:30:05 PM\",\"4110.5\","
              "\"4090\",1,\"125.5\",\"50\",2,\"12.75\",\"1\",0\r\n"
              "\"\x80X\",\"3/18/2024\",,\"3/19/2024\",,,-1,,0,0,\"0\",\"1\",1\r\n");
}

// Under 1031 the decimal separator is a comma, but the field separator is still a comma. The
// quotes around each number keep "4100,25" in one field.
TEST(BuildTradesText, DefaultLayoutIn1031)
{
    const Sequence seq = MakeSequence({FullLong(), BareShortFee()});
    EXPECT_EQ(BuildTradesText(seq, DefaultLayout(), kLcidGerman),
              "\"ES\",\"15.03.2024 09:30:00\",\"4100,25\",\"15.03.2024 14:30:05\",\"4110,5\","
              "\"4090\",1,\"125,5\",\"50\",2,\"12,75\",\"1\",0\r\n"
              "\"\x80X\",\"18.03.2024\",,\"19.03.2024\",,,-1,,0,0,\"0\",\"1\",1\r\n");
}

// An empty list yields no bytes at all. With skipFirstLines on, the linesToSkip placeholder lines
// are still written: two here.
TEST(BuildTradesText, EmptyListWritesNothingButSkipLines)
{
    const Sequence empty;
    EXPECT_EQ(BuildTradesText(empty, DefaultLayout(), kLcidEnglishUS), "");
    TextFileFmt f = DefaultLayout();
    f.skipFirstLines = 1;
    f.linesToSkip = 2;
    EXPECT_EQ(BuildTradesText(empty, f, kLcidEnglishUS), "Skip this line.\r\nSkip this line.\r\n");
}

// One exact-bytes case. The layout is a factory so each run builds its own TextFileFmt, and
// expected holds the whole output, CR LF included.
struct LayoutCase {
    const char* name;
    std::function<TextFileFmt()> layout;
    Lcid lcid;
    std::string expected;
};

// gtest calls this to print a parameter in failure messages, so only the case name is shown, not
// the function object.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriterLayouts : public ::testing::TestWithParam<LayoutCase> { };

// Every case writes the single FullLong trade turned short, so the size column shows -2 unless a
// Long/Short column carries the -1.
TEST_P(WriterLayouts, WritesExactBytes)
{
    TradeSpec shortTrade = FullLong();
    shortTrade.direction = -1;
    const Sequence seq = MakeSequence({shortTrade});
    EXPECT_EQ(BuildTradesText(seq, GetParam().layout(), GetParam().lcid), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterLayouts,
    ::testing::Values(
        LayoutCase{"commaBeatsTab",
                   [] {
                       // commaDelimiter keeps its default and wins over tab. With no Long/Short
                       // column, the size carries the sign: -2.
                       auto f = Columns({ColSymbol, ColSize, ColTradeType});
                       f.tabDelimiter = 1;
                       return f;
                   },
                   kLcidEnglishUS, "\"ES\",-2,0\r\n"},
        LayoutCase{"semicolonBeatsTabAndBlank",
                   [] {
                       // With comma off, semicolon wins even though tab and blank are also set.
                       auto f = Columns({ColSymbol, ColLongShort, ColSize});
                       f.commaDelimiter = 0;
                       f.tabDelimiter = 1;
                       f.spaceDelimiter = 1;
                       f.semicolonDelimiter = 1;
                       return f;
                   },
                   kLcidEnglishUS, "\"ES\";-1;2\r\n"},
        LayoutCase{"tabBeatsBlank",
                   [] {
                       // Tab wins over blank when comma and semicolon are off.
                       auto f = Columns({ColSymbol, ColLongShort, ColSize});
                       f.commaDelimiter = 0;
                       f.tabDelimiter = 1;
                       f.spaceDelimiter = 1;
                       return f;
                   },
                   kLcidEnglishUS, "\"ES\"\t-1\t2\r\n"},
        LayoutCase{"blankAlone",
                   [] {
                       auto f = Columns({ColSymbol, ColLongShort, ColSize});
                       f.commaDelimiter = 0;
                       f.spaceDelimiter = 1;
                       return f;
                   },
                   kLcidEnglishUS, "\"ES\" -1 2\r\n"},
        LayoutCase{"noDelimiterMeansComma",
                   [] {
                       // With every delimiter flag off, the writer falls back to a comma.
                       auto f = Columns({ColSymbol, ColLongShort, ColSize});
                       f.commaDelimiter = 0;
                       return f;
                   },
                   kLcidEnglishUS, "\"ES\",-1,2\r\n"},
        LayoutCase{"skipLinesAndMergedRecords",
                   [] {
                       // Each skipped line is a "Skip this line." placeholder. mergeTwoLines adds
                       // a "blank line" after each record, which a reader merging two lines folds
                       // into one record.
                       auto f = Columns({ColSymbol, ColProfitLoss});
                       f.skipFirstLines = 1;
                       f.linesToSkip = 3;
                       f.mergeTwoLines = 1;
                       return f;
                   },
                   kLcidEnglishUS,
                   "Skip this line.\r\nSkip this line.\r\nSkip this line.\r\n"
                   "\"ES\",\"125.5\"\r\nblank line\r\n"},
        LayoutCase{"skipCountWithoutFlagIsIgnored",
                   [] {
                       // linesToSkip counts only while skipFirstLines is set, so no placeholder
                       // lines are written here.
                       auto f = Columns({ColSymbol});
                       f.linesToSkip = 3;
                       return f;
                   },
                   kLcidEnglishUS, "\"ES\"\r\n"},
        LayoutCase{"hugeSkipCountIsBounded",
                   [] {
                       // A count of two billion is cut to 999 placeholder lines. With no columns
                       // the single record is an empty line, hence the final bare CR LF.
                       auto f = Columns({});
                       f.skipFirstLines = 1;
                       f.linesToSkip = 2'000'000'000;
                       return f;
                   },
                   kLcidEnglishUS,
                   [] {
                       std::string s;
                       for (int i = 0; i < 999; ++i)
                           s += "Skip this line.\r\n";
                       return s + "\r\n";
                   }()},
        LayoutCase{"entryTimeColumnSplitsEntryOnly",
                   [] {
                       // An entry time column leaves only the date in the entry date column. The
                       // exit date, with no exit time column, keeps both date and time in one
                       // field.
                       return Columns({ColEntryDate, ColEntryTime, ColExitDate});
                   },
                   kLcidEnglishUS, "\"3/15/2024\",\"9:30:00 AM\",\"3/15/2024 2:30:05 PM\"\r\n"},
        LayoutCase{"exitTimeColumnSplitsExitOnly1031",
                   [] {
                       // The mirror case under 1031: the exit time, 14:30:05 in 24-hour form, goes
                       // to its own column, while the entry date keeps its time.
                       return Columns({ColExitTime, ColEntryDate, ColExitDate});
                   },
                   kLcidGerman, "\"14:30:05\",\"15.03.2024 09:30:00\",\"15.03.2024\"\r\n"},
        LayoutCase{"skipAndUnknownCodes",
                   [] {
                       // A skip column writes a single blank. The codes 99 and -1 match no column
                       // and write empty fields, giving " ,,,".
                       return Columns({ColSkip, 99, -1, ColSymbol});
                   },
                   kLcidEnglishUS, " ,,,\"ES\"\r\n"},
        LayoutCase{"skipColumnStaysEmptyWhereBlankSeparates",
                   [] {
                       // When blanks separate, each skip column writes nothing, so the line is:
                       // empty, blank, "ES", blank, empty, blank, -1. A skip blank would be read
                       // as another separator.
                       auto f = Columns({ColSkip, ColSymbol, ColSkip, ColLongShort});
                       f.commaDelimiter = 0;
                       f.spaceDelimiter = 1;
                       return f;
                   },
                   kLcidEnglishUS, " \"ES\"  -1\r\n"},
        LayoutCase{"stopRiskAtrCurrency1031",
                   [] {
                       // Under 1031, whole values such as 4090 and 50 get no decimal part, and
                       // 12.75 becomes "12,75".
                       return Columns({ColStopPrice, ColRisk, ColAtr, ColCurrencyConv});
                   },
                   kLcidGerman, "\"4090\",\"50\",\"12,75\",\"1\"\r\n"},
        // Without a Long/Short column the reader takes the direction from
        // the size's sign, so a short trade must keep its minus.
        LayoutCase{"sizeCarriesDirectionWithoutLongShort",
                   [] {
                       return Columns({ColSize, ColSymbol});
                   },
                   kLcidEnglishUS, "-2,\"ES\"\r\n"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(BuildTradesText, SymbolsStayInsideTheirColumn)
{
    TradeSpec s = FullLong();
    // A quote would reopen the quoted field and swallow the next columns, a
    // line break would split the record; a minus sign and a CJK character
    // are not in Windows-1252.
    s.symbol = "A\"B\r\nC\xE2\x88\x92\xE6\xA0\xAA";
    const Sequence seq = MakeSequence({s});
    const std::string text = BuildTradesText(seq, Columns({ColSymbol, ColSize}), kLcidEnglishUS);
    // The quote is dropped, CR and LF each become a blank, and the minus sign and the CJK
    // character each become '?': A, B, two blanks, C, then two question marks.
    EXPECT_EQ(text, "\"AB  C??\",2\r\n");
}

TEST(BuildTradesText, SlotsBeyondTheCountsWriteZeroValues)
{
    // Three slots: trade 0 has P/L and risk; slot 1 is a stored trade whose
    // risk entry was never added; slot 2 lies beyond the trade count.
    Sequence seq;
    // The counts are set directly, without AddTrade, and the loop below fills all three slots,
    // including those the counts leave out.
    seq.SetCapacity(3);
    seq.tradeCount = 2;
    seq.riskCount = 1;
    for (Trade& t : seq.trades) {
        t.profitLoss = 7.5;
        t.hasProfitLoss = 1;
        t.risk = 3.25;
        t.hasRisk = 1;
    }
    // Row one has both values. Row two is past riskCount, so its risk is written as a bare 0. Row
    // three is past tradeCount, so its P/L is written as a quoted "0". All three capacity slots
    // are written.
    EXPECT_EQ(BuildTradesText(seq, Columns({ColProfitLoss, ColRisk}), kLcidEnglishUS),
              "\"7.5\",\"3.25\"\r\n\"7.5\",0\r\n\"0\",0\r\n");
}

TEST(BuildTradesText, WritesListOrderNotTheOrderPermutation)
{
    TradeSpec a = FullLong(), b = FullLong();
    a.symbol = "A";
    b.symbol = "B";
    Sequence seq = MakeSequence({a, b});
    const int32_t reversed[] = {1, 0};
    // Only the order permutation is reversed. The stored list stays A, B, and the writer follows
    // the list.
    seq.SetOrder(2, reversed, 0, 1);
    EXPECT_EQ(BuildTradesText(seq, Columns({ColSymbol}), kLcidEnglishUS), "\"A\"\r\n\"B\"\r\n");
}

// Each value goes through the ATR column alone, so the field is the line minus its quotes and CR
// LF. It must hold no thousands separator and parse back to the exact same double.
TEST(BuildTradesText, NumbersReadBackEqualWithoutGrouping)
{
    const double values[] = {0.125,   -1234567.891, 0.00012345678, 3.0e9,
                             -2.5e-7, 1.0 / 3.0,    4100.25,       123456789012.5};
    for (Lcid lcid : {kLcidEnglishUS, kLcidGerman}) {
        // The parser needs the locale's currency and thousands strings to tell which characters
        // are part of a number.
        const std::string currency = GetLocaleCurrencySymbol(lcid);
        const std::string thousands = GetLocaleThousandSeparator(lcid);
        const auto crt = MakeCrtLocale(lcid);
        for (double v : values) {
            TradeSpec s;
            s.atr = v;
            const std::string text = BuildTradesText(MakeSequence({s}), Columns({ColAtr}), lcid);
            ASSERT_GE(text.size(), 4u);
            // For 0.125 under 1033 the line is "\"0.125\"\r\n", nine bytes. substr(1, 5) leaves
            // 0.125.
            std::string field = text.substr(1, text.size() - 4); // drop quotes and CR LF
            EXPECT_EQ(field.find_first_of(thousands), std::string::npos) << field;
            double back = 0.0;
            ASSERT_TRUE(ParseNumberForLocale(field, currency, thousands, crt, back)) << field;
            // Exact equality: the writer must emit enough digits that the double is recovered bit
            // for bit, including for 1/3.
            EXPECT_EQ(back, v) << "lcid " << lcid << " text " << text;
        }
    }
}

using test::ListTarget;

// Trades whose every field survives a file: fractions a screen format would
// round, values above a thousand, shorts, the four types, symbols with
// inner blanks and a euro sign, dates with and without a time of day.
std::vector<TradeSpec> RoundTripTrades()
{
    std::vector<TradeSpec> list;
    TradeSpec a = FullLong();
    a.profitLoss = 1234567.891;
    a.risk = 0.125;
    a.entryPrice = 0.00012345678;
    a.exitPrice = 1.0 / 3.0;
    a.atr = 3.0e9;
    // A factor other than 1, so a round trip cannot pass by the reader filling in a default.
    a.currencyConv = 0.8;
    a.symbol = "E MINI \xE2\x82\xAC";
    list.push_back(a);

    TradeSpec b = FullLong();
    b.direction = -1;
    b.size = 7;
    b.profitLoss = -0.005;
    // A stop not given is set to 0, matching what the reader stores for an empty stop field.
    b.hasStopPrice = 0;
    b.stopPrice = 0;
    b.entryDate = OleDate::fromParts(2024, 3, 18);
    b.exitDate = OleDate::fromParts(2024, 3, 19, 23, 59, 59);
    list.push_back(b);

    TradeSpec c; // a fee: no prices, a P/L only
    c.profitLoss = -12.5;
    c.hasProfitLoss = 1;
    c.entryDate = OleDate::fromParts(2024, 3, 20, 12, 0, 0);
    c.exitDate = OleDate::fromParts(2024, 3, 20, 12, 0, 1);
    c.symbol = "ES";
    c.tradeType = TradeCostFee;
    list.push_back(c);

    TradeSpec d = c; // a percentage addition
    d.profitLoss = 2.5;
    d.tradeType = TradeAddWithPercent;
    d.entryDate = OleDate::fromParts(2024, 4, 1);
    d.exitDate = OleDate::fromParts(2024, 4, 2);
    list.push_back(d);

    TradeSpec e = FullLong(); // nothing of the P/L given
    e.hasProfitLoss = 0;
    e.profitLoss = 0;
    e.risk = 0;
    // One second past midnight, so the time of day must be written even though it is close to a
    // date-only value.
    e.entryDate = OleDate::fromParts(2024, 4, 3, 0, 0, 1);
    e.exitDate = OleDate::fromParts(2024, 4, 3, 16, 0, 0);
    e.tradeType = TradeAddWithAmount;
    list.push_back(e);
    return list;
}

// Counts come first. tradeCount and capacity are asserted because the loop indexes both trade
// arrays up to want.capacity. Every slot is then compared field by field with exact equality, and
// both dates must be valid.
void ExpectSameTrades(const Sequence& got, const Sequence& want)
{
    ASSERT_EQ(got.tradeCount, want.tradeCount);
    EXPECT_EQ(got.riskCount, want.riskCount);
    ASSERT_EQ(got.capacity, want.capacity);
    for (int32_t i = 0; i < want.capacity; ++i) {
        SCOPED_TRACE("trade " + std::to_string(i));
        const Trade& g = got.trades[static_cast<size_t>(i)];
        const Trade& w = want.trades[static_cast<size_t>(i)];
        EXPECT_EQ(g.profitLoss, w.profitLoss);
        EXPECT_EQ(g.hasProfitLoss, w.hasProfitLoss);
        EXPECT_EQ(g.risk, w.risk);
        EXPECT_EQ(g.hasRisk, w.hasRisk);
        EXPECT_EQ(g.entryPrice, w.entryPrice);
        EXPECT_EQ(g.hasEntryPrice, w.hasEntryPrice);
        EXPECT_EQ(g.exitPrice, w.exitPrice);
        EXPECT_EQ(g.hasExitPrice, w.hasExitPrice);
        EXPECT_EQ(g.stopPrice, w.stopPrice);
        EXPECT_EQ(g.hasStopPrice, w.hasStopPrice);
        EXPECT_EQ(g.size, w.size);
        EXPECT_EQ(g.direction, w.direction);
        EXPECT_EQ(g.symbol, w.symbol);
        EXPECT_EQ(g.atr, w.atr);
        EXPECT_EQ(g.currencyConv, w.currencyConv);
        EXPECT_EQ(g.tradeType, w.tradeType);
        EXPECT_EQ(g.entryDate.value(), w.entryDate.value());
        EXPECT_EQ(g.exitDate.value(), w.exitDate.value());
        EXPECT_TRUE(g.entryDate.isValid());
        EXPECT_TRUE(g.exitDate.isValid());
    }
}

// A named layout factory for the round trip. The locale is supplied separately through Combine.
struct RoundTripCase {
    const char* name;
    std::function<TextFileFmt()> layout;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combine crosses every layout with both locales, giving six runs.
class WriteReadRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, Lcid>> { };

TEST_P(WriteReadRoundTrip, GivesBackTheSameTrades)
{
    const auto& [layoutCase, lcid] = GetParam();
    const TextFileFmt layout = layoutCase.layout();
    const Sequence written = MakeSequence(RoundTripTrades());
    const std::string bytes = BuildTradesText(written, layout, lcid);
    // The text must hold no NUL bytes and must end with CR LF.
    ASSERT_EQ(bytes.find('\0'), std::string::npos);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    // ListTarget collects what the reader reports in the given locale. The test expects a result
    // of 1, then the same trades. It also expects no sort call and the chronological flag set,
    // since the trades are written in date order.
    ListTarget target(lcid);
    ASSERT_EQ(ReadTradesText(target, bytes, layout, 1, 1), 1);
    ExpectSameTrades(target.seq, written);
    EXPECT_EQ(target.sortedCalls, 0);
    EXPECT_EQ(target.seq.chronological, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WriteReadRoundTrip,
    ::testing::Combine(
        ::testing::Values(RoundTripCase{"default", [] { return DefaultLayout(); }},
                          RoundTripCase{"separateTimesSemicolonMergedSkipped",
                                        [] {
                                            // A leading skip column, entry and exit times in their
                                            // own columns, semicolon winning over blank, merged
                                            // lines and two skipped lines, all in one layout.
                                            auto f =
                                                Columns({ColSkip, ColEntryDate, ColEntryTime,
                                                         ColExitDate, ColExitTime, ColEntryPrice,
                                                         ColExitPrice, ColStopPrice, ColLongShort,
                                                         ColProfitLoss, ColRisk, ColSize, ColSymbol,
                                                         ColAtr, ColCurrencyConv, ColTradeType});
                                            f.commaDelimiter = 0;
                                            f.semicolonDelimiter = 1;
                                            f.spaceDelimiter = 1;
                                            f.mergeTwoLines = 1;
                                            f.skipFirstLines = 1;
                                            f.linesToSkip = 2;
                                            return f;
                                        }},
                          RoundTripCase{"tabsAndNoLongShort",
                                        [] {
                                            // Tabs, and no Long/Short column, so each short
                                            // trade's direction must survive through the sign of
                                            // its size.
                                            auto f =
                                                Columns({ColSymbol, ColEntryDate, ColEntryPrice,
                                                         ColExitDate, ColExitPrice, ColStopPrice,
                                                         ColProfitLoss, ColRisk, ColSize, ColAtr,
                                                         ColCurrencyConv, ColTradeType});
                                            f.commaDelimiter = 0;
                                            f.tabDelimiter = 1;
                                            return f;
                                        }}),
        ::testing::Values(kLcidEnglishUS, kLcidGerman)),
    [](const auto& info) {
        // The test name joins the layout name and the locale number, for example default_1031.
        return std::string(std::get<0>(info.param).name) + "_" +
            std::to_string(std::get<1>(info.param));
    });

// Save-file dialog whose answer the test sets; it records what it was asked.
class ScriptedPrompts : public TradeFilePrompts {
public:
    // The arguments of one chooseSaveFile call, kept so tests can check the dialog's title,
    // extension, filter and proposed name.
    struct Call {
        std::string title, defaultExtension, filter, proposedName;
    };
    // nullopt stands for the user cancelling the dialog. Any other value is the path the user
    // picked.
    std::optional<std::string> answer;
    std::vector<Call> calls;

    std::optional<std::string> chooseSaveFile(const std::string& title,
                                              const std::string& defaultExtension,
                                              const std::string& filter,
                                              const std::string& proposedName) override
    {
        // The call is recorded whatever the answer, so tests can check that no dialog was shown.
        calls.push_back({title, defaultExtension, filter, proposedName});
        return answer;
    }
};

// The exact message-box texts the save tests compare against.
const char* const kXmlQuestion =
    "Modified trades cannot be stored in xml file. Select new Data Source file to save trades to? "
    "Click 'No' to keep Data Source and save trades to back-up file.";
const char* const kCantOpen =
    "Can't open file. Possible reasons: (1) file is already open or (2) don't have permission.";
const char* const kCantWrite =
    "Can't open trades file for writing. Possible reasons: (1) file is already open or (2) don't "
    "have permission.";

// Runs `work` in a child process as an unprivileged user, for whom the
// permissions of folders count (they do not for root); whether it gave true.
bool TrueAsAnUnprivilegedUser(const std::function<bool()>& work)
{
    // If fork fails, the function returns false, so the test fails rather than running the work as
    // root.
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // The child drops to group and user id 65534 only when it runs as root. The group goes first,
    // because after setuid a non-root process could no longer change it. _exit skips atexit
    // handlers and the test framework's teardown in the child.
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    // Returns true only if the child exited normally with status 0, so a crash also counts as
    // false. The child's changes to link_ or boxes_ never reach this process, so callers must
    // check them inside work.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SaveTradesFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in the string's own buffer, so pattern holds the created
        // folder's name afterwards.
        std::string pattern = (fs::temp_directory_path() / "keq_writer_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // documentFolder is where a back-up goes when the dialog is cancelled, as
        // CancelledChoiceLinksABackUpInTheDocumentFolder checks.
        link_.documentFolder = dir_.string();
        seq_ = MakeSequence({FullLong(), BareShortFee()});
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing inside TearDown.
        fs::remove_all(dir_, ec);
    }

    std::string PathIn(const std::string& name) const { return (dir_ / name).string(); }
    static void Write(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is flushed and closed at the end of this statement, before the code
        // under test opens the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Names of the files in the test folder, sorted.
    std::vector<std::string> Files() const
    {
        // Sorted so that ElementsAre checks do not depend on directory order.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A back-up copy's name in the test folder: <stem>_<date digits>_<n>.csv.
    bool IsBackupInFolder(const std::string& path, const std::string& stem) const
    {
        const fs::path p(path);
        if (p.parent_path() != dir_)
            return false;
        const std::string name = p.filename().string();
        const std::string head = stem + "_", tail = ".csv";
        // The strict length check makes sure the middle part is not empty.
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        const std::string middle =
            name.substr(head.size(), name.size() - head.size() - tail.size());
        const size_t cut = middle.find('_');
        auto digits = [](const std::string& t) {
            return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        };
        // Only the first underscore splits the middle, so an extra underscore in the second part
        // fails the digit check.
        return cut != std::string::npos && digits(middle.substr(0, cut)) &&
            digits(middle.substr(cut + 1));
    }
    std::string DefaultText() const
    {
        return BuildTradesText(seq_, DefaultLayout(), kLcidEnglishUS);
    }

    fs::path dir_;
    TradeFileLink link_;
    Sequence seq_;
    ScriptedPrompts prompts_;
    // boxes_ is declared before install_, so it is built first and install_ receives a live
    // recorder. Destruction runs in reverse order, removing the service before the recorder goes.
    std::shared_ptr<MessageBoxRecorder> boxes_ = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install_{boxes_};
};

// A linked file is rewritten with the link's own layout and locale, without any dialog. The old,
// longer contents must not linger past the new end.
TEST_F(SaveTradesFileTest, LinkedFileIsReplacedInItsOwnLayout)
{
    link_.path = PathIn("es.txt");
    link_.tradesLinked = 1;
    link_.layout = Columns({ColSymbol, ColProfitLoss});
    link_.layout.commaDelimiter = 0;
    link_.layout.semicolonDelimiter = 1;
    link_.fileLcid = kLcidGerman;
    Write(link_.path, "old contents that are longer than the new text of the file\r\n");

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    // Semicolons and a German decimal comma. The fee's missing P/L is an empty field after the
    // semicolon.
    EXPECT_EQ(Read(link_.path), "\"ES\";\"125,5\"\r\n\"\x80X\";\r\n");
    EXPECT_EQ(link_.path, PathIn("es.txt"));
    EXPECT_EQ(link_.tradesLinked, 1);
    EXPECT_EQ(link_.layout.columnCount, 2);
    EXPECT_EQ(boxes_->count(), 0u);
    EXPECT_TRUE(prompts_.calls.empty());
    EXPECT_THAT(Files(), ::testing::ElementsAre("es.txt"));
}

// The default text is longer than 16 bytes, so the file-size limit makes the write fail. The old
// file and the folder must stay as they were, and one warning box is shown.
TEST_F(SaveTradesFileTest, FailedWriteLeavesTheOldFileWhole)
{
    link_.path = PathIn("es.csv");
    link_.tradesLinked = 1;
    link_.layout = DefaultLayout();
    const std::string old = "\"OLD\",\"1/2/2020\"\r\n";
    Write(link_.path, old);

    // Files may not grow beyond 16 bytes while saving (works for root too).
    struct rlimit saved { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would otherwise end the process when the limit is passed. Ignoring it turns the
    // overflow into a failed write.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and handler are restored right after the call, before any check that writes
    // output.
    const int result = SaveTradesFile(link_, seq_, prompts_);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read(link_.path), old);
    EXPECT_THAT(Files(), ::testing::ElementsAre("es.csv")); // no temporary left behind
    ASSERT_EQ(boxes_->count(), 1u);
    EXPECT_EQ(boxes_->last().caption, "KEQ");
    EXPECT_EQ(boxes_->last().text, kCantWrite);
    EXPECT_EQ(boxes_->last().icon, MbIconExclamation);
    EXPECT_EQ(link_.path, PathIn("es.csv"));
}

// Trades that could not be written leave the system linked as it was, and
// no empty file the choice made: a link to one would let the document
// reopen without its trades.
TEST_F(SaveTradesFileTest, AWriteThatFailsForWantOfRoomLeavesTheLinkAsItWas)
{
    // Each case saves onto a FullDrive and then checks that the link, the folder and the message
    // boxes are as expected.
    struct Case {
        const char* name;
        const char* chosen; // on the full drive; nullptr: the dialog is cancelled
        bool xmlList;       // linked to an XML list, whose question is answered Yes
        bool chosenExists;  // an empty file already there
    };
    const Case cases[] = {
        {"a new file", "new.csv", false, false},
        {"an empty file", "empty.csv", false, true},
        {"the XML list's new data source", "new.csv", true, false},
        {"a back-up copy after Cancel", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FullDrive drive;
        boxes_->clear();
        // The link is reset for each case, so one case's outcome cannot carry over into the next.
        link_ = TradeFileLink();
        link_.documentFolder = drive.folder();
        link_.layout = Columns({ColSymbol});
        if (c.xmlList) {
            link_.path = PathIn("list.xml");
            link_.tradesLinked = 1;
            Write(link_.path, "<Symbol>ES</Symbol>");
            // This answers the XML question Yes, so the save goes on to the dialog and a new data
            // source.
            boxes_->queueAnswer(IdYes);
        }
        if (c.chosenExists)
            Write(drive.at(c.chosen), "");
        prompts_.answer = c.chosen ? std::optional<std::string>(drive.at(c.chosen)) : std::nullopt;
        // A snapshot of the link, against which path, tradesLinked and layout are checked after
        // the failure.
        const TradeFileLink before = link_;

        int result = -1;
        {
            // The Full guard lives only for the scope of the save call, so the checks after it are
            // not made under it.
            const test::FullDrive::Full full(drive);
            result = SaveTradesFile(link_, seq_, prompts_);
        }

        EXPECT_EQ(result, 0);
        EXPECT_EQ(link_.path, before.path);
        EXPECT_EQ(link_.tradesLinked, before.tradesLinked);
        EXPECT_TRUE(link_.layout.SameLayout(before.layout));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(drive.folder()))
            left.push_back(e.path().filename().string());
        // No file may be left behind, except an empty file that already existed, which must still
        // be empty.
        EXPECT_EQ(left,
                  c.chosenExists ? std::vector<std::string>{c.chosen} : std::vector<std::string>{});
        if (c.chosenExists) {
            EXPECT_EQ(Read(drive.at(c.chosen)), "");
        }
        ASSERT_FALSE(boxes_->calls().empty());
        // The XML case shows its question first, then the write error, so it records two boxes.
        EXPECT_EQ(boxes_->calls().size(), c.xmlList ? 2u : 1u);
        EXPECT_EQ(boxes_->last().text, kCantWrite);
    }
}

// An empty file in a folder the user may not write cannot be replaced by
// the new text: it is refused as a file with content would be, not linked
// and then found unwritable. Run as an unprivileged user, for whom the
// folder's permissions count.
TEST_F(SaveTradesFileTest, AnEmptyFileTheUserCannotReplaceIsNotTaken)
{
    // The test folder is opened to all users so the unprivileged child can reach it. "shared" is
    // made read-only while its empty file stays writable.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    fs::create_directory(dir_ / "shared");
    const std::string chosen = (dir_ / "shared" / "empty.csv").string();
    Write(chosen, "");
    ASSERT_EQ(::chmod(chosen.c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 0555), 0);
    prompts_.answer = chosen;

    // Every check runs inside the child, because its changes to link_ and boxes_ stay in its own
    // process.
    const bool refusedOnce = TrueAsAnUnprivilegedUser([&] {
        const int saved = SaveTradesFile(link_, seq_, prompts_);
        const auto calls = boxes_->calls();
        const bool toldOnce = calls.size() == 1 && calls[0].caption == kTradeFileDialogTitle &&
            calls[0].text == "Can't open selected file. Please select another file.";
        // "Undef" with tradesLinked 0 is the unlinked state, which
        // CancelledChoiceLinksABackUpInTheDocumentFolder shows is the starting path.
        return saved == 0 && link_.path == "Undef" && link_.tradesLinked == 0 && toldOnce;
    });
    ::chmod((dir_ / "shared").c_str(), 0755);
    // shared was made writable again just above, so TearDown can remove it.
    EXPECT_TRUE(refusedOnce) << "linked to a file it could not write, or not told once";
    EXPECT_EQ(Read(chosen), "");
    // The chosen file is the folder's only entry: no temporary or back-up was created beside it.
    EXPECT_EQ(fs::directory_iterator(dir_ / "shared")->path(), fs::path(chosen));
}

// Answering No to the XML question writes a back-up in the list's layout and leaves both the XML
// file and the link untouched, without a dialog.
TEST_F(SaveTradesFileTest, XmlListAnsweredNoWritesABackUpAndKeepsTheList)
{
    link_.path = PathIn("list.xml");
    link_.tradesLinked = 1;
    link_.layout = Columns({ColSymbol});
    const std::string xml = "<Symbol>ES</Symbol>";
    Write(link_.path, xml);
    boxes_->queueAnswer(IdNo);

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);

    const auto calls = boxes_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].caption, "KEQ");
    EXPECT_EQ(calls[0].text, kXmlQuestion);
    EXPECT_EQ(calls[0].buttons, MbYesNo);
    EXPECT_EQ(calls[0].icon, MbIconQuestion);
    EXPECT_EQ(calls[1].caption, "KEQ");
    EXPECT_EQ(calls[1].icon, MbIconProgram);
    const std::string head = "Backing up trades to ", tail = ". Data Source will be unchanged.";
    ASSERT_GT(calls[1].text.size(), head.size() + tail.size());
    ASSERT_EQ(calls[1].text.substr(0, head.size()), head);
    ASSERT_EQ(calls[1].text.substr(calls[1].text.size() - tail.size()), tail);
    // The back-up path is the text between the fixed head and tail of the information box.
    const std::string backup =
        calls[1].text.substr(head.size(), calls[1].text.size() - head.size() - tail.size());
    EXPECT_TRUE(IsBackupInFolder(backup, "list")) << backup;
    // The back-up holds the trades in the list's current layout.
    EXPECT_EQ(Read(backup), "\"ES\"\r\n\"\x80X\"\r\n");
    EXPECT_EQ(Read(link_.path), xml);
    EXPECT_EQ(link_.path, PathIn("list.xml"));
    EXPECT_EQ(link_.tradesLinked, 1);
    EXPECT_EQ(link_.layout.columnCount, 1);
    EXPECT_TRUE(prompts_.calls.empty());
}

// Answering Yes opens the dialog, with a proposed back-up-style name built on KEQTrades. The
// chosen file becomes the link and takes the default layout.
TEST_F(SaveTradesFileTest, XmlListAnsweredYesLinksTheChosenFile)
{
    link_.path = PathIn("list.xml");
    link_.tradesLinked = 1;
    link_.layout = Columns({ColSymbol});
    Write(link_.path, "<Symbol>ES</Symbol>");
    boxes_->queueAnswer(IdYes);
    prompts_.answer = PathIn("new.csv");

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);

    ASSERT_EQ(prompts_.calls.size(), 1u);
    EXPECT_EQ(prompts_.calls[0].title, "Select text file for trades");
    EXPECT_EQ(prompts_.calls[0].defaultExtension, "csv");
    EXPECT_EQ(prompts_.calls[0].filter,
              "Comma Separated Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_TRUE(IsBackupInFolder(prompts_.calls[0].proposedName, "KEQTrades"))
        << prompts_.calls[0].proposedName;
    // Only the XML question is shown. Writing a new file asks nothing more.
    EXPECT_EQ(boxes_->count(), 1u);
    EXPECT_EQ(link_.path, PathIn("new.csv"));
    EXPECT_EQ(link_.tradesLinked, 1);
    EXPECT_TRUE(link_.layout.SameLayout(DefaultLayout()));
    EXPECT_EQ(Read(link_.path), DefaultText());
}

// A chosen file with contents needs confirmation, and the question names only the file's name. Yes
// replaces it with the default text.
TEST_F(SaveTradesFileTest, ReplacingAChosenFileAsksFirst)
{
    const std::string chosen = PathIn("mine.txt");
    Write(chosen, "precious\r\n");
    prompts_.answer = chosen;
    boxes_->queueAnswer(IdYes);

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    ASSERT_EQ(boxes_->count(), 1u);
    EXPECT_EQ(boxes_->last().caption, "Select text file for trades");
    EXPECT_EQ(boxes_->last().text, "Are you sure you want to replace contents of mine.txt?");
    EXPECT_EQ(boxes_->last().buttons, MbYesNo);
    EXPECT_EQ(boxes_->last().icon, MbIconQuestion);
    EXPECT_EQ(link_.path, chosen);
    EXPECT_EQ(link_.tradesLinked, 1);
    EXPECT_EQ(Read(chosen), DefaultText());
}

// A chosen link in a folder the user may not write, to a file in one the
// user may: the file is replaced where it is, and the link stays. Run as
// an unprivileged user, for whom the folders' permissions count.
TEST_F(SaveTradesFileTest, ReplacingThroughALinkNeedsOnlyTheFileFolderWritable)
{
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    fs::create_directory(dir_ / "files");
    fs::create_directory(dir_ / "links");
    const std::string file = (dir_ / "files" / "mine.txt").string();
    const std::string chosen = (dir_ / "links" / "mine.txt").string();
    Write(file, "precious\r\n");
    // chosen is a symbolic link in "links" that points at the real file in "files".
    fs::create_symlink(file, chosen);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir_ / "files").c_str(), 0777), 0);
    // The links folder is read-only, so any save that replaced the link itself instead of the file
    // it leads to would fail.
    ASSERT_EQ(::chmod((dir_ / "links").c_str(), 0555), 0);
    prompts_.answer = chosen;
    boxes_->queueAnswer(IdYes);

    const bool linkedAskedOnce = TrueAsAnUnprivilegedUser([&] {
        const int saved = SaveTradesFile(link_, seq_, prompts_);
        return saved == 1 && link_.path == chosen && boxes_->count() == 1;
    });
    ::chmod((dir_ / "links").c_str(), 0755);
    EXPECT_TRUE(linkedAskedOnce) << "not linked to the chosen file, or asked more than once";
    EXPECT_EQ(Read(file), DefaultText());
    // The chosen path is still a symbolic link, so the file was replaced through it.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(chosen)));
}

// Declining keeps the chosen file as it was. A back-up named after its stem is written beside it
// and becomes the link.
TEST_F(SaveTradesFileTest, DecliningTheReplacementBacksUpBesideTheChosenFile)
{
    const std::string chosen = PathIn("mine.txt");
    Write(chosen, "precious\r\n");
    prompts_.answer = chosen;
    boxes_->queueAnswer(IdNo);

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    EXPECT_EQ(Read(chosen), "precious\r\n");
    EXPECT_TRUE(IsBackupInFolder(link_.path, "mine")) << link_.path;
    EXPECT_EQ(link_.tradesLinked, 1);
    EXPECT_EQ(Read(link_.path), DefaultText());
    EXPECT_EQ(boxes_->count(), 1u);
}

// An empty file needs no confirmation. It is written in the default layout, not the link's
// one-column layout.
TEST_F(SaveTradesFileTest, AnEmptyChosenFileIsTakenWithoutAsking)
{
    const std::string chosen = PathIn("empty.csv");
    Write(chosen, "");
    prompts_.answer = chosen;
    link_.layout = Columns({ColSymbol});

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    EXPECT_EQ(boxes_->count(), 0u);
    EXPECT_EQ(link_.path, chosen);
    EXPECT_EQ(Read(chosen), DefaultText());
}

// A cancelled dialog links a KEQTrades back-up in documentFolder, without any message box.
TEST_F(SaveTradesFileTest, CancelledChoiceLinksABackUpInTheDocumentFolder)
{
    ASSERT_EQ(link_.path, "Undef");
    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    EXPECT_EQ(prompts_.calls.size(), 1u);
    EXPECT_EQ(boxes_->count(), 0u);
    EXPECT_TRUE(IsBackupInFolder(link_.path, "KEQTrades")) << link_.path;
    EXPECT_EQ(link_.tradesLinked, 1);
    EXPECT_EQ(Read(link_.path), DefaultText());
}

// An .xml choice is never written. A back-up named after its stem, "out", is made and linked
// instead, and it is the folder's only file.
TEST_F(SaveTradesFileTest, ChosenXmlFileIsNeverWrittenNorLeftBehind)
{
    prompts_.answer = PathIn("out.xml");

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    EXPECT_FALSE(fs::exists(PathIn("out.xml")));
    EXPECT_TRUE(IsBackupInFolder(link_.path, "out")) << link_.path;
    EXPECT_EQ(boxes_->count(), 0u);
    EXPECT_THAT(Files(), ::testing::ElementsAre(fs::path(link_.path).filename().string()));
}

// The check that the chosen file opens made the file the link leads to:
// that file goes, and the user's link stays as it was.
TEST_F(SaveTradesFileTest, ChosenLinkToAnXmlListNotYetThereIsKept)
{
    fs::create_directory(dir_ / "lists");
    const fs::path target = dir_ / "lists" / "later.xml";
    // A dangling link: list.xml points into "lists" at a file that does not exist yet.
    fs::create_symlink(target, dir_ / "list.xml");
    prompts_.answer = PathIn("list.xml");

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "list.xml")));
    EXPECT_EQ(fs::read_symlink(dir_ / "list.xml"), target);
    // The file the check created behind the link is gone, and the link still points where it did.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_TRUE(IsBackupInFolder(link_.path, "list")) << link_.path;
    EXPECT_EQ(Read(link_.path), DefaultText());
    EXPECT_EQ(boxes_->count(), 0u);
    EXPECT_THAT(Files(),
                ::testing::UnorderedElementsAre(fs::path(link_.path).filename().string(),
                                                "list.xml", "lists"));
}

// Nothing is written, the link stays unlinked with its layout unchanged, and one box shows
// kCantOpen under the dialog's title.
TEST_F(SaveTradesFileTest, NothingWritableLeavesTheSystemUnlinked)
{
    // Neither the chosen file nor a back-up beside it can be created.
    prompts_.answer = PathIn("missing/trades.csv");
    const TextFileFmt before = Columns({ColSymbol});
    link_.layout = before;

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 0);
    ASSERT_EQ(boxes_->count(), 1u);
    EXPECT_EQ(boxes_->last().caption, "Select text file for trades");
    EXPECT_EQ(boxes_->last().text, kCantOpen);
    EXPECT_EQ(boxes_->last().icon, MbIconExclamation);
    EXPECT_EQ(link_.path, "Undef");
    EXPECT_EQ(link_.tradesLinked, 0);
    EXPECT_TRUE(link_.layout.SameLayout(before));
    EXPECT_TRUE(Files().empty());
}

// A folder cannot be opened as a file. After the kCantOpen box, a back-up named after the folder,
// "sub", is written in dir_ and linked.
TEST_F(SaveTradesFileTest, AChosenFolderFallsBackToABackUpBesideIt)
{
    fs::create_directory(dir_ / "sub");
    prompts_.answer = PathIn("sub");

    EXPECT_EQ(SaveTradesFile(link_, seq_, prompts_), 1);
    EXPECT_EQ(boxes_->count(), 1u);
    EXPECT_EQ(boxes_->last().text, kCantOpen);
    EXPECT_TRUE(IsBackupInFolder(link_.path, "sub")) << link_.path;
}

} // namespace
} // namespace keq
