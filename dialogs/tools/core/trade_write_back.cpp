#include "dialogs/tools/core/trade_write_back.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "dialogs/tools/core/trade_generator.h"
#include "engine/market_system.h"

namespace keq::tools {

namespace {

constexpr double kOneSecond = 1.1574074074074073e-05;

// perm[k] = the working index that becomes stored index k.
std::vector<int32_t> StoredPermutation(const std::vector<Trade>& trades)
{
    const int n = static_cast<int>(trades.size());
    std::vector<int32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    int sorted = 0;
    while (sorted < n && trades[sorted].exitDate.isValid())
        ++sorted;
    // The first trade without an exit joins the sorted part unsorted, as
    // the list stops being kept in date order at that trade.
    std::stable_sort(perm.begin(), perm.begin() + sorted, [&](int32_t a, int32_t b) {
        return trades[a].exitDate.linear() < trades[b].exitDate.linear();
    });
    return perm;
}

// The order runs the range's trades as they stand: first, first + 1, ...
bool IsNaturalOrder(const std::vector<int32_t>& order, int first)
{
    for (std::size_t p = 0; p < order.size(); ++p)
        if (order[p] != first + static_cast<int32_t>(p))
            return false;
    return true;
}

} // namespace

bool WorkingListOutOfSequence(const std::vector<Trade>& trades)
{
    bool out = false;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        if (!trades[i].exitDate.isValid())
            return false;
        if (i > 0 && trades[i].exitDate < trades[i - 1].exitDate)
            out = true;
    }
    return out;
}

void WriteBackTrades(MarketSystem& system, const TradeWorkingList& list,
                     const std::function<void()>& notifyOutOfSequence)
{
    Sequence& seq = system.sequence;
    const int32_t orderChanged = seq.orderChanged;
    const Lcid account = system.accountLcid;
    const Lcid file = system.fileLcid;
    const std::string name = system.name;
    const bool outOfSequence = WorkingListOutOfSequence(list.trades());

    system.Reset(1, 0, 0, 0, 1, 0);

    const int n = list.count();
    const std::vector<int32_t> perm = StoredPermutation(list.trades());
    std::vector<int32_t> newIndexOf(n);
    for (int k = 0; k < n; ++k)
        newIndexOf[perm[k]] = k;
    seq.trades.resize(n);
    for (int k = 0; k < n; ++k)
        seq.trades[k] = list.trade(perm[k]);
    seq.capacity = n;
    seq.tradeCount = n;
    seq.riskCount = n;

    // The range holds trades, not slots: the same trades stay in use. A
    // natural order stays natural, so the trades run by exit date as they
    // now stand. An order the user changed (randomised or reordered) keeps
    // running its trades in the order it gave them, and its flag stays set,
    // so that resetting the order later gives the exit-date order.
    const bool natural = IsNaturalOrder(list.order(), list.first());
    std::vector<int32_t> entries;
    entries.reserve(list.order().size());
    std::vector<char> used(n, 0);
    for (int32_t e : list.order()) {
        if (e < 0 || e >= n || used[newIndexOf[e]])
            continue;
        entries.push_back(newIndexOf[e]);
        used[newIndexOf[e]] = 1;
    }
    if (entries.empty()) {
        seq.SetOrder(0, nullptr, 0, -1);
    } else {
        const int32_t lo = *std::min_element(entries.begin(), entries.end());
        const int32_t hi = *std::max_element(entries.begin(), entries.end());
        // A sort can bring trades between the range's trades; they join it
        // at the end of the order so the order stays a permutation of it.
        for (int32_t i = lo; i <= hi; ++i)
            if (!used[i])
                entries.push_back(i);
        if (natural)
            std::iota(entries.begin(), entries.end(), lo);
        seq.SetOrder(static_cast<int32_t>(entries.size()), entries.data(), lo, hi);
    }
    seq.orderChanged = orderChanged;

    system.Reset(0, 1, 1, 0, 1, seq.capacity);
    system.accountLcid = account;
    system.fileLcid = file;
    system.name = name;

    // Date classification.
    seq.dateStatus = 0;
    double earliestExit = OleDate::fromParts(9999, 1, 31).linear();
    double earliestEntry = earliestExit;
    double latestExit = OleDate::fromParts(100, 1, 1).linear();
    bool allExits = true, allEntries = true;
    for (int i = 0; i < n; ++i) {
        const Trade& t = seq.trades[i];
        if (!t.exitDate.isValid()) {
            seq.dateStatus = i + 2;
            allExits = false;
            break;
        }
        earliestExit = std::min(earliestExit, t.exitDate.linear());
        latestExit = std::max(latestExit, t.exitDate.linear());
        if (allEntries && !t.entryDate.isValid())
            allEntries = false;
        if (allEntries)
            earliestEntry = std::min(earliestEntry, t.entryDate.linear());
    }
    int32_t chronological = 0;
    if (allExits) {
        if (outOfSequence) {
            if (notifyOutOfSequence)
                notifyOutOfSequence();
            // Already in exit-date order: the trades were placed sorted above.
        }
        if (n > 0 && latestExit - earliestExit >= kOneSecond) {
            for (Trade& t : seq.trades)
                if (!t.entryDate.isValid())
                    t.entryDate = t.exitDate;
            chronological = 1;
        } else if (n > 0 && allEntries && latestExit - earliestEntry >= kOneSecond) {
            chronological = 1;
        } else {
            seq.dateStatus = 1;
            chronological = 0;
        }
    }
    UpdateDataColumns(system);
    seq.chronological = chronological;

    system.tradesUnsaved = 1;
    system.analysis.monteCarloValid = 0;
    system.ResetMethodResults(999);
    system.analysis.runsTestDone = 0;
    system.analysis.tTestDone = 0;
}

