// One portfolio account over the trades of all members, walked in time: one
// equity, one total margin and one count of open positions shared by every
// member; each entry sized by the member's method and rules, then by the
// portfolio's rules and limits; each exit booked into the portfolio equity.
//
// Events. Two per member trade, built member-major (member 0's positions
// first) so that the running number c = sum_{i<j} M_i + p names the trade.
// Their times are the entry and exit date-times of the member's stored trade
// in slot f_j + p when the member is dated, else c itself; the member's order
// decides which trade's result fills a slot, never where the slot lies. The
// walk's order is CompareTradeEvents with build order among equals, which is
// the order by (time, type, c).
//
// Settlement. Exits of one moment settle together:
//   E after a moment = E before + sum of the moment's net results
// so an entry at that moment (entries sort first) is sized on the equity
// before all of them. A member's curve point after an exit repeats the
// previous point while its next slot exits at the same moment.
//
// Three walks share this machinery: the members' rule-free curves (only
// when a member crossover rule is active), the portfolio's curve without its
// own rules (only when a portfolio crossover rule is active), and the main
// walk that writes the results.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/numeric.h"
#include "portfolio/portfolio.h"

namespace keq {

namespace {

// The walk's order as a total order: CompareTradeEvents, then build order.
bool EventBefore(const TradeEvent& a, const TradeEvent& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (a.type != b.type)
        return a.type < b.type;
    return a.combinedIndex < b.combinedIndex;
}

bool AnyCrossoverRule(const AnalysisSettings& s)
{
    return s.stopRuleOn || s.increaseRuleOn || s.decreaseRuleOn;
}

// The stored trade filling slot firstIndex + p, or nullptr.
const Trade* SlotTrade(const Sequence& seq, int32_t p)
{
    const int64_t slot = static_cast<int64_t>(seq.firstIndex) + p;
    if (slot < 0 || slot >= static_cast<int64_t>(seq.trades.size()))
        return nullptr;
    return &seq.trades[static_cast<std::size_t>(slot)];
}

// Entry and exit time of a member's slot p. An exit before its entry (bad
// data) enters at its exit time, so the exit still follows the entry and
// books this run's size and releases the margin the entry took.
void SlotTimes(const Sequence& seq, int32_t p, int32_t c, double& entry, double& exit)
{
    if (!seq.chronological) {
        entry = exit = static_cast<double>(c);
        return;
    }
    entry = exit = 0.0;
    if (const Trade* t = SlotTrade(seq, p)) {
        exit = EventTime(t->exitDate);
        entry = std::min(EventTime(t->entryDate), exit);
    }
}

// The calendar date an entry was ordered by (chronological members only):
// its entry date, or its exit date when it does not come first.
OleDate EntryDate(const Sequence& seq, int32_t p, double entryTime, double exitTime)
{
    const Trade* t = SlotTrade(seq, p);
    if (t == nullptr)
        return OleDate(OleDate::fromLinear(entryTime));
    return entryTime < exitTime ? t->entryDate : t->exitDate;
}

// Sizes the per-trade and point series for n positions when a caller left
// them short; a system loaded normally already has them.
void EnsureSeries(MarketSystem& ms, int32_t n)
{
    const std::size_t trades = static_cast<std::size_t>(std::max(n, 0));
    const std::size_t points = trades + 1;
    auto grow = [](auto& v, std::size_t size) {
        if (v.size() < size)
            v.resize(size);
    };
    grow(ms.streakCounts, trades);
    grow(ms.equityCurve, points);
    grow(ms.firstPassEquity, points);
    grow(ms.pointDates, points);
    grow(ms.pointDrawdowns, points);
    grow(ms.pointDrawdownPercents, points);
    grow(ms.tradeUnits, trades);
    grow(ms.tradePSParameters, trades);
    grow(ms.tradeNetProfits, trades);
    grow(ms.tradeNetRisks, trades);
    grow(ms.tradeSlippages, trades);
    grow(ms.tradeCommissions, trades);
    grow(ms.tradeMargins, trades);
    grow(ms.totalMargins, trades);
    grow(ms.totalPositionValues, trades);
    grow(ms.entryEquities, trades);
    grow(ms.openPositionCounts, trades);
}

// Win/loss run at element i, judged on the unsized result x so that skipped
// trades count; a result of 0 is a loss. Non-Regular entries repeat the
// previous count and leave the run alone.
void UpdateStreak(std::vector<int32_t>& streaks, int32_t i, int32_t type, double x,
                  double& previous, int32_t& length)
{
    if (i < 0 || static_cast<std::size_t>(i) >= streaks.size())
        return;
    const auto k = static_cast<std::size_t>(i);
    if (type != TradeRegular) {
        streaks[k] = i > 0 ? streaks[k - 1] : 0;
        return;
    }
    // Wins and losses come at random: a run goes on while the result keeps
    // the previous one's side, worked out without a branch on the side.
    const bool win = x > 0.0;
    const bool same = win == (previous > 0.0);
    length = same ? length + 1 : 1;
    streaks[k] = win ? length : -length;
    previous = x;
}

// What a closed trade leaves in a system's per-trade series at index i: the
// combined system's closing number or the member's own position.
struct ClosedTradeSeries {
    double margin = 0.0;
    double totalMargin = 0.0;
    double totalValue = 0.0;
    double entryEquity = 0.0;
    int32_t units = 0;
    double net = 0.0;
    double slippage = 0.0;
    double commission = 0.0;
    double netRisk = 0.0;
    double parameter = 0.0;
};

void StoreClosedTrade(MarketSystem& s, std::size_t i, const ClosedTradeSeries& t)
{
    s.tradeMargins[i] = t.margin;
    s.totalMargins[i] = t.totalMargin;
    s.totalPositionValues[i] = t.totalValue;
    s.entryEquities[i] = t.entryEquity;
    s.tradeUnits[i] = t.units;
    s.tradeNetProfits[i] = t.net;
    s.tradeSlippages[i] = t.slippage;
    s.tradeCommissions[i] = t.commission;
    s.tradeNetRisks[i] = t.netRisk;
    s.tradePSParameters[i] = t.parameter;
}

} // namespace

// The walks of Simulate over the portfolio's working state.
class PortfolioSimulation {
public:
    PortfolioSimulation(Portfolio& pf, bool memberStatistics)
        : pf_(pf), combined_(pf.combined), memberStatisticsAsked_(memberStatistics)
    {
    }

