#pragma once
// The equity chart of a market system (KEQ2Chart) and of a portfolio
// (PortChart): layout, scales, the data <-> pixel mappings the mouse uses,
// and the drawing through a ChartCanvas.
//
// Units: chart units are 1/1440 inch, origin at the plot's bottom-left
// corner, y up. Device pixels: x right, y down. Horizontal lengths convert
// with unitsPerPixel (1440 / ppiX), vertical ones with unitsPerPixelY
// (1440 / ppiY), so a printer with different resolutions draws the same
// chart.
//
// Layout never shows a message or touches a document: the fallbacks it
// applies to the chart format come back as ChartEffects, which the view
// applies after the paint (format changed -> modified -> views updated ->
// the messages, in order).
#include <cstdint>
#include <string>
#include <vector>

#include "charts/core/chart_canvas.h"
#include "charts/core/chart_format.h"
#include "platform/locale_info.h"

namespace keq {

class MarketSystem;
class Portfolio;
class Sequence;

inline constexpr int kIconExclamation = 48;
inline constexpr int kIconInformation = 64;

struct ChartMessage {
    std::string text;
    std::string caption;
    int icon = kIconInformation;
};

struct ChartEffects {
    bool formatChanged = false;         // mark modified, update the views
    bool monteCarloInvalidated = false; // the system's Monte Carlo valid flag was cleared
    std::vector<ChartMessage> messages; // shown after the above, in order
    bool any() const { return formatChanged || !messages.empty(); }
    void merge(const ChartEffects& other);
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Device pixel rectangle; right and bottom are exclusive for hit tests.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PixelRect&) const = default;
};

// The texts of the data-tip box (the system line only on a portfolio).
struct ChartTip {
    std::string trade, system, exitDate, account, movingAverage, drawdown, position, positionPL,
        date, equity, high, mid, low;
    bool showMovingAverage = false;
};

// The lines the box shows, in order, under the display's rules.
std::vector<std::string> TipLines(const ChartTip& tip, int equityType, bool portfolio);

// What PixelToData reports for a point.
struct ChartHit {
    int trade = 0;
    double value = 0.0; // the panel's value (money or size)
    double date = 0.0;  // OLE date (date axis only)
    double equity = 0.0;
    int panel = 0; // 0 equity, 1 size
    bool inside = false;
};

class EquityChart {
public:
    EquityChart();
    virtual ~EquityChart() = default;

    // The view's update: the display fields from the format.
    void CopyFormat(KEQ2ChartFormat& format, const Sequence& sequence);
    // The chart toolbar's changes: scale, plot and equity type only.
    void CopyOptions(const KEQ2ChartFormat& format);

    // ---- geometry (device and margins) ----
    double unitsPerPixel = 1.0;
    double unitsPerPixelY = 1.0;
    int unitsPerInch = 1440;
    int bottomMargin = 0, leftMargin = 0, topMargin = 0;
    int originX = 0, originY = 0;
    double xMin = 0.0, yMin = 0.0, xMax = 1.0, yMax = 1.0;
    double sizeXMin = 0.0, sizeMin = 0.0, sizeXMax = 1.0, sizeMax = 1.0;
    double minSpan = 1.0;
    double headroom = 1.05;
    int plotWidth = 0, plotHeight = 0, sizePanelHeight = 0;
    int onePixel = 1, markerSize = 6, tickLength = 3, maxBarWidth = 12;
    int minBarHeight = 1, barGap = 1, textGap = 1;
    double yStep = 1.0, sizeStep = 1.0, xStep = 1.0;
    int barWidth = 2;
    int labelPointSize = 9, titlePointSize = 9, labelHeight = 180, titleHeight = 180;
    std::string title, xTitle = "Trade", yTitle, sizeTitle;
    std::string labelFace = "Arial", titleFace = "Arial";
    int showGrid = 1, showMarkers = 1, plotValid = 0, showMovingAverage = 0, logScale = 0,
        showIdeal = 1, fillArea = 1, showNewHighs = 0, plotType = 0, equityType = 0;
    ColorRef equityColor = 0x800000, sizeColor = 0x808080, textColor = 0, maColor = 0x00FF00,
             idealColor = 0x0000FF, newHighColor = 0x808080, backgroundColor = 0xFFFFFF,
             frameColor = 0;
    int maWidth = 30, equityWidth = 30, idealWidth = 30;
    double dividerTolerance = 0.2;
    int userSplit = 0;
    // Draw only what decides each pixel (the same picture, far fewer
    // primitives) once a series has more points than the plot has columns.
    bool thinToPixels = true;

