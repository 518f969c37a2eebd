/*
 * Builds the portfolio's equity table, summary rows and correlation tables as report data or
 * markup lines. ReadPortfolioEquityTable walks the combined system's order. For each combined
 * position i it finds the owning member and that member's own position through memberOfTrade and
 * positionInMember. It asks that member to compute the trade's result at the combined equity, then
 * fills the cost, margin, drawdown and equity columns from the combined system's own series.
 * BuildPortfolioEquityTable only turns that data into markup. BuildCorrelationReport writes a
 * legend and then four matrices, reusing one buffer that is reset before each table.
 */
#include "reports/portfolio_tables_report.h"

#include <algorithm>
#include <cmath>

#include "engine/ps_texts.h"
#include "platform/date_text.h"
#include "portfolio/portfolio.h"
#include "reports/markup.h"
#include "reports/performance_report.h"
#include "reports/portfolio_reports.h"
#include "reports/report_numbers.h"
#include "reports/summary_rows.h"
#include "reports/trade_tables_report.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

// Out-of-range indexes read as 0, so a per-trade series shorter than the order length gives zero
// cells instead of a read past its end.
double At(const std::vector<double>& series, int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(series.size()) ? series[i] : 0.0;
}

// The caller chooses the value for an out-of-range index; the equity table passes -1, which later
// matches no member and no position.
int32_t IntAt(const std::vector<int32_t>& series, int32_t i, int32_t fallback)
{
    return i >= 0 && i < static_cast<int32_t>(series.size()) ? series[i] : fallback;
}

// Null unless k is inside both the declared trade count and the stored vector; with tradeCount 5
// and 3 stored trades, k = 3 gives null.
const Trade* StoredTrade(const Sequence& seq, int64_t k)
{
    if (k < 0 || k >= seq.tradeCount || k >= static_cast<int64_t>(seq.trades.size()))
        return nullptr;
    return &seq.trades[static_cast<size_t>(k)];
}

} // namespace

EquityTableData ReadPortfolioEquityTable(Portfolio& portfolio, const OleDate& now,
                                         std::vector<EquityTableRow> storage)
{
    EquityTableData table;
    table.portfolio = true;
    MarketSystem& combined = portfolio.combined;
    table.lcid = combined.accountLcid;
    // A negative order length yields an empty table.
    const int32_t n = std::max(combined.sequence.orderLength, 0);
    const int32_t points = combined.pointCount;
    table.header = {
        "Trade",     "Symbol",     "Type",   "Market System", "Entry Date",  "Entry Price",
        "Exit Date", "Exit Price", "PL",     "Risk",          "PS Method",   "Pos Size",
        "Costs",     "Pos PL",     "Margin", "Drawdown",      "Drawdown(%)", "Equity"};
    const int32_t included = std::max(portfolio.settings.IncludedCount(), 0);
    // The loop runs included + 1 times, and the last pass has no settings, so it appends a name
    // from an empty path and the short name of method -1.
    for (int32_t m = 0; m <= included; ++m) {
        const MSSettings* s = m < included ? IncludedMemberSettings(portfolio, m) : nullptr;
        table.memberNames.push_back(GetFileName(s != nullptr ? s->path : std::string()));
        table.memberMethods.push_back(GetPSMethodShortName(s != nullptr ? s->method : -1));
    }
    // The caller's buffer is cleared so no old row survives, then moved in so its capacity is
    // reused for the resize below.
    storage.clear();
    table.rows = std::move(storage);
    table.rows.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        EquityTableRow& row = table.rows[static_cast<size_t>(i)];
        const int32_t m = IntAt(portfolio.memberOfTrade, i, -1);
        const int32_t q = IntAt(portfolio.positionInMember, i, -1);
        MarketSystem* member = m >= 0 && m < static_cast<int32_t>(portfolio.members.size())
            ? &portfolio.members[static_cast<size_t>(m)]
            : nullptr;
        const Trade* trade = nullptr;
        const Trade* slot = nullptr;
        double profit = 0, risk = 0, profitPerUnit = 0, riskPerUnit = 0;
        int32_t units = 0, profitNA = 1, riskNA = 1, unitsNA = 1, fromPrices = 0,
                riskFromPrices = 0;
        // Without a valid member and an in-range position, trade and slot stay null, every NA flag
        // stays 1 and the values stay 0.
        if (member != nullptr && q >= 0 && q < member->sequence.orderLength) {
            const Sequence& seq = member->sequence;
            trade = StoredTrade(seq, seq.GetOrderAt(q));
            // The slot is the stored trade at firstIndex + q, e.g. firstIndex 10 and q 2 read
            // stored trade 12, while the trade itself comes from the member's order at q.
            slot = StoredTrade(seq, static_cast<int64_t>(seq.firstIndex) + q);
            // The result is sized against combined equity at point i, the equity before this
            // position; past the last point 0 is passed.
            member->ComputeTradeResult(q, i < points ? combined.GetEquityAt(i) : 0.0, profit, risk,
                                       units, profitPerUnit, riskPerUnit, profitNA, riskNA, unitsNA,
                                       fromPrices, riskFromPrices);
        }
        // Per-unit figures are scaled by the lot size only for a member that rounds to lots;
        // otherwise the factor is 1.
        const bool lots = member != nullptr && member->analysis.roundLots != 0;
        ReadTradeCells(trade, slot, now, lots ? member->analysis.lotSize : 1.0, profit, risk,
                       profitPerUnit, riskPerUnit, profitNA != 0, riskNA != 0, row);
        row.member = m;
        row.size = combined.GetUnitsAt(i);
        // Costs show only for a Regular trade whose profit is available; every other row shows 0.
        row.costs = profitNA || row.tradeType != TradeRegular
            ? 0.0
            : At(combined.tradeSlippages, i) + At(combined.tradeCommissions, i);
        row.netProfit = At(combined.tradeNetProfits, i);
        row.margin = At(combined.tradeMargins, i);
        // Point 0 of the combined curve precedes the first trade, so row i reads point i + 1; with
        // 4 points, rows 0 to 2 get values and row 3 shows zeros.
        const bool point = i + 1 < points;
        row.drawdown = point ? combined.GetDrawdown(i + 1) : 0.0;
        row.drawdownPercent = point ? combined.GetPercentDrawdown(i + 1) : 0.0;
        row.equity = point ? combined.GetEquityAt(i + 1) : 0.0;
    }
    return table;
}

