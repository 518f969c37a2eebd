/*
 * Builds the equity table and the trade data table of a market system as report markup, and serves
 * single cells to grids. ReadEquityTable walks the run's position order once, asks the system for
 * each position's result and stores raw numbers in EquityTableRow. EquityTableCell, EquityGridCell
 * and EquityTableCellIsText then format one cell at a time, mapping the column index to a field
 * through kSystemFields or kPortfolioFields. EquityTableMarkup escapes those cells into lines, and
 * BuildEquityTable chains both steps. BuildTradeDataTable reads the stored trades directly, in
 * storage order, through bounds-checked helpers that yield 0, null or `now`.
 */
#include "reports/trade_tables_report.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/market_system.h"
#include "engine/optim_data.h"
#include "engine/ps_texts.h"
#include "platform/date_text.h"
#include "reports/markup.h"
#include "reports/report_numbers.h"

namespace keq {

namespace {

// A negative or out-of-range index reads 0, so short per-trade series print zeros.
double At(const std::vector<double>& series, int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(series.size()) ? series[i] : 0.0;
}

// Returns null unless k is in 0..bound-1 and inside the trade vector. The bound lets a caller stop
// lookups at tradeCount or riskCount even when more trades are stored.
const Trade* Slot(const Sequence& seq, int64_t k, int64_t bound)
{
    if (k < 0 || k >= bound || k >= static_cast<int64_t>(seq.trades.size()))
        return nullptr;
    return &seq.trades[static_cast<size_t>(k)];
}

// A missing trade shows `now` for either date.
std::string DateCell(const Trade* t, bool entry, const OleDate& now, Lcid lcid)
{
    return FormatDateText(t == nullptr ? now : entry ? t->entryDate : t->exitDate, lcid, 0);
}

// Empty cell text becomes one space.
std::string OrBlank(std::string text)
{
    return text.empty() ? std::string(" ") : text;
}

} // namespace

EquityTableData ReadEquityTable(MarketSystem& system, const OleDate& now,
                                std::vector<EquityTableRow> storage)
{
    EquityTableData table;
    const Analysis& a = system.analysis;
    const Sequence& seq = system.sequence;
    table.lcid = system.accountLcid;
    // Trade lookups by order index may reach either count, while the time-slot lookups below stop
    // at tradeCount.
    const int32_t capacity = std::max(seq.tradeCount, seq.riskCount);
    const int32_t points = system.pointCount;
    const bool lots = a.roundLots != 0;
    const std::string unit = lots ? "Unit" : a.vehicle != 0 ? "Share" : "Cntr";
    const std::string units = lots ? "Units" : a.vehicle != 0 ? "Shares" : "Contracts";
    // With the "none" and "max possible" methods there is no parameter, and that cell reads NA.
    table.noParameter = a.psMethod == kPSNone || a.psMethod == kPSMaxPossible;
    table.perUnitSignificant = a.vehicle != 0 && (!lots || a.lotSize <= 1);
    // Sixteen headers, one per entry of kSystemFields and in the same order. EquityTableCell maps
    // a column index to its field through that list, so the two must change together.
    table.header = {
        "Trade",     "Symbol",     "Type",       "Entry Date",   "Entry Price",
        "Exit Date", "Exit Price", "PL/" + unit, "Risk/" + unit, GetPSMethodColumnName(a),
        units,       "Costs",      "Pos PL",     "Margin",       "Drawdown",
        "Equity"};
    const int32_t n = std::max(seq.orderLength, 0);
    // The caller's vector is emptied and moved in so that its capacity is reused; resize then adds
    // n default rows.
    storage.clear();
    table.rows = std::move(storage);
    table.rows.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        EquityTableRow& row = table.rows[static_cast<size_t>(i)];
        // GetOrderAt gives the trade placed at position i. That trade supplies the symbol, type
        // and prices, while the slot at firstIndex+i supplies the dates.
        const int32_t t = seq.GetOrderAt(i);
        const Trade* trade = Slot(seq, t, capacity);
        // The run placed this position in the time slot firstIndex + i.
        const Trade* slot = Slot(seq, static_cast<int64_t>(seq.firstIndex) + i, seq.tradeCount);

        double profit = 0, risk = 0, profitPerUnit = 0, riskPerUnit = 0;
        int32_t dataUnits = 0, profitNA = 0, riskNA = 0, unitsNA = 0, fromPrices = 0,
                riskFromPrices = 0;
        // Positions at or past pointCount get 0 as the equity passed in.
        system.ComputeTradeResult(i, i < points ? system.GetEquityAt(i) : 0.0, profit, risk,
                                  dataUnits, profitPerUnit, riskPerUnit, profitNA, riskNA, unitsNA,
                                  fromPrices, riskFromPrices);
        // Profit and risk per unit are scaled by the lot size only when trading in units;
        // otherwise the factor is 1.
        ReadTradeCells(trade, slot, now, lots ? a.lotSize : 1.0, profit, risk, profitPerUnit,
                       riskPerUnit, profitNA != 0, riskNA != 0, row);
        row.parameter = i <= points ? At(system.tradePSParameters, i) : 0.0;
        // Units are converted to lots, so 500 units with a lot size of 100 show 5. A lot size of 0
        // or less leaves the units unchanged.
        int32_t size = i <= points ? system.GetUnitsAt(i) : 0;
        if (lots && a.lotSize > 0)
            size /= a.lotSize;
        row.size = size;
        // Costs are shown only for a Regular trade whose profit is known; every other row shows 0.
        row.costs = profitNA || row.tradeType != TradeRegular
            ? 0.0
            : At(system.tradeCommissions, i) + At(system.tradeSlippages, i);
        row.netProfit = i <= points ? At(system.tradeNetProfits, i) : 0.0;
        row.margin = At(system.tradeMargins, i);
        // Drawdown and equity come from the point after the position, and only while that point is
        // below pointCount. With 10 points, position 8 reads point 9, and position 9 shows zeros.
        const bool point = i + 1 < points;
        row.drawdown = point ? system.GetDrawdown(i + 1) : 0.0;
        row.drawdownPercent = point ? system.GetPercentDrawdown(i + 1) : 0.0;
        row.equity = point ? system.GetEquityAt(i + 1) : 0.0;
    }
    return table;
}

