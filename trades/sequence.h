#pragma once
// The trade list of a market system (or of a portfolio's combined system):
// the trades stored by value in index order (read order, or exit-date order
// for a chronological list), the risk entries counted apart from the trades,
// and the order permutation over the active range firstIndex..lastIndex:
// position p of an equity run takes trades[order[p]].
//
// Invariant (except after a resampling Randomize, which only Monte Carlo
// working copies do): orderLength == lastIndex - firstIndex + 1 and
// order[0..orderLength) is a permutation of firstIndex..lastIndex. A new or
// emptied sequence may hold firstIndex == lastIndex == 0 with orderLength 0.
//
// Storage: trades.size() == capacity and order.size() >= orderLength are kept
// by every operation here, with one exception: loading a version-30000 or
// later document gives the counts, range and order it stored but no trades
// (they live in the linked trade file), so `trades` stays empty until a
// read sizes the list anew or ResetOrder fills the slots with default
// trades; HasValidOrder is false meanwhile. Code that sets `capacity`
// itself must use SetCapacity so the array follows; every accessor also
// checks the real array sizes, so a stale count never reads outside them.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ole_date.h"
#include "trades/trade.h"

namespace keq {

class Archive;

class Sequence {
public:
    // Bound on counts read from a document: no real market system comes
    // near it, and it keeps a damaged file from sizing huge arrays.
    static constexpr int32_t kMaxStoredTrades = 2'000'000;

    Sequence() = default;
    Sequence(const Sequence& other) { Copy(other); }
    Sequence& operator=(const Sequence& other) { return Copy(other); }
    Sequence(Sequence&&) noexcept = default;
    Sequence& operator=(Sequence&&) noexcept = default;

    // Deep copy of other's counts, range, flags, trades and order (the
    // legacy header fields are not copied).
    Sequence& Copy(const Sequence& other);
    // Appends other's trades. Each appended trade keeps its memberIndex and
    // gets sourceIndex = its index in other. The range becomes the span
    // between the trades that began and ended the two ranges, with an
    // identity order; two chronological lists are merged by exit date.
    Sequence& Append(const Sequence& other);
    // The same list, range and flags as appending each of `others` in turn
    // with Append, built at once (one copy of the trades and at most one
    // sort instead of one per part). Null parts are skipped.
    Sequence& AppendAll(std::span<const Sequence* const> others);
    // Reallocates to newCapacity slots; newCapacity <= 0 empties the
    // sequence (lastIndex -1). keepTrades keeps trades and order (with their
    // risks cleared), keepRisks puts the risk entries back.
    void Resize(int32_t keepTrades, int32_t keepRisks, int32_t newCapacity);
    // Sets capacity and sizes the trade array to match (new slots hold
    // default trades); order keeps room for at least orderLength entries.
    void SetCapacity(int32_t newCapacity);

    // Appends a trade built from field values into the room made by Resize;
    // beyond capacity it only counts. A range that ends at the last stored
    // trade grows with the list. The risk goes to slot riskCount. The
    // direction is the sign of `direction`, or else of `size` (size 0: +1
    // for a regular trade, 0 otherwise); the size is stored as |size|.
    void AddTrade(double profitLoss, int32_t hasProfitLoss, double risk, int32_t size,
                  double entryPrice, int32_t hasEntryPrice, const OleDate& entryDate,
                  double exitPrice, int32_t hasExitPrice, const OleDate& exitDate, double stopPrice,
                  int32_t hasStopPrice, int32_t direction, const std::string& symbol, double atr,
                  double currencyConv, int32_t tradeType);
    // Appends a copy of `t`, growing the capacity by one. A chronological
    // list is sorted again by exit date; the range and order then follow the
    // trades they held, so the same trades stay in use, and the new trade
    // joins the range when its exit date falls inside it or the range ended
    // at the last trade.
    void InsertTrade(const Trade& t);
    // Removes stored trade `number` (counted from 1); out-of-list numbers do
    // nothing. Order entries follow the trades that move down.
    void DeleteTrade(int32_t number);