    // ---- zoom, crosshair, data tip (driven by the mouse) ----
    int equityZoom = 0, sizeZoom = 0;
    int zoomFirstTrade = 0, zoomLastTrade = 0, zoomSizeLow = 0, zoomSizeHigh = 0;
    double zoomEquityLow = 0.0, zoomEquityHigh = 0.0;
    int zoomAnchorPanel = 0, zoomCornerPanel = 0, zoomBoxShown = 0;
    PixelPoint zoomAnchor, zoomCorner, zoomPrevCorner;
    int splitBeforeZoom = 0, hiddenPanelSplit = 0;
    PixelPoint crosshair, prevCrosshair;
    int dataTipShown = 0;
    int tipWidth = 130, tipHeight = 95;
    ChartTip tip;
    int tipPointSize = 8, tipLineHeight = 12, tipCharWidth = 6;
    std::string tipFace = "Arial";
    double dataMax = 0.0, dataMin = 0.0;
    PixelRect tipBox, prevTipBox;
    ColorRef upperCurveColor = 0x000080, lowerCurveColor = 0x008000, medianCurveColor = 0x808080,
             bandColor = 0xABF5A7;

    // ---- mappings ----
    bool equityPanelShown() const { return equityZoom || !sizeZoom; }
    bool sizePanelShown() const { return sizeZoom || !equityZoom; }
    bool dateAxis() const { return plotType != 0 && equityType == 0; }
    // Logical (chart unit) position of a data point; true inside the ranges.
    bool DataToPixel(double x, double y, int& lx, int& ly) const;
    bool SizeToPixel(double x, double size, int& lx, int& ly) const;
    // Logical units to device pixels.
    double DeviceX(double lx) const { return originX + lx / unitsPerPixel; }
    double DeviceY(double ly) const { return originY - ly / unitsPerPixelY; }
    PixelRect GetPlotRect() const;
    bool HitDivider(int x, int y) const;
    // Moves the divider to the point when it lies strictly inside the plot.
    // Outside a zoom the format keeps the split (formatChanged: mark the
    // document modified); inside one both panels become zoomed.
    bool DragDivider(int x, int y, KEQ2ChartFormat& format, bool& formatChanged);
    void SetCrosshair(PixelPoint point);
    // Rectangles to repaint for the new and old crosshair lines (four);
    // places the data-tip box.
    std::vector<PixelRect> GetCrosshairRects(bool portfolio);
    // Eight rectangles: the edges of the previous and the new zoom box.
    std::vector<PixelRect> GetZoomBoxEdges() const;
    // The chart point under a pixel. `dates`/`findTrade` describe the
    // system whose points a date axis searches.
    ChartHit PixelToData(int x, int y, const MarketSystem& system) const;

    // The size of the text a canvas gives for a font, in chart units.
    CanvasFont LabelFont(bool bold = false) const;
    CanvasFont TitleFont() const;
    CanvasFont TipFont() const;

protected:
    // Steps shared by both layouts: device units, titles' measures,
    // margins, plot and size panel.
    void PlaceDevice(int ppiX, int ppiY);
    void PlaceMargins(TextMeasure& measure, int width, int height, Lcid lcid);
    void ComputeEquityAxis(ChartEffects& effects, KEQ2ChartFormat& format);
    // The equity range of a system's first n trades (with the Monte Carlo
    // curves on that display) into dataMin and dataMax, which start empty.
    void SystemEquityRange(const MarketSystem& ms, int n);
    void ComputeDateAxis(TextMeasure& measure, const MarketSystem& dates, int n, int m,
                         double rangeFirst, double rangeLast, bool useRange);
    void ComputeTradeAxis(TextMeasure& measure, double first, double last, int widthSample);
    void ComputeSizeAxis(double lo, double hi);