    int32_t Run(int32_t& errorCode);

private:
    struct Entry {
        double profitPerUnit = 0.0;
        double riskPerUnit = 0.0;
        int32_t dataUnits = 0;
        int32_t riskUndefined = 0;
        int32_t fromPrices = 0;
        int32_t riskFromPrices = 0;
        int32_t type = -1;                 // the trade's type when kept, else -1
        const TradeFacts* facts = nullptr; // kept facts of the stored trade
    };

    void Prepare();
    bool LayoutKept();
    void KeepLayout();
    void FillSlotResults();
    int32_t TypeAt(const MarketSystem& ms, int32_t p, int32_t c) const
    {
        return pf_.simSlotResultsFilled_ ? pf_.simSlotResults_[static_cast<std::size_t>(c)].type
                                         : ms.sequence.GetTradeTypeAt(p);
    }
    void PrepareEvents();
    void MapListPositions();
    void FinishClosingPositions();
    void StartFixedRatio();
    Entry TradeResult(MarketSystem& ms, int32_t p, int32_t c);
    void KeepTradeResults();
    // Adds an exit's net result to the pending amounts and books the
    // portfolio's when its moment is complete; true when the member's
    // amount is to be booked now (false: its next slot exits at this moment).
    // `portfolioSettles`, when given, tells whether the portfolio's was.
    bool Settle(std::size_t k, Portfolio::SimMember& sm, int32_t p, double net,
                bool* portfolioSettles = nullptr);
    void MemberCurvesPass();
    void PortfolioCurvePass();
    void MainWalk(int32_t& errorCode);
    void RecordNotTraded(std::size_t from);
    void PointDates(MarketSystem& ms, int32_t j, int32_t length);
    void ReadEntryRecords(std::size_t k) const;
    // Portfolio::GetPSParameters for member m's position p at its method.
    void Parameters(int32_t m, int32_t p, const Portfolio::SimMember& sm, double& p1, double& p2,
                    double& p3, int32_t& skip)
    {
        if (sm.parametersTaken) {
            p1 = sm.parameters[0];
            p2 = sm.parameters[1];
            p3 = sm.parameters[2];
            skip = sm.parameterSkip;
            return;
        }
        pf_.GetPSParameters(m, p, sm.method, p1, p2, p3, skip);
    }
    // The kept facts of the stored trade in slot c, null when there are none.
    const TradeFacts* FactsAt(int32_t c) const
    {
        if (!pf_.simSlotResultsFilled_)
            return nullptr;
        const Portfolio::KeptTradeResult& k = pf_.simSlotResults_[static_cast<std::size_t>(c)];
        return k.stored ? &k.facts : nullptr;
    }

    Portfolio& pf_;
    MarketSystem& combined_;
    bool memberStatisticsAsked_; // even while the combined system is busy
    int32_t n_ = 0;              // combined order length
    int32_t total_ = 0;          // sum of the members' order lengths
    std::size_t events_ = 0;
    double S_ = 0.0;
    double E_ = 0.0;
    double pendingPortfolio_ = 0.0;
    double totalMargin_ = 0.0;
    double totalValue_ = 0.0;
    int32_t undefined_ = 0;
    int32_t memberCrossover_ = 0;
    int32_t portfolioCrossover_ = 0;
    int32_t memberDependency_ = 0;
    int32_t closed_ = 0;       // J
    bool listMapped_ = false;  // every member slot found in the combined range
    bool memberSeries_ = true; // the members' per-trade series are written
    bool haveFirstDate_ = false;
    OleDate firstDate_;
};

void Portfolio::BuildEventList(std::vector<TradeEvent>& events) const
{
    std::size_t total = 0;
    for (const MarketSystem& ms : members)
        total += static_cast<std::size_t>(std::max(ms.sequence.orderLength, 0));
    events.resize(2 * total);
    int32_t c = 0;
    std::size_t k = 0;
    for (std::size_t j = 0; j < members.size(); ++j) {
        const Sequence& seq = members[j].sequence;
        for (int32_t p = 0; p < seq.orderLength; ++p, ++c) {
            double entry = 0.0;
            double exit = 0.0;
            SlotTimes(seq, p, c, entry, exit);
            const auto sys = static_cast<int32_t>(j);
            events[k++] = TradeEvent{p, sys, c, entry, kTradeEntry};
            events[k++] = TradeEvent{p, sys, c, exit, kTradeExit};
        }
    }
    std::sort(events.begin(), events.end(), EventBefore);
}

int32_t Portfolio::Simulate(int32_t& errorCode, bool memberStatistics)
{
    PortfolioSimulation run(*this, memberStatistics);
    return run.Run(errorCode);
}

void PortfolioSimulation::PrepareEvents()
{
    // Slot times and entry dates, member by member (the trades in memory
    // order).
    pf_.simEntryDates_.resize(static_cast<std::size_t>(total_));
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        const Sequence& seq = pf_.members[j].sequence;
        const Portfolio::SimMember& sm = pf_.simMembers_[j];
        for (int32_t p = 0; p < sm.length; ++p) {
            const auto c = static_cast<std::size_t>(sm.start + p);
            Portfolio::SimTrade& st = pf_.simTrades_[c];
            SlotTimes(seq, p, sm.start + p, st.entryTime, st.exitTime);
            pf_.simEntryDates_[c] =
                sm.dated ? EntryDate(seq, p, st.entryTime, st.exitTime) : OleDate();
        }
    }
    // The order depends on the slot times only, which a reshuffle of the
    // members' orders leaves alone; re-sorting is needed only when a time
    // or a member's length changed.
    bool valid = pf_.simEvents_.size() == events_;
    for (const Portfolio::SimMember& sm : pf_.simMembers_)
        valid = valid && sm.eventLength == sm.length;
    for (std::size_t k = 0; valid && k < events_; ++k) {
        const TradeEvent& ev = pf_.simEvents_[k];
        const Portfolio::SimTrade& st = pf_.simTrades_[static_cast<std::size_t>(ev.combinedIndex)];
        valid = (ev.type == kTradeEntry ? st.entryTime : st.exitTime) == ev.time;
    }
    if (valid)
        return;
    pf_.BuildEventList(pf_.simEvents_);
    for (Portfolio::SimMember& sm : pf_.simMembers_)
        sm.eventLength = sm.length;
}

