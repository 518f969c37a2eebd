#pragma once
// Test support: a market system as the trade-file readers see it - its
// trade list and file locale - recording what the readers ask of it.
#include <cstdint>
#include <utility>
#include <vector>

#include "trades/sequence.h"
#include "trades/trade_list_target.h"

namespace keq::test {

class ListTarget : public TradeListTarget {
public:
    ListTarget() = default;
    explicit ListTarget(Lcid fileLcid) : lcid(fileLcid) { }

    Sequence& tradeList() override { return seq; }
    void resetForRead(int32_t size, int32_t keepTrades) override
    {
        resets.emplace_back(size, keepTrades);
        seq.Resize(keepTrades, keepTrades, size);
    }
    Lcid fileLcid() const override { return lcid; }
    void tradesSortedOnRead() override { ++sortedCalls; }

    Sequence seq;
    Lcid lcid = kLcidEnglishUS;
    int sortedCalls = 0;
    std::vector<std::pair<int32_t, int32_t>> resets; // (size, keepTrades) of each resetForRead
};

} // namespace keq::test
