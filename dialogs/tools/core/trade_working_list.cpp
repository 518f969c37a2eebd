/*
 * Keeps an editable copy of a sequence's trades for the trade editor grid, together with the order
 * of stored indices and the first_..last_ range it covers. After FromSequence fills the copy, only
 * InsertTradeAt and RemoveTradeAt add or remove trades. AddTrade, InsertTrades and DeleteSelection
 * go through those two, so the order's indices and its range follow every shift. Cell reads and
 * edits map grid columns onto Trade fields, the six optional number columns through one table of
 * member pointers. WorkingListTable turns the list into rows of strings, which the TableAs
 * functions write as tab text, CSV or HTML.
 */
#include "dialogs/tools/core/trade_working_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/date_text.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"

namespace keq::tools {

namespace {

struct ColumnInfo {
    const char* header;
    int width;
};

// Indexed by grid column number, so the entries must stay in the order of the Grid column
// constants; EditorColumnHeader and EditorColumnWidth read it by that number.
constexpr ColumnInfo kColumns[kEditorColumnCount] = {
    {"Trade", 45},         {"Symbol", 68},     {"Entry Date", 125}, {"Entry Price", 68},
    {"Exit Date", 125},    {"Exit Price", 68}, {"Stop Price", 68},  {"Profit/Loss", 68},
    {"Risk", 65},          {"Size", 45},       {"Long/Short", 68},  {"ATR", 45},
    {"Conv Currency", 85}, {"Trade Type", 70},
};

// A conversion factor of 0 counts as 1, so prices of trades without a stored factor show
// unconverted.
double Factor(const Trade& t)
{
    return t.currencyConv == 0.0 ? 1.0 : t.currencyConv;
}

std::string Significant(double value, Lcid lcid)
{
    return FormatSignificant(value, 7, lcid);
}

// An invalid date shows as an empty cell.
std::string DateText(const OleDate& d, Lcid lcid)
{
    return d.isValid() ? FormatDateText(d, lcid, 0) : std::string();
}

// The size is the whole part of the absolute value, so -3.7 gives 3. Values beyond INT32_MAX, and
// NaN (whose comparison fails), give INT32_MAX.
int32_t SizeFromValue(double v)
{
    const double t = std::fabs(std::trunc(v));
    if (!(t <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

// The columns of a number that may be missing: the value and the flag
// saying the source gave it. Prices and the ATR show in the account's
// currency (times the conversion factor) to seven significant digits,
// money in the account's number format. Risk and ATR count as given when
// not zero.
struct OptionalNumberColumn {
    int column;
    // Member pointers let ClearCell, CellText and ApplyEdit treat all six columns in the table the
    // same way.
    double Trade::*value;
    int32_t Trade::*given;
    bool price;
    bool givenWhenNonZero;
};

constexpr OptionalNumberColumn kOptionalNumberColumns[] = {
    {GridEntryPrice, &Trade::entryPrice, &Trade::hasEntryPrice, true, false},
    {GridExitPrice, &Trade::exitPrice, &Trade::hasExitPrice, true, false},
    {GridStopPrice, &Trade::stopPrice, &Trade::hasStopPrice, true, false},
    {GridProfitLoss, &Trade::profitLoss, &Trade::hasProfitLoss, false, false},
    {GridRisk, &Trade::risk, &Trade::hasRisk, false, true},
    {GridAtr, &Trade::atr, &Trade::hasAtr, true, true},
};

// Returns null for any column outside the table, and callers then fall back to their per-column
// switch.
const OptionalNumberColumn* OptionalNumberColumnOf(int column)
{
    for (const OptionalNumberColumn& c : kOptionalNumberColumns)
        if (c.column == column)
            return &c;
    return nullptr;
}

} // namespace

// A column outside the table gets an empty header here and a width of 0 below, instead of a read
// past the array.
const char* EditorColumnHeader(int column)
{
    return column >= 0 && column < kEditorColumnCount ? kColumns[column].header : "";
}

int EditorColumnWidth(int column)
{
    return column >= 0 && column < kEditorColumnCount ? kColumns[column].width : 0;
}

// Copies only the first tradeCount trades and orderLength order entries, each clamped to what the
// vectors hold. An empty order sets the range to 0..-1, which holds no trade, so appends join the
// order only if the list itself was empty.
TradeWorkingList TradeWorkingList::FromSequence(const Sequence& sequence, Lcid accountLcid)
{
    TradeWorkingList list;
    list.lcid_ = accountLcid;
    const int n = std::clamp<int>(sequence.tradeCount, 0, static_cast<int>(sequence.trades.size()));
    list.trades_.assign(sequence.trades.begin(), sequence.trades.begin() + n);
    const int len =
        std::clamp<int>(sequence.orderLength, 0, static_cast<int>(sequence.order.size()));
    list.order_.assign(sequence.order.begin(), sequence.order.begin() + len);
    if (len == 0) {
        list.first_ = 0;
        list.last_ = -1;
    } else {
        list.first_ = sequence.firstIndex;
        list.last_ = sequence.lastIndex;
    }
    return list;
}

// Stores the range and order exactly as given, without checking them against the trades.
void TradeWorkingList::setRange(int first, int last, std::vector<int32_t> order)
{
    first_ = first;
    last_ = last;
    order_ = std::move(order);
}

// position is 1-based, and the trade goes in before trade number position; any value outside
// 1..count appends it instead.
void TradeWorkingList::InsertTradeAt(int position, const Trade& t)
{
    const int n = count();
    // A range over every trade (or over an empty list) is no choice of the
    // user's: it takes in the new trade wherever it goes, so that trades
    // entered by hand all count. A range the user narrowed follows its own
    // trades instead.
    const bool wholeList = n == 0 || (first_ == 0 && last_ == n - 1);
    // An appended trade joins the order only when the range already reaches the last trade. With n
    // = 5 and last_ = 4 it is added as index 5 and last_ becomes 5; with last_ = 3 it stays
    // outside.
    if (position < 1 || position > n) {
        trades_.push_back(t);
        if (n == 0)
            first_ = 0;
        if (last_ >= n - 1) {
            order_.push_back(n);
            last_ = n;
        }
        return;
    }
    const int at = position - 1;
    trades_.insert(trades_.begin() + at, t);
    // A trade inserted after the range changes no index within it.
    if (last_ < at)
        return;
    last_ += 1;
    // Every stored index at or past the insertion point moves up by one, so each entry still names
    // the same trade.
    for (int32_t& e : order_)
        if (e >= at)
            e += 1;
    // Inside the range, or anywhere when the range is the whole list, the new index goes into the
    // order at slot at - first_, clamped to its end. In a narrowed range, a trade inserted at or
    // before first_ stays out and the range shifts: with first_ 1, last_ 3 and position 2, first_
    // becomes 2 and last_ 4.
    if (first_ < at || wholeList) {
        const std::size_t pos = std::min<std::size_t>(at - first_, order_.size());
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(pos), at);
    } else {
        first_ += 1;
    }
}

// number is 1-based; numbers outside 1..count are ignored.
void TradeWorkingList::RemoveTradeAt(int number)
{
    if (number < 1 || number > count())
        return;
    const int i = number - 1;
    trades_.erase(trades_.begin() + i);
    // Removing a trade after the range leaves its indices alone.
    if (last_ < i)
        return;
    last_ -= 1;
    // Removing a trade inside the range drops it from the order and closes up the later indices.
    // Removing one before the range shifts every index and the range start down by one: with
    // first_ 1, last_ 3 and order [1,2,3], removing number 1 gives first_ 0, last_ 2 and [0,1,2].
    if (first_ <= i) {
        order_.erase(std::remove(order_.begin(), order_.end(), i), order_.end());
        for (int32_t& e : order_)
            if (e > i)
                e -= 1;
    } else {
        first_ = std::max(0, first_ - 1);
        for (int32_t& e : order_)
            e -= 1;
    }
    // The order is cut to the new range length, and never to fewer than zero entries.
    order_.resize(static_cast<std::size_t>(std::max(0, last_ - first_ + 1)));
}

// Inserts a blank long trade before the selected row, copying that row's dates, or appends one
// dated now when no valid row is selected. Returns the new trade's row.
int TradeWorkingList::AddTrade(int selectedRow, const OleDate& now)
{
    Trade t;
    t.currencyConv = 1.0;
    // Shown as "Long", and stored so, so the trade file reads it back alike.
    t.direction = 1;
    const int number = selectedRow >= 0 && selectedRow < count() ? selectedRow + 1 : -1;
    if (number >= 1) {
        t.entryDate = trades_[number - 1].entryDate;
        t.exitDate = trades_[number - 1].exitDate;
        InsertTradeAt(number, t);
        return number - 1;
    }
    t.entryDate = now;
    t.exitDate = now;
    InsertTradeAt(-1, t);
    return count() - 1;
}

// Trades in overlapping ranges are copied once per range. Periodic add-with trades are never
// copied, and rows beyond the list are skipped.
std::vector<Trade> TradeWorkingList::CopyTrades(const std::vector<RowRange>& ranges) const
{
    std::vector<Trade> copied;
    for (const RowRange& r : ranges)
        for (int row = std::max(0, r.top); row <= r.bottom && row < count(); ++row)
            if (!trades_[row].isPeriodicAddWith)
                copied.push_back(trades_[row]);
    return copied;
}

// Returns the first and last rows filled: selected row 2 with three copies gives {2, 4}, an append
// gives the rows after the old end, and no copies give {-1, -1}.
std::pair<int, int> TradeWorkingList::InsertTrades(int selectedRow,
                                                   const std::vector<Trade>& copied)
{
    if (copied.empty())
        return {-1, -1};
    const int k = static_cast<int>(copied.size());
    const int b = selectedRow >= 0 && selectedRow < count() ? selectedRow + 1 : -1;
    if (b >= 1) {
        // Inserting in reverse at one fixed position leaves the copies in their original order
        // before the selected row.
        for (int j = k - 1; j >= 0; --j)
            InsertTradeAt(b, copied[j]);
        return {b - 1, b + k - 2};
    }
    const int oldCount = count();
    for (const Trade& t : copied)
        InsertTradeAt(-1, t);
    return {oldCount, count() - 1};
}

// Optional number columns return to 0 and not given. Direction and factor return to Long and 1, as
// AddTrade sets them. The Trade column has nothing to clear.
void TradeWorkingList::ClearCell(Trade& t, int column)
{
    if (const OptionalNumberColumn* n = OptionalNumberColumnOf(column)) {
        t.*n->value = 0.0;
        t.*n->given = 0;
        return;
    }
    switch (column) {
        case GridSymbol:
            t.symbol.clear();
            break;
        case GridEntryDate:
            t.entryDate = OleDate::null();
            break;
        case GridExitDate:
            t.exitDate = OleDate::null();
            break;
        case GridSize:
            t.size = 0;
            break;
        case GridLongShort:
            t.direction = 1;
            break;
        case GridConvCurrency:
            t.currencyConv = 1.0;
            break;
        case GridTradeType:
            t.tradeType = TradeRegular;
            break;
        default:
            break;
    }
}

// Ranges of whole rows delete their trades; other ranges clear their cells in place.
DeleteOutcome TradeWorkingList::DeleteSelection(const std::vector<RowRange>& ranges)
{
    DeleteOutcome out;
    std::vector<int> marked;
    int lowest = std::numeric_limits<int>::max();
    int lastLeft = 0;
    for (const RowRange& r : ranges) {
        const int top = std::max(0, r.top);
        const int bottom = std::min(r.bottom, count() - 1);
        if (top > bottom)
            continue;
        lowest = std::min(lowest, top);
        lastLeft = r.left;
        if (r.wholeRows) {
            for (int row = top; row <= bottom; ++row)
                if (!trades_[row].isPeriodicAddWith)
                    marked.push_back(row);
        } else {
            for (int row = top; row <= bottom; ++row)
                for (int c = std::max(r.left, 0); c <= r.right && c < kEditorColumnCount; ++c)
                    ClearCell(trades_[row], c);
            out.cleared = true;
        }
    }
    // Rows named by several ranges are removed once. Removal runs from the highest row down, so
    // earlier removals do not renumber rows still to go.
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    for (auto it = marked.rbegin(); it != marked.rend(); ++it)
        RemoveTradeAt(*it + 1);
    out.removed = !marked.empty();
    // The selection moves to the lowest row touched, limited to the new last row. The column is -1
    // after removals, -2 when the last non-empty range began at a date column, and otherwise that
    // range's left column; an emptied list leaves the defaults.
    if ((out.removed || out.cleared) && count() > 0) {
        out.selectRow = std::min(lowest, count() - 1);
        if (out.removed)
            out.selectColumn = -1;
        else
            out.selectColumn =
                (lastLeft == GridEntryDate || lastLeft == GridExitDate) ? -2 : lastLeft;
    }
    return out;
}

// Rows outside the list give empty text.
std::string TradeWorkingList::CellText(int row, int column) const
{
    if (row < 0 || row >= count())
        return {};
    const Trade& t = trades_[row];
    if (const OptionalNumberColumn* n = OptionalNumberColumnOf(column)) {
        // An optional number the source did not give shows as an empty cell rather than 0.
        if (!(t.*n->given))
            return {};
        return n->price ? Significant(t.*n->value * Factor(t), lcid_)
                        : FormatLocaleNumber(t.*n->value, false, true, lcid_);
    }
    switch (column) {
        case GridTrade: {
            char buf[16];
            // Right-aligned in six characters, so row 0 shows as "     1".
            std::snprintf(buf, sizeof buf, "%6d", row + 1);
            return buf;
        }
        case GridSymbol:
            return t.symbol;
        case GridEntryDate:
            return DateText(t.entryDate, lcid_);
        case GridExitDate:
            return DateText(t.exitDate, lcid_);
        case GridSize:
            // Sizes below 1 show blank.
            return t.size < 1 ? "" : FormatLocaleNumber(t.size, false, false, lcid_);
        case GridLongShort:
            // Any negative direction reads Short; zero and positive read Long.
            return t.direction < 0 ? "Short" : "Long";
        case GridConvCurrency:
            return Significant(Factor(t), lcid_);
        case GridTradeType:
            return GetTradeTypeName(t.tradeType);
        default:
            return {};
    }
}

bool TradeWorkingList::Editable(int row) const
{
    return row >= 0 && row < count() && !trades_[row].isPeriodicAddWith;
}

// Edits are ignored for periodic add-with rows, for rows outside the list, and for columns not
// edited as text (Trade, the dates, Long/Short and Trade Type).
CellEdit TradeWorkingList::ApplyEdit(int row, int column, const std::string& text)
{
    if (!Editable(row))
        return CellEdit::Ignored;
    Trade& t = trades_[row];
    if (column == GridSymbol) {
        t.symbol = text;
        return CellEdit::Stored;
    }
    const OptionalNumberColumn* n = OptionalNumberColumnOf(column);
    if (!n && column != GridSize && column != GridConvCurrency)
        return CellEdit::Ignored;
    const LocaleNumber typed = ParseLocaleNumber(text, lcid_);
    // Text that is too long or out of range is refused and the trade keeps its values; any other
    // failed read is still stored below.
    if (typed.read == LocaleNumberRead::TooLong || typed.read == LocaleNumberRead::OutOfRange)
        return CellEdit::Refused;
    const bool ok = typed.read == LocaleNumberRead::Ok;
    const double v = typed.value;
    if (n) {
        t.*n->value = v;
        // Risk and ATR count as given only when non-zero, so typing 0 stores 0 and clears the
        // flag. The other columns count as given when the text parsed.
        t.*n->given = (n->givenWhenNonZero ? v != 0.0 : ok) ? 1 : 0;
    } else if (column == GridSize) {
        t.size = SizeFromValue(v);
    } else {
        // A factor that does not parse falls back to 1.
        t.currencyConv = ok ? v : 1.0;
    }
    return CellEdit::Stored;
}

bool TradeWorkingList::SetDate(int row, int column, const OleDate& date)
{
    if (!Editable(row))
        return false;
    if (column == GridEntryDate)
        trades_[row].entryDate = date;
    else if (column == GridExitDate)
        trades_[row].exitDate = date;
    else
        return false;
    return true;
}

// Long/Short index 0 stores direction 1 and index 1 stores -1; a trade type index of 0..3 is
// stored as the type itself.
bool TradeWorkingList::SetChoice(int row, int column, int index)
{
    if (!Editable(row))
        return false;
    if (column == GridLongShort && (index == 0 || index == 1))
        trades_[row].direction = index == 0 ? 1 : -1;
    else if (column == GridTradeType && index >= 0 && index <= 3)
        trades_[row].tradeType = index;
    else
        return false;
    return true;
}

// Averages the absolute span between entry and exit over trades with both dates valid, so spans of
// 3 and 5 give 4. With no such trade, an empty choice is returned.
DateRangeChoice TradeWorkingList::AverageTradeLength() const
{
    double sum = 0.0;
    int n = 0;
    for (const Trade& t : trades_) {
        if (!t.entryDate.isValid() || !t.exitDate.isValid())
            continue;
        sum += t.exitDate >= t.entryDate ? t.exitDate.linear() - t.entryDate.linear()
                                         : t.entryDate.linear() - t.exitDate.linear();
        ++n;
    }
    if (n == 0)
        return {};
    return {1, sum / n, 2};
}

// Builds a header row and then one row of cell texts per trade; the trade number loses the padding
// CellText gives it, so row 0 exports as "1".
std::vector<std::vector<std::string>> WorkingListTable(const TradeWorkingList& list)
{
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(list.count()) + 1);
    std::vector<std::string> header;
    for (int c = 0; c < kEditorColumnCount; ++c)
        header.emplace_back(EditorColumnHeader(c));
    rows.push_back(std::move(header));
    for (int r = 0; r < list.count(); ++r) {
        std::vector<std::string> row;
        row.reserve(kEditorColumnCount);
        for (int c = 0; c < kEditorColumnCount; ++c) {
            std::string text = list.CellText(r, c);
            if (c == GridTrade)
                text.erase(0, text.find_first_not_of(' '));
            row.push_back(std::move(text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes tab-separated lines, one per row, with fields as they are.
std::string TableAsText(const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c)
                out += '\t';
            out += row[c];
        }
        out += '\n';
    }
    return out;
}

// A field holding a comma, quote or newline is wrapped in quotes with its own quotes doubled, so
// 5"x becomes "5""x".
std::string TableAsCsv(const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c)
                out += ',';
            const std::string& f = row[c];
            if (f.find_first_of(",\"\n") == std::string::npos) {
                out += f;
            } else {
                out += '"';
                for (char ch : f) {
                    if (ch == '"')
                        out += '"';
                    out += ch;
                }
                out += '"';
            }
        }
        out += '\n';
    }
    return out;
}

// The first row becomes th header cells and the rest td; &, <, > and " are escaped in every field.
std::string TableAsHtml(const std::vector<std::vector<std::string>>& rows)
{
    auto escape = [](const std::string& s) {
        std::string e;
        for (char ch : s) {
            switch (ch) {
                case '&':
                    e += "&amp;";
                    break;
                case '<':
                    e += "&lt;";
                    break;
                case '>':
                    e += "&gt;";
                    break;
                case '"':
                    e += "&quot;";
                    break;
                default:
                    e += ch;
            }
        }
        return e;
    };
    std::string out = "<table>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += "<tr>";
        const char* cell = r == 0 ? "th" : "td";
        for (const std::string& f : rows[r]) {
            out += '<';
            out += cell;
            out += '>';
            out += escape(f);
            out += "</";
            out += cell;
            out += '>';
        }
        out += "</tr>\n";
    }
    out += "</table>\n";
    return out;
}

} // namespace keq::tools