    // resample == 0: RandomInt(1, 5) passes of an unbiased Fisher-Yates
    // shuffle of the order driven by the thread's rand(). Otherwise, when
    // 0 < n < orderLength, the last n positions become random picks (with
    // repetition) among the first orderLength - n. Then KeepFixedTrades and
    // orderChanged = 1. Allocates nothing.
    void Randomize(int32_t resample, int32_t n);
    // Puts every generated periodic addition/withdrawal trade t back at
    // position t - firstIndex, swapping with the trade found there.
    void KeepFixedTrades();
    // Restores a stored order: lastIndex = last, orderLength = length,
    // firstIndex = first, order = the first `length` entries.
    void SetOrder(int32_t length, const int32_t* entries, int32_t first, int32_t last);
    // Makes start..end the range (end = start - 1 for an empty one): new
    // indexes before the old range in index order, then the kept trades in
    // their current order, then new indexes after it.
    void SetRange(int32_t start, int32_t end);
    // The identity order over firstIndex..lastIndex. Slots up to capacity
    // that hold no trade yet (a list loaded without its trades) get
    // default trades, so the order has trades to point at.
    void ResetOrder();
    // Stable sort of the stored trades by exit date (linear value). The
    // order is not touched.
    void SortByExitDate();

    // True when every slot up to capacity holds a trade, 0 <= firstIndex,
    // lastIndex < tradeCount (for a non-empty range), orderLength ==
    // lastIndex - firstIndex + 1 and the order is a permutation of the
    // range; callers restoring a stored order check it.
    bool HasValidOrder() const;

    // Scanning positions from the last down, p + 1 for the first position
    // whose trade has a non-zero risk; 0 when none.
    int32_t GetLastRiskPosition() const;
    // Point dates of the equity curve into out[0..orderLength]: out[p + 1]
    // is the exit date of trade firstIndex + p (index order); out[0] is the
    // earliest valid entry date of the range, one hour earlier when the
    // range spans less than a second. All null when not chronological.
    // Throws std::invalid_argument when out holds fewer than orderLength + 1.
    void GetExitDates(std::span<OleDate> out) const;
    // Earliest valid entry date of all stored trades (the sentinel
    // 31 Jan 9999 when none); value 0, invalid, when not chronological.
    OleDate GetFirstEntryDate() const;
    // The message for dateStatus.
    std::string GetDateRangeError() const;

    int32_t GetOrderLength() const { return orderLength; }
    int32_t GetOrderAt(int32_t p) const;
    OleDate GetEntryDate(int32_t i) const;
    OleDate GetExitDate(int32_t i) const;
    int32_t IsChronological() const { return chronological; }
    // The trade count as far as the list holds the trades (a damaged count
    // can claim more).
    int32_t StoredTradeCount() const
    {
        return static_cast<int32_t>(
            std::min<int64_t>(std::max(tradeCount, 0), static_cast<int64_t>(trades.size())));
    }
    int32_t GetDirection(int32_t i) const;
    double GetEntryPriceConverted(int32_t i) const;
    double GetExitPriceConverted(int32_t i) const;
    std::string GetSymbol(int32_t i) const;
    int32_t GetTradeTypeAt(int32_t p) const;
    int32_t IsAddWithdrawalAt(int32_t p) const;
    // Type name of stored trade i; "Regular" beyond the stored trades.
    std::string GetTradeTypeText(int32_t i) const;

