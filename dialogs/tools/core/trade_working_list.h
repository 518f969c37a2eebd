#pragma once
// The trade editor's working list: a copy of a market system's trades with
// their order and active range, edited row by row and written back only on
// OK. Row r of the editor's grid shows trade r. Everything here works
// without a window so the editing rules are tested directly.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "platform/ole_date.h"
#include "trades/trade.h"

namespace keq {
class Sequence;
}

namespace keq::tools {

// Grid columns of the editor.
enum EditorColumn : int {
    GridTrade = 0,
    GridSymbol,
    GridEntryDate,
    GridEntryPrice,
    GridExitDate,
    GridExitPrice,
    GridStopPrice,
    GridProfitLoss,
    GridRisk,
    GridSize,
    GridLongShort,
    GridAtr,
    GridConvCurrency,
    GridTradeType,
    kEditorColumnCount
};

const char* EditorColumnHeader(int column);
int EditorColumnWidth(int column); // logical pixels

// One rectangular selection of the grid (rows and columns inclusive).
struct RowRange {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = kEditorColumnCount - 1;
    bool wholeRows = false; // the top row is selected as a whole row
};

// Remembered Set Date Range choices: flag, length and unit (0 minutes,
// 1 hours, 2 days).
struct DateRangeChoice {
    int specifyLength = 0;
    double length = 0.0;
    int unit = 0;
};

// What became of a text typed into a cell.
enum class CellEdit { Stored, Ignored, Refused };

struct DeleteOutcome {
    bool removed = false;
    bool cleared = false;
    int selectRow = -1;    // row to select and show; -1 when no rows remain or nothing changed
    int selectColumn = -1; // after clearing only: the cell's column, -1 = whole row / leave to grid
};

class TradeWorkingList {
public:
    TradeWorkingList() = default;
    // The stored trades (only the real ones: spare slots beyond the trade
    // count would otherwise become empty trades on OK), the order and range.
    static TradeWorkingList FromSequence(const Sequence& sequence, Lcid accountLcid);

    int count() const { return static_cast<int>(trades_.size()); }
    const Trade& trade(int row) const { return trades_[row]; }
    Trade& trade(int row) { return trades_[row]; }
    std::vector<Trade>& trades() { return trades_; }
    const std::vector<Trade>& trades() const { return trades_; }
    const std::vector<int32_t>& order() const { return order_; }
    int first() const { return first_; }
    int last() const { return last_; }
    Lcid lcid() const { return lcid_; }
    void setRange(int first, int last, std::vector<int32_t> order);

    // Inserts a copy of t as 1-based trade `position` (below 1 appends). A
    // range over the whole list (or an empty list) holds the whole list
    // afterwards, the new trade included; a narrower range and its order
    // follow the trades they held.
    void InsertTradeAt(int position, const Trade& t);
    // Removes 1-based trade `number`; below 1 or beyond the list nothing.
    void RemoveTradeAt(int number);

    // Add Trade with `selectedRow` (0-based, -1 none): returns the row to
    // select. `now` dates an appended trade.
    int AddTrade(int selectedRow, const OleDate& now);
    // Copy Trade(s): the trades of every range, top to bottom, skipping
    // generated withdrawals; a row in two ranges is copied twice.
    std::vector<Trade> CopyTrades(const std::vector<RowRange>& ranges) const;
    // Insert Trade(s) at `selectedRow` (-1 appends); the rows to select
    // afterwards, first and last inclusive ({-1,-1} when nothing inserted).
    std::pair<int, int> InsertTrades(int selectedRow, const std::vector<Trade>& copied);
    // Delete over the ranges: whole-row ranges remove their trades (not
    // generated withdrawals), others clear the cells.
    DeleteOutcome DeleteSelection(const std::vector<RowRange>& ranges);

    // Shown text of a cell.
    std::string CellText(int row, int column) const;
    // Stores a typed text for a text column. Ignored: the Trade column, a
    // row out of range, a generated withdrawal, or a date/list column (they
    // use the setters below). Refused: a number that cannot be read whole
    // (too long, or beyond the range of a double), as storing it would
    // store another number than the one typed; the cell keeps its value.
    CellEdit ApplyEdit(int row, int column, const std::string& text);
    bool SetDate(int row, int column, const OleDate& date);
    bool SetChoice(int row, int column, int index); // Long/Short 0/1, type 0..3

    // Average |exit - entry| in days over trades with both dates: flag 1,
    // unit 2 (days); none -> all 0.
    DateRangeChoice AverageTradeLength() const;

private:
    bool Editable(int row) const;
    void ClearCell(Trade& t, int column);

    std::vector<Trade> trades_;
    std::vector<int32_t> order_;
    int first_ = 0;
    int last_ = -1;
    Lcid lcid_ = kLcidEnglishUS;
};

// The trades of the working list as a table (header row first), the cells as
// the grid shows them, for Save, Print and Copy Table, so they show the edits.
std::vector<std::vector<std::string>> WorkingListTable(const TradeWorkingList& list);
// Tab-separated text, comma-separated text (fields quoted where needed) and
// an HTML table of such rows.
std::string TableAsText(const std::vector<std::vector<std::string>>& rows);
std::string TableAsCsv(const std::vector<std::vector<std::string>>& rows);
std::string TableAsHtml(const std::vector<std::vector<std::string>>& rows);

} // namespace keq::tools