    void DrawAxes(ChartCanvas& canvas, Lcid lcid, const MarketSystem& mcSystem);
    void DrawBusyText(ChartCanvas& canvas);
    void DrawBackground(ChartCanvas& canvas, int width, int height);
    void DrawFrame(ChartCanvas& canvas);
    // One text of a legend, its top-left corner in device pixels.
    struct LegendEntry {
        std::string text;
        ColorRef color;
        double x, y;
    };
    // The entries on one opaque box inside the plot: in the chart's
    // background when every entry reads on it, else in white or black,
    // whichever lets the weakest entry read best; an entry that still
    // does not read gets a patch of its own.
    void DrawLegend(ChartCanvas& canvas, const std::vector<LegendEntry>& entries,
                    const CanvasFont& font);
    void DrawOverlays(ChartCanvas& canvas, bool portfolio);
    void DrawCurveBody(ChartCanvas& canvas, const std::vector<double>& xs,
                       const std::vector<double>& ys, ColorRef color);
    // A line through the points in `color`, `penWidth` pixels wide; dense
    // when it has more points than pixel columns or `dense` says so.
    void DrawSeries(ChartCanvas& canvas, const std::vector<double>& xs,
                    const std::vector<double>& ys, ColorRef color, double penWidth,
                    bool dense = false);
    // The ideal line from (x0, e0) to (xN, eN) over `steps` trades: straight
    // when the scale makes it so, else the ideal growth at each step.
    void DrawIdeal(ChartCanvas& canvas, double x0, double e0, double xN, double eN, double gain,
                   double start, int steps, bool compounding);
    // The size bars of `count` trades, at trade numbers or, for a portfolio
    // member, at the member's positions in the portfolio.
    void DrawBars(ChartCanvas& canvas, const MarketSystem& system, int count, bool memberPositions,
                  ColorRef color);
    void DrawMonteCarlo(ChartCanvas& canvas, const MarketSystem& system,
                        const std::vector<double>& xs);
    void DrawMovingAverage(ChartCanvas& canvas, const MarketSystem& curve,
                           const MarketSystem& settings, bool portfolioPositions);
    // Logical x and y of a value on the equity axis (log10 on a log axis).
    double AxisValue(double money) const;
    double BaselineY() const;
    // Whether a series has more points than the plot has pixel columns, and
    // whether it then draws only what decides each pixel.
    bool Dense(std::size_t points) const;
    bool ThinningActive(std::size_t points) const;
    // The device points of a curve, thinned to what a pixel column shows.
    std::vector<CanvasPoint> CurvePoints(const std::vector<double>& xs,
                                         const std::vector<double>& ys) const;
    int widthPx_ = 0, heightPx_ = 0;
};

class KEQ2Chart : public EquityChart {
public:
    bool contractsTitle = true;
    // Layout of one paint or print: fallbacks, geometry, data range, scales.
    ChartEffects Layout(TextMeasure& measure, int width, int height, int ppiX, int ppiY,
                        MarketSystem& system, KEQ2ChartFormat& format);
    void Draw(ChartCanvas& canvas, const MarketSystem& system);
};

class PortChart : public EquityChart {
public:
    double sizeDataMin = 0.0, sizeDataMax = 1.0;
    // As the base, with the portfolio's own automatic title.
    void CopyFormat(PortChartFormat& format, const Sequence& combined);
    ChartEffects Layout(TextMeasure& measure, int width, int height, int ppiX, int ppiY,
                        Portfolio& portfolio, PortChartFormat& format);
    void Draw(ChartCanvas& canvas, const Portfolio& portfolio);
    // The system whose points the mouse maps: the combined system when the
    // format plots the portfolio or its member index is out of range.
    static const MarketSystem& PlottedSystem(const Portfolio& portfolio,
                                             const PortChartFormat& format);
    // Whether the portfolio's own curve is drawn.
    static bool PortfolioCurveShown(const Portfolio& portfolio);

private:
    void ComputeRanges(const Portfolio& portfolio);
};

// Thins a polyline of increasing x to at most four points per pixel column
// (first, lowest, highest, last): a one-pixel pen draws the same picture; a
// wider pen's edge may fall one pixel apart where dropped points ran flat
// at a column's extreme.
std::vector<CanvasPoint> ThinPolyline(const std::vector<CanvasPoint>& points);

} // namespace keq
