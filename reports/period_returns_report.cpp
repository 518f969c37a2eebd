/*
 * Builds the four period-return tables as markup lines from one statistics object's annual,
 * monthly, weekly and daily rows. AppendPeriodReturnTables calls AppendTable once per period kind
 * in a fixed order. AppendTable writes a heading and a column header. When trades are in time
 * order it also derives every column oldest first, prints the rows newest first and closes with a
 * mean row and a sample-deviation row. Label gives each row's first-column text from its
 * period-end date, and BuildPeriodReturnsReport empties the output before feeding in a market
 * system's all-trades statistics.
 */
#include "reports/period_returns_report.h"

#include <array>
#include <cmath>

#include "engine/market_system.h"
#include "engine/series_stats.h"
#include "reports/report_numbers.h"

namespace keq {

namespace {

enum class Table { Annual, Monthly, Weekly, Daily };

// Annual rows show only the year and monthly rows show "month-year". Weekly and daily rows use
// month/day/year without zero padding.
std::string Label(Table table, const OleDate& end)
{
    auto mdy = [](const OleDate& d) {
        return std::to_string(d.month()) + "/" + std::to_string(d.day()) + "/" +
            std::to_string(d.year());
    };
    switch (table) {
        case Table::Annual:
            return std::to_string(end.year());
        case Table::Monthly:
            return std::to_string(end.month()) + "-" + std::to_string(end.year());
        case Table::Weekly: {
            // An invalid end date is shown as it is, with no week-start arithmetic on it.
            if (!end.isValid())
                return mdy(end);
            // The Sunday of the week, but never in the year before the end.
            OleDate first(end.value() - (end.dayOfWeek() - 1));
            // Steps forward one day at a time, at most seven times, so a week that begins in the
            // previous year is labelled with the first day of the end date's year.
            for (int i = 0; i < 7 && first.isValid() && first.year() < end.year(); ++i)
                first = OleDate(first.value() + 1);
            return mdy(first);
        }
        case Table::Daily:
            return mdy(end);
    }
    // Reached only for a value outside the four enumerators, and gives an empty label.
    return std::string();
}

void AppendTable(Table table, const char* heading, const char* first,
                 const std::vector<PeriodRes>& rows, double startingEquity, bool chronological,
                 Lcid lcid, std::vector<std::string>& lines)
{
    // Only the annual table has a Sharpe column, in the header and in the printed values.
    const bool sharpe = table == Table::Annual;
    lines.push_back(heading);
    lines.push_back(std::string("\\t\\b") + first +
                    "\\fNet Profit\\fAdd/With\\fEnd Equity\\fReturn(%)\\fDrawdown\\fDrawdown(%)\\f"
                    "Trades\\fWins(%)\\fP Fac\\f" +
                    (sharpe ? "Sharpe\\f" : ""));
    // Unordered trades get a header-only table closed by the end mark, so no period values are
    // derived from them.
    if (!chronological) {
        lines.push_back("\\e");
        lines.push_back("\\s");
        return;
    }
    // Value columns: net profit, add/with, end equity, return, drawdown,
    // drawdown %, trades, wins %, profit factor, sharpe.
    constexpr int kColumns = 10;
    const int n = static_cast<int>(rows.size());
    std::array<std::vector<double>, kColumns> values;
    for (auto& v : values)
        v.resize(n);
    double previous = startingEquity;
    for (int i = 0; i < n; ++i) {
        const PeriodRes& r = rows[i];
        // Worked example: starting equity 10000 and a first row ending at 11500 with 500 added
        // give a net profit of 1000 and a return of 10%. The next row then measures against 11500.
        const double net = r.endEquity - r.addWith - previous;
        values[0][i] = net;
        values[1][i] = r.addWith;
        values[2][i] = r.endEquity;
        // Only a previous equity of exactly zero is guarded against division; a negative one still
        // divides.
        values[3][i] = std::fabs(previous) > 0.0 ? net / previous * 100.0 : 0.0;
        values[4][i] = r.maxDD;
        values[5][i] = r.maxDDPct;
        values[6][i] = r.trades;
        values[7][i] = r.winPct;
        values[8][i] = r.profitFactor;
        values[9][i] = r.sharpe;
        previous = r.endEquity;
    }
    // Ten columns for the annual table and nine otherwise; the Sharpe values are still filled but
    // not printed.
    const int columns = sharpe ? kColumns : kColumns - 1;
    // Trades print as a count in period rows but as a ratio in the summary rows, whose mean and
    // deviation can be fractional.
    auto text = [&](int c, double v, bool summary) {
        switch (c) {
            case 0:
            case 1:
            case 2:
            case 4:
                return MoneyText(v, lcid);
            case 6:
                return summary ? RatioText(v, lcid) : CountText(v, lcid);
            default:
                return RatioText(v, lcid);
        }
    };
    // Values were built oldest first so that `previous` chains correctly; printing runs backwards
    // to put the newest period on top.
    for (int i = n - 1; i >= 0; --i) {
        std::string row = "\\n" + Label(table, rows[i].periodEnd) + "\\f";
        for (int c = 0; c < columns; ++c)
            row += text(c, values[c][i], false) + "\\f";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
    std::string average = "\\bAve\\f";
    std::string deviation = "SD\\f";
    for (int c = 0; c < columns; ++c) {
        average += text(c, SeriesMean(values[c].data(), n), true) + "\\f";
        deviation += text(c, SampleStdDev(values[c].data(), n), true) + "\\f";
    }
    lines.push_back(std::move(average));
    // The end mark on the deviation row closes the table.
    lines.push_back(deviation + "\\e");
    lines.push_back("\\s");
}

} // namespace

// Each table's heading is written even when its body is left out.
void AppendPeriodReturnTables(const PerfStats& stats, double startingEquity, bool chronological,
                              Lcid lcid, std::vector<std::string>& lines)
{
    AppendTable(Table::Annual, "\\hAnnual Returns", "Year", stats.annual, startingEquity,
                chronological, lcid, lines);
    AppendTable(Table::Monthly, "\\hMonthly Returns", "Month", stats.monthly, startingEquity,
                chronological, lcid, lines);
    AppendTable(Table::Weekly, "\\hWeekly Returns", "Week", stats.weekly, startingEquity,
                chronological, lcid, lines);
    AppendTable(Table::Daily, "\\hDaily Returns", "Day", stats.daily, startingEquity, chronological,
                lcid, lines);
}

void BuildPeriodReturnsReport(const MarketSystem& system, std::vector<std::string>& lines)
{
    lines.clear();
    AppendPeriodReturnTables(system.analysis.statsAll, system.analysis.startingEquity,
                             system.sequence.IsChronological() != 0, system.accountLcid, lines);
}

} // namespace keq
