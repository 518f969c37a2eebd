#pragma once
// The texts of the data tip for a point of the chart, and the status-bar
// line the views compose from them. Reads the last run; changes nothing.
#include <string>

#include "charts/core/equity_chart.h"

namespace keq {

struct DataTipTexts {
    std::string trade, member, exitDate, account, movingAverage, drawdown, size, profit, date,
        equity, high, mid, low;
    int maShown = 0;
    int tradeType = 0;
};

// Market system: the texts for the pixel (x, y) of `chart`.
DataTipTexts FormatDataTip(const KEQ2Chart& chart, const MarketSystem& system, int x, int y);
// Portfolio: on a date axis the date under the pointer is searched among
// the point dates of `displayed`, the system the view shows (one charted
// member, or the combined system); either way the trade found is numbered
// on the combined trade axis.
DataTipTexts FormatDataTip(const PortChart& chart, const Portfolio& portfolio,
                           const MarketSystem& displayed, int x, int y);

// The status-bar line, and the chart's tip (the size line gains its label
// or becomes the trade's kind).
std::string DataTipStatusText(const DataTipTexts& t, int equityType, bool portfolio);
ChartTip DataTipForChart(const DataTipTexts& t, int equityType);

} // namespace keq
