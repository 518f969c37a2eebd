#pragma once
// Reading a market system's trades from a delimited text file (".txt",
// ".csv") by its column layout and file locale, and the date checks every
// trade-file reader ends with.
//
// Results: 1 when the file was read (also when it held no records), 0 when
// it was not usable. A refused read leaves the target's trades as they
// were: every record is parsed before the target's list is touched.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/locale_info.h"
#include "platform/ole_date.h"
#include "trades/text_file_fmt.h"

namespace keq {

class TradeListTarget;

// No read makes a list larger than a document can hold again.
constexpr int32_t kMaxReadTrades = 2'000'000;

// Reads the file at `path`. A path whose extension is "xml" goes to
// ReadXmlTrades. A file that cannot be opened returns 0 without a message
// (callers report it); a binary file (see ToTradeText) shows "<path> is
// not a text file of trades." and returns 0; an empty file while the
// target holds trades shows "Trades file is empty." and returns 0.
// Otherwise as ReadTradesText on the file's 8-bit text.
int ReadTradesFile(TradeListTarget& target, const std::string& path, const TextFileFmt& layout,
                   int replace, int quiet);

// Turns the bytes of a trade file into the 8-bit text the reader takes:
// after a UTF-8 byte-order mark (EF BB BF) the UTF-8 text, after a UTF-16
// one (FF FE little-endian, FE FF big-endian) the UTF-16 text, each
// re-encoded in Windows-1252 (a character it lacks becomes '?'); bytes
// without a mark stay as they are. False, leaving the bytes alone, when
// they hold a zero byte and no mark: a binary file, whose text would end
// at its first zero and read as no trades.
bool ToTradeText(std::string& bytes);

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

// One record as a reader parsed it, before it joins the list (the values
// Sequence::AddTrade takes).
struct ReadTradeFields {
    double profitLoss = 0.0;
    int32_t hasProfitLoss = 0;
    double risk = 0.0;
    int32_t size = 0;
    double entryPrice = 0.0;
    int32_t hasEntryPrice = 0;
    OleDate entryDate;
    double exitPrice = 0.0;
    int32_t hasExitPrice = 0;
    OleDate exitDate;
    double stopPrice = 0.0;
    int32_t hasStopPrice = 0;
    int32_t direction = 0;
    std::string symbol;
    double atr = 0.0;
    double currencyConv = 1.0;
    int32_t tradeType = 0;
};

// False, after the message that the file holds too many trades, when
// `records` more trades would take the target's list beyond kMaxReadTrades
// (the trades it keeps counted when appending).
bool CheckReadSize(TradeListTarget& target, int64_t records, int replace);

// The common end of every reader: sizes the target's list for the records
// (its trades dropped when replacing or when it holds none, kept before
// the new ones otherwise), appends them and runs CheckTradeDates. Returns 0
// when CheckReadSize refuses, else 1.
int StoreReadTrades(TradeListTarget& target, const std::vector<ReadTradeFields>& records,
                    int replace, int quiet);

// Reads the date and time texts of one trade file as ParseDateText does,
// remembering the date and the time halves it has seen: a file repeats the
// same days and times of day over and over, and parsing is the costliest
// step of a read. A text of one of the forms
//   date            digits joined by '/' or '-' (two or three numbers)
//   date time       the same, one blank, then h:m or h:m:s with an
//                   optional AM/PM designator
//   time            (time columns) h:m or h:m:s with the designator
// is read half by half (the date half with flags 0, the time half as a
// time only) and the halves combined; any other text goes to ParseDateText
// whole. The halves of such a text never affect one another's reading, so
// the result is ParseDateText's.
class TradeDateReader {
public:
    explicit TradeDateReader(Lcid lcid) : lcid_(lcid) { }
    // As ParseDateText(text, lcid, flags, out) for flags 0 and
    // kDateTimeValueOnly.
    bool Read(std::string_view text, unsigned flags, OleDate& out);

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Parsed {
        OleDate date; // null when the half does not parse
        DateParts parts;
    };
    // Parses of halves; each is emptied when it grows past its bound.
    using Memo = std::unordered_map<std::string, Parsed, TextHash, std::equal_to<>>;
    Parsed Half(Memo& memo, std::string_view text, unsigned flags);
    Lcid lcid_;
    Memo dates_;
    Memo times_;
};

// The C runtime's plain conversions in the classic locale (the point is
// the decimal separator), as atof and atoi read: leading white space, then
// the longest number at the start; 0 when there is none. A value beyond
// the range of the result type also reads as 0 (`ok` false), so that no
// out-of-range text turns into an extreme value.
double ParsePlainNumber(std::string_view text, bool* ok = nullptr);
int32_t ParsePlainInt(std::string_view text, bool* ok = nullptr);

} // namespace keq