void PortfolioSimulation::Prepare()
{
    const std::size_t count = pf_.members.size();
    pf_.simMembers_.resize(count);
    total_ = 0;
    for (std::size_t j = 0; j < count; ++j) {
        MarketSystem& ms = pf_.members[j];
        Portfolio::SimMember& sm = pf_.simMembers_[j];
        sm.start = total_;
        sm.length = std::max(ms.sequence.orderLength, 0);
        sm.dated = ms.sequence.chronological ? 1 : 0;
        sm.method = static_cast<int32_t>(j) < pf_.settings.IncludedCount()
            ? pf_.settings.GetMethod(static_cast<int32_t>(j))
            : static_cast<int32_t>(kPSUndefined);
        sm.recordParameters = static_cast<int32_t>(j) < pf_.settings.IncludedCount() &&
                pf_.settings.Member(static_cast<int32_t>(j)).parameterSource ==
                    kPSSourceMarketSystem
            ? 1
            : 0;
        sm.parametersTaken = 0;
        if (pf_.keepTradeResults_ && !sm.recordParameters) {
            pf_.GetPSParameters(static_cast<int32_t>(j), 0, sm.method, sm.parameters[0],
                                sm.parameters[1], sm.parameters[2], sm.parameterSkip);
            sm.parametersTaken = 1;
        }
        sm.lastExit = 0;
        sm.fixedDone = 0;
        sm.streak = 0;
        sm.previousResult = 0.0;
        sm.pending = 0.0;
        total_ += sm.length;

        ms.FreeTradeCache();
        EnsureSeries(ms, sm.length);
        if (sm.length > 0) {
            ms.streakCounts[0] = 0;
            ms.addedUnits = 0;
            std::fill_n(ms.firstPassEquity.begin(), sm.length + 1, S_);
        }
    }
    events_ = 2 * static_cast<std::size_t>(total_);
    const bool layoutKept = LayoutKept();
    if (layoutKept) {
        // The run state of every slot starts afresh; its layout stays.
        for (Portfolio::SimTrade& st : pf_.simTrades_) {
            Portfolio::SimTrade fresh;
            fresh.entryTime = st.entryTime;
            fresh.exitTime = st.exitTime;
            fresh.listPosition = st.listPosition;
            st = fresh;
        }
    } else {
        pf_.simTrades_.assign(static_cast<std::size_t>(total_), Portfolio::SimTrade{});
    }
    KeepTradeResults();
    FillSlotResults();
    EnsureSeries(combined_, n_);
    if (layoutKept) {
        const Portfolio::SimLayout& layout = pf_.simLayout_;
        listMapped_ = layout.listMapped;
        haveFirstDate_ = layout.haveFirstDate;
        firstDate_ = layout.firstDate;
    } else {
        PrepareEvents();
        MapListPositions();

        // Periodic rules start from the first dated event (an entry, which
        // precedes its own exit).
        haveFirstDate_ = false;
        for (const TradeEvent& ev : pf_.simEvents_) {
            if (!pf_.simMembers_[static_cast<std::size_t>(ev.systemIndex)].dated)
                continue;
            firstDate_ = pf_.simEntryDates_[static_cast<std::size_t>(ev.combinedIndex)];
            haveFirstDate_ = true;
            break;
        }
        KeepLayout();
    }

    memberCrossover_ = 0;
    if (!pf_.deactivateMemberCrossover)
        for (const MarketSystem& ms : pf_.members)
            if (AnyCrossoverRule(ms.analysis))
                memberCrossover_ = 1;
    portfolioCrossover_ = AnyCrossoverRule(combined_.analysis) ? 1 : 0;
    memberDependency_ = pf_.deactivateMemberDependency ? 0 : 1;
}

// The ranges the kept layout was built for: the members' and the combined
// system's order lengths, first indexes, datings and stored trades.
namespace {

std::vector<int64_t> LayoutKey(const Portfolio& pf)
{
    std::vector<int64_t> key;
    key.reserve(6 * (pf.members.size() + 1) + 1);
    const auto add = [&key](const Sequence& seq) {
        key.push_back(seq.orderLength);
        key.push_back(seq.firstIndex);
        key.push_back(seq.chronological);
        key.push_back(seq.capacity);
        key.push_back(static_cast<int64_t>(seq.trades.size()));
        key.push_back(static_cast<int64_t>(reinterpret_cast<std::uintptr_t>(seq.trades.data())));
    };
    key.push_back(static_cast<int64_t>(pf.members.size()));
    for (const MarketSystem& ms : pf.members)
        add(ms.sequence);
    add(pf.combined.sequence);
    return key;
}

} // namespace

bool PortfolioSimulation::LayoutKept()
{
    Portfolio::SimLayout& layout = pf_.simLayout_;
    if (!pf_.keepTradeResults_) {
        layout.valid = false;
        return false;
    }
    layout.valid = layout.valid && layout.key == LayoutKey(pf_) &&
        pf_.simTrades_.size() == static_cast<std::size_t>(total_) &&
        pf_.simEvents_.size() == events_;
    return layout.valid;
}

