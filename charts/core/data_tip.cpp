/*
 * Builds the data-tip texts for the point under the pointer. PixelToData maps the pixel to a trade
 * number, date and equity, and small fillers turn the run's values at that trade into labelled,
 * locale-formatted strings. The portfolio overload numbers the trade on the combined system's
 * axis. It then reads account values either from the combined system (display mode not 0) or from
 * the member that made the trade, at that member's own point. DataTipStatusText and
 * DataTipForChart only arrange the finished texts, one for the status bar and one for the chart's
 * tip box.
 */
#include "charts/core/data_tip.h"

#include <span>

#include "engine/market_system.h"
#include "engine/series_stats.h"
#include "platform/date_text.h"
#include "portfolio/portfolio.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"

namespace keq {

namespace {

// Both formatting flags are set for money amounts; Whole below clears both, for counts such as
// trade numbers, member numbers and sizes.
std::string Money(double v, Lcid lcid)
{
    return FormatLocaleNumber(v, true, true, lcid);
}

std::string Whole(double v, Lcid lcid)
{
    return FormatLocaleNumber(v, false, false, lcid);
}

// Values after point `t` of `s` (0 beyond the run).
struct PointValues {
    double account = 0.0, dd = 0.0, ddPct = 0.0;
};

PointValues ValuesAt(const MarketSystem& s, int t)
{
    PointValues v;
    // A t of -1, or one at or past pointCount, leaves all three values at 0 instead of reading
    // outside the run.
    if (t >= 0 && t < s.pointCount) {
        v.account = s.GetEquityAt(t);
        v.dd = s.GetDrawdown(t);
        v.ddPct = s.GetPercentDrawdown(t);
    }
    return v;
}

void FillTradeTexts(DataTipTexts& out, const MarketSystem& s, int t, Lcid lcid)
{
    // Trade numbers count from 1 and the per-trade arrays from 0, so trade t reads its units and
    // profit at index t - 1. Trade 0, the starting point, leaves every trade text empty.
    if (t <= 0)
        return;
    const std::string date = FormatDateText(s.GetTradeDate(t), lcid, 0);
    // The exit-date line appears only when formatting gives a non-empty text.
    if (!date.empty())
        out.exitDate = "Exit Date: " + date;
    out.trade = "Trade: " + Whole(t, lcid) + " ";
    out.size = Whole(s.GetUnitsAt(t - 1), lcid);
    out.profit = "Pos PL: " + Money(s.GetTradeProfit(t - 1), lcid);
}

void FillAccountTexts(DataTipTexts& out, const PointValues& v, int equityType, Lcid lcid)
{
    // A non-zero equityType is the Monte Carlo display, where the account value is that of the
    // current sequence.
    out.account = (equityType != 0 ? "Curr Seq: " : "Account: ") + Money(v.account, lcid);
    out.drawdown = "DD: " + Money(v.dd, lcid) + " (" + FormatSignificant(v.ddPct, 3, lcid) + "%)";
}

std::string MovingAverageText(const MarketSystem& s, int last, Lcid lcid)
{
    double value = 0.0;
    // The series is cut to what both pointCount and the stored curve hold. `last` must leave one
    // more point after it, so the final point, negative indexes and a failed MovingAverage all
    // show NA.
    const int points = std::min<int>(s.pointCount, static_cast<int>(s.equityCurve.size()));
    if (last >= 0 && last + 1 < points &&
        MovingAverage(s.analysis, std::span<const double>(s.equityCurve.data(), points), last,
                      s.analysis.maLength, value))
        return "MA: " + Money(value, lcid);
    return "MA: NA";
}

void FillMonteCarloTexts(DataTipTexts& out, const MarketSystem& s, int point, Lcid lcid)
{
    // A curve shorter than the run gives an empty line at that point rather than reading past its
    // end.
    auto at = [&](const std::vector<double>& curve, const char* label) {
        return point >= 0 && point < static_cast<int>(curve.size())
            ? label + Money(curve[point], lcid)
            : std::string();
    };
    out.high = at(s.mcHighCurve, "High Equity: ");
    out.mid = at(s.mcMidCurve, "Mid Equity: ");
    out.low = at(s.mcLowCurve, "Low Equity: ");
}

void FillPointerTexts(DataTipTexts& out, const EquityChart& chart, const ChartHit& hit, Lcid lcid)
{
    // The date line exists only on a date axis, the only case in which PixelToData sets hit.date.
    if (chart.dateAxis())
        out.date = "Date: " + FormatDateText(OleDate(hit.date), lcid, 0);
    out.equity = "Equity: " + Money(hit.equity, lcid);
}

// The type of trade number t (from 1); 0 (Regular) outside the order.
int TypeOfTradeNumber(const Sequence& seq, int t)
{
    // Trade t sits at order index t - 1, so trade 1 reads index 0.
    return t <= 0 ? 0 : TradeTypeAt(seq, t - 1);
}

} // namespace

DataTipTexts FormatDataTip(const KEQ2Chart& chart, const MarketSystem& s, int x, int y)
{
    DataTipTexts out;
    const Lcid lcid = s.accountLcid;
    const ChartHit hit = chart.PixelToData(x, y, s);
    const int t = hit.trade;
    out.tradeType = TypeOfTradeNumber(s.sequence, t);
    FillPointerTexts(out, chart, hit, lcid);
    FillTradeTexts(out, s, t, lcid);
    FillAccountTexts(out, ValuesAt(s, t), chart.equityType, lcid);
    if (chart.showMovingAverage) {
        out.maShown = 1;
        // The average uses the same t - 1 offset as the per-trade arrays.
        out.movingAverage = MovingAverageText(s, t - 1, lcid);
    }
    // Monte Carlo lines need that display and a real trade; point 0 shows none.
    if (chart.equityType != 0 && t > 0)
        FillMonteCarloTexts(out, s, t, lcid);
    return out;
}

DataTipTexts FormatDataTip(const PortChart& chart, const Portfolio& p,
                           const MarketSystem& displayed, int x, int y)
{
    DataTipTexts out;
    const MarketSystem& c = p.combined;
    const Lcid lcid = c.accountLcid;
    const ChartHit hit = chart.PixelToData(x, y, displayed);
    const int q = hit.trade;
    out.tradeType = TypeOfTradeNumber(c.sequence, q);
    FillPointerTexts(out, chart, hit, lcid);
    int member = -1;
    // memberOfTrade holds, at index q - 1, the member that made combined trade q. It is shown from
    // 1, so member 0 reads "MS: 1". A q beyond the map leaves member at -1 and no member text.
    if (q >= 1 && q - 1 < static_cast<int>(p.memberOfTrade.size())) {
        member = p.memberOfTrade[q - 1];
        out.member = "MS: " + Whole(member + 1, lcid);
    }
    if (q > 0)
        out.trade = "Trade: " + Whole(q, lcid) + " ";
    // A displayMode other than 0 charts the whole portfolio, and values come from the combined
    // system at q. Otherwise the owning member's curve is read. The tip then stops after the
    // pointer, trade and member texts when that member is missing or not charted.
    const bool whole = p.settings.displayMode != 0;
    const MarketSystem* source = &c;
    int point = q;
    if (!whole) {
        if (q < 1 || member < 0 || member >= static_cast<int>(p.members.size()) ||
            !p.settings.IsChartSelected(member))
            return out;
        source = &p.members[member];
        // positionInMember gives the trade's index within its member's order, so its point in the
        // member is one more. A q past the map falls back to index 0, which is point 1.
        const int s =
            q - 1 < static_cast<int>(p.positionInMember.size()) ? p.positionInMember[q - 1] : 0;
        point = s + 1;
    }
    // FillTradeTexts takes exit date, size and profit from the combined system; the trade text
    // built above is put back over whatever it writes.
    const std::string trade = out.trade;
    FillTradeTexts(out, c, q, lcid);
    out.trade = trade;
    FillAccountTexts(out, ValuesAt(*source, point), chart.equityType, lcid);
    // With more than one member charted, no single curve's average or Monte Carlo bands apply. So
    // a member display shows "MA: NA" and no Monte Carlo lines.
    const bool single = p.settings.CountChartSelected() == 1;
    if (chart.showMovingAverage) {
        out.maShown = 1;
        if (whole)
            out.movingAverage = MovingAverageText(c, q - 1, lcid);
        else
            out.movingAverage = single ? MovingAverageText(*source, point - 1, lcid) : "MA: NA";
    }
    if (chart.equityType != 0 && q >= 1 && (whole || single))
        FillMonteCarloTexts(out, *source, point, lcid);
    return out;
}

// Each piece is followed by two spaces, empty pieces included. A Monte Carlo display ends at the
// account text. Otherwise the drawdown closes the line, followed by the trade's kind: type 1 a
// cost or fee, 2 or 3 an addition or withdrawal. Other types show the size, which a portfolio line
// adds only when a size text exists.
std::string DataTipStatusText(const DataTipTexts& t, int equityType, bool portfolio)
{
    std::string s;
    auto piece = [&s](const std::string& text) { s += text + "  "; };
    if (!t.date.empty())
        piece(t.date);
    piece(t.equity);
    piece(t.trade);
    if (portfolio)
        piece(t.member);
    if (!t.exitDate.empty())
        piece(t.exitDate);
    if (equityType != 0) {
        piece(t.high);
        piece(t.mid);
        piece(t.low);
        piece(t.account);
        return s;
    }
    piece(t.account);
    if (t.maShown)
        piece(t.movingAverage);
    s += t.drawdown;
    if (t.tradeType == 1)
        s += "  Cost/Fee";
    else if (t.tradeType == 2 || t.tradeType == 3)
        s += "  Addition/Withdrawal";
    else if (!portfolio || !t.size.empty())
        s += "  Size: " + t.size;
    return s;
}

// Copies the texts into the chart's tip. TipLines later picks which of them to show for the
// display type. The size line gets its "Position Size:" label here, or the trade's kind instead.
ChartTip DataTipForChart(const DataTipTexts& t, int equityType)
{
    ChartTip tip;
    tip.trade = t.trade;
    tip.system = t.member;
    tip.exitDate = t.exitDate;
    tip.account = t.account;
    tip.movingAverage = t.movingAverage;
    tip.showMovingAverage = t.maShown != 0;
    tip.drawdown = t.drawdown;
    if (t.tradeType == 1)
        tip.position = "  Cost/Fee";
    else if (t.tradeType == 2 || t.tradeType == 3)
        tip.position = "  Addition/Withdrawal";
    else if (!t.size.empty())
        tip.position = "Position Size: " + t.size;
    tip.positionPL = t.profit;
    tip.date = t.date;
    tip.equity = t.equity;
    tip.high = t.high;
    tip.mid = t.mid;
    tip.low = t.low;
    (void)equityType;
    return tip;
}

} // namespace keq
