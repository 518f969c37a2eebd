#include "trades/sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/archive.h"
#include "platform/crt_random.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

// Start value for the earliest entry date: 31 January 9999, 00:00:00.
const OleDate kDateSentinel(2958131.0);

// Size of the legacy statistics record that opens a version-10000 or
// version-20000 sequence: 48 doubles.
constexpr std::size_t kLegacyStatsBytes = 48 * 8;

constexpr char kIncompatibleContents[] = "Data not read. Incompatible file contents.";

int32_t Sign(int32_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Appends `missing` (ascending) into `entries` so that each goes just before
// the first entry greater than it: an identity order stays an identity
// order, a shuffled one keeps its relative order.
std::vector<int32_t> MergeMissing(const std::vector<int32_t>& entries,
                                  const std::vector<int32_t>& missing)
{
    std::vector<int32_t> out;
    out.reserve(entries.size() + missing.size());
    std::size_t k = 0;
    for (int32_t e : entries) {
        while (k < missing.size() && missing[k] < e)
            out.push_back(missing[k++]);
        out.push_back(e);
    }
    while (k < missing.size())
        out.push_back(missing[k++]);
    return out;
}

// UnbiasedRandBelow for 1 <= index <= 2^30, where every draw and mask fits
// in 32 bits: the same draws and results, with divisions that cost far less
// than 64-bit ones (a shuffle makes one draw per trade).
uint32_t UnbiasedRandBelow32(uint32_t index)
{
    constexpr uint32_t kBits = 15;
    constexpr uint32_t kMask = 0x7FFF;
    for (;;) {
        uint32_t ret = 0;
        uint32_t mask = 0;
        while (mask < index - 1) {
            ret = (ret << kBits) | (static_cast<uint32_t>(CrtRand()) & kMask);
            mask = (mask << kBits) | kMask;
        }
        if (ret / index < mask / index || mask % index == index - 1)
            return ret % index;
    }
}

// A uniform draw in 0..index-1 from as many rand() values as the range
// needs, rejecting the uneven tail so that no value is favoured.
uint64_t UnbiasedRandBelow(uint64_t index)
{
    if (index >= 1 && index <= (uint64_t{1} << 30))
        return UnbiasedRandBelow32(static_cast<uint32_t>(index));
    constexpr uint64_t kBits = 15;
    constexpr uint64_t kMask = 0x7FFF;
    for (;;) {
        uint64_t ret = 0;
        uint64_t mask = 0;
        while (mask < index - 1) {
            ret = (ret << kBits) | (static_cast<uint64_t>(CrtRand()) & kMask);
            mask = (mask << kBits) | kMask;
        }
        if (ret / index < mask / index || mask % index == index - 1)
            return ret % index;
    }
}

[[noreturn]] void ThrowBadSequence(const char* what)
{
    throw ArchiveException(ArchiveException::Cause::BadCount,
                           std::string("Incompatible file: ") + what);
}

// True when entries is a permutation of first..first+entries.size()-1.
bool IsRangePermutation(const std::vector<int32_t>& entries, int32_t first)
{
    std::vector<char> seen(entries.size(), 0);
    for (int32_t e : entries) {
        const int64_t k = static_cast<int64_t>(e) - first;
        if (k < 0 || k >= static_cast<int64_t>(entries.size()) || seen[k])
            return false;
        seen[k] = 1;
    }
    return true;
}

std::vector<int32_t> IdentityOrder(int32_t first, int32_t length, std::size_t room)
{
    std::vector<int32_t> out(std::max<std::size_t>(room, length > 0 ? length : 0), 0);
    for (int32_t p = 0; p < length; ++p)
        out[p] = first + p;
    return out;
}

// Header counts shared by every layout.
void CheckCounts(int32_t tradeCount, int32_t riskCount, int32_t capacity, int32_t orderLength)
{
    for (int32_t c : {tradeCount, riskCount, capacity, orderLength})
        if (c < 0 || c > Sequence::kMaxStoredTrades)
            ThrowBadSequence("a trade count of the sequence is negative or too large");
}

void CheckRange(int32_t tradeCount, int32_t orderLength, int32_t first, int32_t last)
{
    if (orderLength == 0) {
        if (first < 0 || first > Sequence::kMaxStoredTrades || last < -1 ||
            last > Sequence::kMaxStoredTrades)
            ThrowBadSequence("the sequence's trade range is out of bounds");
        return;
    }
    if (first < 0 || last >= tradeCount || static_cast<int64_t>(last) - first + 1 != orderLength)
        ThrowBadSequence("the sequence's trade range does not match its trades and order");
}

} // namespace

bool Sequence::HasTrade(int32_t i) const
{
    return i >= 0 && i < capacity && static_cast<std::size_t>(i) < trades.size();
}

bool Sequence::HasPosition(int32_t p) const
{
    return p >= 0 && p < orderLength && static_cast<std::size_t>(p) < order.size();
}

void Sequence::EnsureOrderRoom(int32_t n)
{
    if (n > 0 && order.size() < static_cast<std::size_t>(n))
        order.resize(n, 0);
}

Sequence& Sequence::Copy(const Sequence& other)
{
    if (this == &other)
        return *this;
    trades.clear();
    order.clear();
    if (other.trades.empty()) {
        tradeCount = riskCount = capacity = orderLength = 0;
        firstIndex = lastIndex = 0;
        chronological = dateStatus = orderChanged = 0;
        return *this;
    }
    tradeCount = other.tradeCount;
    riskCount = other.riskCount;
    capacity = std::max(other.capacity, 0);
    orderLength = std::max(other.orderLength, 0);
    firstIndex = other.firstIndex;
    lastIndex = other.lastIndex;
    orderChanged = other.orderChanged;
    chronological = other.chronological;
    dateStatus = other.dateStatus;
    if (capacity > 0) {
        trades.resize(capacity);
        const std::size_t n = std::min<std::size_t>(capacity, other.trades.size());
        std::copy_n(other.trades.begin(), n, trades.begin());
    }
    order.assign(std::max(capacity, orderLength), 0);
    const std::size_t m = std::min<std::size_t>(orderLength, other.order.size());
    std::copy_n(other.order.begin(), m, order.begin());
    return *this;
}