void PortfolioSimulation::KeepLayout()
{
    if (!pf_.keepTradeResults_)
        return;
    Portfolio::SimLayout& layout = pf_.simLayout_;
    layout.key = LayoutKey(pf_);
    layout.listMapped = listMapped_;
    layout.haveFirstDate = haveFirstDate_;
    layout.firstDate = firstDate_;
    layout.memberPointDates.resize(pf_.members.size());
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        const int32_t length = pf_.simMembers_[j].length;
        std::vector<OleDate>& dates = layout.memberPointDates[j];
        dates.assign(static_cast<std::size_t>(length) + 1, OleDate());
        if (length > 0)
            pf_.members[j].sequence.GetExitDates(dates);
    }
    layout.combinedPointDates.assign(static_cast<std::size_t>(n_) + 1, OleDate());
    combined_.sequence.GetExitDates(layout.combinedPointDates);
    layout.valid = true;
}

// Member j's point dates (j < 0: the combined system's), from the kept
// layout when there is one.
void PortfolioSimulation::PointDates(MarketSystem& ms, int32_t j, int32_t length)
{
    const std::span<OleDate> out(ms.pointDates.data(), static_cast<std::size_t>(length) + 1);
    const Portfolio::SimLayout& layout = pf_.simLayout_;
    if (layout.valid) {
        const std::vector<OleDate>& kept = j < 0
            ? layout.combinedPointDates
            : layout.memberPointDates[static_cast<std::size_t>(j)];
        std::copy(kept.begin(), kept.end(), out.begin());
        return;
    }
    ms.sequence.GetExitDates(out);
}

// The kept results of the trade each slot holds in this run's order, in
// slot order: the walk then reads them along its events instead of
// through the members' orders (one scattered read per trade, done here
// where the reads do not wait on each other).
void PortfolioSimulation::FillSlotResults()
{
    pf_.simSlotResultsFilled_ = false;
    if (!pf_.keepTradeResults_)
        return;
    pf_.simSlotResults_.resize(static_cast<std::size_t>(total_));
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        const Sequence& seq = pf_.members[j].sequence;
        const Portfolio::SimMember& sm = pf_.simMembers_[j];
        const std::vector<Portfolio::KeptTradeResult>* kept =
            j < pf_.keptTradeResults_.size() && !pf_.keptTradeResults_[j].empty()
            ? &pf_.keptTradeResults_[j]
            : nullptr;
        Portfolio::KeptTradeResult* out =
            pf_.simSlotResults_.data() + static_cast<std::size_t>(sm.start);
        const int32_t ordered =
            static_cast<int32_t>(std::min<std::size_t>(seq.order.size(), INT32_MAX));
        for (int32_t p = 0; p < sm.length; ++p) {
            const int32_t i = p < ordered ? seq.order[static_cast<std::size_t>(p)] : -1;
            if (kept != nullptr && i >= 0 && static_cast<std::size_t>(i) < kept->size()) {
                out[p] = (*kept)[static_cast<std::size_t>(i)];
            } else {
                out[p] = Portfolio::KeptTradeResult{};
                out[p].type = TradeTypeAt(seq, p);
            }
        }
    }
    pf_.simSlotResultsFilled_ = true;
}

// The combined list keeps each member's trades in member order, so member
// j's slot p is the p-th combined position that holds one of j's trades.
// A range that does not hold exactly the members' slots (inconsistent
// input) maps nothing, and the statistics read the list as it stands.
void PortfolioSimulation::MapListPositions()
{
    const Sequence& cs = combined_.sequence;
    const int32_t F = cs.firstIndex;
    const auto members = static_cast<int32_t>(pf_.simMembers_.size());
    for (Portfolio::SimMember& sm : pf_.simMembers_)
        sm.listSlots = 0;
    listMapped_ = total_ == n_ && F >= 0 &&
        static_cast<int64_t>(F) + n_ <= static_cast<int64_t>(cs.trades.size());
    for (int32_t k = 0; listMapped_ && k < n_; ++k) {
        const int32_t j = cs.trades[static_cast<std::size_t>(F + k)].memberIndex;
        if (j < 0 || j >= members) {
            listMapped_ = false;
            break;
        }
        Portfolio::SimMember& sm = pf_.simMembers_[static_cast<std::size_t>(j)];
        if (sm.listSlots >= sm.length) {
            listMapped_ = false;
            break;
        }
        pf_.simTrades_[static_cast<std::size_t>(sm.start + sm.listSlots++)].listPosition = k;
    }
}

// Keeps the closing positions only when they are a complete map that
// differs from the list's own order.
void PortfolioSimulation::FinishClosingPositions()
{
    std::vector<int32_t>& map = combined_.closingPositions;
    bool identity = true;
    for (int32_t J = 0; J < n_ && identity; ++J)
        identity = map[static_cast<std::size_t>(J)] == J;
    if (!listMapped_ || closed_ != n_ || identity)
        map.clear();
}

void PortfolioSimulation::StartFixedRatio()
{
    // The state starts from the parameters of the member's first Regular
    // trade in time: a leading deposit or fee has none, and would leave the
    // member at level 0 for good.
    int32_t remaining = 0;
    for (Portfolio::SimMember& sm : pf_.simMembers_) {
        sm.ratioStarted = sm.method == kPSFixedRatio && sm.length > 0 ? 0 : 1;
        if (!sm.ratioStarted)
            ++remaining;
    }
    if (remaining == 0)
        return;
    auto start = [&](int32_t j, int32_t p) {
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        pf_.GetPSParameters(j, p, kPSFixedRatio, p1, p2, p3, skip);
        MarketSystem& ms = pf_.members[static_cast<std::size_t>(j)];
        ms.ratioLevel = TruncToInt32(p2);
        // As a market system starts its own: the first step up lies at
        // S + delta x initial units, where the initial size is earned.
        ms.ratioUpper = S_ + p1 * p2;
        ms.ratioLower = ms.ratioUpper - p1 * p2 * p3;
        pf_.simMembers_[static_cast<std::size_t>(j)].ratioStarted = 1;
    };
    for (std::size_t k = 0; k < events_ && remaining > 0; ++k) {
        const TradeEvent& ev = pf_.simEvents_[k];
        const Portfolio::SimMember& sm = pf_.simMembers_[static_cast<std::size_t>(ev.systemIndex)];
        if (ev.type != kTradeEntry || sm.ratioStarted)
            continue;
        if (TypeAt(pf_.members[static_cast<std::size_t>(ev.systemIndex)], ev.position,
                   ev.combinedIndex) != TradeRegular)
            continue;
        start(ev.systemIndex, ev.position);
        --remaining;
    }
    // No Regular trade at all: nothing will be sized, but the state is
    // still defined.
    for (std::size_t j = 0; j < pf_.simMembers_.size() && remaining > 0; ++j)
        if (!pf_.simMembers_[j].ratioStarted) {
            start(static_cast<int32_t>(j), 0);
            --remaining;
        }
}

