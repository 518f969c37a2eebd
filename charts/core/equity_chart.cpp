/*
 * Lays out and draws the equity chart of one market system (KEQ2Chart) and of a portfolio
 * (PortChart), both on the shared EquityChart. Layout must run before Draw. It applies the display
 * fall-backs, sets logical units of 1440 per inch from the device resolution, measures text for
 * the margins and gathers the data range. It then computes the equity axis and either a date axis
 * or a trade axis with a size panel under the equity panel. DataToPixel, SizeToPixel and
 * PixelToData convert through the axis fields Layout left. Draw then paints axes, curves, Monte
 * Carlo bands, moving average, ideal curve, size bars, legend and overlays, while fall-backs reach
 * the caller through ChartEffects.
 */
#include "charts/core/equity_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "charts/core/chart_scales.h"
#include "engine/market_system.h"
#include "engine/series_stats.h"
#include "platform/c_format.h"
#include "platform/codec_1252.h"
#include "platform/date_text.h"
#include "platform/locale_info.h"
#include "portfolio/portfolio.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"
#include "platform/paths.h"
#include "engine/metric_id.h"
#include "framework/colour_contrast.h"

namespace keq {

namespace {

// dataMin starts at this value and dataMax at its negative, so the first real value taken by the
// min/max scans replaces each.
constexpr double kFloatMax = 3.4028234663852886e38;
constexpr char kKeqCaption[] = "KEQ";
constexpr char kMonteCarloInvalid[] =
    "Monte Carlo plotting is no longer valid. Please re-run Monte Carlo analysis.";
constexpr char kLogUnavailable[] = "Log plotting unavailable. Negative or zero equity values.";
constexpr char kPortfolioMonteCarloOnly[] =
    "For portfolios, Monte Carlo plotting is only available when the portfolio equity curve is "
    "plotted.";
// In COLORREF byte order: red lowest, blue highest.
constexpr ColorRef kGridColor = 0xA4A0A0;

// A logical length from a double, kept inside int so that values far
// outside a zoomed axis still map (and are clipped) instead of wrapping.
int ClampToInt(double v)
{
    // v == v is false only for NaN, which maps to 0.
    if (!(v == v))
        return 0;
    // The conversion truncates; clamping first or after gives the same int.
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// floor(v + 0.5) without a library call: a bar's or marker's whole pixel.
long NearestPixel(double v)
{
    // The cast truncates toward zero, so for a negative fraction it lands one above the floor and
    // is corrected: v = -1.7 gives f = -1.2, r = -1, f < r, result -2.
    const double f = v + 0.5;
    const long r = static_cast<long>(f);
    return r - (f < static_cast<double>(r) ? 1 : 0);
}

// One axis of DataToPixel and SizeToPixel with the span's division done
// once: (length / span) * (v - min) is the same operations in the same
// order as dividing per point, so the same logical coordinates.
class AxisMap {
public:
    // A zero span marks the axis flat and maps every value to 0 without dividing. Example: length
    // 1000 over 0..50 gives scale 20, so 12.5 maps to 250.
    AxisMap(int length, double min, double max)
        : min_(min), flat_(max - min == 0.0), scale_(flat_ ? 0.0 : length / (max - min))
    {
    }
    int operator()(double v) const { return flat_ ? 0 : ClampToInt(scale_ * (v - min_)); }

private:
    double min_;
    bool flat_;
    double scale_;
};

// A logical to device conversion that remembers its last result: neighbouring
// points of a dense series often share a logical coordinate, and each repeat
// then saves a division. ClampToInt never gives INT_MIN, so it marks "none".
template <typename Convert>
class LastConversion {
public:
    explicit LastConversion(Convert convert) : convert_(convert) { }
    auto operator()(int v)
    {
        if (v != last_) {
            last_ = v;
            value_ = convert_(v);
        }
        return value_;
    }

private:
    Convert convert_;
    int last_ = std::numeric_limits<int>::min();
    // Holds the converter's result type; it is read only after the first call, since last_ starts
    // at INT_MIN, which no argument matches.
    decltype(std::declval<Convert>()(0)) value_{};
};

// A system's GetPortfolioPosition, GetEquityAt and GetUnitsAt for the loops
// over every trade: the same values, the bounds taken once instead of in an
// out-of-line call per trade.
class TradeValues {
public:
    // equityEnd_ is the smaller of pointCount and the stored curve's size, and unitsEnd_ the
    // smaller of pointCount + 1 and tradeUnits' size, both at least 0. Indexes outside read 0.
    explicit TradeValues(const MarketSystem& ms)
        : ms_(ms), equityEnd_(Bound(ms.pointCount, ms.equityCurve.size())),
          unitsEnd_(Bound(static_cast<int64_t>(ms.pointCount) + 1, ms.tradeUnits.size()))
    {
    }
    double Position(int n) const
    {
        // Without a position map a trade's own number is its x. Otherwise trade n reads map[n - 1]
        // plus 1, so positions count from 1; n past the map reuses its last entry, and n < 1 gives
        // 0. Example: map {4, 9}, n = 2 gives 10.
        const std::vector<int32_t>& map = ms_.portfolioPositions;
        if (map.empty())
            return n;
        if (n < 1)
            return 0.0;
        return static_cast<double>(map[std::min<std::size_t>(n, map.size()) - 1]) + 1.0;
    }
    double Equity(int k) const { return k >= 0 && k < equityEnd_ ? ms_.equityCurve[k] : 0.0; }
    int Units(int k) const { return k >= 0 && k < unitsEnd_ ? ms_.tradeUnits[k] : 0; }

private:
    // Taken in 64 bits, so pointCount + 1 cannot overflow int before the clamp.
    static int Bound(int64_t end, std::size_t size)
    {
        return static_cast<int>(std::clamp<int64_t>(end, 0, static_cast<int64_t>(size)));
    }
    const MarketSystem& ms_;
    int equityEnd_, unitsEnd_;
};

double Metric(const MarketSystem& ms, int id, double fallback)
{
    try {
        // A metric GetMetric throws for falls back to the caller's value, so a run without
        // statistics still gets a range.
        return ms.analysis.statsAll.GetMetric(id);
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string NumberText(double v, Lcid lcid)
{
    return FormatLocaleNumber(v, false, false, lcid);
}

// The currency symbol of the y title: at most four UTF-16 units, blanks
// trimmed; a lookup that fails or does not fit gives no symbol.
std::string CurrencySymbol(Lcid lcid)
{
    std::string s;
    try {
        s = GetLocaleCurrencySymbol(lcid);
    } catch (const std::exception&) {
        return {};
    }
    if (Utf16Length(s) > 4)
        return {};
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(' ');
    // Only leading and trailing blanks are cut; inner ones stay.
    return s.substr(first, last - first + 1);
}

const std::vector<PeriodRes>& PeriodRows(const MarketSystem& ms, int plotType)
{
    const PerfStats& s = ms.analysis.statsAll;
    // Plot types 1, 2 and 3 give the daily, weekly and monthly rows; any other value gives the
    // annual rows.
    switch (plotType) {
        case 1:
            return s.daily;
        case 2:
            return s.weekly;
        case 3:
            return s.monthly;
        default:
            return s.annual;
    }
}

bool MonteCarloUsable(const MarketSystem& ms)
{
    // The Monte Carlo display needs the valid flag and all three curves non-empty.
    return ms.analysis.monteCarloValid && !ms.mcHighCurve.empty() && !ms.mcLowCurve.empty() &&
        !ms.mcMidCurve.empty();
}

// The Part's fall-backs run in an order that cannot contradict: Monte
// Carlo first, then the period plot is checked against the display that
// will actually be drawn.
void PeriodFallback(EquityChart& chart, KEQ2ChartFormat& format, const Sequence& seq,
                    ChartEffects& effects)
{
    // Only the current-sequence display falls back here: a period plot needs a chronological
    // sequence. An unordered one returns chart and format to plot type 0 and reports the
    // sequence's date-range error.
    if (chart.equityType == 0 && chart.plotType != 0 && !seq.IsChronological()) {
        chart.plotType = 0;
        format.plotType = 0;
        effects.formatChanged = true;
        effects.messages.push_back({seq.GetDateRangeError(), kKeqCaption, kIconInformation});
    }
}

// Back to the current sequence when the Monte Carlo display cannot be
// drawn; curves that are gone also clear the system's valid flag.
void MonteCarloFallback(EquityChart& chart, KEQ2ChartFormat& format, MarketSystem& ms,
                        const char* message, ChartEffects& effects)
{
    chart.equityType = 0;
    format.equityType = 0;
    if (ms.mcHighCurve.empty() || ms.mcLowCurve.empty() || ms.mcMidCurve.empty()) {
        ms.analysis.monteCarloValid = 0;
        effects.monteCarloInvalidated = true;
    }
    effects.formatChanged = true;
    effects.messages.push_back({message, kKeqCaption, kIconInformation});
    // Once back on the current sequence, the period-plot rule applies and is checked again.
    PeriodFallback(chart, format, ms.sequence, effects);
}

} // namespace

void ChartEffects::merge(const ChartEffects& other)
{
    // Flags are OR-ed and messages appended, so merging never clears an earlier effect.
    formatChanged = formatChanged || other.formatChanged;
    monteCarloInvalidated = monteCarloInvalidated || other.monteCarloInvalidated;
    messages.insert(messages.end(), other.messages.begin(), other.messages.end());
}

std::vector<std::string> TipLines(const ChartTip& tip, int equityType, bool portfolio)
{
    // Lines come in a fixed order. High, mid and low appear only on the Monte Carlo display;
    // profit, moving average, drawdown and position only on the current sequence. The account line
    // is always added, even when empty. A portfolio puts trade and member on one line, three
    // spaces apart.
    std::vector<std::string> lines;
    auto add = [&](const std::string& s, bool when) {
        if (when)
            lines.push_back(s);
    };
    add(tip.date, !tip.date.empty());
    add(tip.equity, !tip.equity.empty());
    if (portfolio) {
        const std::string joined = tip.trade.empty() ? tip.system : tip.trade + "   " + tip.system;
        add(joined, !joined.empty());
    } else {
        add(tip.trade, !tip.trade.empty());
    }
    add(tip.exitDate, !tip.exitDate.empty());
    add(tip.positionPL, !tip.positionPL.empty() && equityType == 0);
    add(tip.high, !tip.high.empty() && equityType != 0);
    add(tip.mid, !tip.mid.empty() && equityType != 0);
    add(tip.low, !tip.low.empty() && equityType != 0);
    add(tip.account, true);
    add(tip.movingAverage, tip.showMovingAverage && equityType == 0);
    add(tip.drawdown, equityType == 0);
    add(tip.position, !tip.position.empty() && equityType == 0);
    return lines;
}

EquityChart::EquityChart() = default;

void EquityChart::CopyFormat(KEQ2ChartFormat& f, const Sequence& sequence)
{
    // Copies the saved format into the chart's display fields and builds the title from the
    // sequence.
    showGrid = f.showGrid;
    showMarkers = f.showMarkers;
    showMovingAverage = f.showMovingAverage;
    showIdeal = f.showIdeal;
    fillArea = f.fillArea;
    showNewHighs = f.showNewHighs;
    newHighColor = f.newHighColor;
    logScale = f.logScale;
    plotType = f.plotType;
    equityColor = f.equityColor;
    sizeColor = f.sizeColor;
    maColor = f.maColor;
    idealColor = f.idealColor;
    f.GetFontFaces(labelFace, titleFace);
    labelPointSize = f.labelPointSize;
    titlePointSize = f.titlePointSize;
    equityWidth = f.equityWidth;
    maWidth = f.maWidth;
    idealWidth = f.idealWidth;
    userSplit = f.userSplit;
    sizePanelHeight = f.splitHeight;
    title = f.GetTitle(sequence);
    equityType = f.equityType;
    // A period plot opening on the current sequence stores the split height in hiddenPanelSplit.
    if (plotType != 0 && equityType == 0)
        hiddenPanelSplit = sizePanelHeight;
}

void EquityChart::CopyOptions(const KEQ2ChartFormat& f)
{
    // Only the three display options; colours, fonts and split stay as they are.
    logScale = f.logScale;
    plotType = f.plotType;
    equityType = f.equityType;
}

CanvasFont EquityChart::LabelFont(bool bold) const
{
    CanvasFont font;
    font.face = labelFace;
    // Heights are logical (20 per point), turned into pixels through unitsPerPixelY and kept at
    // least 1. Example: 10 pt at 96 ppi is 200 / 15 = 13.3, so 13 pixels.
    font.pixelHeight = std::max(1, static_cast<int>(std::lround(labelHeight / unitsPerPixelY)));
    font.bold = bold;
    return font;
}

CanvasFont EquityChart::TitleFont() const
{
    CanvasFont font;
    font.face = titleFace;
    font.pixelHeight = std::max(1, static_cast<int>(std::lround(titleHeight / unitsPerPixelY)));
    return font;
}

CanvasFont EquityChart::TipFont() const
{
    CanvasFont font;
    font.face = tipFace;
    // tipPointSize x 20 is the logical height, as for the other fonts.
    font.pixelHeight =
        std::max(1, static_cast<int>(std::lround(tipPointSize * 20 / unitsPerPixelY)));
    return font;
}

void EquityChart::PlaceDevice(int ppiX, int ppiY)
{
    // A resolution below 1 is taken as 1 so the divisions below stay defined. The fixed lengths
    // are whole logical units: at 96 ppi a pixel is 15, a marker 90, a tick 45, the widest bar
    // 180.
    ppiX = std::max(1, ppiX);
    ppiY = std::max(1, ppiY);
    unitsPerPixel = 1440.0 / ppiX;
    unitsPerPixelY = 1440.0 / ppiY;
    auto unitsX = [ppiX](int count) { return static_cast<int>(count * 1440.0 / ppiX); };
    auto unitsY = [ppiY](int count) { return static_cast<int>(count * 1440.0 / ppiY); };
    onePixel = unitsX(1);
    markerSize = unitsX(6);
    tickLength = unitsX(3);
    maxBarWidth = unitsX(12);
    textGap = unitsY(1);
    minBarHeight = unitsY(1);
    barGap = unitsY(1);
    labelHeight = labelPointSize * 20;
    titleHeight = titlePointSize * 20;
}

void EquityChart::PlaceMargins(TextMeasure& measure, int width, int height, Lcid lcid)
{
    // Needs PlaceDevice and a data range first.
    widthPx_ = width;
    heightPx_ = height;
    const CanvasFont label = LabelFont();
    const CanvasFont bold = LabelFont(true);
    const double wMax = measure.textWidth(label, NumberText(dataMax, lcid)) * unitsPerPixel;
    const double wMin = measure.textWidth(label, NumberText(dataMin, lcid)) * unitsPerPixel;
    // A sample with digits and long month names stands for the tallest axis label.
    const int sampleH =
        static_cast<int>(measure.textHeight(label, "9,999OctoberJuly") * unitsPerPixelY);
    const int xTitleH = static_cast<int>(measure.textHeight(bold, xTitle) * unitsPerPixelY);
    // The y title is turned upright, so its height lies across the page.
    const int yTitleH = static_cast<int>(measure.textHeight(bold, yTitle) * unitsPerPixel);
    const int titleH = static_cast<int>(measure.textHeight(TitleFont(), title) * unitsPerPixelY);
    const CanvasFont tipFont = TipFont();
    // Tip metrics stay in pixels; the character width is the sample's width over its 41
    // characters, rounded up.
    tipLineHeight = static_cast<int>(std::lround(measure.textHeight(tipFont, "WypqQ/")));
    tipCharWidth = static_cast<int>(
        std::ceil(measure.textWidth(tipFont, "DD: $98,000.44 (88.8%)8/30/2008 8:44:00AM") / 41.0));

    // Wide enough for the wider of the range's end labels, the tick, the upright y title, four
    // pixels and a gap.
    leftMargin =
        static_cast<int>(std::max(wMax, wMin)) + tickLength + yTitleH + 4 * onePixel + textGap;
    bottomMargin = tickLength + textGap + onePixel + sampleH;
    // The x title row is needed only on the trade plot or the Monte Carlo display.
    if (plotType == 0 || equityType != 0)
        bottomMargin += xTitleH;
    topMargin = std::max(titleH + 2 * textGap, sampleH / 2 + textGap);

    // The origin is in device pixels at the plot's bottom-left; plotWidth and plotHeight are
    // logical.
    originX = static_cast<int>(leftMargin / unitsPerPixel);
    originY = height - static_cast<int>(bottomMargin / unitsPerPixelY);
    plotWidth = static_cast<int>(width * unitsPerPixel) - leftMargin - onePixel;
    plotHeight = static_cast<int>(height * unitsPerPixelY) - bottomMargin - topMargin;

    // No size panel on a period plot, a Monte Carlo display or an equity-only zoom. A size-only
    // zoom gives it the whole plot. Otherwise it is a quarter of the plot, unless the user dragged
    // a split, whose height is kept.
    if (plotType != 0 || equityType != 0 || (equityZoom && !sizeZoom))
        sizePanelHeight = 0;
    else if (sizeZoom && !equityZoom)
        sizePanelHeight = plotHeight;
    else if (!userSplit)
        sizePanelHeight = static_cast<int>(plotHeight * 0.25);
    // Draw paints nothing but background and busy text unless both sides exceed one pixel.
    plotValid = plotWidth > onePixel && plotHeight > onePixel;
}

double EquityChart::AxisValue(double money) const
{
    if (!logScale)
        return money;
    // Non-positive money has no logarithm; -1e9 puts it far below any axis, so it maps off the
    // plot and is clipped.
    return money > 0.0 ? std::log10(money) : -1.0e9;
}

void EquityChart::ComputeEquityAxis(ChartEffects& effects, KEQ2ChartFormat& format)
{
    double lo = dataMin, hi = dataMax;
    // A zoom's equity range is used in either order of its ends.
    if (equityZoom) {
        lo = std::min(zoomEquityLow, zoomEquityHigh);
        hi = std::max(zoomEquityLow, zoomEquityHigh);
    }
    const int panel = plotHeight - sizePanelHeight;
    // The linear axis is always computed, because its top becomes the log axis's top.
    AxisScale axis = LinearEquityAxis(lo, hi, panel, labelHeight);
    if (logScale) {
        // A zero span would give the log axis no range, so it is widened by minSpan first.
        if (std::fabs(hi - lo) == 0.0)
            hi = lo + minSpan;
        AxisScale logAxis;
        if (LogEquityAxis(std::min(lo, hi), axis.max, panel, labelHeight, logAxis)) {
            axis = logAxis;
        } else {
            // LogEquityAxis refuses a bottom at or below 0; log scale is then turned off in chart
            // and format, the linear axis stays, and the user is told.
            logScale = 0;
            format.logScale = 0;
            plotType = format.plotType;
            effects.formatChanged = true;
            effects.messages.push_back({kLogUnavailable, kKeqCaption, kIconExclamation});
        }
    }
    yMin = axis.min;
    yMax = axis.max;
    yStep = axis.step;
}

void EquityChart::ComputeDateAxis(TextMeasure& measure, const MarketSystem& dates, int n, int m,
                                  double rangeFirst, double rangeLast, bool useRange)
{
    const std::string sample =
        FormatDateText(OleDate::fromParts(2000, 12, 30), UserDefaultLcid(), kDateDateValueOnly);
    const double w = measure.textWidth(LabelFont(), sample) * unitsPerPixel;
    // Date labels are spaced at 1.3 label widths.
    const double nX = Divisions(plotWidth, w * 1.3);
    const double now = OleDate::now().value();
    if (equityZoom || sizeZoom) {
        // A zoom trade beyond the points takes the last point's date; with no points, the current
        // time.
        auto dateOf = [&](int point) {
            if (point < m && point >= 0)
                return dates.GetTradeDate(point).value();
            if (m > 0)
                return dates.GetTradeDate(m - 1).value();
            return now;
        };
        const double a = dateOf(zoomFirstTrade), b = dateOf(zoomLastTrade);
        xMin = std::min(a, b);
        xMax = std::max(a, b);
    } else if (n < 1) {
        xMin = now - 1.0;
        xMax = now;
    } else if (useRange) {
        xMin = rangeFirst;
        xMax = rangeLast;
    } else {
        xMin = dates.GetTradeDate(0).value();
        xMax = dates.GetTradeDate(std::max(0, m - 1)).value();
    }
    sizeXMin = xMin;
    sizeXMax = xMax;
    xStep = DateStep(xMin, xMax, nX);
}

void EquityChart::ComputeTradeAxis(TextMeasure& measure, double first, double last, int widthSample)
{
    const double w = measure.textWidth(LabelFont(), std::to_string(widthSample)) * unitsPerPixel;
    // Trade labels are spaced at three widths of the widest trade number.
    const double nX = Divisions(plotWidth, w * 3.0);
    if (equityZoom || sizeZoom) {
        xMin = std::min(zoomFirstTrade, zoomLastTrade);
        xMax = std::max(zoomFirstTrade, zoomLastTrade);
    } else {
        xMin = first;
        xMax = last;
    }
    sizeXMin = xMin;
    sizeXMax = xMax;
    xStep = TradeStep(xMin, xMax, nX);
    const double span = xMax - xMin;
    // Each trade's slot, less a gap each side, bounded by two gaps and maxBarWidth. Example at 96
    // ppi: plotWidth 9000 over span 100 gives slot 90, and 90 - 30 = 60.
    const int slot = span > 0.0 ? ClampToInt(plotWidth / span) : plotWidth;
    barWidth = std::min(maxBarWidth, std::max(2 * barGap, slot - 2 * barGap));
}

void EquityChart::ComputeSizeAxis(double lo, double hi)
{
    // A size zoom replaces the range, its top at least 1.
    if (sizeZoom) {
        lo = std::min(zoomSizeLow, zoomSizeHigh);
        hi = std::max(1.0, static_cast<double>(std::max(zoomSizeLow, zoomSizeHigh)));
    }
    const AxisScale axis = SizeAxis(lo, hi, sizePanelHeight, labelHeight);
    sizeMin = axis.min;
    sizeMax = axis.max;
    sizeStep = axis.step;
}

bool EquityChart::DataToPixel(double x, double y, int& lx, int& ly) const
{
    // Logical coordinates from the plot's bottom-left. The equity panel sits above the size panel,
    // so ly adds sizePanelHeight. The result tells whether the point lies inside both axes; the
    // coordinates are set either way.
    const double ys = yMax - yMin;
    lx = AxisMap(plotWidth, xMin, xMax)(x);
    ly = ys != 0.0 ? AxisMap(plotHeight - sizePanelHeight, yMin, yMax)(y) + sizePanelHeight : 0;
    return x >= xMin && x <= xMax && y >= yMin && y <= yMax;
}

bool EquityChart::SizeToPixel(double x, double size, int& lx, int& ly) const
{
    lx = AxisMap(plotWidth, sizeXMin, sizeXMax)(x);
    ly = AxisMap(sizePanelHeight, sizeMin, sizeMax)(size);
    return x >= sizeXMin && x <= sizeXMax && size >= sizeMin && size <= sizeMax;
}

PixelRect EquityChart::GetPlotRect() const
{
    // Device pixels: y grows downward, so the top is the origin less the height.
    return {originX, originY - static_cast<int>(plotHeight / unitsPerPixelY),
            originX + static_cast<int>(plotWidth / unitsPerPixel), originY};
}

bool EquityChart::HitDivider(int x, int y) const
{
    // d is the pointer's logical height above the plot bottom. A hit lies within dividerTolerance
    // inches of the split and over the plot's width.
    const int tolerance = static_cast<int>(unitsPerInch * dividerTolerance);
    const int d = static_cast<int>((originY - y) * unitsPerPixelY);
    const int dx = static_cast<int>((x - originX) * unitsPerPixel);
    return d >= sizePanelHeight - tolerance && d <= sizePanelHeight + tolerance && dx >= 0 &&
        dx <= plotWidth;
}

bool EquityChart::DragDivider(int x, int y, KEQ2ChartFormat& format, bool& formatChanged)
{
    formatChanged = false;
    const int d = static_cast<int>((originY - y) * unitsPerPixelY);
    const int dx = static_cast<int>((x - originX) * unitsPerPixel);
    // Only a point strictly inside the plot moves the split.
    if (!(d > 0 && d < plotHeight && dx > 0 && dx < plotWidth))
        return false;
    sizePanelHeight = d;
    userSplit = 1;
    // Unzoomed, the split is saved to the format. While zoomed it is not saved, and both zoom
    // flags are set so PlaceMargins keeps the dragged height rather than choosing one from a
    // single zoom.
    if (!equityZoom && !sizeZoom) {
        format.userSplit = 1;
        format.splitHeight = d;
        formatChanged = true;
    } else {
        equityZoom = 1;
        sizeZoom = 1;
    }
    return true;
}

void EquityChart::SetCrosshair(PixelPoint point)
{
    // The previous position is kept for repainting its lines.
    prevCrosshair = crosshair;
    const PixelRect r = GetPlotRect();
    // max keeps the clamp's upper bound not below its lower one when the rect is inverted.
    crosshair.x = std::clamp(point.x, r.left, std::max(r.left, r.right));
    crosshair.y = std::clamp(point.y, r.top, std::max(r.top, r.bottom));
}

std::vector<PixelRect> EquityChart::GetCrosshairRects(bool portfolio)
{
    // Returns the strips to repaint for the new and the previous crosshair. Each gets a 2-pixel
    // band across the plot each way, or only a 2x2 square when its line lies on the frame.
    const PixelRect r = GetPlotRect();
    std::vector<PixelRect> out;
    for (const PixelPoint& p : {crosshair, prevCrosshair}) {
        const PixelRect small{p.x - 1, p.y - 1, p.x + 1, p.y + 1};
        out.push_back(
            p.y == r.top || p.y == r.bottom ? small : PixelRect{r.left, p.y - 1, r.right, p.y + 1});
        out.push_back(
            p.x == r.left || p.x == r.right ? small : PixelRect{p.x - 1, r.top, p.x + 1, r.bottom});
    }
    prevTipBox = tipBox;
    const std::vector<std::string> lines = TipLines(tip, equityType, portfolio);
    std::size_t longest = 0;
    // Characters, as the sample width is per character: "€" is one, not
    // its three UTF-8 bytes.
    for (const std::string& s : lines)
        longest = std::max(longest, Utf8ToUtf16(s).size());
    // Each line takes its height plus one pixel, with one more for the border.
    tipHeight = (tipLineHeight + 1) * static_cast<int>(lines.size()) + 1;
    tipWidth = tipCharWidth * static_cast<int>(longest) + 1;
    // The box goes right of and below the crosshair, flipping left or up where it would pass the
    // plot edge. A tip larger than the plot keeps the previous box.
    if (tipWidth <= r.right - r.left && tipHeight <= r.bottom - r.top) {
        const PixelPoint c = crosshair;
        PixelRect box;
        if (r.right - c.x < tipWidth) {
            box.right = c.x;
            box.left = c.x - tipWidth;
        } else {
            box.left = c.x;
            box.right = c.x + tipWidth;
        }
        if (r.bottom - c.y < tipHeight) {
            box.bottom = c.y;
            box.top = c.y - tipHeight;
        } else {
            box.top = c.y;
            box.bottom = c.y + tipHeight;
        }
        tipBox = box;
    }
    return out;
}

std::vector<PixelRect> EquityChart::GetZoomBoxEdges() const
{
    // Strips to repaint for the zoom box at the previous and current corner: the anchor's edge,
    // the corner's edge, and both sides. They are kept within the plot's width, and the corner's
    // row is at most the plot bottom.
    const PixelRect r = GetPlotRect();
    std::vector<PixelRect> out;
    for (const PixelPoint& corner : {zoomPrevCorner, zoomCorner}) {
        const int left = std::max(r.left, std::min(zoomAnchor.x, corner.x));
        const int right = std::min(r.right, std::max(zoomAnchor.x, corner.x));
        const int c = std::min(corner.y + 1, r.bottom);
        const int top = std::min(zoomAnchor.y - 1, c - 2);
        const int bottom = std::max(zoomAnchor.y + 1, c);
        out.push_back({left, zoomAnchor.y - 1, right, zoomAnchor.y + 1});
        out.push_back({left, c - 2, right, c});
        out.push_back({left - 1, top, left + 1, bottom});
        out.push_back({right - 1, top, right + 1, bottom});
    }
    return out;
}

ChartHit EquityChart::PixelToData(int x, int y, const MarketSystem& system) const
{
    ChartHit hit;
    const bool tradeAxis = !dateAxis();
    int largest;
    if (tradeAxis)
        largest = static_cast<int>(std::trunc(xMax)) - ((equityZoom || sizeZoom) ? 0 : 1);
    else
        largest = system.FindTradeAtDate(OleDate(xMax), 0);
    // Reverses DataToPixel's x mapping; plotWidth below 1 is treated as 1 to avoid dividing by
    // zero.
    const double xv = (x - originX) * unitsPerPixel * (xMax - xMin) / std::max(1, plotWidth) + xMin;
    const bool insideX = xv >= xMin && xv <= xMax;
    if (tradeAxis) {
        // Rounds to the nearest trade, held within the axis's trades.
        const double rounded = std::floor(xv + 0.5);
        const int lowest = static_cast<int>(std::trunc(xMin));
        hit.trade = std::max(lowest, std::min(largest, ClampToInt(rounded)));
    } else {
        const int found = system.FindTradeAtDate(OleDate(xv), xv < xMax ? 1 : 0);
        const int lowest = system.FindTradeAtDate(OleDate(xMin), 1);
        hit.trade = std::max(lowest, std::min(largest, found));
        // The date is clamped to the axis even when the pointer is outside it.
        hit.date = std::clamp(xv, xMin, xMax);
    }
    const double d = (originY - y) * unitsPerPixelY;
    const int panelHeight = plotHeight - sizePanelHeight;
    const double v =
        panelHeight >= 1 ? (yMax - yMin) / panelHeight * (d - sizePanelHeight) + yMin : yMin;
    // Equity is clamped to the axis and, on a log axis, turned back into money.
    const double clamped = std::clamp(v, yMin, yMax);
    hit.equity = logScale ? std::pow(10.0, clamped) : clamped;
    // Below the split the hit belongs to the size panel, and its value is a size.
    if (d < sizePanelHeight) {
        hit.panel = 1;
        const double pv =
            sizePanelHeight >= 1 ? sizeMin + (sizeMax - sizeMin) / sizePanelHeight * d : sizeMin;
        hit.value = std::max(pv, sizeMin);
        hit.inside = insideX && pv >= sizeMin;
    } else {
        hit.panel = 0;
        const double pv = std::min(v, yMax);
        hit.value = logScale ? std::pow(10.0, pv) : pv;
        hit.inside = insideX && v <= yMax;
    }
    return hit;
}

// ---- drawing -------------------------------------------------------------

namespace {

// std::lround(std::floor(x)) without the library's general cases where the
// conversion itself truncates exactly.
long PixelColumn(double x)
{
    // Beyond 1e18 in magnitude, or for NaN, the library path is taken. Below that the cast is
    // exact and corrected down for negatives, as in NearestPixel.
    if (!(std::fabs(x) < 1.0e18))
        return std::lround(std::floor(x));
    const long r = static_cast<long>(x);
    return r - (x < static_cast<double>(r) ? 1 : 0);
}

} // namespace

std::vector<CanvasPoint> ThinPolyline(const std::vector<CanvasPoint>& points)
{
    // Keeps a polyline's look at one run per pixel column: each run of consecutive points in one
    // column keeps its first, lowest, highest (in order) and last points. Lists under 64 points
    // are returned as they are. Example: a column with ys 5, 9, 2, 7 keeps 5, 9, 2, 7.
    if (points.size() < 64)
        return points;
    std::vector<CanvasPoint> out;
    out.reserve(std::min<std::size_t>(points.size(), 8192));
    std::size_t i = 0;
    while (i < points.size()) {
        const long column = PixelColumn(points[i].x);
        std::size_t j = i;
        std::size_t lo = i, hi = i;
        while (j + 1 < points.size() && PixelColumn(points[j + 1].x) == column) {
            ++j;
            if (points[j].y < points[lo].y)
                lo = j;
            if (points[j].y > points[hi].y)
                hi = j;
        }
        out.push_back(points[i]);
        if (j > i) {
            const std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
            if (a != i)
                out.push_back(points[a]);
            if (b != i && b != a && b != j)
                out.push_back(points[b]);
            out.push_back(points[j]);
        }
        i = j + 1;
    }
    return out;
}

bool EquityChart::Dense(std::size_t points) const
{
    // Dense means more points than the plot has pixel columns.
    return points > static_cast<std::size_t>(std::max(0.0, plotWidth / unitsPerPixel));
}

bool EquityChart::ThinningActive(std::size_t points) const
{
    return thinToPixels && Dense(points);
}

std::vector<CanvasPoint> EquityChart::CurvePoints(const std::vector<double>& xs,
                                                  const std::vector<double>& ys) const
{
    // DataToPixel and DeviceX/DeviceY per point, their divisions hoisted.
    const AxisMap mapX(plotWidth, xMin, xMax);
    const AxisMap mapY(plotHeight - sizePanelHeight, yMin, yMax);
    // A flat axis puts every point at logical 0, as DataToPixel does; values pass through
    // AxisValue first, so log axes map log10 money.
    const bool flatY = yMax - yMin == 0.0;
    LastConversion deviceX([this](int lx) { return DeviceX(lx); });
    LastConversion deviceY([this](int ly) { return DeviceY(ly); });
    std::vector<CanvasPoint> pts;
    pts.reserve(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const int ly = flatY ? 0 : mapY(AxisValue(ys[i])) + sizePanelHeight;
        pts.push_back({deviceX(mapX(xs[i])), deviceY(ly)});
    }
    return pts;
}

double EquityChart::BaselineY() const
{
    int lx, ly;
    // The fill's base: equity 0 when the axis reaches it, else the axis bottom.
    DataToPixel(xMin, std::max(yMin, 0.0), lx, ly);
    return DeviceY(ly);
}

void EquityChart::DrawBackground(ChartCanvas& canvas, int width, int height)
{
    canvas.fillRect(0, 0, width, height, backgroundColor);
}

void EquityChart::DrawBusyText(ChartCanvas& canvas)
{
    const CanvasFont font = TipFont();
    const double h = canvas.textHeight(font, "EPCgp") * unitsPerPixelY;
    // Half the top margin above the plot puts the text in the title's row.
    const double ly = topMargin / 2 + static_cast<int>(h) / 2 + plotHeight;
    canvas.drawText(DeviceX(textGap), DeviceY(ly), font,
                    "Calculations in progress. Press 'Esc' key to cancel...", textColor);
}

void EquityChart::DrawAxes(ChartCanvas& canvas, Lcid lcid, const MarketSystem& mcSystem)
{
    const bool tradeAxis = !dateAxis();
    // The size panel's grid, labels and title need the trade axis, the current-sequence display
    // and a panel of some height.
    const bool sizeShown = tradeAxis && equityType == 0 && sizePanelShown() && sizePanelHeight > 0;
    const AxisScale axis{yMin, yMax, yStep};
    const std::vector<double> equityTicks = EquityTicks(axis, logScale != 0);
    const double penOne = 1.0;
    if (showGrid) {
        canvas.setPen(kGridColor, penOne, PenStyle::Dot);
        if (equityPanelShown()) {
            for (double v : equityTicks) {
                // Grid lines stop below the top, where the frame is drawn.
                if (v >= yMax)
                    break;
                int lx, ly;
                DataToPixel(xMin, v, lx, ly);
                canvas.drawLine(DeviceX(0), DeviceY(ly), DeviceX(plotWidth), DeviceY(ly));
            }
            // Vertical lines start one step in; the frame draws the left edge.
            for (double x : StepTicks(xMin + xStep, xStep, xMax, false)) {
                int lx, ly;
                DataToPixel(x, yMin, lx, ly);
                canvas.drawLine(DeviceX(lx), DeviceY(sizePanelHeight), DeviceX(lx),
                                DeviceY(plotHeight));
            }
        }
        if (sizeShown) {
            for (double s : StepTicks(sizeMin, sizeStep, sizeMax, false)) {
                int lx, ly;
                SizeToPixel(sizeXMin, s, lx, ly);
                canvas.drawLine(DeviceX(0), DeviceY(ly), DeviceX(plotWidth), DeviceY(ly));
            }
            for (double x : StepTicks(sizeXMin + xStep, xStep, sizeXMax, false)) {
                int lx, ly;
                SizeToPixel(x, sizeMin, lx, ly);
                canvas.drawLine(DeviceX(lx), DeviceY(0), DeviceX(lx), DeviceY(sizePanelHeight));
            }
        }
    }
    canvas.setPen(frameColor, penOne);
    DrawFrame(canvas);

    const CanvasFont titleFont = TitleFont();
    const double titleH = canvas.textHeight(titleFont, title) * unitsPerPixelY;
    canvas.drawText(DeviceX(textGap),
                    DeviceY(static_cast<int>(titleH) / 2 + topMargin / 2 + plotHeight), titleFont,
                    title, textColor);

    const CanvasFont label = LabelFont();
    const CanvasFont bold = LabelFont(true);
    auto tick = [&](double lx, double ly, bool vertical) {
        if (vertical)
            canvas.drawLine(DeviceX(lx), DeviceY(ly), DeviceX(lx), DeviceY(ly - tickLength));
        else
            canvas.drawLine(DeviceX(lx), DeviceY(ly), DeviceX(lx - tickLength), DeviceY(ly));
    };
    if (equityPanelShown()) {
        bool first = true;
        for (double v : equityTicks) {
            int lx, ly;
            DataToPixel(xMin, v, lx, ly);
            tick(0, ly, false);
            const std::string text = NumberText(logScale ? std::pow(10.0, v) : v, lcid);
            const int w = static_cast<int>(canvas.textWidth(label, text) * unitsPerPixel);
            const int h = static_cast<int>(canvas.textHeight(label, text) * unitsPerPixelY);
            // The lowest label is raised a half height more than the others, so it stays above the
            // axis line instead of across it.
            const int y = first ? ly + h : ly + h / 2;
            canvas.drawText(DeviceX(-w - textGap - tickLength), DeviceY(y), label, text, textColor);
            first = false;
        }
        // With negative equity on the axis, a solid line marks zero.
        if (yMin < 0.0) {
            int lx, ly;
            DataToPixel(xMin, 0.0, lx, ly);
            canvas.drawLine(DeviceX(0), DeviceY(ly), DeviceX(plotWidth), DeviceY(ly));
        }
    }
    if (sizeShown) {
        for (double s : StepTicks(sizeMin, sizeStep, sizeMax, true)) {
            int lx, ly;
            SizeToPixel(sizeXMin, s, lx, ly);
            tick(0, ly, false);
            const std::string text = NumberText(s, lcid);
            const int w = static_cast<int>(canvas.textWidth(label, text) * unitsPerPixel);
            const int h = static_cast<int>(canvas.textHeight(label, text) * unitsPerPixelY);
            // Within a label height of the split, a size label hangs below its tick, clear of the
            // equity panel.
            const int y = sizePanelHeight - ly > h ? ly + h / 2 : ly;
            canvas.drawText(DeviceX(-w - textGap - tickLength), DeviceY(y), label, text, textColor);
        }
    }
    // x axis
    {
        // On a trade axis xMin is trade 0, so the first tick is one step in; date ticks start at
        // xMin.
        const double firstX = tradeAxis ? xMin + xStep : xMin;
        int previousDay = -2;
        bool firstTick = true;
        for (double x : StepTicks(firstX, xStep, sizeXMax, true)) {
            int lx, ly;
            SizeToPixel(x, sizeMin, lx, ly);
            tick(lx, 0, true);
            std::string text;
            if (tradeAxis) {
                if (x <= 999) {
                    text = CFormat("%.0f", x);
                } else {
                    text = NumberText(x, lcid);
                }
            } else {
                const OleDate date(x);
                const int day = date.isValid() ? date.dayOfYear() : -1;
                // With steps under a day, a tick on the same day as the one before shows only its
                // time.
                if (xStep < 1.0 && !firstTick && day == previousDay)
                    text = FormatDateText(date, UserDefaultLcid(), kDateTimeValueOnly);
                else
                    text = FormatDateText(date, UserDefaultLcid(), kDateDateValueOnly);
                previousDay = day;
            }
            firstTick = false;
            const int w = static_cast<int>(canvas.textWidth(label, text) * unitsPerPixel);
            // Centred on the tick, but moved left so the label ends by the plot's right edge.
            const int tx = std::min(lx - w / 2, plotWidth - w);
            canvas.drawText(DeviceX(tx), DeviceY(-textGap - tickLength), label, text, textColor);
        }
    }
    if (tradeAxis) {
        const int w = static_cast<int>(canvas.textWidth(bold, xTitle) * unitsPerPixel);
        const int h = static_cast<int>(canvas.textHeight(bold, xTitle) * unitsPerPixelY);
        canvas.drawText(DeviceX(plotWidth / 2 - w / 2), DeviceY(h + onePixel - bottomMargin), bold,
                        xTitle, textColor);
    }
    if (equityPanelShown()) {
        const int w = static_cast<int>(canvas.textWidth(bold, yTitle) * unitsPerPixelY);
        canvas.drawTextUp(DeviceX(onePixel - leftMargin),
                          DeviceY((plotHeight - sizePanelHeight) / 2 + sizePanelHeight - w / 2),
                          bold, yTitle, textColor);
    }
    if (sizeShown) {
        const int w = static_cast<int>(canvas.textWidth(bold, sizeTitle) * unitsPerPixelY);
        canvas.drawTextUp(DeviceX(onePixel - leftMargin), DeviceY(sizePanelHeight / 2 - w / 2),
                          bold, sizeTitle, textColor);
    }
    if (equityType != 0) {
        const double c = mcSystem.analysis.mcConfidence;
        // The upper curve is labelled 100 - c and the lower c: c = 5 gives 95.00% and 5.00%.
        const std::string upper = CFormat("%0.2f%% Confidence", 100.0 - c);
        const std::string lower = CFormat("%0.2f%% Confidence", c);
        const int h =
            static_cast<int>(canvas.textHeight(bold, "Current Sequence") * unitsPerPixelY);
        const int s = onePixel + h;
        const std::pair<std::string, ColorRef> rows[] = {{"Current Sequence", equityColor},
                                                         {lower, lowerCurveColor},
                                                         {"50.00% Confidence", medianCurveColor},
                                                         {upper, upperCurveColor}};
        std::vector<LegendEntry> entries;
        for (int i = 0; i < 4; ++i) {
            const int w = static_cast<int>(canvas.textWidth(bold, rows[i].first) * unitsPerPixel);
            // Right-aligned three pixels inside the plot's right edge, stacked upward from its
            // bottom, the current sequence lowest and the upper confidence highest.
            entries.push_back({rows[i].first, rows[i].second, DeviceX(plotWidth - 3 * onePixel - w),
                               DeviceY((i + 1) * s)});
        }
        DrawLegend(canvas, entries, bold);
    }
}

namespace {

double Luminance(ColorRef c)
{
    // ColorRef keeps red in the low byte and blue in the third.
    return ui::RelativeLuminance(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                 static_cast<int>((c >> 16) & 0xFF));
}

double Contrast(ColorRef a, ColorRef b)
{
    return ui::ContrastRatio(Luminance(a), Luminance(b));
}

} // namespace

void EquityChart::DrawLegend(ChartCanvas& canvas, const std::vector<LegendEntry>& entries,
                             const CanvasFont& font)
{
    // Measures the entries and backs them with a padded box kept inside the frame. The background
    // stays unless an entry's contrast against it is below text contrast; then white or black
    // replaces it where that raises the weakest entry's contrast.
    if (entries.empty())
        return;
    struct Extent {
        double left, top, right, bottom;
    };
    std::vector<Extent> extents;
    Extent box{1e300, 1e300, -1e300, -1e300};
    for (const LegendEntry& e : entries) {
        const Extent x{e.x, e.y, e.x + canvas.textWidth(font, e.text),
                       e.y + canvas.textHeight(font, e.text)};
        extents.push_back(x);
        box = {std::min(box.left, x.left), std::min(box.top, x.top), std::max(box.right, x.right),
               std::max(box.bottom, x.bottom)};
    }
    // About two pixels of padding, at least one.
    const double pad = std::max(1.0, 2.0 * onePixel / unitsPerPixel);
    // Inside the frame, whatever the legend's place.
    const PixelRect plot = GetPlotRect();
    box = {std::max(box.left - pad, plot.left + 1.0), std::max(box.top - pad, plot.top + 1.0),
           std::min(box.right + pad, static_cast<double>(plot.right)),
           std::min(box.bottom + pad, static_cast<double>(plot.bottom))};
    if (box.right <= box.left || box.bottom <= box.top)
        return;

    auto weakest = [&](ColorRef back) {
        // 21 is the highest contrast ratio, so any entry lowers it.
        double worst = 21.0;
        for (const LegendEntry& e : entries)
            worst = std::min(worst, Contrast(e.color, back));
        return worst;
    };
    constexpr ColorRef kWhite = 0xFFFFFF, kBlack = 0x000000;
    ColorRef back = backgroundColor;
    if (weakest(back) < ui::kTextContrast) {
        // Black replaces white only if it does better than the choice so far.
        for (ColorRef candidate : {kWhite, kBlack})
            if (weakest(candidate) > weakest(back))
                back = candidate;
    }
    canvas.fillRect(box.left, box.top, box.right - box.left, box.bottom - box.top, back);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        // An entry still below mark contrast gets its own white or black patch, whichever
        // contrasts more with it.
        if (Contrast(e.color, back) >= ui::kMarkContrast)
            continue;
        const ColorRef patch =
            Contrast(e.color, kWhite) >= Contrast(e.color, kBlack) ? kWhite : kBlack;
        const Extent& x = extents[i];
        canvas.fillRect(x.left - 1, x.top, x.right - x.left + 2, x.bottom - x.top, patch);
    }
    for (const LegendEntry& e : entries)
        canvas.drawText(e.x, e.y, font, e.text, e.color);
}

void EquityChart::DrawFrame(ChartCanvas& canvas)
{
    const CanvasPoint frame[] = {{DeviceX(0), DeviceY(0)},
                                 {DeviceX(plotWidth), DeviceY(0)},
                                 {DeviceX(plotWidth), DeviceY(plotHeight)},
                                 {DeviceX(0), DeviceY(plotHeight)},
                                 {DeviceX(0), DeviceY(0)}};
    // Five points, the last repeating the first, close the frame.
    canvas.drawPolyline(frame, 5);
}

void EquityChart::DrawMonteCarlo(ChartCanvas& canvas, const MarketSystem& ms,
                                 const std::vector<double>& xs)
{
    // The curves may be shorter than the points after a range change; only
    // the points both hold are drawn.
    const std::size_t count =
        std::min({xs.size(), ms.mcHighCurve.size(), ms.mcLowCurve.size(), ms.mcMidCurve.size()});
    if (count == 0)
        return;
    const double pen = std::max(1.0, equityWidth / unitsPerPixel);
    const int resample = ms.analysis.mcResampleCount;
    // With mcResampleLast, the last r points (r at most count - 1) are shaded. The high curve
    // forward, then the low curve back, closes a polygon over r + 1 points. Example: count 10,
    // resample 3 takes high 6..9, then low 9..6.
    if (ms.analysis.mcResampleLast && resample > 0 && count > 1) {
        const std::size_t r = std::min<std::size_t>(resample, count - 1);
        std::vector<double> bx, by;
        for (std::size_t i = count - r - 1; i < count; ++i) {
            bx.push_back(xs[i]);
            by.push_back(ms.mcHighCurve[i]);
        }
        for (std::size_t i = count; i-- > count - r - 1;) {
            bx.push_back(xs[i]);
            by.push_back(ms.mcLowCurve[i]);
        }
        const std::vector<CanvasPoint> band = CurvePoints(bx, by);
        canvas.setPen(bandColor, pen);
        canvas.setBrush(bandColor);
        canvas.drawPolygon(band.data(), band.size());
    }
    const std::vector<double> x(xs.begin(), xs.begin() + count);
    const std::pair<const std::vector<double>*, ColorRef> curves[] = {
        {&ms.mcHighCurve, upperCurveColor},
        {&ms.mcLowCurve, lowerCurveColor},
        {&ms.mcMidCurve, medianCurveColor}};
    for (const auto& [curve, color] : curves) {
        const std::vector<double> y(curve->begin(), curve->begin() + count);
        DrawSeries(canvas, x, y, color, pen);
    }
}

namespace {

// Edge smoothing off while a dense series draws.
class SmoothingScope {
public:
    SmoothingScope(ChartCanvas& canvas, bool dense) : canvas_(canvas), dense_(dense)
    {
        // Smoothing is set back on when the scope ends, early returns included.
        if (dense_)
            canvas_.setSmoothing(false);
    }
    ~SmoothingScope()
    {
        if (dense_)
            canvas_.setSmoothing(true);
    }
    SmoothingScope(const SmoothingScope&) = delete;
    SmoothingScope& operator=(const SmoothingScope&) = delete;

private:
    ChartCanvas& canvas_;
    bool dense_;
};

// Markers in one pen and brush, drawn together. On a dense series they sit
// on whole pixels and are drawn unsmoothed, so a marker on the pixel of one
// already in the batch changes nothing and thinning leaves it out.
class MarkerBatch {
public:
    MarkerBatch(ChartCanvas& canvas, double half, double size, bool dense, bool thin)
        : canvas_(canvas), half_(half), size_(size), dense_(dense), thin_(thin)
    {
    }
    void add(CanvasPoint p)
    {
        // Rounded to whole pixels on a dense series, so repeats compare equal.
        if (dense_)
            p = {static_cast<double>(NearestPixel(p.x)), static_cast<double>(NearestPixel(p.y))};
        if (thin_) {
            // x rarely goes back, so the pixels of the current column suffice.
            if (p.x != columnX_) {
                columnX_ = p.x;
                columnYs_.clear();
            }
            if (std::find(columnYs_.begin(), columnYs_.end(), p.y) != columnYs_.end())
                return;
            columnYs_.push_back(p.y);
        }
        centres_.push_back(p);
    }
    void flush()
    {
        // Flushing also resets the column, so markers after a pen change are never dropped against
        // ones already drawn.
        canvas_.drawMarkers(centres_.data(), centres_.size(), half_, size_);
        centres_.clear();
        columnYs_.clear();
        columnX_ = -1e300;
    }

private:
    ChartCanvas& canvas_;
    double half_, size_;
    bool dense_, thin_;
    std::vector<CanvasPoint> centres_;
    double columnX_ = -1e300;
    std::vector<double> columnYs_;
};

} // namespace

void EquityChart::DrawSeries(ChartCanvas& canvas, const std::vector<double>& xs,
                             const std::vector<double>& ys, ColorRef color, double penWidth,
                             bool dense)
{
    std::vector<CanvasPoint> pts = CurvePoints(xs, ys);
    // Smoothing is off when the caller says dense or the points outnumber the pixel columns;
    // thinning also needs thinToPixels.
    const SmoothingScope smoothing(canvas, dense || Dense(pts.size()));
    if (ThinningActive(pts.size()))
        pts = ThinPolyline(pts);
    canvas.setPen(color, penWidth);
    canvas.drawPolyline(pts.data(), pts.size());
}

void EquityChart::DrawIdeal(ChartCanvas& canvas, double x0, double e0, double xN, double eN,
                            double gain, double start, int steps, bool compounding)
{
    std::vector<double> ix{x0}, iy{e0};
    // When the curve's kind matches the scale (linear on a linear axis, compounding on a log
    // axis), two points draw it. Otherwise one point per step comes from IdealCurve, with x spaced
    // evenly. Example: 4 steps from 0 to 8 give x 2, 4, 6, 8.
    if (compounding == (logScale != 0)) {
        // A straight line on this scale.
        ix.push_back(xN);
        iy.push_back(eN);
    } else {
        const IdealCurve ideal(compounding, e0, gain, start, steps);
        for (int k = 1; k <= steps; ++k) {
            ix.push_back(x0 + (xN - x0) * k / steps);
            iy.push_back(ideal(k));
        }
    }
    // Beside a dense curve the ideal draws unsmoothed like the curve.
    DrawSeries(canvas, ix, iy, idealColor, std::max(1.0, idealWidth / unitsPerPixel),
               Dense(static_cast<std::size_t>(std::max(0, steps)) + 1));
}

void EquityChart::DrawCurveBody(ChartCanvas& canvas, const std::vector<double>& xs,
                                const std::vector<double>& ys, ColorRef color)
{
    // Draws the line (thinned when active), then the area down to the baseline on the
    // current-sequence display, then the markers.
    if (xs.empty())
        return;
    const double pen = std::max(1.0, equityWidth / unitsPerPixel);
    const std::vector<CanvasPoint> all = CurvePoints(xs, ys);
    const bool dense = Dense(all.size());
    const bool thinning = ThinningActive(all.size());
    const SmoothingScope smoothing(canvas, dense);
    const std::vector<CanvasPoint> thin = thinning ? ThinPolyline(all) : all;
    canvas.setPen(color, pen);
    canvas.setBrush(color);
    canvas.drawPolyline(thin.data(), thin.size());
    const double baseline = BaselineY();
    if (fillArea && equityType == 0) {
        // Not dense: the full outline is closed along the baseline and stroked and filled with the
        // current pen and brush.
        if (!dense) {
            std::vector<CanvasPoint> area = all;
            area.push_back({area.back().x, baseline});
            area.push_back({area.front().x, baseline});
            canvas.drawPolygon(area.data(), area.size());
        } else {
            // The curve's stroke above covers the area's edge within each
            // pixel column whichever points of it are kept, so the area is
            // filled without a pen and only its other sides are stroked.
            std::vector<CanvasPoint> area = thin;
            area.push_back({area.back().x, baseline});
            area.push_back({area.front().x, baseline});
            canvas.fillPolygon(area.data(), area.size(), color);
            const CanvasPoint sides[] = {
                thin.back(), {thin.back().x, baseline}, {thin.front().x, baseline}, thin.front()};
            canvas.drawPolyline(sides, 4);
        }
    }
    if (showMarkers || showNewHighs) {
        MarkerBatch marks(canvas, (markerSize / 2) / unitsPerPixel, markerSize / unitsPerPixel,
                          dense, thinning);
        auto usePen = [&](ColorRef c) {
            marks.flush();
            canvas.setPen(c, pen);
            canvas.setBrush(c);
        };
        // Point 0 starts the running high and never gets a marker. A later point at or above every
        // earlier one is a new high.
        double high = ys[0];
        bool inHighRun = false;
        for (std::size_t i = 1; i < all.size(); ++i) {
            const bool newHigh = ys[i] >= high;
            if (newHigh)
                high = ys[i];
            // New highs take the new-high colour, switched once per run of them, with a dotted
            // drop line when the area is filled. Other points get ordinary markers when
            // showMarkers is set.
            if (showNewHighs && newHigh) {
                if (!inHighRun) {
                    usePen(newHighColor);
                    inHighRun = true;
                }
                if (fillArea && equityType == 0) {
                    // The line's opaque gaps may cover earlier markers: keep the order.
                    marks.flush();
                    canvas.setPen(newHighColor, pen, PenStyle::Dot, true, color);
                    canvas.drawLine(all[i].x, all[i].y, all[i].x, baseline);
                    canvas.setPen(newHighColor, pen);
                }
                marks.add(all[i]);
                continue;
            }
            if (inHighRun) {
                usePen(color);
                inHighRun = false;
            }
            if (showMarkers)
                marks.add(all[i]);
        }
        marks.flush();
        // Puts the curve's own pen back after a run that reaches the end.
        if (inHighRun)
            usePen(color);
    }
}

void EquityChart::DrawMovingAverage(ChartCanvas& canvas, const MarketSystem& curve,
                                    const MarketSystem& settings, bool portfolioPositions)
{
    const int n = curve.sequence.GetOrderLength();
    const int points = std::min<int>(curve.pointCount, static_cast<int>(curve.equityCurve.size()));
    // The average at index k is drawn at point k + 1. Points where Value fails are skipped, so the
    // line runs through the others. `settings` supplies type and length; a portfolio passes the
    // combined system for every curve.
    if (n < 1 || points < 2)
        return;
    std::span<const double> series(curve.equityCurve.data(), points);
    RunningMovingAverage running;
    std::vector<double> xs, ys;
    for (int k = 0; k + 1 < points && k < n; ++k) {
        double value = 0.0;
        if (!running.Value(settings.analysis.maType, series, k, settings.analysis.maLength, value))
            continue;
        double x;
        if (dateAxis())
            x = curve.GetTradeDate(k + 1).value();
        else
            x = portfolioPositions ? curve.GetPortfolioPosition(k + 1) : k + 1;
        xs.push_back(x);
        ys.push_back(value);
    }
    if (xs.empty())
        return;
    DrawSeries(canvas, xs, ys, maColor, std::max(1.0, maWidth / unitsPerPixel));
}

void EquityChart::DrawBars(ChartCanvas& canvas, const MarketSystem& ms, int count,
                           bool memberPositions, ColorRef color)
{
    // Bars rise from sizeMin to each trade's units, at least minBarHeight tall.
    if (count <= 0 || sizePanelHeight <= 0)
        return;
    canvas.setPen(color, 1.0);
    canvas.setBrush(color);
    int base_x, base_y;
    SizeToPixel(sizeXMin, sizeMin, base_x, base_y);
    const double halfWidth = (barWidth / 2) / unitsPerPixel;
    // Whole device pixels: a bar covers the same pixels however many bars
    // share its columns, so merging them below changes no pixel.
    const long base = NearestPixel(DeviceY(base_y));
    // Without thinning, each bar is its own rectangle. With thinning, each pixel column across the
    // plot, with a spare column or two either side, keeps the highest top of any bar covering it.
    // Columns no bar touched hold base + 1 and are skipped.
    const bool thin = ThinningActive(count);
    std::vector<CanvasPoint> corners;
    corners.reserve(thin ? 4096 : 2 * static_cast<std::size_t>(count));
    // The highest top over each pixel column the clip lets through.
    const PixelRect plot = GetPlotRect();
    const long first = plot.left - 1;
    std::vector<long> tops(thin ? static_cast<std::size_t>(plot.right - plot.left + 4) : 0,
                           base + 1);
    // SizeToPixel per bar with its divisions hoisted.
    const AxisMap mapX(plotWidth, sizeXMin, sizeXMax);
    const AxisMap mapSize(sizePanelHeight, sizeMin, sizeMax);
    const TradeValues values(ms);
    struct Span {
        long left, right;
    };
    LastConversion columns([&](int lx) {
        const double dx = DeviceX(lx);
        return Span{NearestPixel(dx - halfWidth), NearestPixel(dx + halfWidth)};
    });
    // Device y grows downward: a smaller value is a higher top, and the min with base keeps every
    // top at or above the base.
    LastConversion topOf([&](int ly) { return std::min(base, NearestPixel(DeviceY(ly))); });
    for (int k = 0; k < count; ++k) {
        const double x = memberPositions ? values.Position(k + 1) : k + 1;
        int ly = mapSize(values.Units(k));
        // Keeps a bar at least minBarHeight above the base.
        if (ly - base_y < minBarHeight)
            ly = base_y + minBarHeight;
        const auto [left, right] = columns(mapX(x));
        const long top = topOf(ly);
        if (!thin) {
            corners.push_back({static_cast<double>(left), static_cast<double>(top)});
            corners.push_back({static_cast<double>(right), static_cast<double>(base)});
            continue;
        }
        const long lo = std::max(left, first);
        const long hi = std::min(right, first + static_cast<long>(tops.size()) - 1);
        for (long c = lo; c <= hi; ++c)
            tops[c - first] = std::min(tops[c - first], top);
    }
    // One rectangle per run of columns with the same top.
    for (std::size_t c = 0; c < tops.size();) {
        std::size_t end = c;
        while (end + 1 < tops.size() && tops[end + 1] == tops[c])
            ++end;
        if (tops[c] <= base) {
            corners.push_back(
                {static_cast<double>(first + static_cast<long>(c)), static_cast<double>(tops[c])});
            corners.push_back(
                {static_cast<double>(first + static_cast<long>(end)), static_cast<double>(base)});
        }
        c = end + 1;
    }
    canvas.drawRects(corners);
}

void EquityChart::DrawOverlays(ChartCanvas& canvas, bool portfolio)
{
    // Runs after the clip is cleared. It redraws the frame over the curves, then the crosshair,
    // the tip box with lines at least tipLineHeight apart, and the zoom rectangle.
    canvas.setNoBrush();
    canvas.setPen(frameColor, 1.0);
    DrawFrame(canvas);
    if (dataTipShown) {
        const PixelRect r = GetPlotRect();
        canvas.drawLine(r.left, crosshair.y, r.right, crosshair.y);
        canvas.drawLine(crosshair.x, r.top, crosshair.x, r.bottom);
        if (!tipBox.empty()) {
            canvas.fillRect(tipBox.left, tipBox.top, tipBox.right - tipBox.left,
                            tipBox.bottom - tipBox.top, backgroundColor);
            canvas.drawRect(tipBox.left, tipBox.top, tipBox.right, tipBox.bottom);
            const CanvasFont font = TipFont();
            const double h =
                std::max(canvas.textHeight(font, tip.account), static_cast<double>(tipLineHeight));
            double y = tipBox.top + 1;
            const double x = tipBox.left + 3;
            for (const std::string& line : TipLines(tip, equityType, portfolio)) {
                canvas.drawText(x, y, font, line, textColor);
                y += h + 1;
            }
        }
    }
    if (zoomBoxShown) {
        canvas.drawRect(std::min(zoomAnchor.x, zoomCorner.x), std::min(zoomAnchor.y, zoomCorner.y),
                        std::max(zoomAnchor.x, zoomCorner.x), std::max(zoomAnchor.y, zoomCorner.y));
    }
}

// ---- market-system chart -----------------------------------------------------

void EquityChart::SystemEquityRange(const MarketSystem& ms, int n)
{
    // Only widens dataMin and dataMax, so the caller resets them first. No trades gives
    // start..start + minSpan. The Monte Carlo display scans points 0..n, counting the high and low
    // curves where they reach. Otherwise the equity low and high metrics are used, with start and
    // low + minSpan as fall-backs.
    const double start = ms.analysis.startingEquity;
    if (n < 1) {
        dataMin = start;
        dataMax = start + minSpan;
    } else if (equityType != 0) {
        const int count = std::min<int>({n + 1, static_cast<int>(ms.mcHighCurve.size()),
                                         static_cast<int>(ms.mcLowCurve.size())});
        for (int i = 0; i <= n; ++i) {
            const double e = ms.GetEquityAt(i);
            dataMax = std::max(dataMax, i < count ? std::max(ms.mcHighCurve[i], e) : e);
            dataMin = std::min(dataMin, i < count ? std::min(ms.mcLowCurve[i], e) : e);
        }
    } else {
        dataMin = Metric(ms, kEquityLow, start);
        dataMax = Metric(ms, kEquityHigh, dataMin + minSpan);
    }
}

ChartEffects KEQ2Chart::Layout(TextMeasure& measure, int width, int height, int ppiX, int ppiY,
                               MarketSystem& ms, KEQ2ChartFormat& format)
{
    ChartEffects effects;
    const bool busy = ms.busy.load() != 0;
    // Fall-backs run first, so titles, margins and axes follow the display that is actually drawn.
    PeriodFallback(*this, format, ms.sequence, effects);
    if (equityType != 0 && !busy && !MonteCarloUsable(ms))
        MonteCarloFallback(*this, format, ms, kMonteCarloInvalid, effects);
    const std::string symbol = CurrencySymbol(ms.accountLcid);
    yTitle = "Equity (" + symbol + ")";
    // Vehicle 0 sizes in contracts, any other vehicle in shares.
    contractsTitle = ms.analysis.vehicle == 0;
    sizeTitle = contractsTitle ? "Contracts" : "Shares";
    PlaceDevice(ppiX, ppiY);

    dataMin = kFloatMax;
    dataMax = -kFloatMax;
    const int n = ms.sequence.GetOrderLength();
    if (!busy)
        SystemEquityRange(ms, n);
    PlaceMargins(measure, width, height, ms.accountLcid);
    // While the run is busy only the margins are placed; the axes keep their previous values.
    if (busy)
        return effects;

    ComputeEquityAxis(effects, format);
    const int m = ms.pointCount;
    if (dateAxis()) {
        ComputeDateAxis(measure, ms, n, m, 0, 0, false);
        return effects;
    }
    if (equityType == 0) {
        // The size range's low is the smaller of the minimum-shares metric and every trade's
        // units.
        double lo = Metric(ms, kMinShares, 0.0);
        const TradeValues values(ms);
        for (int p = 0; p < n; ++p)
            lo = std::min(lo, static_cast<double>(values.Units(p)));
        ComputeSizeAxis(lo, Metric(ms, kMaxShares, 1.0));
    }
    // The trade axis runs from 0 to one past the last trade n; n + 1 is also the number sampled
    // for label width.
    ComputeTradeAxis(measure, 0, n + 1, n + 1);
    return effects;
}

void KEQ2Chart::Draw(ChartCanvas& canvas, const MarketSystem& ms)
{
    DrawBackground(canvas, widthPx_, heightPx_);
    const bool busy = ms.busy.load() != 0;
    // Axes need a valid plot, and a busy run shows only its text.
    if (plotValid && !busy)
        DrawAxes(canvas, ms.accountLcid, ms);
    if (busy) {
        DrawBusyText(canvas);
        return;
    }
    const int n = ms.sequence.GetOrderLength();
    if (n < 1 || !plotValid)
        return;
    const PixelRect plot = GetPlotRect();
    canvas.setClip(plot.left, plot.top, plot.right + 1, plot.bottom + 1);

    std::vector<double> xs, ys;
    if (equityPanelShown()) {
        if (!dateAxis()) {
            // Points 0..n, at most what the stored curve holds.
            const int count = std::min<int>(n + 1, static_cast<int>(ms.equityCurve.size()));
            xs.reserve(count);
            ys.reserve(count);
            const TradeValues values(ms);
            for (int i = 0; i < count; ++i) {
                xs.push_back(i);
                ys.push_back(values.Equity(i));
            }
        } else {
            for (const PeriodRes& row : PeriodRows(ms, plotType)) {
                xs.push_back(row.periodEnd.value());
                ys.push_back(row.endEquity);
            }
        }
        if (equityType != 0) {
            DrawMonteCarlo(canvas, ms, xs);
        }
        DrawCurveBody(canvas, xs, ys, equityColor);
        if (showMovingAverage && equityType == 0)
            DrawMovingAverage(canvas, ms, ms, false);
        if (showIdeal && equityType == 0 && !xs.empty()) {
            const int points = std::min<int>(n + 1, static_cast<int>(ms.equityCurve.size()));
            const double e0 = ms.GetEquityAt(0);
            // The ideal runs from the first point's equity to the last. Its gain is the
            // final-equity metric less the starting equity, falling back to the last point's
            // equity.
            const double eN = ms.GetEquityAt(points - 1);
            const double x0 = dateAxis() ? ms.GetTradeDate(0).value() : 0.0;
            const double xN = dateAxis() ? ms.GetTradeDate(points - 1).value() : points - 1;
            // Fixed, None and Constant Value sizing grow linearly; every other method compounds.
            const bool compounding = !IsLinearSizingMethod(ms.analysis.psMethod);
            const double s = ms.analysis.startingEquity;
            DrawIdeal(canvas, x0, e0, xN, eN, Metric(ms, kFinalEquity, eN) - s, s, points - 1,
                      compounding);
        }
    }
    if (!dateAxis() && equityType == 0 && sizePanelShown())
        DrawBars(canvas, ms, n, false, sizeColor);

    if (showMovingAverage || showIdeal || equityZoom || sizeZoom) {
        const CanvasFont bold = LabelFont(true);
        const int h = static_cast<int>(canvas.textHeight(bold, "Equity") * unitsPerPixelY);
        // Legend rows start at the top of the plot and go down.
        int y = plotHeight - onePixel;
        std::vector<LegendEntry> legend;
        auto entry = [&](const char* text, ColorRef color) {
            legend.push_back({text, color, DeviceX(5 * onePixel), DeviceY(y)});
            y -= h + onePixel;
        };
        if (equityPanelShown()) {
            entry("Equity", equityColor);
            if (showMovingAverage && equityType == 0)
                entry("Mov Ave", maColor);
            if (showIdeal && equityType == 0)
                entry("Ideal", idealColor);
        }
        if (equityZoom || sizeZoom)
            entry("Zoom on", textColor);
        DrawLegend(canvas, legend, bold);
    }
    canvas.clearClip();
    DrawOverlays(canvas, false);
}

// ---- portfolio chart ---------------------------------------------------------------

void PortChart::CopyFormat(PortChartFormat& format, const Sequence& combined)
{
    EquityChart::CopyFormat(format, combined);
    title = format.GetTitle(combined);
}

bool PortChart::PortfolioCurveShown(const Portfolio& portfolio)
{
    // The combined curve shows in whole-portfolio mode, or when FirstChartSelected finds no member
    // selected (-1).
    return portfolio.settings.displayMode != 0 || portfolio.settings.FirstChartSelected() == -1;
}

const MarketSystem& PortChart::PlottedSystem(const Portfolio& portfolio,
                                             const PortChartFormat& format)
{
    // plotPortfolio, or an index outside either the members or count, selects the combined system.
    if (format.plotPortfolio || format.plottedSystem < 0 ||
        format.plottedSystem >= static_cast<int>(portfolio.members.size()) ||
        format.plottedSystem >= portfolio.count)
        return portfolio.combined;
    return portfolio.members[format.plottedSystem];
}

namespace {

bool MemberCharted(const Portfolio& p, int i)
{
    return i < static_cast<int>(p.members.size()) && p.settings.IsChartSelected(i);
}

} // namespace

void PortChart::ComputeRanges(const Portfolio& p)
{
    // The equity range is the combined curve's when shown, widened by each charted member's low
    // and high metrics; a member without trades adds the start. If nothing widened it, min stays
    // above max and the range becomes start..start + minSpan.
    dataMin = kFloatMax;
    dataMax = -kFloatMax;
    sizeDataMin = 0.0;
    sizeDataMax = 1.0;
    const MarketSystem& c = p.combined;
    if (c.busy.load())
        return;
    const double s0 = c.analysis.startingEquity;
    const int n0 = c.sequence.GetOrderLength();
    const bool showPortfolio = PortfolioCurveShown(p);
    if (showPortfolio)
        SystemEquityRange(c, n0);
    for (int i = 0; i < p.count; ++i) {
        if (!MemberCharted(p, i))
            continue;
        const MarketSystem& m = p.members[i];
        if (m.sequence.GetOrderLength() < 1) {
            dataMin = std::min(dataMin, s0);
            dataMax = std::max(dataMax, dataMin + minSpan);
        } else {
            dataMin = std::min(dataMin, Metric(m, kEquityLow, s0));
            dataMax = std::max(dataMax, Metric(m, kEquityHigh, s0));
        }
    }
    if (dataMin > dataMax) {
        dataMin = s0;
        dataMax = s0 + minSpan;
    }
    // A size zoom replaces the range; otherwise it spans the shown curves' minimum-shares metrics,
    // trade units and maximum-shares metrics.
    if (sizeZoom) {
        sizeDataMin = std::min(zoomSizeLow, zoomSizeHigh);
        sizeDataMax = std::max(zoomSizeLow, zoomSizeHigh);
    } else {
        // With the portfolio curve hidden, the low starts at twice the combined maximum and the
        // high at 0, so the members' values replace both.
        sizeDataMin = 2 * Metric(c, kMaxShares, 0.0);
        sizeDataMax = 0.0;
        if (showPortfolio) {
            sizeDataMin = Metric(c, kMinShares, 0.0);
            const TradeValues values(c);
            for (int k = 0; k < n0; ++k)
                sizeDataMin = std::min(sizeDataMin, static_cast<double>(values.Units(k)));
            sizeDataMax = Metric(c, kMaxShares, 1.0);
        }
        for (int i = 0; i < p.count; ++i) {
            if (!MemberCharted(p, i))
                continue;
            const MarketSystem& m = p.members[i];
            sizeDataMin = std::min(sizeDataMin, Metric(m, kMinShares, 0.0));
            const TradeValues values(m);
            for (int k = 0; k < m.sequence.GetOrderLength(); ++k)
                sizeDataMin = std::min(sizeDataMin, static_cast<double>(values.Units(k)));
            sizeDataMax = std::max(sizeDataMax, Metric(m, kMaxShares, 1.0));
        }
    }
    sizeDataMax = std::max(sizeDataMax, 1.0);
    // The same widening as SizeAxis: a span under 1 drops the low to 0, and a positive low under a
    // top of 10 goes one lower. Example: 3..8 becomes 2..8.
    if (sizeDataMax - sizeDataMin < 1.0)
        sizeDataMin = 0.0;
    else if (sizeDataMin > 0.0 && sizeDataMax < 10.0)
        sizeDataMin -= 1.0;
}

ChartEffects PortChart::Layout(TextMeasure& measure, int width, int height, int ppiX, int ppiY,
                               Portfolio& p, PortChartFormat& format)
{
    ChartEffects effects;
    MarketSystem& c = p.combined;
    const bool busy = c.busy.load() != 0;
    PeriodFallback(*this, format, c.sequence, effects);
    const bool modeZero = p.settings.displayMode == 0;
    // A portfolio's Monte Carlo display also needs whole-portfolio mode (displayMode not 0), with
    // its own message.
    if (equityType != 0 && !busy && (!MonteCarloUsable(c) || modeZero))
        MonteCarloFallback(*this, format, c,
                           modeZero ? kPortfolioMonteCarloOnly : kMonteCarloInvalid, effects);
    yTitle = "Equity (" + CurrencySymbol(c.accountLcid) + ")";
    sizeTitle = "Size";
    PlaceDevice(ppiX, ppiY);
    ComputeRanges(p);
    PlaceMargins(measure, width, height, c.accountLcid);
    if (busy)
        return effects;
    ComputeEquityAxis(effects, format);
    const int first = p.GetChartFirstTrade();
    const int last = p.GetChartLastTrade();
    if (dateAxis()) {
        // The axis runs from the point before the first charted trade to the last one; with no
        // trades it is 0..0.
        const double a = last < 1 ? 0.0 : c.GetTradeDate(std::max(0, first - 1)).value();
        const double b = last < 1 ? 0.0 : c.GetTradeDate(last).value();
        ComputeDateAxis(measure, c, last, c.pointCount, a, b, true);
        return effects;
    }
    if (equityType == 0) {
        // ComputeRanges took the zoom and widened the range already.
        const AxisScale axis = SizeAxisOver(sizeDataMin, sizeDataMax, sizePanelHeight, labelHeight);
        sizeMin = axis.min;
        sizeMax = axis.max;
        sizeStep = axis.step;
    }
    // From the point before the first charted trade to one past the last.
    ComputeTradeAxis(measure, std::max(0, first - 1), last + 1, last + 1);
    return effects;
}

void PortChart::Draw(ChartCanvas& canvas, const Portfolio& p)
{
    const MarketSystem& c = p.combined;
    DrawBackground(canvas, widthPx_, heightPx_);
    const bool busy = c.busy.load() != 0;
    if (plotValid && !busy)
        DrawAxes(canvas, c.accountLcid, c);
    if (busy) {
        DrawBusyText(canvas);
        return;
    }
    // No charted trade leaves only the background and axes.
    const int last = p.GetChartLastTrade();
    if (last <= 0 || !plotValid)
        return;
    const PixelRect plot = GetPlotRect();
    canvas.setClip(plot.left, plot.top, plot.right + 1, plot.bottom + 1);

    // The curves: the portfolio's, then each charted member's.
    struct Curve {
        const MarketSystem* system;
        int j;
    };
    std::vector<Curve> curves;
    const bool showPortfolio = PortfolioCurveShown(p);
    if (showPortfolio)
        curves.push_back({&c, 0});
    for (int i = 0; i < p.count; ++i)
        if (MemberCharted(p, i))
            curves.push_back({&p.members[i], i + 1});
    // By curve order: the first curve (the portfolio, when shown) keeps equityColor, and later
    // ones are stepped from it by CurveColors.
    const std::vector<ColorRef> colors = CurveColors(equityColor, static_cast<int>(curves.size()));
    const CanvasFont bold = LabelFont(true);
    const int h = static_cast<int>(canvas.textHeight(bold, "Portfolio") * unitsPerPixelY);
    int legendY = plotHeight - onePixel;
    // The curves' names, then the other entries, all drawn over the curves.
    std::vector<LegendEntry> legend;
    bool maDrawn = false, idealDrawn = false;
    if (equityPanelShown()) {
        for (std::size_t ci = 0; ci < curves.size(); ++ci) {
            const MarketSystem& s = *curves[ci].system;
            const bool member = curves[ci].j != 0;
            const ColorRef color = colors[ci];
            const int n = s.sequence.GetOrderLength();
            const int points = std::min<int>(n + 1, static_cast<int>(s.equityCurve.size()));
            std::vector<double> xs, ys;
            if (!dateAxis()) {
                xs.reserve(std::max(0, points));
                ys.reserve(std::max(0, points));
                const TradeValues values(s);
                // Member curves start at point 1, the first trade the position map covers.
                for (int i = member ? 1 : 0; i < points; ++i) {
                    // A member's map shorter than its trades ends its curve.
                    if (member && i > static_cast<int>(s.portfolioPositions.size()))
                        break;
                    xs.push_back(values.Position(i));
                    ys.push_back(values.Equity(i));
                }
            } else {
                for (const PeriodRes& row : PeriodRows(s, plotType)) {
                    xs.push_back(row.periodEnd.value());
                    ys.push_back(row.endEquity);
                }
            }
            // The Monte Carlo bands come from the combined system and are drawn only with its
            // curve.
            if (!member && equityType != 0)
                DrawMonteCarlo(canvas, c, xs);
            DrawCurveBody(canvas, xs, ys, color);
            if (showMovingAverage && equityType == 0) {
                DrawMovingAverage(canvas, s, c, member);
                maDrawn = true;
            }
            if (showIdeal && equityType == 0 && points > 1 && !xs.empty()) {
                bool compounding;
                if (member) {
                    compounding = !IsLinearSizingMethod(s.analysis.psMethod);
                } else {
                    // The combined ideal compounds if any included member uses a compounding
                    // method.
                    compounding = false;
                    for (int i = 0; i < p.settings.IncludedCount(); ++i)
                        if (!IsLinearSizingMethod(p.settings.GetMethod(i)))
                            compounding = true;
                }
                const int steps = points - 1;
                double x0, e0, xN;
                if (dateAxis()) {
                    x0 = s.GetTradeDate(0).value();
                    e0 = s.GetEquityAt(0);
                    xN = s.GetTradeDate(steps).value();
                } else {
                    // Member ideals start at point 1 and are placed through the position map, like
                    // their curves.
                    x0 = s.GetPortfolioPosition(member ? 1 : 0);
                    e0 = s.GetEquityAt(member ? 1 : 0);
                    xN = s.GetPortfolioPosition(steps);
                }
                const double eN = s.GetEquityAt(steps);
                // The gain is this curve's own last equity less its first, over its steps.
                DrawIdeal(canvas, x0, e0, xN, eN, eN - e0, e0, steps, compounding);
                idealDrawn = true;
            }
            std::string name;
            if (!member) {
                name = "Portfolio";
            } else {
                name = "(" + std::to_string(curves[ci].j) + ") " +
                    PathFileName(p.settings.GetFilePath(curves[ci].j - 1));
            }
            legend.push_back({name, color, DeviceX(5 * onePixel), DeviceY(legendY)});
            legendY -= h + onePixel;
        }
    }
    if (!dateAxis() && equityType == 0 && sizePanelShown()) {
        for (const Curve& curve : curves) {
            const MarketSystem& s = *curve.system;
            int n = s.sequence.GetOrderLength();
            // A member's bars stop where its position map ends.
            if (curve.j != 0)
                n = std::min<int>(n, static_cast<int>(s.portfolioPositions.size()));
            DrawBars(canvas, s, n, curve.j != 0, sizeColor);
        }
    }
    if (showMovingAverage || showIdeal || equityZoom || sizeZoom) {
        // Without the equity panel, the other entries start at the top again.
        if (!equityPanelShown())
            legendY = plotHeight - onePixel;
        auto entry = [&](const char* text, ColorRef color) {
            legend.push_back({text, color, DeviceX(5 * onePixel), DeviceY(legendY)});
            legendY -= h + onePixel;
        };
        if (equityPanelShown() && maDrawn)
            entry("Mov Ave", maColor);
        if (equityPanelShown() && idealDrawn)
            entry("Ideal", idealColor);
        if (equityZoom || sizeZoom)
            entry("Zoom on", textColor);
    }
    DrawLegend(canvas, legend, bold);
    canvas.clearClip();
    DrawOverlays(canvas, true);
}

} // namespace keq