void ReadTradeCells(const Trade* trade, const Trade* slot, const OleDate& now, double perLot,
                    double profit, double risk, double profitPerUnit, double riskPerUnit,
                    bool profitNA, bool riskNA, EquityTableRow& row)
{
    // Without a trade, only the type is set (to Regular); the symbol, prices and price flags keep
    // the row's current values.
    if (trade != nullptr) {
        row.symbol = trade->symbol;
        row.tradeType = trade->tradeType;
        row.hasEntryPrice = trade->hasEntryPrice;
        row.hasExitPrice = trade->hasExitPrice;
        // Prices are stored already multiplied by the trade's currency conversion.
        row.entryPrice = trade->currencyConv * trade->entryPrice;
        row.exitPrice = trade->currencyConv * trade->exitPrice;
    } else {
        row.tradeType = TradeRegular;
    }
    row.entryDate = slot == nullptr ? now : slot->entryDate;
    row.exitDate = slot == nullptr ? now : slot->exitDate;
    const bool regular = row.tradeType == TradeRegular;
    row.profitNA = profitNA;
    row.riskNA = riskNA;
    // A Regular trade shows the per-unit amount times perLot, so 0.5 per unit with a perLot of 100
    // gives 50; any other type keeps its own total.
    row.profit = regular ? profitPerUnit * perLot : profit;
    row.risk = regular ? riskPerUnit * perLot : risk;
}

namespace {

// One column kind of either table; the field lists below map column positions to these.
enum class Field {
    Position,
    Symbol,
    Type,
    Member,
    EntryDate,
    EntryPrice,
    ExitDate,
    ExitPrice,
    Profit,
    Risk,
    Parameter,
    Method,
    Size,
    Costs,
    NetProfit,
    Margin,
    DrawdownWithPercent,
    Drawdown,
    DrawdownPercent,
    Equity,
};

// Market-system columns, in the order of the header built by ReadEquityTable.
constexpr Field kSystemFields[] = {
    Field::Position,  Field::Symbol,     Field::Type,
    Field::EntryDate, Field::EntryPrice, Field::ExitDate,
    Field::ExitPrice, Field::Profit,     Field::Risk,
    Field::Parameter, Field::Size,       Field::Costs,
    Field::NetProfit, Field::Margin,     Field::DrawdownWithPercent,
    Field::Equity,
};

// Portfolio columns: these add Member and Method, and split the drawdown into separate amount and
// percent columns.
constexpr Field kPortfolioFields[] = {
    Field::Position,        Field::Symbol,     Field::Type,     Field::Member,
    Field::EntryDate,       Field::EntryPrice, Field::ExitDate, Field::ExitPrice,
    Field::Profit,          Field::Risk,       Field::Method,   Field::Size,
    Field::Costs,           Field::NetProfit,  Field::Margin,   Field::Drawdown,
    Field::DrawdownPercent, Field::Equity,
};

// The cells that show a number with the locale's decimals.
constexpr std::pair<Field, double EquityTableRow::*> kNumberFields[] = {
    {Field::Costs, &EquityTableRow::costs},   {Field::NetProfit, &EquityTableRow::netProfit},
    {Field::Margin, &EquityTableRow::margin}, {Field::Drawdown, &EquityTableRow::drawdown},
    {Field::Equity, &EquityTableRow::equity},
};

// The last entry serves any member that is negative or has no entry of its own. With four texts,
// members 0..2 read their own entry, and member -1 or 3 reads texts[3]. The static empty string
// lets an empty list return a reference that outlives the call.
const std::string& MemberText(const std::vector<std::string>& texts, int32_t member)
{
    static const std::string none;
    if (texts.empty())
        return none;
    const bool known = member >= 0 && member + 1 < static_cast<int32_t>(texts.size());
    return texts[known ? static_cast<size_t>(member) : texts.size() - 1];
}

} // namespace