void PortfolioSimulation::KeepTradeResults()
{
    if (!pf_.keepTradeResults_ || pf_.keptTradeResults_.size() == pf_.members.size())
        return;
    pf_.keptTradeResults_.assign(pf_.members.size(), {});
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        MarketSystem& ms = pf_.members[j];
        const Sequence& seq = ms.sequence;
        if (ms.analysis.plInPercent || seq.orderLength < 1 || seq.order.empty())
            continue;
        std::vector<Portfolio::KeptTradeResult>& kept = pf_.keptTradeResults_[j];
        kept.assign(seq.trades.size(), {});
        // Position 0 evaluates each stored trade in turn: without percent
        // inputs the position reads nothing but the trade it holds.
        const int32_t held = seq.order[0];
        for (std::size_t i = 0; i < seq.trades.size(); ++i) {
            const Trade& t = seq.trades[i];
            kept[i].type = static_cast<int64_t>(i) < seq.capacity ? t.tradeType : 0;
            kept[i].facts = TradeFacts::Of(t);
            kept[i].stored = 1;
            if (t.tradeType == TradeAddWithPercent)
                continue;
            ms.sequence.order[0] = static_cast<int32_t>(i);
            double profit = 0.0, risk = 0.0, profitPerUnit = 0.0, riskPerUnit = 0.0;
            int32_t units = 0, profitUndefined = 0, riskUndefined = 0, unitsUndefined = 0;
            int32_t fromPrices = 0, riskFromPrices = 0;
            ms.ComputeTradeResult(0, 0.0, profit, risk, units, profitPerUnit, riskPerUnit,
                                  profitUndefined, riskUndefined, unitsUndefined, fromPrices,
                                  riskFromPrices);
            Portfolio::KeptTradeResult& k = kept[i];
            k.profitPerUnit = profitPerUnit;
            k.riskPerUnit = riskPerUnit;
            k.dataUnits = units;
            k.profitUndefined = profitUndefined != 0;
            k.riskUndefined = riskUndefined != 0;
            k.fromPrices = fromPrices != 0;
            k.riskFromPrices = riskFromPrices != 0;
            k.kept = 1;
        }
        ms.sequence.order[0] = held;
    }
}

PortfolioSimulation::Entry PortfolioSimulation::TradeResult(MarketSystem& ms, int32_t p, int32_t c)
{
    Entry r;
    if (pf_.simSlotResultsFilled_) {
        const Portfolio::KeptTradeResult& k = pf_.simSlotResults_[static_cast<std::size_t>(c)];
        r.type = k.type;
        r.facts = k.stored ? &k.facts : nullptr;
        if (k.kept) {
            r.profitPerUnit = k.profitPerUnit;
            r.riskPerUnit = k.riskPerUnit;
            r.dataUnits = k.dataUnits;
            r.riskUndefined = k.riskUndefined;
            r.fromPrices = k.fromPrices;
            r.riskFromPrices = k.riskFromPrices;
            if (k.profitUndefined)
                undefined_ = 1;
            return r;
        }
    }
    double profit = 0.0, risk = 0.0;
    int32_t profitUndefined = 0, unitsUndefined = 0;
    ms.ComputeTradeResult(p, E_, profit, risk, r.dataUnits, r.profitPerUnit, r.riskPerUnit,
                          profitUndefined, r.riskUndefined, unitsUndefined, r.fromPrices,
                          r.riskFromPrices);
    if (profitUndefined)
        undefined_ = 1;
    return r;
}

// The sizing and the costs of an entry read its trade record (type, prices,
// volatility, currency) through the member's order: once the order is
// shuffled, a scattered read per entry that the walk waits for one at a
// time. At the start of every block of events the records of the block's
// entries are read in one short loop instead, where the reads do not wait
// on each other (a prefetch alone is dropped when the page is not mapped
// in the TLB). Reading them changes nothing but what the caches hold. A
// slot whose facts a copy keeps needs no record, unless the member's sizing
// parameters read it.
void PortfolioSimulation::ReadEntryRecords(std::size_t k) const
{
    constexpr std::size_t kBlock = 64;
    if (k % kBlock != 0)
        return;
    const std::size_t end = std::min(events_, k + kBlock);
    uint32_t sink = 0;
    for (std::size_t e = k; e < end; ++e) {
        const TradeEvent& ev = pf_.simEvents_[e];
        if (ev.type != kTradeEntry)
            continue;
        if (FactsAt(ev.combinedIndex) != nullptr &&
            !pf_.simMembers_[static_cast<std::size_t>(ev.systemIndex)].recordParameters)
            continue;
        const Trade* t = StoredTradeAt(
            pf_.members[static_cast<std::size_t>(ev.systemIndex)].sequence, ev.position);
        if (t == nullptr)
            continue;
        // The fields read lie between the entry price and the trade type.
        const auto* first = reinterpret_cast<const unsigned char*>(&t->entryPrice);
        const auto* last = reinterpret_cast<const unsigned char*>(&t->tradeType);
        sink += first[0] + first[64] + last[0];
    }
    asm volatile("" ::"r"(sink));
}

