/*
 * Tests for the reader that turns XML text holding one Symbol and a list of alternating entry and
 * exit Trade elements into trades on a list target. Helpers build the XML strings. The fixture's
 * Read passes them to ReadXmlTradesText, and each test then checks the resulting trades and
 * sequence flags along with the message boxes captured by a recorder. The recorder is installed
 * for the fixture's lifetime, so each test sees only its own messages. HoldThreeTrades seeds a
 * known list first, so refusals can be shown to leave the present trades untouched.
 */
#include "trades/xml_trade_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/message_box_recorder.h"
#include "platform/ole_date.h"
#include "trades/sequence.h"
#include "support/list_target.h"
#include "trades/trade_list_target.h"
#include "trades/trade_text_reader.h"

namespace keq {
namespace {

// The directory comes from a build macro; the trailing slash lets file names be appended directly.
const std::string kXmlTradeFilesDir = std::string(KEQ_TEST_DATA_DIR) + "/tradefiles/";
const std::string kXmlSamplesDir = std::string(KEQ_SAMPLES_DIR) + "/";

// Box texts are compared exactly, so any wording change in the reader must be made here too.
constexpr char kInvalid[] = "Invalid xml file. Please select a different file.";
constexpr char kNoTrades[] = "Trades not found in xml file. Please select a different file.";
constexpr char kUnpaired[] =
    "Number of entries does not match number of exits. Please correct or select another xml file.";
constexpr char kEmpty[] = "XML file of trades is empty.";
constexpr char kProblem[] = "Problem reading xml file.";

using test::ListTarget;

// Emits the date tags in the fixed order Year, Month, Day, Hour, Minute, Second; the reader
// depends on that order, as the swapped-tags refusal shows.
std::string DateTags(int y, int mo, int d, int h, int mi, int s)
{
    return "<Year>" + std::to_string(y) + "</Year><Month>" + std::to_string(mo) + "</Month><Day>" +
        std::to_string(d) + "</Day><Hour>" + std::to_string(h) + "</Hour><Minute>" +
        std::to_string(mi) + "</Minute><Second>" + std::to_string(s) + "</Second>";
}

// Entry element dated 2024-02-day at 09:30:00 with Type, Quantity and Price; extra goes just
// before the closing tag, for example a Signal.
std::string Entry(int day, const std::string& type, const std::string& qty,
                  const std::string& price, const std::string& extra = "")
{
    return "<Trade>" + DateTags(2024, 2, day, 9, 30, 0) + "<Type>" + type + "</Type><Quantity>" +
        qty + "</Quantity><Price>" + price + "</Price>" + extra + "</Trade>\n";
}

// Exit element at 15:00:00 on the same day; exits sit at even element positions (2, 4, ...), where
// the reader asks for Profit.
std::string Exit(int day, const std::string& profit, const std::string& price,
                 const std::string& extra = "")
{
    return "<Trade>" + DateTags(2024, 2, day, 15, 0, 0) + "<Profit>" + profit + "</Profit><Price>" +
        price + "</Price>" + extra + "</Trade>\n";
}

// Symbol comes before Trades, which the reader requires: a Trades element ahead of the Symbol is
// refused with the no-trades message.
std::string List(const std::string& trades, const std::string& symbol = "NQ")
{
    return "<?xml version=\"1.0\"?>\n<List><Symbol>" + symbol + "</Symbol>\n<Trades>\n" + trades +
        "</Trades></List>\n";
}

class XmlTradeReaderTest : public ::testing::Test {
protected:
    // The recorder is declared before install so that it exists when install is constructed,
    // because members initialise in declaration order.
    std::shared_ptr<MessageBoxRecorder> boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install{boxes};
    ListTarget target;

