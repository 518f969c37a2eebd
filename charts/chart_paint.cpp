#include "charts/chart_paint.h"

#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "framework/themes.h"
#include "portfolio/portfolio.h"

namespace keq::charts {

namespace {

ColorRef FromQColor(const QColor& c)
{
    return MakeColorRef(c.red(), c.green(), c.blue());
}

template <class Chart, class Model, class Format>
ChartEffects Paint(QPainter& painter, const QRect& area, Chart& chart, Model& model, Format& format)
{
    LoadThemeColors(chart);
    QPaintDevice* device = painter.device();
    const int ppiX = device ? device->logicalDpiX() : 96;
    const int ppiY = device ? device->logicalDpiY() : 96;
    painter.save();
    painter.translate(area.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), area.size()));
    QtChartCanvas canvas(painter);
    const ChartEffects effects =
        chart.Layout(canvas, area.width(), area.height(), ppiX, ppiY, model, format);
    chart.Draw(canvas, model);
    painter.restore();
    return effects;
}

} // namespace

void LoadThemeColors(EquityChart& chart)
{
    const ui::ThemeColors& colors = ui::CurrentThemeColors();
    chart.textColor = FromQColor(colors.chartText);
    chart.backgroundColor = FromQColor(colors.chartBack);
    chart.frameColor = FromQColor(colors.chartFrame);
}

ChartEffects PaintChart(QPainter& painter, const QRect& area, KEQ2Chart& chart,
                        MarketSystem& system, KEQ2ChartFormat& format)
{
    return Paint(painter, area, chart, system, format);
}

ChartEffects PaintChart(QPainter& painter, const QRect& area, PortChart& chart,
                        Portfolio& portfolio, PortChartFormat& format)
{
    return Paint(painter, area, chart, portfolio, format);
}

} // namespace keq::charts