    // Document layouts (version = the archive's object schema):
    //   >= 30301       9 int32 header, orderLength int32 order entries
    //   30000..30300   8 int32 header (no dateStatus), order entries
    //   20000          statistics record, header, 24 bytes per position,
    //                  capacity trades of 68 bytes
    //   other < 30000  (10000) statistics record when 10000, header, 24
    //                  bytes per position, tail, capacity trades of 16 bytes
    // Storing always writes the >= 30301 layout. Counts are checked against
    // the bytes left and the list; a damaged header throws
    // ArchiveException(BadCount). Order entries that run out or do not form
    // the range's permutation show "Data not read. Incompatible file
    // contents." and leave the identity order (legacy layouts throw).
    // Loading >= 30000 makes no trade slots (see Storage above), so a
    // damaged trade count costs no memory.
    void Serialize(Archive& ar);

    // Fields, as the engines read them.
    int32_t tradeCount = 0;
    int32_t riskCount = 0;
    int32_t capacity = 0;
    std::vector<Trade> trades;  // capacity slots; none when empty
    std::vector<int32_t> order; // room for at least orderLength entries
    int32_t orderLength = 0;
    int32_t firstIndex = 0;
    int32_t lastIndex = 0;
    int32_t chronological = 0;
    int32_t dateStatus =
        0; // 0 usable; 1 all dates within a second; k+2 first trade k without exit date
    int32_t orderChanged = 0;
    double legacyPointValue = 0.0; // version-20000 header, copied into the settings on load
    int32_t legacyProfitFromPrices = 0;
    int32_t legacyDefaultSize = 0;
    int32_t legacyResultsInPercent = 0;

private:
    bool HasTrade(int32_t i) const;    // 0 <= i < capacity, inside the array
    bool HasPosition(int32_t p) const; // 0 <= p < orderLength, inside the order
    void EnsureOrderRoom(int32_t n);
    std::vector<int32_t> ExitDateSortPermutation(int32_t count) const;
    void ApplyPermutation(const std::vector<int32_t>& perm);
    void ShuffleOnce();
    void LoadCurrent(Archive& ar, int version);
    void LoadLegacy(Archive& ar, int version);
};

// Sequence::Randomize for the many runs of one analysis over a sequence
// whose trades, range and order length stay as they were when the shuffler
// was made: the same draws from the thread's rand() and the same orders,
// with the divisions of the unbiased draws and the search for the fixed
// trades worked out once. Resampling, and orders of more than 32,768
// positions (whose draws take more than one rand() value), go to
// Sequence::Randomize itself. Allocates nothing after construction.
class SequenceShuffler {
public:
    explicit SequenceShuffler(const Sequence& seq);
    void Randomize(Sequence& seq, int32_t resample, int32_t n);

private:
    void ShuffleOnce(int32_t* order);

    int32_t length_ = 0;
    bool covered_ = false;
    // For the draw below t + 1 at position t: a rand() value below
    // accept_[t] is kept, and its remainder is value - (value x
    // inverse_[t] >> 32) x (t + 1).
    std::vector<uint32_t> accept_;
    std::vector<uint32_t> inverse_;
    std::vector<int32_t> fixed_; // positions whose own trade stays there
};

// The stored trade at order position p, or nullptr outside the order or
// the stored trades; inline for the per-trade loops.
inline const Trade* StoredTradeAt(const Sequence& seq, int32_t p)
{
    if (p < 0 || p >= seq.orderLength || static_cast<std::size_t>(p) >= seq.order.size())
        return nullptr;
    const int32_t i = seq.order[p];
    if (i < 0 || static_cast<std::size_t>(i) >= seq.trades.size())
        return nullptr;
    return &seq.trades[i];
}

// Sequence::GetTradeTypeAt, inline: 0 (Regular) outside the order or the
// stored trades.
inline int32_t TradeTypeAt(const Sequence& seq, int32_t p)
{
    if (p < 0 || p >= seq.orderLength || static_cast<std::size_t>(p) >= seq.order.size())
        return 0;
    const int32_t i = seq.order[p];
    if (i < 0 || i >= seq.capacity || static_cast<std::size_t>(i) >= seq.trades.size())
        return 0;
    return seq.trades[i].tradeType;
}

} // namespace keq