std::string DrawdownWithPercentText(double drawdown, double percent, Lcid lcid)
{
    return CountText(drawdown, lcid) + " (" + SignificantText(percent, 3, lcid) + ")";
}

std::string EquityTableCell(const EquityTableData& table, int32_t row, int32_t cell)
{
    // Rows or columns outside the table give an empty string.
    const size_t count = table.portfolio ? std::size(kPortfolioFields) : std::size(kSystemFields);
    if (row < 0 || row >= static_cast<int32_t>(table.rows.size()) || cell < 0 ||
        static_cast<size_t>(cell) >= count)
        return {};
    const EquityTableRow& r = table.rows[static_cast<size_t>(row)];
    const Lcid lcid = table.lcid;
    const Field field = (table.portfolio ? kPortfolioFields : kSystemFields)[cell];
    switch (field) {
        case Field::Position:
            return CountText(row + 1, lcid);
        case Field::Symbol:
            // A missing symbol prints as five spaces.
            return r.symbol.empty() ? std::string("     ") : r.symbol;
        case Field::Type:
            return GetTradeTypeName(r.tradeType);
        case Field::Member: {
            std::string text = "(";
            // The member number is shown one-based, so a row without a member (-1) reads "(0) "
            // followed by the fallback text.
            text += std::to_string(r.member + 1);
            text += ") ";
            text += MemberText(table.memberNames, r.member);
            return text;
        }
        case Field::EntryDate:
            return FormatDateText(r.entryDate, lcid, 0);
        case Field::EntryPrice:
            return r.hasEntryPrice ? SignificantText(r.entryPrice, 7, lcid) : std::string();
        case Field::ExitDate:
            return FormatDateText(r.exitDate, lcid, 0);
        case Field::ExitPrice:
            return r.hasExitPrice ? SignificantText(r.exitPrice, 7, lcid) : std::string();
        case Field::Profit:
            return r.profitNA ? std::string("NA") : NumberText(r.profit, lcid);
        case Field::Risk:
            return r.riskNA ? std::string("NA") : NumberText(r.risk, lcid);
        case Field::Parameter:
            // Shows NA when the table's method has no parameter or the row holds
            // kOptimNoParameter.
            return table.noParameter || r.parameter == kOptimNoParameter
                ? std::string("NA")
                : RatioText(r.parameter, lcid);
        case Field::Method:
            return MemberText(table.memberMethods, r.member);
        case Field::Size:
            return CountText(r.size, lcid);
        case Field::DrawdownWithPercent:
            return DrawdownWithPercentText(r.drawdown, r.drawdownPercent, lcid);
        case Field::DrawdownPercent:
            return RatioText(r.drawdownPercent, lcid);
        default:
            break;
    }
    // Plain number fields reach this lookup; a field found neither in the switch nor in this list
    // gives an empty string.
    for (const auto& [numberField, value] : kNumberFields)
        if (numberField == field)
            return NumberText(r.*value, lcid);
    return {};
}

bool EquityTableCellIsText(const EquityTableData& table, int32_t cell)
{
    const size_t count = table.portfolio ? std::size(kPortfolioFields) : std::size(kSystemFields);
    // Out-of-range columns count as numbers.
    if (cell < 0 || static_cast<size_t>(cell) >= count)
        return false;
    switch ((table.portfolio ? kPortfolioFields : kSystemFields)[cell]) {
        case Field::Symbol:
        case Field::Type:
        case Field::Member:
        case Field::Method:
        case Field::EntryDate:
        case Field::ExitDate:
            return true;
        default:
            return false;
    }
}

std::string EquityGridCell(const EquityTableData& table, int32_t row, int32_t cell)
{
    // Only a market-system table flagged perUnitSignificant changes anything; portfolio grids and
    // out-of-range cells use the report text.
    if (!table.portfolio && table.perUnitSignificant && row >= 0 &&
        row < static_cast<int32_t>(table.rows.size()) && cell >= 0 &&
        static_cast<size_t>(cell) < std::size(kSystemFields)) {
        const EquityTableRow& r = table.rows[static_cast<size_t>(row)];
        const Field field = kSystemFields[cell];
        // NA cells still fall through to the report cell, which prints NA.
        if (field == Field::Profit && !r.profitNA)
            return SignificantText(r.profit, 6, table.lcid);
        if (field == Field::Risk && !r.riskNA)
            return SignificantText(r.risk, 6, table.lcid);
    }
    return EquityTableCell(table, row, cell);
}

