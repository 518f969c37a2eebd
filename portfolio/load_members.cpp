// Reading a portfolio's members from their market-system documents, and
// the small operations on the member files and their paths.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/archive.h"
#include "platform/message_box.h"
#include "platform/save_file.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"
#include "trades/trade_file_search.h"

namespace keq {

namespace {

constexpr char kCaption[] = "KEQ";

// Member documents hold settings and a trade-file link, not trades; a file
// far beyond this is not one of them.
constexpr size_t kMaxMemberDocumentBytes = size_t{256} << 20;

// What the portfolio takes from a member document's chart format.
struct MemberTitle {
    std::string title;
    int32_t autoTitle = 1; // a new document's chart titles itself
};

// Reads the chart format that follows the market-system record as far as
// its title and automatic-title flag:
//   label point size, title point size (int32), title, label face, title
//   face (strings), eight int32 (grid, markers, equity colour, size colour,
//   moving average, its colour, equity width, average width), then the
//   automatic-title flag in version 20000 and from 30000 on.
// Other versions below 30000 have no flag: their titles are the user's.
// Throws ArchiveException when the archive ends first; what was read stays.
void ReadChartTitle(Archive& ar, int version, MemberTitle& out)
{
    ar.readInt32();
    ar.readInt32();
    out.title = ar.readString();
    ar.readString();
    ar.readString();
    for (int i = 0; i < 8; ++i)
        ar.readInt32();
    if (version == 20000 || version >= 30000)
        out.autoTitle = ar.readInt32();
    else
        out.autoTitle = 0;
}

enum class MemberRead {
    NotOpened, // the file could not be opened at all
    NotRead,   // refused or damaged: nothing of it counts
    Read,
};

// Reads the document at `path` into `doc` as the market-system document
// does: version, record, chart format. Reports a refused or damaged
// document with the document's own messages; `doc` keeps what was read.
MemberRead ReadMemberDocument(const std::string& path, MarketSystem& doc, MemberTitle& title,
                              DocumentPrompts& prompts)
{
    // Only a regular file is a document: a path naming a device or a pipe
    // (a damaged or crafted portfolio) must not block or read without end.
    std::error_code ec;
    std::string bytes;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) ||
        !ReadWholeFile(path, bytes, nullptr, kMaxMemberDocumentBytes))
        return MemberRead::NotOpened;

    Archive ar = Archive::forLoading(std::string_view(bytes));
    int32_t result = kDocumentDamaged;
    int32_t version = 0;
    try {
        version = ar.readInt32();
        ar.setObjectSchema(version);
        result = doc.Serialize(ar, path);
        // A combined system lives only inside a portfolio document: a
        // member naming a portfolio (even this one) is no market system.
        if (result == kDocumentRead && doc.isCombined != 0)
            result = kDocumentDamaged;
        if (result == kDocumentRead)
            ReadChartTitle(ar, version, title);
    } catch (const std::exception&) {
        result = kDocumentDamaged;
    }
    if (result != kDocumentRead) {
        // Nothing of a refused or damaged document counts, not even trades
        // read before the damage was found: what a damaged market-system
        // document leaves.
        doc.Reset(1, 0, 0, 1, 0, 0);
        doc.tradesFromFile = 0;
        doc.tradesFilePath = "Undef";
        doc.autoReload = 0;
    }
    if (result == kDocumentRefused)
        prompts.message(kCaption, kDocumentVersionRefusedText, MbOk, MbIconExclamation);
    else if (result != kDocumentRead)
        prompts.message(kCaption, kDocumentDamagedText, MbOk, MbIconExclamation);
    return result == kDocumentRead ? MemberRead::Read : MemberRead::NotRead;
}

// The member's own order as its document left it, to fall back on.
struct OwnOrder {
    int32_t first = 0;
    int32_t last = -1;
    int32_t orderChanged = 0;
    std::vector<int32_t> order;
};

OwnOrder RememberOwnOrder(const Sequence& seq)
{
    OwnOrder o;
    o.first = seq.firstIndex;
    o.last = seq.lastIndex;
    o.orderChanged = seq.orderChanged;
    const size_t n = std::min(static_cast<size_t>(std::max(seq.orderLength, 0)), seq.order.size());
    o.order.assign(seq.order.begin(), seq.order.begin() + static_cast<std::ptrdiff_t>(n));
    return o;
}

