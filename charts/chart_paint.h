#pragma once
// One drawing routine for the screen, the printer and the clipboard image:
// lay the chart out on the painter's device inside `area` and draw it.
#include <QImage>
#include <QPainter>
#include <QRect>

#include "charts/core/equity_chart.h"

namespace keq::charts {

// The theme's chart colours into the chart (loaded at each paint).
void LoadThemeColors(EquityChart& chart);

ChartEffects PaintChart(QPainter& painter, const QRect& area, KEQ2Chart& chart,
                        MarketSystem& system, KEQ2ChartFormat& format);
ChartEffects PaintChart(QPainter& painter, const QRect& area, PortChart& chart,
                        Portfolio& portfolio, PortChartFormat& format);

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