void BuildPortfolioEquityTable(Portfolio& portfolio, std::vector<std::string>& lines,
                               const OleDate& now)
{
    EquityTableMarkup(ReadPortfolioEquityTable(portfolio, now), lines);
}

void BuildPortfolioSummaryRows(const Portfolio& portfolio, const std::string& title,
                               const std::vector<int>& metrics, std::string& caption,
                               std::vector<std::string>& labels, std::vector<std::string>& values,
                               std::vector<std::string>& descriptions)
{
    // Rule and metric rows come from the displayed system, but the starting equity row always
    // comes from the combined system.
    const MarketSystem& shown = GetDisplayedSystem(portfolio);
    const Analysis& a = shown.analysis;
    const Lcid lcid = portfolio.combined.accountLcid;
    caption = title;
    SummaryRowWriter rows(labels, values, descriptions);
    rows.RuleRows(a);
    rows.StartingEquityRow(portfolio.combined.analysis.startingEquity, lcid);
    rows.MetricRows(a, metrics, lcid);
}

void BuildCorrelationReport(const Portfolio& portfolio, std::vector<std::string>& lines)
{
    lines.clear();
    const Lcid lcid = portfolio.combined.accountLcid;
    // The count is bounded by the member vector, so members[k] below stays in range, and a
    // negative count gives 0.
    const int32_t c =
        std::max(0, std::min(portfolio.count, static_cast<int32_t>(portfolio.members.size())));
    lines.push_back("\\hCorrelation Tables");
    lines.push_back("\\s");
    std::string legend = "\\b\\t  \\fMarket System\\fDescription\\f";
    // With no members the legend header row also closes its table, as each table here must end
    // with an \e.
    if (c == 0)
        legend += "\\e";
    lines.push_back(std::move(legend));
    for (int32_t k = 0; k < c; ++k) {
        const MSSettings* s = IncludedMemberSettings(portfolio, k);
        std::string row = "\\n" + std::to_string(k + 1) + "\\f" +
            EscapeMarkup(GetFileName(s != nullptr ? s->path : std::string())) + "\\f" +
            EscapeMarkup(portfolio.members[static_cast<size_t>(k)].name) + "\\f";
        if (k == c - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");

    struct Table {
        const char* title;
        const std::vector<ccData>* list;
    };
    const Table tables[] = {
        {"\\bCorrelations Based on Daily Returns", &portfolio.dailyCorrelations},
        {"\\bCorrelations Based on Monthly Returns", &portfolio.monthlyCorrelations},
        {"\\bCorrelations Based on Annual Returns", &portfolio.annualCorrelations},
        {"\\bCorrelations Based on Detrended Equity Curves", &portfolio.detrendedCorrelations},
    };
    const size_t cc = static_cast<size_t>(c);
    // One c × c buffer serves all four tables; the fill below resets it per table.
    std::vector<double> matrix(cc * cc);
    // Number of distinct member pairs, e.g. 6 for 4 members; a list longer than that is ignored as
    // a whole and its table shows only NA and the diagonal.
    const size_t pairs = cc * (cc > 0 ? cc - 1 : 0) / 2;
    for (const Table& table : tables) {
        lines.push_back(table.title);
        std::string header = "\\n\\t  \\f";
        for (int32_t k = 1; k <= c; ++k)
            header += std::to_string(k) + "\\f";
        if (c == 0)
            header += "\\e";
        lines.push_back(std::move(header));
        // Every table starts afresh, so no coefficient of another table
        // shows under this heading.
        std::fill(matrix.begin(), matrix.end(), kNoCorrelation);
        for (size_t k = 0; k < cc; ++k)
            matrix[k * cc + k] = 1.0;
        const auto& list = *table.list;
        if (!list.empty() && list.size() <= pairs) {
            for (const ccData& d : list) {
                if (d.first < 0 || d.second < 0 || d.first >= c || d.second >= c)
                    continue;
                const size_t i = static_cast<size_t>(d.first);
                const size_t j = static_cast<size_t>(d.second);
                // Both mirror cells are written, so either pair order in the list fills the
                // matrix; a later duplicate pair overwrites an earlier one.
                matrix[i * cc + j] = d.correlation;
                matrix[j * cc + i] = d.correlation;
            }
        }
        for (size_t r = 0; r < cc; ++r) {
            std::string row = "\\n" + std::to_string(r + 1) + "\\f";
            for (size_t k = 0; k < cc; ++k) {
                const double v = matrix[r * cc + k];
                // Any value whose truncation is -99, that is from just above -100 up to -99,
                // prints as NA, which covers the reset value.
                row += (std::trunc(v) == -99.0 ? std::string("NA") : RatioText(v, lcid)) + "\\f";
            }
            if (r + 1 == cc)
                row += "\\e";
            lines.push_back(std::move(row));
        }
        lines.push_back("\\s");
    }
}

} // namespace keq