    // replace 1 replaces the list and 0 appends to it; quiet is passed through, and refusals still
    // show a box when it is 1.
    int Read(const std::string& text, int replace = 1, int quiet = 0)
    {
        return ReadXmlTradesText(target, text, replace, quiet);
    }
    // Uses at(), so an index past the last trade throws instead of reading out of range.
    const Trade& T(int i) const { return target.seq.trades.at(i); }
    // A list of three trades the refusals must leave alone.
    void HoldThreeTrades()
    {
        // Profits 1, 2 and 3 let ExpectThreeTradesKept recognise the seeded list by
        // T(2).profitLoss == 3.
        ASSERT_EQ(
            Read(List(Entry(1, "Buy", "1", "10") + Exit(1, "1", "11") + Entry(2, "Buy", "1", "10") +
                      Exit(2, "2", "12") + Entry(3, "Buy", "1", "10") + Exit(3, "3", "13"))),
            1);
        ASSERT_EQ(target.seq.tradeCount, 3);
        // Cleared so that only boxes from the next read are counted.
        boxes->clear();
    }
    void ExpectThreeTradesKept()
    {
        ASSERT_EQ(target.seq.tradeCount, 3);
        EXPECT_EQ(T(2).profitLoss, 3.0);
        EXPECT_TRUE(target.seq.HasValidOrder());
    }
};

// Type is matched without regard to case: Buy gives direction 1 and SELL gives -1, while the
// Quantity of 2 becomes the size.
TEST_F(XmlTradeReaderTest, EntriesAndExitsPairIntoTrades)
{
    ASSERT_EQ(Read(List(Entry(5, "Buy", "2", "13215.25") + Exit(5, "1940.00", "13263.75") +
                        Entry(6, "SELL", "1", "13300") + Exit(7, "-125.5", "0"))),
              1);
    ASSERT_EQ(target.seq.tradeCount, 2);
    const Trade& a = T(0);
    EXPECT_EQ(a.symbol, "NQ");
    EXPECT_EQ(a.direction, 1);
    EXPECT_EQ(a.size, 2);
    EXPECT_EQ(a.entryPrice, 13215.25);
    EXPECT_EQ(a.hasEntryPrice, 1);
    EXPECT_EQ(a.entryDate, OleDate::fromParts(2024, 2, 5, 9, 30, 0));
    EXPECT_EQ(a.exitDate, OleDate::fromParts(2024, 2, 5, 15, 0, 0));
    EXPECT_EQ(a.exitPrice, 13263.75);
    EXPECT_EQ(a.profitLoss, 1940.0);
    EXPECT_EQ(a.hasProfitLoss, 1);
    EXPECT_EQ(a.risk, 0.0);
    EXPECT_EQ(a.hasStopPrice, 0);
    EXPECT_EQ(a.currencyConv, 1.0);
    EXPECT_EQ(a.tradeType, TradeRegular);
    const Trade& b = T(1);
    EXPECT_EQ(b.direction, -1);
    EXPECT_EQ(b.profitLoss, -125.5);
    EXPECT_EQ(b.hasExitPrice, 0); // a price of 0 is no price
    EXPECT_EQ(target.seq.chronological, 1);
    EXPECT_EQ(boxes->count(), 0u);
}

// A last entry with no exit is dropped, as is a last pair whose exit carries the Signal N/A in any
// case. Any other odd tail is refused as unpaired. Tags outside a Trade element are ignored. The
// count of -1 is never checked for refusals.
TEST_F(XmlTradeReaderTest, OpenPositionsAtTheEndAreLeftOut)
{
    const std::string two = Entry(1, "Buy", "1", "10") + Exit(1, "1", "11") +
        Entry(2, "Sell", "1", "10") + Exit(2, "2", "9");
    const struct {
        const char* name;
        std::string trades;
        int result;
        int32_t count;
    } cases[] = {
        {"last entry buy", two + Entry(3, "buy", "1", "10"), 1, 2},
        {"last entry sell", two + Entry(3, " Sell ", "1", "10"), 1, 2},
        {"last pair n/a",
         two + Entry(3, "Buy", "1", "10") + Exit(3, "0", "0", "<Signal>N/A</Signal>"), 1, 2},
        {"one pair, n/a", Entry(3, "Buy", "1", "10") + Exit(3, "0", "0", "<Signal>n/a</Signal>"), 1,
         0},
        {"three, no signal", Entry(1, "Buy", "1", "10") + Exit(1, "1", "11") + Exit(2, "1", "11"),
         0, -1},
        {"other signal", two + Exit(3, "0", "0", "<Signal>Exit</Signal>"), 0, -1},
        {"no trade elements", "", 1, 0},
        {"no elements, n/a after", "<Signal>n/a</Signal>", 1, 0},
        {"no elements, a type after", "<Type>buy</Type>", 1, 0},
    };
    // Cases share the fixture, so each one clears the boxes and starts from an empty Sequence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        target.seq = Sequence();
        // Every case, including the empty ones, is wrapped in List so that Symbol and Trades are
        // present.
        ASSERT_EQ(Read(List(c.trades)), c.result);
        if (c.result == 1) {
            EXPECT_EQ(target.seq.tradeCount, c.count);
            EXPECT_EQ(boxes->count(), 0u);
        } else {
            ASSERT_EQ(boxes->count(), 1u);
            EXPECT_EQ(boxes->last().text, kUnpaired);
        }
    }
}

// An entry with an empty Year or the impossible date Feb 30 takes its exit's date, and the list
// stays chronological.
TEST_F(XmlTradeReaderTest, EntryWithoutDateTakesTheExitDate)
{
    const std::string noYear =
        "<Trade><Year></Year><Month>2</Month><Day>3</Day><Hour>0</Hour><Minute>0</Minute>"
        "<Second>0</Second><Type>Buy</Type><Quantity>1</Quantity><Price>5</Price></Trade>";
    const std::string feb30 = "<Trade>" + DateTags(2024, 2, 30, 9, 0, 0) +
        "<Type>Buy</Type><Quantity>1</Quantity><Price>5</Price></Trade>";
    ASSERT_EQ(Read(List(noYear + Exit(4, "1", "6") + feb30 + Exit(5, "1", "6"))), 1);
    EXPECT_EQ(target.seq.chronological, 1);
    EXPECT_EQ(T(0).entryDate, T(0).exitDate);
    EXPECT_EQ(T(1).entryDate, T(1).exitDate);

    // An exit that is no real date leaves the list without dates.
    const std::string badExit =
        "<Trade>" + DateTags(2024, 13, 1, 9, 0, 0) + "<Profit>1</Profit><Price>1</Price></Trade>";
    // Month 13 leaves the exit date null, which sets dateStatus to 2 and clears chronological.
    ASSERT_EQ(Read(List(Entry(1, "Buy", "1", "1") + badExit)), 1);
    EXPECT_TRUE(T(0).exitDate.isNull());
    EXPECT_EQ(target.seq.dateStatus, 2);
    EXPECT_EQ(target.seq.chronological, 0);
}

// Even with a German locale the point is the decimal mark, and parsing stops at the first unusable
// character. "1.234,5" reads as 1.234 and "7,25" as 7. "x" gives size 0, an empty price is no
// price, and "1e999" overflows, which counts as no price.
TEST_F(XmlTradeReaderTest, NumbersUseThePointWhateverTheLocale)
{
    target.lcid = kLcidGerman;
    ASSERT_EQ(Read(List(Entry(1, "Buy", "1", "1.234,5") + Exit(1, "12.5", "7,25") +
                        Entry(2, "Buy", "x", "") + Exit(2, "", "1e999"))),
              1);
    EXPECT_EQ(T(0).profitLoss, 12.5);
    EXPECT_EQ(T(0).entryPrice, 1.234);
    EXPECT_EQ(T(0).exitPrice, 7.0);
    EXPECT_EQ(T(1).size, 0);
    EXPECT_EQ(T(1).hasEntryPrice, 0);
    EXPECT_EQ(T(1).profitLoss, 0.0);
    EXPECT_EQ(T(1).hasProfitLoss, 1); // an empty profit is a given 0
    EXPECT_EQ(T(1).hasExitPrice, 0);
}

// Exit days run 6 then 2, so the reader reports it and sorts once by exit date, putting the profit
// of 2 first.
TEST_F(XmlTradeReaderTest, OutOfSequenceExitsAreSorted)
{
    ASSERT_EQ(Read(List(Entry(5, "Buy", "1", "1") + Exit(6, "6", "1") + Entry(1, "Buy", "1", "1") +
                        Exit(2, "2", "1")),
                   1, 0),
              1);
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_EQ(boxes->last().text,
              "Trades are out of sequence. List of trades will be sorted by exit date.");
    EXPECT_EQ(target.sortedCalls, 1);
    EXPECT_EQ(T(0).profitLoss, 2.0);
    EXPECT_EQ(T(1).profitLoss, 6.0);
}

TEST_F(XmlTradeReaderTest, AppendingKeepsThePresentTrades)
{
    HoldThreeTrades();
    // replace 0 appends, and the new symbol ES applies only to the appended trade.
    ASSERT_EQ(Read(List(Entry(9, "Sell", "4", "1") + Exit(9, "9", "1"), "ES"), 0), 1);
    ASSERT_EQ(target.seq.tradeCount, 4);
    EXPECT_EQ(T(0).symbol, "NQ");
    EXPECT_EQ(T(3).symbol, "ES");
    EXPECT_EQ(T(3).size, 4);
    EXPECT_TRUE(target.seq.HasValidOrder());
}

// Every refusal returns 0 and shows one exclamation box captioned KEQ. Element numbers count every
// Trade element from 1, so the swapped-tag entry is element 3.
TEST_F(XmlTradeReaderTest, RefusalsLeaveTheTradesAlone)
{
    HoldThreeTrades();
    const std::string missingMonth =
        "<Trade><Year>2024</Year><Day>3</Day><Hour>0</Hour><Minute>0</Minute>"
        "<Second>0</Second><Type>Buy</Type><Quantity>1</Quantity><Price>5</Price></Trade>";
    const std::string exitWithoutProfit =
        "<Trade>" + DateTags(2024, 2, 3, 9, 0, 0) + "<Price>1</Price></Trade>";
    const std::string swapped =
        "<Trade><Month>2</Month><Year>2024</Year><Day>3</Day><Hour>0</Hour><Minute>0</Minute>"
        "<Second>0</Second><Type>Buy</Type><Quantity>1</Quantity><Price>5</Price></Trade>";
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty", "", kEmpty},
        {"no symbol", "<Trades>" + Entry(1, "Buy", "1", "1") + Exit(1, "1", "1") + "</Trades>",
         kInvalid},
        {"no trades", "<Symbol>NQ</Symbol><Trade></Trade>", kNoTrades},
        {"trades before the symbol", "<Trades></Trades><Symbol>NQ</Symbol>", kNoTrades},
        {"odd count", List(Entry(1, "Buy", "1", "1") + Exit(1, "1", "1") + Exit(2, "1", "1")),
         kUnpaired},
        {"entry lacks its month", List(missingMonth + Exit(4, "1", "6")),
         "Invalid xml file: trade element 1 has no <Month> element. Please select a different "
         "file."},
        {"tags out of order",
         List(Entry(1, "Buy", "1", "1") + Exit(1, "1", "1") + swapped + Exit(4, "1", "6")),
         "Invalid xml file: trade element 3 has no <Month> element. Please select a different "
         "file."},
        {"exit lacks its profit", List(Entry(1, "Buy", "1", "1") + exitWithoutProfit),
         "Invalid xml file: trade element 2 has no <Profit> element. Please select a different "
         "file."},
    };
    // The seeded list is never re-seeded here because every case is a refusal that must keep it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        EXPECT_EQ(Read(c.text, 1), 0);
        ASSERT_EQ(boxes->count(), 1u);
        EXPECT_EQ(boxes->last().text, c.message);
        EXPECT_EQ(boxes->last().caption, "KEQ");
        EXPECT_EQ(boxes->last().icon, MbIconExclamation);
        ExpectThreeTradesKept();
    }
}