bool PortfolioSimulation::Settle(std::size_t k, Portfolio::SimMember& sm, int32_t p, double net,
                                 bool* portfolioSettles)
{
    const TradeEvent& ev = pf_.simEvents_[k];
    sm.pending += net;
    pendingPortfolio_ += net;
    const bool moment = !sm.dated || k + 1 == events_ || pf_.simEvents_[k + 1].time != ev.time;
    if (portfolioSettles != nullptr)
        *portfolioSettles = moment;
    if (moment) {
        E_ += pendingPortfolio_;
        pendingPortfolio_ = 0.0;
    }
    if (!sm.dated || p >= sm.length - 1)
        return true;
    // The member's next exit in time is its next slot.
    return pf_.simTrades_[static_cast<std::size_t>(ev.combinedIndex) + 1].exitTime != ev.time;
}

void PortfolioSimulation::MemberCurvesPass()
{
    StartFixedRatio();
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        pf_.simMembers_[j].fixedDone = 0;
        pf_.simMembers_[j].pending = 0.0;
        pf_.members[j].openPositions = 0;
    }
    combined_.openPositions = 0;
    totalMargin_ = totalValue_ = 0.0;
    E_ = S_;
    pendingPortfolio_ = 0.0;
    undefined_ = 0;

    std::size_t k = 0;
    for (; k < events_ && E_ >= 0.0 && !undefined_; ++k) {
        ReadEntryRecords(k);
        const TradeEvent& ev = pf_.simEvents_[k];
        const int32_t m = ev.systemIndex;
        const int32_t p = ev.position;
        MarketSystem& ms = pf_.members[static_cast<std::size_t>(m)];
        Portfolio::SimMember& sm = pf_.simMembers_[static_cast<std::size_t>(m)];
        Portfolio::SimTrade& st = pf_.simTrades_[static_cast<std::size_t>(ev.combinedIndex)];
        if (ev.type == kTradeEntry) {
            const Entry r = TradeResult(ms, p, ev.combinedIndex);
            double p1 = 0.0, p2 = 0.0, p3 = 0.0;
            int32_t skip = 0;
            Parameters(m, p, sm, p1, p2, p3, skip);
            int32_t error = 0;
            int32_t size = TruncToInt32(
                ms.ComputePositionSize(p, 0, sm.method, r.riskPerUnit, E_, 0, 0, error, skip, p1,
                                       p2, p3, S_, sm.fixedDone, 0.0, 0.0, r.dataUnits, r.facts));
            double positionValue = 0.0, marginPerUnit = 0.0;
            st.margin =
                pf_.ApplyPositionLimits(totalMargin_, totalValue_, positionValue, ev.combinedIndex,
                                        m, p, E_, size, 0.0, marginPerUnit, r.facts);
            st.positionValue = positionValue;
            st.units = size;
            st.resultPerUnit = r.profitPerUnit;
            st.fromPrices = r.fromPrices;
        } else {
            const double net = ms.NetTradeProfit(p, st.units, st.resultPerUnit, st.fromPrices,
                                                 FactsAt(ev.combinedIndex));
            std::vector<double>& curve = ms.firstPassEquity;
            const auto point = static_cast<std::size_t>(p);
            if (Settle(k, sm, p, net)) {
                curve[point + 1] = curve[point] + sm.pending;
                sm.pending = 0.0;
            } else {
                curve[point + 1] = curve[point];
            }
            totalMargin_ -= st.margin;
            totalValue_ -= st.positionValue;
            if (st.units >= 1) {
                --ms.openPositions;
                --combined_.openPositions;
            }
        }
    }
    for (; k < events_; ++k) {
        const TradeEvent& ev = pf_.simEvents_[k];
        if (ev.type != kTradeExit)
            continue;
        std::vector<double>& curve =
            pf_.members[static_cast<std::size_t>(ev.systemIndex)].firstPassEquity;
        curve[static_cast<std::size_t>(ev.position) + 1] =
            curve[static_cast<std::size_t>(ev.position)];
    }
}

void PortfolioSimulation::PortfolioCurvePass()
{
    StartFixedRatio();
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        MarketSystem& ms = pf_.members[j];
        Portfolio::SimMember& sm = pf_.simMembers_[j];
        sm.fixedDone = 0;
        sm.pending = 0.0;
        sm.lastExit = 0;
        sm.streak = 0;
        sm.previousResult = 0.0;
        ms.equity = S_;
        ms.openPositions = 0;
        ms.crossoverAverage.Reset();
        if (sm.dated && haveFirstDate_)
            ms.InitProfitLossRules(firstDate_, S_);
    }
    std::vector<double>& curve = combined_.firstPassEquity;
    curve[0] = S_;
    combined_.openPositions = 0;
    totalMargin_ = totalValue_ = 0.0;
    E_ = S_;
    pendingPortfolio_ = 0.0;
    undefined_ = 0;
    int32_t x = 0;

    for (std::size_t k = 0; k < events_ && E_ >= 0.0 && !undefined_; ++k) {
        ReadEntryRecords(k);
        const TradeEvent& ev = pf_.simEvents_[k];
        const int32_t m = ev.systemIndex;
        const int32_t p = ev.position;
        MarketSystem& ms = pf_.members[static_cast<std::size_t>(m)];
        Portfolio::SimMember& sm = pf_.simMembers_[static_cast<std::size_t>(m)];
        Portfolio::SimTrade& st = pf_.simTrades_[static_cast<std::size_t>(ev.combinedIndex)];
        if (ev.type == kTradeEntry) {
            const Entry r = TradeResult(ms, p, ev.combinedIndex);
            if (sm.dated)
                ms.currentDate = pf_.simEntryDates_[static_cast<std::size_t>(ev.combinedIndex)];
            double p1 = 0.0, p2 = 0.0, p3 = 0.0;
            int32_t skip = 0;
            Parameters(m, p, sm, p1, p2, p3, skip);
            int32_t error = 0;
            int32_t size = TruncToInt32(ms.ComputePositionSize(
                p, sm.lastExit, sm.method, r.riskPerUnit, E_, memberCrossover_, memberDependency_,
                error, skip, p1, p2, p3, S_, sm.fixedDone, 0.0, 0.0, r.dataUnits, r.facts));
            double positionValue = 0.0, marginPerUnit = 0.0;
            st.margin =
                pf_.ApplyPositionLimits(totalMargin_, totalValue_, positionValue, ev.combinedIndex,
                                        m, p, E_, size, 0.0, marginPerUnit, r.facts);
            st.positionValue = positionValue;
            st.units = size;
            st.resultPerUnit = r.profitPerUnit;
            st.fromPrices = r.fromPrices;
        } else {
            sm.lastExit = p;
            const double net = ms.NetTradeProfit(p, st.units, st.resultPerUnit, st.fromPrices,
                                                 FactsAt(ev.combinedIndex));
            if (Settle(k, sm, p, net)) {
                ms.equity += sm.pending;
                sm.pending = 0.0;
            }
            ++x;
            if (x <= n_)
                curve[static_cast<std::size_t>(x)] = E_;
            totalMargin_ -= st.margin;
            totalValue_ -= st.positionValue;
            if (st.units > 0) {
                --ms.openPositions;
                --combined_.openPositions;
            }
            UpdateStreak(ms.streakCounts, p, TypeAt(ms, p, ev.combinedIndex), st.resultPerUnit,
                         sm.previousResult, sm.streak);
        }
    }
    for (int32_t i = x + 1; i <= n_; ++i)
        curve[static_cast<std::size_t>(i)] = E_;
}