void PutBackOwnOrder(Sequence& seq, const OwnOrder& o)
{
    seq.SetOrder(static_cast<int32_t>(o.order.size()), o.order.empty() ? nullptr : o.order.data(),
                 o.first, o.last);
    seq.orderChanged = o.orderChanged;
}

// Puts a saved order back on a member whose file now gives n trades. When
// the saved range ended at the last saved trade and the file grew, the new
// trades follow in file order:
//   order' = O[0..L) , Z+1, Z+2, ..., n-1      (length n - F), Z' = n - 1
// A file that lost trades keeps the member's own order. A saved order that
// does not form a permutation of its range inside the file's trades is
// dropped for the member's own as well (a damaged or edited portfolio file).
void RestoreSavedOrder(MarketSystem& member, SavedMemberOrder& s)
{
    Sequence& seq = member.sequence;
    const int32_t n = seq.tradeCount;
    // A negative saved count (a damaged file) describes no list.
    if (s.tradeCount < 0 || n < s.tradeCount)
        return;
    if (s.orderLength < 0 || s.first < 0 || static_cast<size_t>(s.orderLength) > s.order.size())
        return;

    if (s.last == s.tradeCount - 1 && n > s.tradeCount) {
        const int64_t length = static_cast<int64_t>(n) - s.first;
        if (length < s.orderLength)
            return;
        std::vector<int32_t> extended(static_cast<size_t>(length));
        std::copy_n(s.order.begin(), s.orderLength, extended.begin());
        for (int64_t l = s.orderLength; l < length; ++l)
            extended[static_cast<size_t>(l)] =
                static_cast<int32_t>(s.last + (l - s.orderLength) + 1);
        s.order = std::move(extended);
        s.tradeCount = n;
        s.last = n - 1;
        s.orderLength = static_cast<int32_t>(length);
    }

    const OwnOrder own = RememberOwnOrder(seq);
    seq.SetOrder(s.orderLength, s.order.empty() ? nullptr : s.order.data(), s.first, s.last);
    if (!seq.HasValidOrder()) {
        PutBackOwnOrder(seq, own);
        return;
    }
    seq.orderChanged = s.orderChanged;
    member.pointCount = seq.orderLength + 1;
}

// True when a combined list of `held` trades can take `adding` more without
// passing the limit of one trade list.
bool CombinedListTakes(int32_t held, int32_t adding)
{
    return static_cast<int64_t>(std::max(held, 0)) + std::max(adding, 0) <=
        Sequence::kMaxStoredTrades;
}

// A portfolio refused for its size keeps its settings and member list but
// none of the members' trades.
void DropMemberTrades(Portfolio& pf)
{
    for (MarketSystem& m : pf.members)
        m.Reset(1, 0, 0, 1, 0, 0);
    pf.combined.Reset(1, 0, 0, 0, 1, 0);
    pf.combined.isCombined = 1;
}