// Every prefix length from 0 to the whole text is tried. Each result must be either a clean list
// of at most four trades or a known refusal that keeps the seeds.
TEST_F(XmlTradeReaderTest, EveryTruncationEndsInATradeListOrARefusal)
{
    std::string full;
    for (int d = 1; d <= 4; ++d)
        full += Entry(d, d % 2 ? "Buy" : "Sell", "2", "100.5") + Exit(d, "12.5", "101");
    full = List(full);
    const std::set<std::string> known = {kEmpty, kInvalid, kNoTrades, kUnpaired};
    for (size_t n = 0; n <= full.size(); ++n) {
        // Re-seeded each round, because a successful replacing read overwrites the seeds.
        HoldThreeTrades();
        const int result = Read(full.substr(0, n), 1, 1);
        if (result == 1) {
            EXPECT_EQ(boxes->count(), 0u) << n;
            EXPECT_LE(target.seq.tradeCount, 4) << n;
            EXPECT_TRUE(target.seq.HasValidOrder()) << n;
        } else {
            ASSERT_EQ(boxes->count(), 1u) << n;
            const std::string& text = boxes->last().text;
            EXPECT_TRUE(known.count(text) || text.rfind("Invalid xml file: trade element", 0) == 0)
                << n << ": " << text;
            ExpectThreeTradesKept();
        }
    }
}

