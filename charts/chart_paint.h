#pragma once
// One drawing routine for the screen, the printer and the clipboard image:
// lay the chart out on the painter's device inside `area` and draw it.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstddef>

#include "charts/core/equity_chart.h"

namespace keq::charts {

// When a chart on a raster image is painted as vertical strips drawn at
// the same time (a picture of many points on a machine of several cores).
struct StripPolicy {
    int minStripWidth = 160;       // narrower strips cost more to set up than they save
    std::size_t fromPoints = 8000; // fewer points draw faster than threads start
    int maxStrips = 0;             // 0: one per core the machine has
};
// Tests compare the strips with a single painter's picture.
void SetStripPolicy(const StripPolicy& policy);

// Where a chart is drawn: on the screen its text, background and frame
// take the current theme's colours; on paper (printing, print preview)
// the light theme's. The colours of the chart format stay on either.
enum class ChartMedium { Screen, Paper };

// The medium's chart colours into the chart (loaded at each paint).
void LoadThemeColors(EquityChart& chart, ChartMedium medium = ChartMedium::Screen);

ChartEffects PaintChart(QPainter& painter, const QRect& area, KEQ2Chart& chart,
                        MarketSystem& system, KEQ2ChartFormat& format,
                        ChartMedium medium = ChartMedium::Screen);
ChartEffects PaintChart(QPainter& painter, const QRect& area, PortChart& chart,
                        Portfolio& portfolio, PortChartFormat& format,
                        ChartMedium medium = ChartMedium::Screen);

// The chart as an image of `size` pixels at the screen's resolution.
template <class Chart, class Model, class Format>
QImage RenderChartImage(const QSize& size, Chart& chart, Model& model, Format& format,
                        ChartEffects* effects = nullptr)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const ChartEffects e = PaintChart(painter, QRect(QPoint(0, 0), size), chart, model, format);
    if (effects)
        *effects = e;
    return image;
}

} // namespace keq::charts