// The loop both loaders share. `saved` is null for a new member list
// (identity orders, default parameters filled), else one saved order per
// member.
int32_t ReadMembers(Portfolio& pf, std::vector<SavedMemberOrder>* saved,
                    std::string& firstFailedPath)
{
    firstFailedPath.clear();
    bool failed = false;
    const std::shared_ptr<DocumentPrompts> prompts = GetDocumentPrompts();
    MarketSystem doc;
    doc.Reset(1, 0, 0, 1, 0, 0);
    // The members whose trades go to the combined list, and their count
    // with the trades it already holds.
    std::vector<const MarketSystem*> read;
    int32_t held = std::max(pf.combined.sequence.tradeCount, 0);
    // A new member list starts from its files' own orders.
    if (saved == nullptr)
        pf.unreadMemberOrders.clear();
    pf.unreadMemberOrders.resize(pf.members.size());

    size_t j = 0;
    for (const MSSettings& entry : pf.settings.settings) {
        if (entry.included == 0)
            continue;
        // The index list and the member array are kept in step; a member
        // without a slot (inconsistent input) is never written.
        if (j >= pf.members.size())
            break;
        const size_t member = j++;
        MemberTitle title;
        const MemberRead got = ReadMemberDocument(entry.path, doc, title, *prompts);
        // A member not read this time is out of this load's figures, but
        // keeps the order it had for the loads that follow: a drive away for
        // a moment must not cost it its range for good. So does a member
        // whose document opened without the trades it had (its file of
        // trades away).
        const SavedMemberOrder* given =
            saved != nullptr && member < saved->size() ? &(*saved)[member] : nullptr;
        const bool tradesAway = got == MemberRead::Read && doc.sequence.tradeCount <= 0 && given &&
            given->tradeCount > 0;
        std::optional<SavedMemberOrder>& unread = pf.unreadMemberOrders[member];
        if (got == MemberRead::Read && !tradesAway)
            unread.reset();
        else if (given)
            unread = *given;
        if (got == MemberRead::NotOpened) {
            if (!failed) {
                failed = true;
                firstFailedPath = entry.path;
            }
            continue;
        }
        doc.mcHighCurve.clear();
        doc.mcLowCurve.clear();
        doc.mcMidCurve.clear();

        MarketSystem& m = pf.members[member];
        m = doc;
        m.name = title.autoTitle ? std::string() : title.title;
        for (Trade& t : m.sequence.trades)
            t.memberIndex = static_cast<int32_t>(member);
        doc.Reset(1, 0, 0, 1, 0, 0);

        if (saved == nullptr) {
            const int32_t n = std::max(m.sequence.tradeCount, 0);
            std::vector<int32_t> identity(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                identity[static_cast<size_t>(i)] = i;
            m.sequence.SetOrder(n, identity.empty() ? nullptr : identity.data(), 0, n - 1);
            m.sequence.orderChanged = 0;
            m.pointCount = m.sequence.orderLength + 1;
        } else if (member < saved->size()) {
            RestoreSavedOrder(m, (*saved)[member]);
        }

        if (!CombinedListTakes(held, m.sequence.tradeCount)) {
            DropMemberTrades(pf);
            // No member counts in a portfolio refused for its size, and each
            // keeps the order it came with for a load that can take them.
            if (saved != nullptr)
                for (size_t k = 0; k < saved->size() && k < pf.unreadMemberOrders.size(); ++k)
                    pf.unreadMemberOrders[k] = (*saved)[k];
            prompts->message(kCaption, kCombinedListLimitText, MbOk, MbIconExclamation);
            return kMembersBeyondLimit;
        }
        if (m.sequence.tradeCount >= 1) {
            held += m.sequence.tradeCount;
            read.push_back(&m);
        }
        if (saved == nullptr)
            pf.FillDefaultPSParameters(static_cast<int32_t>(member));
    }
    // One merge of every member's trades: appending them one by one would
    // copy and sort the growing list once per member.
    pf.combined.AppendTradesOf(read);
    return failed ? 0 : 1;
}

} // namespace

int32_t Portfolio::InitMarketSystems(std::string& firstFailedPath)
{
    const MovedFileSearchScope oneLoad;
    return ReadMembers(*this, nullptr, firstFailedPath);
}

int32_t Portfolio::LoadMarketSystems(std::vector<SavedMemberOrder>& saved,
                                     std::string& firstFailedPath)
{
    const MovedFileSearchScope oneLoad;
    const int32_t result = ReadMembers(*this, &saved, firstFailedPath);
    if (result == kMembersBeyondLimit)
        return result;
    SetPortfolioTradeRange(combined.sequence.firstIndex + 1, combined.sequence.lastIndex + 1);
    MapCombinedOrder();
    return result;
}

SavedMemberOrder Portfolio::MemberOrderToKeep(size_t j) const
{
    if (j < unreadMemberOrders.size() && unreadMemberOrders[j])
        return *unreadMemberOrders[j];
    SavedMemberOrder s;
    if (j >= members.size())
        return s;
    const Sequence& seq = members[j].sequence;
    OwnOrder own = RememberOwnOrder(seq);
    s.tradeCount = seq.tradeCount;
    s.orderLength = seq.orderLength;
    s.first = own.first;
    s.last = own.last;
    s.orderChanged = own.orderChanged;
    s.order = std::move(own.order);
    return s;
}

int32_t Portfolio::ReloadMarketSystems(std::string& firstFailedPath)
{
    std::vector<SavedMemberOrder> saved;
    saved.reserve(members.size());
    for (size_t j = 0; j < members.size(); ++j)
        saved.push_back(MemberOrderToKeep(j));
    // The members' trades come back as they are read; a member that cannot
    // be read must not leave the old list behind.
    combined.sequence.Resize(0, 0, 0);
    return LoadMarketSystems(saved, firstFailedPath);
}

