#pragma once
// Reading a market system's trades from a delimited text file (".txt",
// ".csv") by its column layout and file locale, and the date checks every
// trade-file reader ends with.
//
// Results: 1 when the file was read (also when it held no records), 0 when
// it was not usable. A refused read leaves the target's trades as they
// were: every record is parsed before the target's list is touched.
#include <cstdint>
#include <string>
#include <string_view>

#include "trades/text_file_fmt.h"

namespace keq {

class TradeListTarget;

// No read makes a list larger than a document can hold again.
constexpr int32_t kMaxReadTrades = 2'000'000;

// Reads the file at `path`. A path whose extension is "xml" goes to
// ReadXmlTrades. A file that cannot be opened returns 0 without a message
// (callers report it); an empty file while the target holds trades shows
// "Trades file is empty." and returns 0. Otherwise as ReadTradesText.
int ReadTradesFile(TradeListTarget& target, const std::string& path, const TextFileFmt& layout,
                   int replace, int quiet);

// Reads the bytes of a trade file (Windows-1252; a zero byte ends the text).
//  - replace 1 drops the target's trades, 0 appends after them;
//  - quiet 1 suppresses the out-of-sequence notice (and nothing else);
//  - each logical line after the skipped ones is one record; fields go to
//    the trade fields their column codes name, read in the target's file
//    locale; a field that does not convert is simply not given;
//  - more records than kMaxReadTrades (with the trades kept) are refused
//    with a message.
// Ends with CheckTradeDates.
int ReadTradesText(TradeListTarget& target, std::string_view bytes, const TextFileFmt& layout,
                   int replace, int quiet);

// The date checks after a read, over the stored trades in list order:
//  - capacity = max(tradeCount, riskCount);
//  - the first trade k without a valid exit date sets dateStatus = k + 2
//    and leaves the list not chronological;
//  - exits out of order: the notice "Trades are out of sequence. List of
//    trades will be sorted by exit date." unless quiet, a stable sort by
//    exit date, and target.tradesSortedOnRead(); the order and range stay
//    on the same trades, or become the whole list in index order when the
//    range's trades are no longer adjacent;
//  - all exits within one second of each other (and of the earliest entry,
//    when every entry date is valid): dateStatus = 1, not chronological;
//  - otherwise a trade without a valid entry date takes its exit date, and
//    the list is chronological.
void CheckTradeDates(TradeListTarget& target, int quiet);

} // namespace keq