void UpdateDataColumns(MarketSystem& system)
{
    const Sequence& seq = system.sequence;
    const int n = std::min<int>(seq.tradeCount, static_cast<int>(seq.trades.size()));
    auto any = [&](auto pred) {
        for (int i = 0; i < n; ++i)
            if (pred(seq.trades[i]))
                return true;
        return false;
    };
    TextFileFmt& layout = system.tradesFileFormat;
    auto add = [&](int32_t code, bool when) {
        if (when)
            AppendColumnCode(layout, code);
    };
    add(ColEntryDate, any([](const Trade& t) { return t.entryDate.isValid(); }));
    add(ColEntryPrice, any([](const Trade& t) { return t.hasEntryPrice != 0; }));
    add(ColExitDate, any([](const Trade& t) { return t.exitDate.isValid(); }));
    add(ColExitPrice, any([](const Trade& t) { return t.hasExitPrice != 0; }));
    add(ColStopPrice, any([](const Trade& t) { return t.hasStopPrice != 0; }));
    auto changes = [&](auto field) {
        for (int i = 1; i < n; ++i)
            if (field(seq.trades[i]) != field(seq.trades[i - 1]))
                return true;
        return false;
    };
    add(ColLongShort,
        changes([](const Trade& t) { return t.direction; }) ||
            any([](const Trade& t) { return t.direction < 0; }));
    add(ColProfitLoss, any([](const Trade& t) { return t.hasProfitLoss != 0; }));
    add(ColRisk, any([](const Trade& t) { return t.hasRisk != 0; }));
    add(ColSize, changes([](const Trade& t) { return t.size; }) || any([](const Trade& t) {
                     return t.size > 0;
                 }));
    add(ColSymbol, any([](const Trade& t) { return !t.symbol.empty(); }));
    add(ColAtr, any([](const Trade& t) { return t.hasAtr != 0; }));
    add(ColCurrencyConv, any([](const Trade& t) {
            const double f = t.currencyConv == 0.0 ? 1.0 : t.currencyConv;
            return std::fabs(f - 1.0) > 2.220446049250313e-16;
        }));
    add(ColTradeType, any([](const Trade& t) { return t.tradeType != 0; }));
}

} // namespace keq::tools