Sequence& Sequence::Append(const Sequence& other)
{
    if (other.trades.empty())
        return *this;
    const int32_t c = std::max(tradeCount, 0);
    const int32_t oc = std::max(other.tradeCount, 0);
    const int32_t n = c + oc;
    std::vector<Trade> merged(n);
    for (int32_t j = 0; j < oc; ++j) {
        if (static_cast<std::size_t>(j) < other.trades.size())
            merged[c + j] = other.trades[j];
        merged[c + j].sourceIndex = j;
    }

    if (c == 0) {
        trades = std::move(merged);
        firstIndex = other.firstIndex;
        lastIndex = other.lastIndex;
        chronological = other.chronological;
        dateStatus = other.dateStatus;
        orderChanged = other.orderChanged;
        tradeCount = riskCount = capacity = n;
    } else {
        for (int32_t i = 0; i < c && static_cast<std::size_t>(i) < trades.size(); ++i)
            merged[i] = trades[i];

        // The trades that began and ended each range, by their identity
        // (sourceIndex, memberIndex), found again after the merge sort.
        struct Identity {
            bool present = false;
            int32_t source = -1;
            int32_t member = -1;
        };
        auto identityOf = [](const Trade& t) {
            return Identity{true, t.sourceIndex, t.memberIndex};
        };
        Identity a, b, cId, d;
        if (orderLength > 0) {
            if (HasTrade(firstIndex))
                a = identityOf(trades[firstIndex]);
            if (HasTrade(lastIndex))
                b = identityOf(trades[lastIndex]);
        }
        if (other.orderLength > 0) {
            const int32_t m = other.trades[0].memberIndex;
            cId = Identity{true, other.firstIndex, m};
            d = Identity{true, other.lastIndex, m};
        }
        const bool bothChronological = chronological && other.chronological;
        trades = std::move(merged);
        tradeCount = riskCount = capacity = n;
        if (bothChronological)
            SortByExitDate();

        auto matches = [](const Trade& t, const Identity& id) {
            return id.present && t.sourceIndex == id.source && t.memberIndex == id.member;
        };
        firstIndex = 0;
        for (int32_t i = 0; i < n; ++i)
            if (matches(trades[i], a) || matches(trades[i], cId)) {
                firstIndex = i;
                break;
            }
        lastIndex = -1;
        for (int32_t i = n - 1; i >= 0; --i)
            if (matches(trades[i], b) || matches(trades[i], d)) {
                lastIndex = i;
                break;
            }
        chronological = bothChronological ? 1 : 0;
        dateStatus = 0;
        orderChanged = (orderChanged || other.orderChanged) ? 1 : 0;
    }
    orderLength = std::max(lastIndex - firstIndex + 1, 0);
    order = IdentityOrder(firstIndex, orderLength, n);
    return *this;
}