// Without closing tags, each element's text ends at the next Trade tag. That makes 4000 elements,
// which pair into 2000 trades.
TEST_F(XmlTradeReaderTest, HostileInputs)
{
    // Tags without closing tags: the element texts run to the end of the
    // trade element, never to the end of the file.
    std::string open = "<Symbol>X<Trades>";
    for (int i = 0; i < 2000; ++i)
        open +=
            "<Trade><Year>2024<Month>1<Day>2<Hour>3<Minute>4<Second>5<Type>buy<Quantity>1<Price>2"
            "<Trade><Year>2024<Month>1<Day>3<Hour>3<Minute>4<Second>5<Profit>1<Price>2";
    ASSERT_EQ(Read(open, 1, 1), 1);
    EXPECT_EQ(target.seq.tradeCount, 2000);

    // A zero byte ends the file.
    std::string zero = List(Entry(1, "Buy", "1", "1") + Exit(1, "1", "1"));
    // The zero byte goes just before Trades, so the reader never sees a Trades element and reports
    // that none were found.
    zero.insert(zero.find("<Trades>"), 1, '\0');
    EXPECT_EQ(Read(zero), 0);
    EXPECT_EQ(boxes->last().text, kNoTrades);

    // A symbol of a megabyte is cut, not copied into every trade whole.
    ASSERT_EQ(Read(List(Entry(1, "Buy", "1", "1") + Exit(1, "1", "1"), std::string(1 << 20, 'S'))),
              1);
    // The megabyte symbol comes out as 255 characters in the trade.
    EXPECT_EQ(T(0).symbol.size(), 255u);

    // Binary junk and numbers out of range.
    std::string junk = "<Symbol>\xff\xfe<Trades>";
    for (int i = 0; i < 3000; ++i)
        junk += static_cast<char>(1 + (i * 131) % 255);
    const int r = Read(junk);
    EXPECT_TRUE(r == 0 || r == 1);
    // 99999999999 exceeds a 32-bit int and gives size 0, while ±1e400 overflows a double and
    // counts as absent.
    ASSERT_EQ(Read(List(Entry(1, "Buy", "99999999999", "1e400") + Exit(1, "-1e400", "1e-400"))), 1);
    EXPECT_EQ(T(0).size, 0);
    EXPECT_EQ(T(0).hasEntryPrice, 0);
    EXPECT_EQ(T(0).hasProfitLoss, 0);
    const std::string hugeYear =
        "<Trade><Year>99999999999999</Year><Month>1</Month><Day>1</Day><Hour>0</Hour>"
        "<Minute>0</Minute><Second>0</Second><Profit>1</Profit><Price>1</Price></Trade>";
    // A year far beyond any valid date leaves the exit date null but still yields a trade.
    ASSERT_EQ(Read(List(Entry(1, "Buy", "1", "1") + hugeYear)), 1);
    EXPECT_TRUE(T(0).exitDate.isNull());
}