void PortfolioSimulation::MainWalk(int32_t& errorCode)
{
    for (std::size_t j = 0; j < pf_.members.size(); ++j) {
        MarketSystem& ms = pf_.members[j];
        Portfolio::SimMember& sm = pf_.simMembers_[j];
        if (memberSeries_)
            ms.portfolioPositions.clear();
        if (sm.length > 0) {
            ms.streakCounts[0] = 0;
            ms.addedUnits = 0;
            ms.equityCurve[0] = S_;
            sm.previousResult = 0.0;
            sm.streak = 0;
            sm.lastExit = 0;
            sm.fixedDone = 0;
            if (memberSeries_) {
                PointDates(ms, static_cast<int32_t>(j), sm.length);
                ms.portfolioPositions.resize(static_cast<std::size_t>(sm.length));
            }
            ms.pointCount = sm.length + 1;
            // The passes before counted their own open positions here.
            std::fill_n(ms.openPositionCounts.begin(), sm.length, 0);
        }
        if (memberSeries_)
            ms.settlesLater.assign(static_cast<std::size_t>(std::max(sm.length, 0)), 0);
        ms.equity = S_;
        ms.openPositions = 0;
        sm.pending = 0.0;
        ms.crossoverAverage.Reset();
        if (sm.dated && haveFirstDate_)
            ms.InitProfitLossRules(firstDate_, S_);
    }
    combined_.equity = S_;
    combined_.addedUnits = 0;
    combined_.crossoverAverage.Reset();
    if (combined_.sequence.chronological && haveFirstDate_)
        combined_.InitProfitLossRules(firstDate_, S_);
    StartFixedRatio();
    PointDates(combined_, -1, n_);
    combined_.pointCount = n_ + 1;
    combined_.equityCurve[0] = S_;
    combined_.streakCounts[0] = 0;
    combined_.openPositions = 0;
    std::fill_n(combined_.openPositionCounts.begin(), n_, 0);
    // Closings the walk does not reach settle where it stopped.
    combined_.settlesLater.assign(static_cast<std::size_t>(n_), 0);
    for (Portfolio::SimTrade& st : pf_.simTrades_)
        st.openCount = 0;

    E_ = S_;
    pendingPortfolio_ = 0.0;
    totalMargin_ = totalValue_ = 0.0;
    undefined_ = 0;
    closed_ = 0;
    int32_t lastClosed = 0;
    int32_t portfolioStreak = 0;
    double portfolioPrevious = 0.0;
    int32_t portfolioFixedDone = 0;

    std::size_t k = 0;
    for (; k < events_ && E_ >= 0.0 && !undefined_; ++k) {
        ReadEntryRecords(k);
        const TradeEvent& ev = pf_.simEvents_[k];
        const int32_t m = ev.systemIndex;
        const int32_t p = ev.position;
        MarketSystem& ms = pf_.members[static_cast<std::size_t>(m)];
        Portfolio::SimMember& sm = pf_.simMembers_[static_cast<std::size_t>(m)];
        Portfolio::SimTrade& st = pf_.simTrades_[static_cast<std::size_t>(ev.combinedIndex)];
        if (ev.type == kTradeEntry) {
            const Entry r = TradeResult(ms, p, ev.combinedIndex);
            if (sm.dated) {
                ms.currentDate = pf_.simEntryDates_[static_cast<std::size_t>(ev.combinedIndex)];
                combined_.currentDate = ms.currentDate;
            }
            double p1 = 0.0, p2 = 0.0, p3 = 0.0;
            int32_t skip = 0;
            Parameters(m, p, sm, p1, p2, p3, skip);
            int32_t error = 0;
            int32_t size = pf_.GetTradeSize(
                m, p, sm.lastExit, lastClosed, sm.method, r.riskPerUnit, E_, memberCrossover_,
                portfolioCrossover_, memberDependency_, 1, error, skip, p1, p2, p3, S_,
                sm.fixedDone, portfolioFixedDone, 0.0, 0.0, r.dataUnits, r.type, r.facts);
            if (error > 0)
                errorCode = error;
            st.parameter = p1;
            // At the size before the limits: the risk the method took.
            st.netRisk = r.riskUndefined
                ? 0.0
                : ms.NetTradeProfit(p, size, -std::fabs(r.riskPerUnit), r.riskFromPrices, r.facts);
            st.openCount = 0;
            double positionValue = 0.0, marginPerUnit = 0.0;
            st.margin =
                pf_.ApplyPositionLimits(totalMargin_, totalValue_, positionValue, ev.combinedIndex,
                                        m, p, E_, size, 0.0, marginPerUnit, r.facts);
            st.totalMargin = totalMargin_;
            st.positionValue = positionValue;
            st.totalValue = totalValue_;
            st.entryEquity = E_;
            st.units = size;
            st.resultPerUnit = r.profitPerUnit;
            st.fromPrices = r.fromPrices;
            continue;
        }

        sm.lastExit = p;
        lastClosed = closed_;
        double slippage = 0.0, commission = 0.0;
        const double net = ms.NetTradeProfit(p, st.units, st.resultPerUnit, st.fromPrices, 0.0, 0,
                                             slippage, commission, FactsAt(ev.combinedIndex));
        const auto point = static_cast<std::size_t>(p);
        bool portfolioSettles = true;
        if (Settle(k, sm, p, net, &portfolioSettles)) {
            ms.equity += sm.pending;
            ms.equityCurve[point + 1] = ms.equityCurve[point] + sm.pending;
            sm.pending = 0.0;
        } else {
            ms.equityCurve[point + 1] = ms.equityCurve[point];
            if (memberSeries_)
                ms.settlesLater[point] = 1;
        }
        totalMargin_ -= st.margin;
        totalValue_ -= st.positionValue;
        combined_.equity = E_;

        const int32_t J = closed_;
        const int32_t type = TypeAt(ms, p, ev.combinedIndex);
        const ClosedTradeSeries closedTrade{
            st.margin, st.totalMargin, st.totalValue, st.entryEquity, st.units,
            net,       slippage,       commission,    st.netRisk,     st.parameter};
        if (J < n_) {
            const auto c = static_cast<std::size_t>(J);
            StoreClosedTrade(combined_, c, closedTrade);
            combined_.openPositionCounts[c] = st.openCount;
            combined_.equityCurve[c + 1] = E_;
            combined_.settlesLater[c] = portfolioSettles ? 0 : 1;
            combined_.closingPositions[c] = st.listPosition;
            pf_.memberOfTrade[c] = m;
            pf_.positionInMember[c] = p;
        }
        if (memberSeries_) {
            ms.portfolioPositions[point] = J;
            StoreClosedTrade(ms, point, closedTrade);
        }

        if (st.units > 0) {
            --ms.openPositions;
            --combined_.openPositions;
        }
        UpdateStreak(ms.streakCounts, p, type, st.resultPerUnit, sm.previousResult, sm.streak);
        if (J < n_)
            UpdateStreak(combined_.streakCounts, J, type, st.resultPerUnit, portfolioPrevious,
                         portfolioStreak);
        ++closed_;
    }
    // Stopped inside a moment: what it closed is still the portfolio's.
    if (pendingPortfolio_ != 0.0) {
        E_ += pendingPortfolio_;
        pendingPortfolio_ = 0.0;
    }
    combined_.equity = E_;
    RecordNotTraded(k);
}