Sequence& Sequence::AppendAll(std::span<const Sequence* const> others)
{
    std::size_t k = 0;
    // Into an empty list Append takes a part whole; a part without trades
    // leaves the list empty for the next one.
    for (; k < others.size() && std::max(tradeCount, 0) == 0; ++k)
        if (others[k] != nullptr)
            Append(*others[k]);
    std::vector<const Sequence*> parts;
    for (; k < others.size(); ++k)
        if (others[k] != nullptr && !others[k]->trades.empty())
            parts.push_back(others[k]);
    if (parts.empty())
        return *this;

    const int32_t c = std::max(tradeCount, 0);
    int64_t total = c;
    for (const Sequence* p : parts)
        total += std::max(p->tradeCount, 0);
    if (total > std::numeric_limits<int32_t>::max())
        throw std::length_error("trade list too long");
    const auto n = static_cast<int32_t>(total);

    // The list's own trades, then each part's, as Append lays them out
    // before it sorts; offsets[q] is where part q begins.
    std::vector<Trade> merged(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < c && static_cast<std::size_t>(i) < trades.size(); ++i)
        merged[i] = trades[i];
    std::vector<int32_t> offsets(parts.size());
    int32_t at = c;
    for (std::size_t q = 0; q < parts.size(); ++q) {
        const Sequence& p = *parts[q];
        offsets[q] = at;
        const int32_t oc = std::max(p.tradeCount, 0);
        for (int32_t j = 0; j < oc; ++j) {
            if (static_cast<std::size_t>(j) < p.trades.size())
                merged[at + j] = p.trades[j];
            merged[at + j].sourceIndex = j;
        }
        at += oc;
    }

    // Append sorts the whole list at every step while the list and the part
    // are both chronological. A stable sort keeps equal dates in list
    // order, so sorting the trades of the last such step once gives every
    // step's order, and later parts follow unsorted.
    bool sorting = chronological != 0;
    int32_t sortedEnd = 0;
    for (std::size_t q = 0; q < parts.size(); ++q) {
        sorting = sorting && parts[q]->chronological != 0;
        if (!sorting)
            break;
        sortedEnd = offsets[q] + std::max(parts[q]->tradeCount, 0);
    }
    std::vector<int32_t> perm(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        perm[i] = i;
    std::stable_sort(perm.begin(), perm.begin() + sortedEnd, [&merged](int32_t x, int32_t y) {
        return merged[x].exitDate.linear() < merged[y].exitDate.linear();
    });
    std::vector<int32_t> position(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        position[perm[i]] = i;

    // Append finds the trades that begin and end the range again after
    // each step. Every step's list orders its trades as the final list
    // does, so final indexes stand for them. A step that finds no first
    // trade starts the range at the list's first trade (kIndexZero).
    constexpr int64_t kAbsent = -1;
    constexpr int64_t kIndexZero = -2;
    int64_t first = HasTrade(firstIndex) && firstIndex < c ? position[firstIndex] : kAbsent;
    int64_t last = HasTrade(lastIndex) && lastIndex < c ? position[lastIndex] : kAbsent;
    bool nonEmpty = orderLength > 0;
    int64_t lowest = n; // final index of the list's first trade so far
    for (int32_t i = 0; i < c; ++i)
        lowest = std::min<int64_t>(lowest, position[i]);
    for (std::size_t q = 0; q < parts.size(); ++q) {
        const Sequence& p = *parts[q];
        const int32_t oc = std::max(p.tradeCount, 0);
        const int64_t a = nonEmpty ? (first == kIndexZero ? lowest : first) : kAbsent;
        const int64_t b = nonEmpty ? last : kAbsent;
        int64_t cFirst = kAbsent;
        int64_t cLast = kAbsent;
        if (p.orderLength > 0) {
            const int32_t member = merged[offsets[q]].memberIndex;
            auto find = [&](int32_t j) -> int64_t {
                return j >= 0 && j < oc && merged[offsets[q] + j].memberIndex == member
                    ? position[offsets[q] + j]
                    : kAbsent;
            };
            cFirst = find(p.firstIndex);
            cLast = find(p.lastIndex);
        }
        for (int32_t j = 0; j < oc; ++j)
            lowest = std::min<int64_t>(lowest, position[offsets[q] + j]);
        if (a >= 0 && cFirst >= 0)
            first = std::min(a, cFirst);
        else
            first = a >= 0 ? a : (cFirst >= 0 ? cFirst : kIndexZero);
        last = std::max(b, cLast);
        nonEmpty = last >= 0 && (first == kIndexZero || last >= first);
    }

    bool chronologicalAll = chronological != 0;
    bool changed = orderChanged != 0;
    for (const Sequence* p : parts) {
        chronologicalAll = chronologicalAll && p->chronological != 0;
        changed = changed || p->orderChanged != 0;
    }
    std::vector<Trade> sorted;
    sorted.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        sorted.push_back(std::move(merged[perm[i]]));
    trades = std::move(sorted);
    tradeCount = riskCount = capacity = n;
    firstIndex = first >= 0 ? static_cast<int32_t>(first) : 0;
    lastIndex = static_cast<int32_t>(last);
    chronological = chronologicalAll ? 1 : 0;
    dateStatus = 0;
    orderChanged = changed ? 1 : 0;
    orderLength = std::max(lastIndex - firstIndex + 1, 0);
    order = IdentityOrder(firstIndex, orderLength, n);
    return *this;
}

void Sequence::Resize(int32_t keepTrades, int32_t keepRisks, int32_t newCapacity)
{
    if (newCapacity <= 0) {
        trades.clear();
        order.clear();
        tradeCount = riskCount = capacity = 0;
        orderLength = 0;
        firstIndex = 0;
        lastIndex = -1;
        chronological = dateStatus = orderChanged = 0;
        return;
    }
    std::vector<Trade> newTrades(newCapacity);
    std::vector<int32_t> newOrder(std::max(newCapacity, keepTrades ? orderLength : 0), 0);
    if (keepTrades) {
        const int32_t n =
            std::min<int64_t>({tradeCount, newCapacity, static_cast<int64_t>(trades.size())});
        for (int32_t i = 0; i < n; ++i) {
            newTrades[i] = trades[i];
            newTrades[i].risk = 0.0;
            newTrades[i].hasRisk = 0;
        }
        const std::size_t m = std::min<std::size_t>(std::max(orderLength, 0), order.size());
        std::copy_n(order.begin(), m, newOrder.begin());
    } else {
        tradeCount = 0;
        orderLength = 0;
        firstIndex = 0;
        lastIndex = -1;
        chronological = dateStatus = orderChanged = 0;
    }
    if (keepRisks) {
        const int32_t n = std::min(riskCount, newCapacity);
        for (int32_t i = 0; i < n; ++i) {
            double r = 0.0;
            if (static_cast<std::size_t>(i) < trades.size() && trades[i].hasRisk)
                r = trades[i].risk;
            newTrades[i].risk = r;
            newTrades[i].hasRisk = std::fabs(r) > 0.0 ? 1 : 0;
        }
    } else {
        riskCount = 0;
    }
    trades = std::move(newTrades);
    order = std::move(newOrder);
    capacity = newCapacity;
}

void Sequence::SetCapacity(int32_t newCapacity)
{
    capacity = std::max(newCapacity, 0);
    trades.resize(capacity);
    EnsureOrderRoom(std::max(capacity, orderLength));
}

void Sequence::AddTrade(double profitLoss, int32_t hasProfitLoss, double risk, int32_t size,
                        double entryPrice, int32_t hasEntryPrice, const OleDate& entryDate,
                        double exitPrice, int32_t hasExitPrice, const OleDate& exitDate,
                        double stopPrice, int32_t hasStopPrice, int32_t direction,
                        const std::string& symbol, double atr, double currencyConv,
                        int32_t tradeType)
{
    const int32_t c = tradeCount;
    if (lastIndex >= c - 1) {
        lastIndex = c;
        // The entry is written even past capacity so that the order never
        // holds an unset position; a reader that counted too few records
        // grows the trades with SetCapacity afterwards.
        EnsureOrderRoom(orderLength + 1);
        order[orderLength] = c;
        orderLength += 1;
    }
    tradeCount = c + 1;
    if (c < capacity && HasTrade(c)) {
        Trade& t = trades[c];
        t.profitLoss = profitLoss;
        t.hasProfitLoss = hasProfitLoss;
        t.size = size == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                             : std::abs(size);
        t.entryPrice = entryPrice;
        t.hasEntryPrice = hasEntryPrice;
        t.entryDate = entryDate;
        t.exitPrice = exitPrice;
        t.hasExitPrice = hasExitPrice;
        t.exitDate = exitDate;
        t.stopPrice = stopPrice;
        t.hasStopPrice = hasStopPrice;
        t.symbol = symbol;
        t.atr = atr;
        t.hasAtr = std::fabs(atr) > 0.0 ? 1 : 0;
        t.currencyConv = currencyConv;
        t.tradeType = tradeType;
        if (direction != 0)
            t.direction = Sign(direction);
        else if (size != 0)
            t.direction = Sign(size);
        else
            t.direction = tradeType == TradeRegular ? 1 : 0;
    }
    const int32_t r = riskCount;
    riskCount = r + 1;
    if (r < capacity && HasTrade(r)) {
        trades[r].risk = risk;
        trades[r].hasRisk = std::fabs(risk) > 0.0 ? 1 : 0;
    }
}

void Sequence::InsertTrade(const Trade& t)
{
    const int32_t c = std::max(tradeCount, 0);
    if (c == 0) {
        // A list that never held a trade may still show the 0..0 range of a
        // new sequence; start from the empty range so the trade joins it.
        firstIndex = 0;
        lastIndex = -1;
        orderLength = 0;
    }
    capacity = std::max(capacity, c) + 1;
    trades.resize(capacity);
    EnsureOrderRoom(capacity);

    tradeCount = c + 1;
    riskCount += 1;
    trades[c] = t;
    const int32_t n = tradeCount;
    if (n == 1) {
        if (t.exitDate.isValid())
            chronological = 1;
    } else if (chronological && !t.exitDate.isValid()) {
        chronological = 0;
    }

    if (!(chronological && n > 1)) {
        if (lastIndex == n - 2) {
            lastIndex = n - 1;
            EnsureOrderRoom(orderLength + 1);
            order[orderLength] = n - 1;
            orderLength += 1;
        }
        return;
    }

    const bool insideByDate = HasTrade(firstIndex) && HasTrade(lastIndex) &&
        t.exitDate >= trades[firstIndex].exitDate && t.exitDate <= trades[lastIndex].exitDate;
    const bool rangeAtEnd = lastIndex == n - 2;

    const std::vector<int32_t> perm = ExitDateSortPermutation(n);
    std::vector<int32_t> newIndexOf(n);
    for (int32_t k = 0; k < n; ++k)
        newIndexOf[perm[k]] = k;
    ApplyPermutation(perm);
    const int32_t q = newIndexOf[c];

    // The range held trades, not slots: follow them to their new indexes.
    std::vector<int32_t> entries;
    entries.reserve(std::max(orderLength, 0) + 1);
    std::vector<char> used(n, 0);
    for (int32_t p = 0; p < orderLength && static_cast<std::size_t>(p) < order.size(); ++p) {
        const int32_t e = order[p];
        if (e < 0 || e >= c || used[newIndexOf[e]])
            continue;
        entries.push_back(newIndexOf[e]);
        used[newIndexOf[e]] = 1;
    }

    if (entries.empty()) {
        if (rangeAtEnd && q == n - 1) {
            firstIndex = lastIndex = q;
            orderLength = 1;
            order[0] = q;
        } else if (q < firstIndex) {
            firstIndex += 1;
            lastIndex += 1;
        }
        return;
    }

    int32_t lo = *std::min_element(entries.begin(), entries.end());
    int32_t hi = *std::max_element(entries.begin(), entries.end());
    // The new trade joins when its date lies in the range or the range ran
    // to the last trade, provided it landed inside or right next to the
    // range; one that sorted further in front only moves the range up.
    const bool joins = (insideByDate || rangeAtEnd) && q >= lo - 1 && q <= hi + 1;
    if (joins) {
        lo = std::min(lo, q);
        hi = std::max(hi, q);
    }
    std::vector<int32_t> missing;
    for (int32_t i = lo; i <= hi; ++i)
        if (!used[i])
            missing.push_back(i);
    std::vector<int32_t> merged =
        missing.empty() ? std::move(entries) : MergeMissing(entries, missing);
    firstIndex = lo;
    lastIndex = hi;
    orderLength = static_cast<int32_t>(merged.size());
    EnsureOrderRoom(orderLength);
    std::copy(merged.begin(), merged.end(), order.begin());
}

void Sequence::DeleteTrade(int32_t number)
{
    if (number < 1 || number > tradeCount || static_cast<std::size_t>(number) > trades.size())
        return;
    const int32_t d = number - 1;
    for (int32_t j = number; j < tradeCount && static_cast<std::size_t>(j) < trades.size(); ++j)
        trades[j - 1] = std::move(trades[j]);

    if (lastIndex >= d) {
        lastIndex -= 1;
        const int32_t len =
            std::min<int64_t>(std::max(orderLength, 0), static_cast<int64_t>(order.size()));
        if (firstIndex <= d) {
            int32_t found = -1;
            for (int32_t p = 0; p < len; ++p)
                if (order[p] == d) {
                    found = p;
                    break;
                }
            int32_t kept = len;
            if (found >= 0) {
                std::copy(order.begin() + found + 1, order.begin() + len, order.begin() + found);
                kept = len - 1;
            }
            for (int32_t p = 0; p < kept; ++p)
                if (order[p] > d)
                    order[p] -= 1;
        } else {
            firstIndex = std::max(firstIndex - 1, 0);
            for (int32_t p = 0; p < len; ++p)
                order[p] -= 1;
        }
        orderLength = std::max(lastIndex - firstIndex + 1, 0);
    }

    capacity -= 1;
    trades.resize(std::max(capacity, 0));
    tradeCount -= 1;
    riskCount = 0;
    for (int32_t i = std::min<int64_t>(capacity, static_cast<int64_t>(trades.size())) - 1; i >= 0;
         --i)
        if (trades[i].hasRisk && trades[i].risk != 0.0) {
            riskCount = i + 1;
            break;
        }
}

void Sequence::ShuffleOnce()
{
    const int32_t len =
        std::min<int64_t>(std::max(orderLength, 0), static_cast<int64_t>(order.size()));
    for (int32_t t = 1; t < len; ++t) {
        const auto k = static_cast<int32_t>(UnbiasedRandBelow(static_cast<uint64_t>(t) + 1));
        if (k != t)
            std::swap(order[t], order[k]);
    }
}

void Sequence::Randomize(int32_t resample, int32_t n)
{
    const int32_t len =
        std::min<int64_t>(std::max(orderLength, 0), static_cast<int64_t>(order.size()));
    if (resample == 0) {
        const int32_t passes = RandomInt(1, 5);
        for (int32_t pass = 0; pass < passes; ++pass)
            ShuffleOnce();
    } else if (n > 0 && n < len && len > 1) {
        for (int32_t i = len - n; i < len; ++i)
            order[i] = order[RandomInt(0, len - n - 1)];
    }
    KeepFixedTrades();
    orderChanged = 1;
}

void Sequence::KeepFixedTrades()
{
    const int32_t len =
        std::min<int64_t>(std::max(orderLength, 0), static_cast<int64_t>(order.size()));
    for (int32_t i = 0; i < len; ++i) {
        const int32_t t = firstIndex + i;
        if (!HasTrade(t) || !trades[t].isPeriodicAddWith)
            continue;
        for (int32_t j = 0; j < len; ++j)
            if (order[j] == t) {
                order[j] = order[i];
                order[i] = t;
                break;
            }
    }
}

namespace {

// rand()'s generator four steps at a time: x -> a^4 x + c (a^3 + a^2 + a + 1).
constexpr uint32_t kRandA = 214013u;
constexpr uint32_t kRandC = 2531011u;
constexpr uint32_t kRandA2 = kRandA * kRandA;
constexpr uint32_t kRandC2 = kRandC * (kRandA + 1u);
constexpr uint32_t kRandA4 = kRandA2 * kRandA2;
constexpr uint32_t kRandC4 = kRandC2 * (kRandA2 + 1u);
constexpr int32_t kOneDrawPositions = 32768;

} // namespace

SequenceShuffler::SequenceShuffler(const Sequence& seq)
{
    length_ = static_cast<int32_t>(
        std::min<int64_t>(std::max(seq.orderLength, 0), static_cast<int64_t>(seq.order.size())));
    covered_ = length_ <= kOneDrawPositions;
    if (!covered_)
        return;
    const std::size_t len = static_cast<std::size_t>(length_);
    accept_.assign(len, 0);
    inverse_.assign(len, 0);
    // UnbiasedRandBelow32 with one value (mask 0x7FFF): kept when
    // value / i < mask / i, or always when mask % i == i - 1.
    constexpr uint32_t kMask = 0x7FFF;
    for (std::size_t t = 1; t < len; ++t) {
        const uint32_t index = static_cast<uint32_t>(t) + 1;
        accept_[t] = kMask % index == index - 1 ? kMask + 1 : kMask / index * index;
        // ceil(2^32 / index): exact quotients of every 15-bit value.
        inverse_[t] = static_cast<uint32_t>(((uint64_t{1} << 32) + index - 1) / index);
    }
    for (int32_t i = 0; i < length_; ++i) {
        const int64_t t = static_cast<int64_t>(seq.firstIndex) + i;
        if (t >= 0 && t < seq.capacity && static_cast<std::size_t>(t) < seq.trades.size() &&
            seq.trades[static_cast<std::size_t>(t)].isPeriodicAddWith)
            fixed_.push_back(i);
    }
}

void SequenceShuffler::ShuffleOnce(int32_t* order)
{
    const int32_t len = length_;
    const uint32_t* const accept = accept_.data();
    const uint32_t* const inverse = inverse_.data();
    // The generator states of the next four draws, each chain stepped four
    // draws at a time: four independent multiplications instead of one
    // chain of them.
    uint32_t last = CrtRandState();
    uint32_t s0 = last * kRandA + kRandC;
    uint32_t s1 = s0 * kRandA + kRandC;
    uint32_t s2 = s1 * kRandA + kRandC;
    uint32_t s3 = s2 * kRandA + kRandC;
    int32_t t = 1;
    // One draw for position t; a rejected draw leaves t for the next one.
    const auto draw = [&](uint32_t state) {
        const uint32_t value = (state >> 16) & 0x7FFF;
        const std::size_t ut = static_cast<std::size_t>(t);
        if (value >= accept[ut])
            return;
        const uint32_t index = static_cast<uint32_t>(t) + 1;
        const uint32_t quotient =
            static_cast<uint32_t>((static_cast<uint64_t>(value) * inverse[ut]) >> 32);
        const int32_t k = static_cast<int32_t>(value - quotient * index);
        const int32_t moved = order[t];
        order[t] = order[k];
        order[k] = moved;
        ++t;
    };
    // Four draws fill at most four positions, so every draw of a group
    // still has a position to fill.
    while (t + 4 <= len) {
        draw(s0);
        draw(s1);
        draw(s2);
        draw(s3);
        last = s3;
        s0 = s0 * kRandA4 + kRandC4;
        s1 = s1 * kRandA4 + kRandC4;
        s2 = s2 * kRandA4 + kRandC4;
        s3 = s3 * kRandA4 + kRandC4;
    }
    while (t < len) {
        draw(s0);
        last = s0;
        s0 = s1;
        s1 = s2;
        s2 = s3;
        s3 = last * kRandA4 + kRandC4;
    }
    // rand() goes on from the last draw made.
    CrtSrand(last);
}

void SequenceShuffler::Randomize(Sequence& seq, int32_t resample, int32_t n)
{
    const int32_t len = static_cast<int32_t>(
        std::min<int64_t>(std::max(seq.orderLength, 0), static_cast<int64_t>(seq.order.size())));
    if (!covered_ || resample != 0 || len != length_) {
        seq.Randomize(resample, n);
        return;
    }
    const int32_t passes = RandomInt(1, 5);
    if (len > 1)
        for (int32_t pass = 0; pass < passes; ++pass)
            ShuffleOnce(seq.order.data());
    // KeepFixedTrades over the positions it would act on.
    int32_t* const order = seq.order.data();
    for (const int32_t i : fixed_) {
        const int32_t t = seq.firstIndex + i;
        for (int32_t j = 0; j < len; ++j)
            if (order[j] == t) {
                order[j] = order[i];
                order[i] = t;
                break;
            }
    }
    seq.orderChanged = 1;
}

void Sequence::SetOrder(int32_t length, const int32_t* entries, int32_t first, int32_t last)
{
    lastIndex = last;
    firstIndex = first;
    if (length <= 0 || entries == nullptr) {
        orderLength = 0;
        order.clear();
        return;
    }
    orderLength = length;
    order.assign(entries, entries + length);
    EnsureOrderRoom(capacity);
}

void Sequence::SetRange(int32_t start, int32_t end)
{
    const int32_t oldFirst = firstIndex;
    const int32_t oldLast = lastIndex;
    const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(end) - start + 1, 0);
    std::vector<int32_t> next;
    if (wanted > 0) {
        next.reserve(wanted);
        if (start < oldFirst)
            for (int64_t i = start; i <= std::min<int64_t>(end, static_cast<int64_t>(oldFirst) - 1);
                 ++i)
                next.push_back(static_cast<int32_t>(i));
        if (end >= oldFirst && start <= oldLast) {
            const int32_t lo = std::max(start, oldFirst);
            const int32_t hi = std::min(end, oldLast);
            for (int32_t p = 0; p < orderLength && static_cast<std::size_t>(p) < order.size(); ++p)
                if (order[p] >= lo && order[p] <= hi)
                    next.push_back(order[p]);
        }
        if (end > oldLast)
            for (int64_t i = std::max<int64_t>(start, static_cast<int64_t>(oldLast) + 1); i <= end;
                 ++i)
                next.push_back(static_cast<int32_t>(i));

        // An order that was not a permutation of its range (a resampled
        // working copy) would leave gaps or repeats; keep the range whole.
        if (static_cast<int64_t>(next.size()) != wanted || !IsRangePermutation(next, start)) {
            std::vector<char> seen(wanted, 0);
            std::vector<int32_t> kept;
            for (int32_t e : next) {
                const int64_t k = static_cast<int64_t>(e) - start;
                if (k >= 0 && k < wanted && !seen[k]) {
                    seen[k] = 1;
                    kept.push_back(e);
                }
            }
            std::vector<int32_t> missing;
            for (int64_t k = 0; k < wanted; ++k)
                if (!seen[k])
                    missing.push_back(static_cast<int32_t>(start + k));
            next = MergeMissing(kept, missing);
        }
    }
    firstIndex = start;
    lastIndex = end;
    orderLength = static_cast<int32_t>(wanted);
    order = std::move(next);
    EnsureOrderRoom(capacity);
}

void Sequence::ResetOrder()
{
    if (trades.size() < static_cast<std::size_t>(std::max(capacity, 0)))
        trades.resize(static_cast<std::size_t>(capacity));
    orderLength = std::max(lastIndex - firstIndex + 1, 0);
    order = IdentityOrder(firstIndex, orderLength, std::max(capacity, 0));
}

std::vector<int32_t> Sequence::ExitDateSortPermutation(int32_t count) const
{
    std::vector<int32_t> perm(count);
    for (int32_t i = 0; i < count; ++i)
        perm[i] = i;
    std::stable_sort(perm.begin(), perm.end(), [this](int32_t a, int32_t b) {
        return trades[a].exitDate.linear() < trades[b].exitDate.linear();
    });
    return perm;
}

void Sequence::ApplyPermutation(const std::vector<int32_t>& perm)
{
    std::vector<Trade> sorted;
    sorted.reserve(perm.size());
    for (int32_t from : perm)
        sorted.push_back(std::move(trades[from]));
    std::move(sorted.begin(), sorted.end(), trades.begin());
}

void Sequence::SortByExitDate()
{
    // Only the stored trades take part: slots past tradeCount are not
    // trades, and their null dates would sort in front of every real one.
    const int32_t count = std::min<int64_t>(
        {std::max(capacity, 0), std::max(tradeCount, 0), static_cast<int64_t>(trades.size())});
    if (count > 1)
        ApplyPermutation(ExitDateSortPermutation(count));
}

bool Sequence::HasValidOrder() const
{
    // Slots a document counted but no read has filled yet hold no trades
    // for an order to point at.
    if (orderLength < 0 || trades.size() < static_cast<std::size_t>(std::max(capacity, 0)))
        return false;
    if (orderLength == 0)
        return tradeCount == 0 || lastIndex < firstIndex;
    if (firstIndex < 0 || lastIndex >= tradeCount || !HasTrade(lastIndex) ||
        static_cast<int64_t>(lastIndex) - firstIndex + 1 != orderLength ||
        order.size() < static_cast<std::size_t>(orderLength))
        return false;
    return IsRangePermutation(std::vector<int32_t>(order.begin(), order.begin() + orderLength),
                              firstIndex);
}

int32_t Sequence::GetLastRiskPosition() const
{
    for (int32_t p = std::min<int64_t>(orderLength, static_cast<int64_t>(order.size())) - 1; p >= 0;
         --p) {
        const int32_t t = order[p];
        if (HasTrade(t) && trades[t].hasRisk && std::fabs(trades[t].risk) > 0.0)
            return p + 1;
    }
    return 0;
}

void Sequence::GetExitDates(std::span<OleDate> out) const
{
    const int32_t len = std::max(orderLength, 0);
    if (out.size() < static_cast<std::size_t>(len) + 1)
        throw std::invalid_argument(
            "Sequence::GetExitDates: the output holds fewer than orderLength + 1 dates");
    if (!chronological || len == 0) {
        // An empty range has no start point: nothing before it belongs to it.
        std::fill_n(out.begin(), len + 1, OleDate());
        return;
    }
    OleDate earliest = kDateSentinel;
    bool anyEntry = false;
    for (int32_t i = 0; i < len; ++i) {
        const int32_t t = firstIndex + i;
        out[i + 1] = HasTrade(t) ? trades[t].exitDate : OleDate();
        if (HasTrade(t) && trades[t].entryDate.isValid() &&
            trades[t].entryDate.linear() < earliest.linear()) {
            earliest = trades[t].entryDate;
            anyEntry = true;
        }
    }
    // Without any entry date the curve starts at the first exit, not at the
    // sentinel in the year 9999.
    if (!anyEntry && out[1].isValid())
        earliest = out[1];
    const OleDate last = out[len];
    const double span = last.linear() - earliest.linear();
    if (span >= -3615897.0 && span <= 3615897.0 && span < 1.0 / 86400.0)
        out[0] = earliest - OleDateSpan(1.0 / 24.0);
    else
        out[0] = earliest;
}

OleDate Sequence::GetFirstEntryDate() const
{
    if (!chronological) {
        OleDate none(0.0);
        none.setStatus(OleDate::Status::Invalid);
        return none;
    }
    OleDate earliest = kDateSentinel;
    const int32_t n = std::min<int64_t>(tradeCount, static_cast<int64_t>(trades.size()));
    for (int32_t i = 0; i < n; ++i)
        if (trades[i].entryDate.isValid() && trades[i].entryDate.linear() < earliest.linear())
            earliest = trades[i].entryDate;
    return earliest;
}

std::string Sequence::GetDateRangeError() const
{
    if (dateStatus <= 0)
        return "Invalid date/time range for trades. Check for missing or invalid exit date(s).";
    if (dateStatus == 1)
        return "Invalid date/time range for trades. All entry and exit dates are identical.";
    char buf[160];
    std::snprintf(
        buf, sizeof buf,
        "Invalid date/time range for trades. One or more missing exit dates. Check trade number %d",
        dateStatus - 1);
    return buf;
}

int32_t Sequence::GetOrderAt(int32_t p) const
{
    return HasPosition(p) ? order[p] : 0;
}

OleDate Sequence::GetEntryDate(int32_t i) const
{
    if (i >= 0 && i < tradeCount && static_cast<std::size_t>(i) < trades.size())
        return trades[i].entryDate;
    return OleDate::now();
}

OleDate Sequence::GetExitDate(int32_t i) const
{
    if (i >= 0 && i < tradeCount && static_cast<std::size_t>(i) < trades.size())
        return trades[i].exitDate;
    return OleDate::now();
}

int32_t Sequence::GetDirection(int32_t i) const
{
    return HasTrade(i) ? trades[i].direction : 0;
}

double Sequence::GetEntryPriceConverted(int32_t i) const
{
    if (!HasTrade(i) || !trades[i].hasEntryPrice)
        return 0.0;
    return trades[i].currencyConv * trades[i].entryPrice;
}

double Sequence::GetExitPriceConverted(int32_t i) const
{
    if (!HasTrade(i) || !trades[i].hasExitPrice)
        return 0.0;
    return trades[i].currencyConv * trades[i].exitPrice;
}

std::string Sequence::GetSymbol(int32_t i) const
{
    return HasTrade(i) ? trades[i].symbol : std::string();
}

int32_t Sequence::GetTradeTypeAt(int32_t p) const
{
    if (!HasPosition(p))
        return 0;
    const int32_t t = order[p];
    return HasTrade(t) ? trades[t].tradeType : 0;
}

int32_t Sequence::IsAddWithdrawalAt(int32_t p) const
{
    const int32_t type = GetTradeTypeAt(p);
    return (type == TradeAddWithAmount || type == TradeAddWithPercent) ? 1 : 0;
}

std::string Sequence::GetTradeTypeText(int32_t i) const
{
    return HasTrade(i) ? GetTradeTypeName(trades[i].tradeType) : GetTradeTypeName(TradeRegular);
}

void Sequence::Serialize(Archive& ar)
{
    const int version = ar.objectSchema();
    ar.setObjectSchema(version);
    if (ar.isStoring()) {
        const int32_t len = std::max(orderLength, 0);
        for (int32_t v : {tradeCount, riskCount, capacity, len, firstIndex, lastIndex, orderChanged,
                          chronological, dateStatus})
            ar.writeInt32(v);
        for (int32_t p = 0; p < len; ++p)
            ar.writeInt32(GetOrderAt(p));
        return;
    }
    if (version >= 30000)
        LoadCurrent(ar, version);
    else
        LoadLegacy(ar, version);
}

void Sequence::LoadCurrent(Archive& ar, int version)
{
    const int32_t tc = ar.readInt32();
    const int32_t rc = ar.readInt32();
    const int32_t cap = ar.readInt32();
    const int32_t len = ar.readInt32();
    const int32_t first = ar.readInt32();
    const int32_t last = ar.readInt32();
    const int32_t changed = ar.readInt32();
    const int32_t chrono = ar.readInt32();
    const int32_t status = version >= 30301 ? ar.readInt32() : 0;
    CheckCounts(tc, rc, cap, len);
    CheckRange(tc, len, first, last);

    // A short or scrambled order leaves the trades in index order: the
    // document still opens, with a message, and no index points elsewhere.
    // The entries are read only when the bytes left can hold them all.
    std::vector<int32_t> entries;
    bool incompatible = false;
    if (ar.remaining() / 4 < static_cast<std::size_t>(len)) {
        ar.skip(ar.remaining());
        incompatible = true;
    } else {
        entries.resize(static_cast<std::size_t>(len));
        for (int32_t& e : entries)
            e = ar.readInt32();
        incompatible = !IsRangePermutation(entries, first);
    }
    if (incompatible)
        entries = IdentityOrder(first, len, 0);

    // The record keeps counts, range and order, never trades: those come
    // back from the linked trade file, whose read sizes the list anew. So
    // no slot is made for them here; a list kept without its file gets its
    // (default) trades from ResetOrder.
    tradeCount = tc;
    riskCount = rc;
    capacity = version >= 30301 ? std::max({cap, tc, rc}) : std::max({cap, tc, rc, len});
    orderLength = len;
    firstIndex = first;
    lastIndex = last;
    orderChanged = changed;
    chronological = chrono;
    dateStatus = status;
    trades = std::vector<Trade>();
    order = std::move(entries);
    if (incompatible)
        ShowMessageBox(kIncompatibleContents, MbOk, MbIconExclamation);
}

void Sequence::LoadLegacy(Archive& ar, int version)
{
    const bool v20000 = version == 20000;
    if (v20000 || version == 10000)
        ar.skip(kLegacyStatsBytes);
    const int32_t tc = ar.readInt32();
    const int32_t rc = ar.readInt32();
    const int32_t cap = ar.readInt32();
    const int32_t len = ar.readInt32();
    const int32_t k = ar.readInt32(); // version 20000: unused
    const int32_t first = ar.readInt32();
    const int32_t last = ar.readInt32();
    const int32_t changed = ar.readInt32();
    ar.readString();
    double pointValue = 0.0;
    int32_t profitFromPrices = 0, defaultSize = 0, resultsInPercent = 0;
    if (v20000) {
        pointValue = ar.readDouble();
        profitFromPrices = ar.readInt32();
        defaultSize = ar.readInt32();
        resultsInPercent = ar.readInt32();
    }
    CheckCounts(tc, rc, cap, len);
    CheckRange(tc, len, first, last);
    if (!v20000 && k < 0)
        ThrowBadSequence("a count of the sequence is negative");
    // These two layouts store every slot; a trade or risk count beyond them
    // describes trades the document does not hold (and would size the list
    // by a number no byte of the file backs).
    const bool storesSlots = v20000 || version == 10000;
    if (storesSlots && (tc > cap || rc > cap))
        ThrowBadSequence("the sequence counts more trades than it stores");

    int64_t need = static_cast<int64_t>(len) * 24;
    if (v20000) {
        need += static_cast<int64_t>(cap) * 68;
    } else {
        need += static_cast<int64_t>(k) * 8 + (static_cast<int64_t>(tc) + 1) * 4;
        if (version == 10000)
            need += static_cast<int64_t>(cap) * 16;
    }
    ar.checkCount(need, 1);

    std::vector<int32_t> newOrder(std::max(storesSlots ? cap : tc, len), 0);
    for (int32_t p = 0; p < len; ++p) {
        newOrder[p] = ar.readInt32();
        ar.skip(4 + 8 + 8);
    }
    if (!IsRangePermutation(std::vector<int32_t>(newOrder.begin(), newOrder.begin() + len), first))
        ThrowBadSequence("the sequence's order is not a permutation of its trade range");
    if (!v20000)
        ar.skip(static_cast<std::size_t>(k) * 8 + (static_cast<std::size_t>(tc) + 1) * 4);

    // Legacy headers may count more trades or risks than slots; the array
    // takes the larger count so that no index runs past it. The layouts
    // that store no slots back only the trade count (four bytes a trade),
    // so their list is as long as that count and no longer.
    const int32_t newCapacity = storesSlots ? std::max({cap, tc, rc}) : std::max(tc, len);
    const int32_t newRisks = storesSlots ? rc : std::min(rc, newCapacity);
    std::vector<Trade> newTrades(newCapacity);
    if (v20000 || version == 10000)
        for (int32_t i = 0; i < cap; ++i)
            newTrades[i].Serialize(ar);

    trades = std::move(newTrades);
    order = std::move(newOrder);
    EnsureOrderRoom(newCapacity);
    tradeCount = tc;
    riskCount = newRisks;
    capacity = newCapacity;
    orderLength = len;
    firstIndex = first;
    lastIndex = last;
    orderChanged = changed;
    chronological = 0;
    dateStatus = 0;
    if (v20000) {
        legacyPointValue = pointValue;
        legacyProfitFromPrices = profitFromPrices;
        legacyDefaultSize = defaultSize;
        legacyResultsInPercent = resultsInPercent;
    }
}

} // namespace keq