void EquityTableMarkup(const EquityTableData& table, std::vector<std::string>& lines)
{
    lines.clear();
    const int32_t n = static_cast<int32_t>(table.rows.size());
    const int32_t cells = static_cast<int32_t>(table.header.size());
    // Reserves room for the title, the header, one line per row and the closing spacer.
    lines.reserve(static_cast<size_t>(n) + 3);
    lines.push_back(table.portfolio ? "\\hPortfolio Equity Table" : "\\hEquity Table");
    std::string header = "\\t\\b";
    for (const std::string& cell : table.header)
        header += EscapeMarkup(cell) + "\\f";
    if (n == 0)
        header += "\\e";
    lines.push_back(std::move(header));
    for (int32_t i = 0; i < n; ++i) {
        std::string row = i == 0 ? "\\n" : "";
        // The row width follows the header count, and columns past the field list come back empty.
        for (int32_t c = 0; c < cells; ++c)
            row += EscapeMarkup(EquityTableCell(table, i, c)) + "\\f";
        // The closing code goes on the last row, or on the header when there are no rows.
        if (i == n - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
}

void BuildEquityTable(MarketSystem& system, std::vector<std::string>& lines, const OleDate& now)
{
    // Reads into a fresh row vector on each call, so no storage is reused here.
    EquityTableMarkup(ReadEquityTable(system, now), lines);
}

void BuildTradeDataTable(const MarketSystem& system, std::vector<std::string>& lines,
                         const OleDate& now)
{
    lines.clear();
    const Sequence& seq = system.sequence;
    const Lcid lcid = system.accountLcid;
    // Rows cover the larger of the trade and risk counts, and never fewer than 0. With 10 trades
    // and 12 risks there are 12 rows, and the last two show `now` as their dates and 0 as profit.
    const int32_t c = std::max({seq.tradeCount, seq.riskCount, 0});
    lines.push_back("\\hTrade Data");
    std::string header = "\\t\\bSymbol\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\f"
                         "Stop Price\\fLong/Short\\fProfit/Loss\\fRisk\\fSize\\fATR\\fConv "
                         "Currency\\fType\\f";
    if (c == 0)
        header += "\\e";
    lines.push_back(std::move(header));
    for (int32_t k = 0; k < c; ++k) {
        // `t` is bounded by the row count, `dated` by tradeCount and `risked` by riskCount, so
        // each column reads only trades that its own count covers.
        const Trade* t = Slot(seq, k, c);
        const Trade* dated = Slot(seq, k, seq.tradeCount);
        const Trade* risked = Slot(seq, k, seq.riskCount);
        const double conv = t != nullptr ? t->currencyConv : 0.0;
        // A price shows conv times the value only when the trade has that price; otherwise it
        // shows 0.
        auto price = [&](int32_t given, double value) {
            return SignificantText(t != nullptr && given ? conv * value : 0.0, 7, lcid);
        };
        // The conversion column shows 1 when the stored conversion is zero, and 0 when there is no
        // trade; direction, size and type print as raw integers.
        std::vector<std::string> cells = {
            t != nullptr ? EscapeMarkup(t->symbol) : std::string(),
            DateCell(dated, true, now, lcid),
            price(t != nullptr && t->hasEntryPrice, t != nullptr ? t->entryPrice : 0.0),
            DateCell(dated, false, now, lcid),
            price(t != nullptr && t->hasExitPrice, t != nullptr ? t->exitPrice : 0.0),
            price(t != nullptr && t->hasStopPrice, t != nullptr ? t->stopPrice : 0.0),
            std::to_string(t != nullptr ? t->direction : 0),
            NumberText(dated != nullptr && dated->hasProfitLoss ? dated->profitLoss : 0.0, lcid),
            NumberText(risked != nullptr && risked->hasRisk ? risked->risk : 0.0, lcid),
            std::to_string(t != nullptr ? t->size : 0),
            SignificantText(t != nullptr ? conv * t->atr : 0.0, 7, lcid),
            SignificantText(t == nullptr                ? 0.0
                                : std::fabs(conv) > 0.0 ? conv
                                                        : 1.0,
                            7, lcid),
            std::to_string(t != nullptr ? t->tradeType : 0),
        };
        std::string row = k == 0 ? "\\n" : "";
        for (std::string& cell : cells)
            row += OrBlank(std::move(cell)) + "\\f";
        if (k == c - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
}

} // namespace keq