void PortfolioSimulation::RecordNotTraded(std::size_t from)
{
    for (std::size_t k = from; k < events_; ++k) {
        const TradeEvent& ev = pf_.simEvents_[k];
        if (ev.type != kTradeExit)
            continue;
        const int32_t m = ev.systemIndex;
        const int32_t p = ev.position;
        MarketSystem& ms = pf_.members[static_cast<std::size_t>(m)];
        const Portfolio::SimMember& sm = pf_.simMembers_[static_cast<std::size_t>(m)];
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        Parameters(m, p, sm, p1, p2, p3, skip);

        const int32_t J = closed_++;
        if (J < n_) {
            const auto c = static_cast<std::size_t>(J);
            // Not taken: nothing but the equity at the entry and the parameter.
            ClosedTradeSeries untaken;
            untaken.entryEquity = E_;
            untaken.parameter = p1;
            StoreClosedTrade(combined_, c, untaken);
            combined_.openPositionCounts[c] = 0;
            combined_.streakCounts[c] = J > 0 ? combined_.streakCounts[c - 1] : 0;
            combined_.equityCurve[c + 1] = E_;
            combined_.closingPositions[c] =
                pf_.simTrades_[static_cast<std::size_t>(ev.combinedIndex)].listPosition;
            pf_.memberOfTrade[c] = m;
            pf_.positionInMember[c] = p;
        }
        const auto point = static_cast<std::size_t>(p);
        if (memberSeries_) {
            ms.portfolioPositions[point] = J;
            ClosedTradeSeries untaken;
            untaken.entryEquity = ms.equityCurve[point];
            untaken.parameter = p1;
            StoreClosedTrade(ms, point, untaken);
        }
        ms.openPositionCounts[point] = 0;
        ms.streakCounts[point] = p > 0 ? ms.streakCounts[point - 1] : 0;
        ms.equityCurve[point + 1] = ms.equityCurve[point];
    }
}

int32_t PortfolioSimulation::Run(int32_t& errorCode)
{
    errorCode = 0;
    n_ = combined_.sequence.orderLength;
    if (n_ < 1)
        return 0;
    S_ = combined_.analysis.startingEquity;
    pf_.memberOfTrade.assign(static_cast<std::size_t>(n_), 0);
    pf_.positionInMember.assign(static_cast<std::size_t>(n_), 0);
    // A copy keeping its trade results is a Monte Carlo sample's or an
    // optimiser candidate's, read for the combined values alone: while the
    // members' statistics are off, nothing reads their per-trade series.
    const bool memberStatistics =
        memberStatisticsAsked_ || !combined_.busy.load(std::memory_order_relaxed);
    memberSeries_ = memberStatistics || !pf_.keepTradeResults_;
    Prepare();

    if (memberCrossover_)
        MemberCurvesPass();
    if (portfolioCrossover_)
        PortfolioCurvePass();
    combined_.closingPositions.assign(static_cast<std::size_t>(n_), 0);
    MainWalk(errorCode);
    FinishClosingPositions();

    if (memberStatistics)
        for (MarketSystem& ms : pf_.members)
            ms.ComputeStatistics(0);
    combined_.ComputeStatistics(1);
    for (MarketSystem& ms : pf_.members)
        ms.FreeTradeCache();

    if (undefined_)
        return -2;
    if (E_ < 0.0)
        return -1;
    return 1;
}

} // namespace keq