TEST_F(XmlTradeReaderTest, Files)
{
    ASSERT_EQ(ReadXmlTrades(target, kXmlSamplesDir + "nq_trade_list.xml", 1, 0), 1);
    // The sample's profits equal the price move times direction times 20 times the size, to within
    // 1e-6.
    ASSERT_EQ(target.seq.tradeCount, 8); // the open entry at the end is left out
    EXPECT_EQ(T(0).symbol, "NQ 06-23");
    EXPECT_EQ(T(0).entryDate, OleDate::fromParts(2023, 5, 2, 9, 31, 12));
    EXPECT_EQ(T(0).size, 2);
    EXPECT_EQ(T(0).profitLoss, 1940.0);
    EXPECT_EQ(target.seq.chronological, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(T(i).profitLoss,
                    (T(i).exitPrice - T(i).entryPrice) * T(i).direction * 20.0 * T(i).size, 1e-6);
    EXPECT_EQ(boxes->count(), 0u);

    // A missing file and a directory both give the problem-reading message, while an empty file
    // gives the empty message.
    EXPECT_EQ(ReadXmlTrades(target, kXmlTradeFilesDir + "no_such_list.xml", 1, 0), 0);
    EXPECT_EQ(boxes->last().text, kProblem);
    EXPECT_EQ(ReadXmlTrades(target, kXmlTradeFilesDir, 1, 0), 0);
    EXPECT_EQ(boxes->last().text, kProblem);
    EXPECT_EQ(ReadXmlTrades(target, kXmlTradeFilesDir + "empty.csv", 1, 0), 0);
    EXPECT_EQ(boxes->last().text, kEmpty);
    // The three failed reads leave the eight trades from the sample in place.
    EXPECT_EQ(target.seq.tradeCount, 8);
}

} // namespace
} // namespace keq