namespace {

// The order kept for a member that cannot be read, over the range of its
// last good list `seq` whose trades exit inside [from, to]: the kept order's
// trades in that range keep their places, the others join in index order.
// Nothing changes where the list is not the one the order was kept for, or
// its trades are not in date order (dates then say nothing of the range).
void FitKeptOrderToDates(SavedMemberOrder& kept, const Sequence& seq, double from, double to)
{
    const int32_t n = seq.StoredTradeCount();
    if (n == 0 || n != kept.tradeCount || !seq.IsChronological())
        return;
    int32_t first = n;
    int32_t last = -1;
    for (int32_t i = 0; i < n; ++i) {
        const double exit = seq.trades[static_cast<size_t>(i)].exitDate.linear();
        if (exit >= from && exit <= to) {
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
    if (last < first) {
        first = 0;
        last = -1;
    }
    std::vector<int32_t> order;
    std::vector<char> placed(static_cast<size_t>(n), 0);
    const size_t keptLength =
        std::min(static_cast<size_t>(std::max(kept.orderLength, 0)), kept.order.size());
    for (size_t k = 0; k < keptLength; ++k) {
        const int32_t i = kept.order[k];
        if (i >= first && i <= last && !placed[static_cast<size_t>(i)]) {
            placed[static_cast<size_t>(i)] = 1;
            order.push_back(i);
        }
    }
    for (int32_t i = first; i <= last; ++i)
        if (!placed[static_cast<size_t>(i)])
            order.push_back(i);
    kept.first = first;
    kept.last = last;
    kept.orderLength = static_cast<int32_t>(order.size());
    kept.order = std::move(order);
}

} // namespace

void Portfolio::SetUserTradeRange(int32_t first, int32_t last)
{
    const Sequence& cs = combined.sequence;
    const bool unchanged = first - 1 == cs.firstIndex && last - 1 == cs.lastIndex;
    SetPortfolioTradeRange(first, last);
    const int32_t n = cs.StoredTradeCount();
    if (unchanged || n == 0 || !cs.IsChronological() || cs.lastIndex < cs.firstIndex ||
        cs.firstIndex < 0 || cs.lastIndex >= n)
        return;
    // The range by the exit dates it spans; an end at an end of the list
    // stands open.
    const double lowest = -std::numeric_limits<double>::infinity();
    const double highest = std::numeric_limits<double>::infinity();
    const double from = cs.firstIndex == 0
        ? lowest
        : cs.trades[static_cast<size_t>(cs.firstIndex)].exitDate.linear();
    const double to = cs.lastIndex == n - 1
        ? highest
        : cs.trades[static_cast<size_t>(cs.lastIndex)].exitDate.linear();
    for (size_t j = 0; j < unreadMemberOrders.size() && j < members.size(); ++j)
        if (unreadMemberOrders[j])
            FitKeptOrderToDates(*unreadMemberOrders[j], members[j].sequence, from, to);
}

void Portfolio::RestoreUnreadOrders()
{
    for (std::optional<SavedMemberOrder>& held : unreadMemberOrders) {
        // A range from a damaged file is left as it came.
        if (!held || held->first < 0 || held->last >= held->tradeCount ||
            held->last < held->first - 1)
            continue;
        held->orderLength = held->last - held->first + 1;
        held->order.resize(static_cast<size_t>(held->orderLength));
        for (int32_t i = 0; i < held->orderLength; ++i)
            held->order[static_cast<size_t>(i)] = held->first + i;
        held->orderChanged = 0;
    }
}

bool Portfolio::UnreadOrderChanged() const
{
    return std::any_of(unreadMemberOrders.begin(), unreadMemberOrders.end(),
                       [](const auto& held) { return held && held->orderChanged != 0; });
}

void Portfolio::FillDefaultPSParameters(int32_t j)
{
    MSSettings& e = settings.Member(j);
    if (j >= static_cast<int32_t>(members.size()))
        throw std::invalid_argument("portfolio member " + std::to_string(j) + " out of range");
    const MarketSystem& m = members[static_cast<size_t>(j)];
    const Analysis& a = m.analysis;

    if (e.method == kPSUndefined) {
        e.method = a.psMethod;
        e.parameterSource = kPSSourceMarketSystem;
    }
    // Only cells not above 0 are filled; a NaN cell is left as it is.
    auto fill = [&](int row, int method, int which) {
        double& cell = e.parameters[static_cast<size_t>(row)][static_cast<size_t>(method)];
        if (cell <= 0.0)
            cell = a.GetPSParam(method, which);
    };
    for (int method : {kPSFixedSize, kPSFixedAmount, kPSFixedRisk, kPSFixedRatio,
                       kPSGeneralizedRatio, kPSProfitRisk, kPSMarginTarget, kPSLeverageTarget,
                       kPSPercentEquity, kPSMaxDrawdown, kPSConstantValue, kPSPercentVolatility})
        fill(0, method, 1);
    for (int method : {kPSFixedRatio, kPSGeneralizedRatio, kPSProfitRisk})
        fill(1, method, 2);
    fill(2, kPSFixedRatio, 3);

    e.parameters[0][kPSKellyFormula] = a.kellyF;
    e.parameters[kMSFirstOptimisedRow][kPSKellyFormula] = a.kellyF;
    e.parameters[0][kPSOptimalF] = a.optimalF;
    e.parameters[kMSFirstOptimisedRow][kPSOptimalF] = a.optimalF;
}

void Portfolio::RefreshKellyParameters()
{
    const auto n = std::min<int32_t>(
        {std::max(count, 0), static_cast<int32_t>(members.size()), settings.IncludedCount()});
    for (int32_t i = 0; i < n; ++i) {
        MarketSystem& m = members[static_cast<size_t>(i)];
        m.CalcLargestLoss();
        m.CalcKellyAndOptimalF();
        MSSettings& e = settings.Member(i);
        for (const auto& [method, value] : {std::pair{kPSKellyFormula, m.analysis.kellyF},
                                            std::pair{kPSOptimalF, m.analysis.optimalF}}) {
            e.parameters[0][static_cast<size_t>(method)] = value;
            e.parameters[kMSFirstOptimisedRow][static_cast<size_t>(method)] = value;
            e.optimised[static_cast<size_t>(method)] = 1;
        }
    }
}

void Portfolio::DefaultStartingEquity()
{
    if (combined.analysis.startingEquity > 0.0 || members.empty())
        return;
    double largest = 0.0;
    for (const MarketSystem& m : members)
        largest = std::max(largest, m.analysis.startingEquity);
    combined.analysis.startingEquity = largest;
}

int32_t Portfolio::SameMarketSystems(const std::vector<PortFile>& rows) const
{
    const auto included =
        std::count_if(rows.begin(), rows.end(), [](const PortFile& r) { return r.included != 0; });
    if (included != count)
        return 0;
    for (const PortFile& row : rows) {
        if (row.included == 0)
            continue;
        const bool found =
            std::any_of(settings.settings.begin(), settings.settings.end(),
                        [&](const MSSettings& e) { return e.included != 0 && e.path == row.path; });
        if (!found)
            return 0;
    }
    return 1;
}

void Portfolio::ResolveSystemPaths(const std::string& portfolioPath)
{
    const MovedFileSearchScope oneLoad;
    const std::string folder = GetFolderPath(portfolioPath);
    pathsChanged = 0;
    const std::shared_ptr<DocumentPrompts> prompts = GetDocumentPrompts();
    for (MSSettings& e : settings.settings) {
        if (e.included == 0)
            continue;
        std::string path = e.path;
        SearchMovedFile(*prompts, path, folder);
        if (path != e.path)
            pathsChanged = 1;
        e.path = path;
    }
}

int32_t Portfolio::GetChartLastTrade() const
{
    if (settings.displayMode == 1 || settings.FirstChartSelected() < 0)
        return combined.sequence.orderLength;
    int32_t last = 0;
    const auto n =
        std::min<int32_t>(settings.IncludedCount(), static_cast<int32_t>(members.size()));
    for (int32_t i = 0; i < n; ++i) {
        if (!settings.IsChartSelected(i))
            continue;
        const MarketSystem& m = members[static_cast<size_t>(i)];
        last = std::max(last, static_cast<int32_t>(m.GetPortfolioPosition(m.sequence.orderLength)));
    }
    return last;
}

int32_t Portfolio::GetChartFirstTrade() const
{
    if (settings.displayMode == 1 || settings.FirstChartSelected() < 0)
        return 1;
    int32_t first = combined.sequence.orderLength;
    const auto n =
        std::min<int32_t>(settings.IncludedCount(), static_cast<int32_t>(members.size()));
    for (int32_t i = 0; i < n; ++i) {
        if (!settings.IsChartSelected(i))
            continue;
        const std::vector<int32_t>& map = members[static_cast<size_t>(i)].portfolioPositions;
        first = std::min(first, map.empty() ? 1 : map.front() + 1);
    }
    return first;
}

} // namespace keq
