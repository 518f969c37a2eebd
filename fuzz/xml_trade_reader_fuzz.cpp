// Fuzzes the XML trade-list reader. The input is the file's bytes. The
// list first holds two trades; the input is then read replacing or
// appending (by its length's parity). A refusal must leave the two trades
// as they were, and a read must leave a sound list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trades/sequence.h"
#include "trades/trade_list_target.h"
#include "trades/xml_trade_reader.h"

namespace {

using namespace keq;

// Reader target that keeps the trade list in its own Sequence, so the test can read the list
// directly after each call.
class FuzzTarget : public TradeListTarget {
public:
    Sequence seq;
    Sequence& tradeList() override { return seq; }
    void resetForRead(int32_t size, int32_t keepTrades) override
    {
        seq.Resize(keepTrades, keepTrades, size);
    }
    // Each read is told the file's locale is German, whatever the input holds.
    Lcid fileLcid() const override { return kLcidGerman; }
};

// Traps on a failed check, so the fuzzer records a crash even in builds where assertions are
// compiled out.
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The seed has four Trade elements: an entry and an exit for each of two trades. The test requires
// the reader to turn them into exactly two trades.
constexpr char kTwoTrades[] = "<Symbol>ES</Symbol><Trades>"
                              "<Trade><Year>2024</Year><Month>1</Month><Day>2</Day><Hour>9</"
                              "Hour><Minute>0</Minute><Second>0</Second>"
                              "<Type>Buy</Type><Quantity>1</Quantity><Price>4700.25</Price></Trade>"
                              "<Trade><Year>2024</Year><Month>1</Month><Day>2</Day><Hour>15</"
                              "Hour><Minute>0</Minute><Second>0</Second>"
                              "<Profit>125.5</Profit><Price>4702.75</Price></Trade>"
                              "<Trade><Year>2024</Year><Month>1</Month><Day>3</Day><Hour>9</"
                              "Hour><Minute>0</Minute><Second>0</Second>"
                              "<Type>Sell</Type><Quantity>2</Quantity><Price>4710</Price></Trade>"
                              "<Trade><Year>2024</Year><Month>1</Month><Day>3</Day><Hour>15</"
                              "Hour><Minute>0</Minute><Second>0</Second>"
                              "<Profit>-250</Profit><Price>4712.5</Price></Trade></Trades>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTarget target;
    // The seed is read replacing the list (third argument 1), so the list holds only these two
    // trades before the fuzzed read.
    Check(ReadXmlTradesText(target, kTwoTrades, 1, 1) == 1);
    Check(target.seq.tradeCount == 2);
    // A copy of the seeded list, kept so a refused read can be compared with it field by field.
    const Sequence before = target.seq;

    const std::string_view file(reinterpret_cast<const char*>(data), size);
    // The input's length picks the mode. A 5-byte input appends (third argument 0); a 6-byte input
    // replaces (third argument 1).
    const int append = size % 2;
    const int result = ReadXmlTradesText(target, file, append ? 0 : 1, 1);
    const Sequence& s = target.seq;
    Check(s.HasValidOrder());
    // A result of 0 is a refusal. It must leave the two seed trades as they were: count, order
    // length, profit, exit date and symbol.
    if (result == 0) {
        Check(s.tradeCount == 2 && s.orderLength == before.orderLength);
        for (int i = 0; i < 2; ++i)
            Check(s.trades[i].profitLoss == before.trades[i].profitLoss &&
                  s.trades[i].exitDate == before.trades[i].exitDate &&
                  s.trades[i].symbol == before.trades[i].symbol);
        return 0;
    }
    Check(result == 1);
    // Appending may only add to the two seed trades, never drop them.
    Check(!append || s.tradeCount >= 2);
    for (int32_t i = 0; i < s.tradeCount; ++i) {
        const Trade& t = s.trades[i];
        Check(std::isfinite(t.profitLoss) && std::isfinite(t.entryPrice) &&
              std::isfinite(t.exitPrice));
        Check(t.size >= 0 && t.symbol.size() <= 255);
    }
    return 0;
}
