#include "portfolio/portfolio.h"

#include <algorithm>
#include <vector>

namespace keq {

std::string MemberNotOpenedText(const std::string& path)
{
    return "Market system file " + path + " could not be opened.";
}

Portfolio::Portfolio() : progressLock(false, false)
{
    combined.Reset(1, 0, 0, 1, 0, 0);
    combined.isCombined = 1;
}

Portfolio::~Portfolio() = default;

void Portfolio::FreeMembers()
{
    members.clear();
    unreadMemberOrders.clear();
    memberOfTrade.clear();
    positionInMember.clear();
}

Portfolio& Portfolio::CopyFrom(const Portfolio& source)
{
    if (this == &source)
        return *this;
    combined.Reset(1, 0, 0, 1, 0, 0);
    FreeMembers();
    optData.Reset(0);

    deactivateMemberCrossover = source.deactivateMemberCrossover;
    deactivateMemberDependency = source.deactivateMemberDependency;
    count = source.count;
    combined = source.combined;
    optData.CopyFrom(source.optData);
    if (count > 0) {
        members = std::vector<MarketSystem>(static_cast<size_t>(count));
        const size_t n = std::min(members.size(), source.members.size());
        for (size_t i = 0; i < n; ++i)
            members[i] = source.members[i];
    }
    settings = source.settings;
    searchRanges = source.searchRanges;
    unreadMemberOrders = source.unreadMemberOrders;
    KeepTradeResults(false);
    return *this;
}

void Portfolio::KeepTradeResults(bool on)
{
    keepTradeResults_ = on;
    keptTradeResults_.clear();
    mapSlotsKept_ = false;
    shufflers_.clear();
    simLayout_ = SimLayout();
    simSlotResultsFilled_ = false;
}

void Portfolio::SetMarketSystems(int32_t nIncluded, int32_t keepSettings,
                                 const std::vector<std::string>& paths,
                                 const std::vector<int32_t>& include)
{
    combined.Reset(1, 0, 0, 1, keepSettings, 0);
    combined.isCombined = 1;
    for (MarketSystem& m : members)
        m.Reset(1, 0, 0, 1, keepSettings, 0);
    // The trade maps describe trades that are gone now, and a new member
    // list starts from its files' own orders.
    unreadMemberOrders.clear();
    memberOfTrade.clear();
    positionInMember.clear();

    const auto fileCount = static_cast<int32_t>(paths.size());
    PortSettings next;
    next.Reset(fileCount);
    if (keepSettings) {
        for (int32_t k = 0; k < fileCount; ++k) {
            const auto old = std::find_if(
                settings.settings.begin(), settings.settings.end(),
                [&](const MSSettings& e) { return e.path == paths[static_cast<size_t>(k)]; });
            if (old != settings.settings.end())
                next.settings[static_cast<size_t>(k)] = *old;
        }
    } else {
        deactivateMemberCrossover = 0;
        deactivateMemberDependency = 0;
    }
    // Both branches take the paths and include flags given, so the index
    // list, the member array and the count always agree; a missing flag
    // counts as included.
    for (int32_t k = 0; k < fileCount; ++k) {
        const auto i = static_cast<size_t>(k);
        next.settings[i].path = paths[i];
        next.settings[i].included = i < include.size() ? include[i] : 1;
    }
    next.RebuildIncludedIndex();
    const int32_t n = next.IncludedCount();
    (void)nIncluded; // the flags decide; a count that disagrees with them is not trusted

    if (!keepSettings || n != count || static_cast<int32_t>(members.size()) != n) {
        members.clear();
        if (n > 0)
            members = std::vector<MarketSystem>(static_cast<size_t>(n));
    }
    count = n;
    optData.Reset(n);
    settings = std::move(next);
}

void Portfolio::MapCombinedOrder()
{
    Sequence& cs = combined.sequence;
    const int32_t F = cs.firstIndex;
    const int32_t N = cs.orderLength;
    const auto memberCount = static_cast<int32_t>(members.size());
    if (N < 1 || F < 0 || memberCount < 1 || cs.order.size() < static_cast<size_t>(N) ||
        static_cast<int64_t>(F) + N > static_cast<int64_t>(cs.trades.size()))
        return;

    // Slots of each member, by a counting sort of the combined positions:
    // slots[starts[j] .. starts[j+1]) are S_j in increasing order. They
    // depend on the combined list alone, which a copy keeping its trade
    // results leaves as it is.
    const bool slotsKept = keepTradeResults_ && mapSlotsKept_ && mapFirst_ == F &&
        mapLength_ == N && mapTrades_ == cs.trades.data() &&
        mapStarts_.size() == static_cast<size_t>(memberCount) + 1;
    if (!slotsKept) {
        mapStarts_.assign(static_cast<size_t>(memberCount) + 1, 0);
        for (int32_t k = 0; k < N; ++k) {
            const int32_t j = cs.trades[static_cast<size_t>(F + k)].memberIndex;
            if (j >= 0 && j < memberCount)
                ++mapStarts_[static_cast<size_t>(j) + 1];
        }
        for (int32_t j = 0; j < memberCount; ++j)
            mapStarts_[static_cast<size_t>(j) + 1] += mapStarts_[static_cast<size_t>(j)];
        mapSlots_.resize(static_cast<size_t>(N));
        mapFill_.assign(mapStarts_.begin(), mapStarts_.end() - 1);
        bool everySlotOwned = true;
        for (int32_t k = 0; k < N; ++k) {
            const int32_t j = cs.trades[static_cast<size_t>(F + k)].memberIndex;
            if (j >= 0 && j < memberCount) {
                mapSlots_[static_cast<size_t>(mapFill_[static_cast<size_t>(j)]++)] = k;
            } else {
                cs.order[static_cast<size_t>(k)] = F + k; // a slot no member owns stays put
                everySlotOwned = false;
            }
        }
        mapSlotsKept_ = keepTradeResults_ && everySlotOwned;
        mapFirst_ = F;
        mapLength_ = N;
        mapTrades_ = cs.trades.data();
    }

    for (int32_t j = 0; j < memberCount; ++j) {
        const Sequence& ms = members[static_cast<size_t>(j)].sequence;
        const int32_t begin = mapStarts_[static_cast<size_t>(j)];
        const int32_t M = mapStarts_[static_cast<size_t>(j) + 1] - begin;
        const int32_t* S = mapSlots_.data() + begin;
        // The member's order must cover exactly its slots; otherwise (a
        // member whose file changed under a saved order) its slots keep
        // their natural order rather than index outside them.
        bool fits = ms.orderLength == M && ms.order.size() >= static_cast<size_t>(M);
        for (int32_t m = 0; fits && m < M; ++m) {
            const int32_t r = ms.order[static_cast<size_t>(m)] - ms.firstIndex;
            fits = r >= 0 && r < M;
        }
        for (int32_t m = 0; m < M; ++m) {
            const int32_t r = fits ? ms.order[static_cast<size_t>(m)] - ms.firstIndex : m;
            cs.order[static_cast<size_t>(S[m])] = F + S[r];
        }
    }
}

void Portfolio::SetPortfolioTradeRange(int32_t first, int32_t last)
{
    Sequence& cs = combined.sequence;
    const int32_t n = cs.StoredTradeCount();
    const int32_t lo = std::clamp(first - 1, 0, n);
    const int32_t hi = std::clamp(last - 1, lo - 1, n - 1);
    // Each member's first and last trade inside the stretch, in one pass
    // (a walk per member would cost members x trades).
    std::vector<int32_t> starts(members.size(), 0);
    std::vector<int32_t> ends(members.size(), -1);
    std::vector<char> found(members.size(), 0);
    for (int32_t i = lo; i <= hi; ++i) {
        const Trade& t = cs.trades[static_cast<size_t>(i)];
        if (t.memberIndex < 0 || static_cast<size_t>(t.memberIndex) >= members.size())
            continue;
        const auto j = static_cast<size_t>(t.memberIndex);
        if (!found[j])
            starts[j] = t.sourceIndex;
        found[j] = 1;
        ends[j] = t.sourceIndex;
    }
    for (size_t j = 0; j < members.size(); ++j) {
        Sequence& ms = members[j].sequence;
        int32_t start = starts[j];
        int32_t end = ends[j];
        const int32_t mc = ms.StoredTradeCount();
        start = std::clamp(start, 0, mc);
        end = std::clamp(end, start - 1, mc - 1);
        ms.SetRange(start, end);
        members[j].pointCount = ms.orderLength + 1;
    }
    cs.SetRange(lo, hi);
    combined.pointCount = cs.orderLength + 1;
    MapCombinedOrder();
}

bool Portfolio::ReadProgress(PortOptProgress& out, int64_t timeoutMs)
{
    if (!progressLock.wait(timeoutMs))
        return false;
    out = progress;
    progressLock.set();
    return true;
}

} // namespace keq
