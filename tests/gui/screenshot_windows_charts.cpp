// Equity charts for the screenshot program: the market-system chart by
// trade, on a log scale and with the Monte Carlo band, and a portfolio
// chart of several members, on the dated futures trades of the test
// fixtures; the by-month chart of a sample document; each drawn by the
// views' own routine. And the Chart Format sheet.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "charts/chart_format_sheet.h"
#include "charts/chart_paint.h"
#include "framework/doc_template.h"
#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"
#include "portfolio/portfolio_fixtures.h"

namespace {

using Shots = std::vector<std::pair<QString, std::function<QWidget*()>>>;
// One size for every rendered chart, so all chart shots come out the same dimensions.
const QSize kChartSize(900, 560);

// Shows a rendered image as a label sized exactly to it; the caller owns the new label.
QWidget* Picture(const QImage& image)
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->resize(image.size());
    return label;
}

// Runs the analysis steps in this fixed order before anything is drawn; equity is computed with a
// sizing value of zero, passed by reference.
void Analyse(keq::MarketSystem& ms)
{
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizing = 0;
    ms.CalcEquity(sizing);
}

// 150 dated futures trades of the test fixtures, analysed.
QWidget* MarketChart(const std::function<void(keq::MarketSystem&, keq::KEQ2ChartFormat&)>& prepare)
{
    // `prepare` runs after the analysis, so it can adjust both analysis settings and the chart
    // format, or run extra steps such as Monte Carlo, on an already analysed system.
    keq::MarketSystem ms;
    keq::test::LoadDatedFuturesTrades(ms, 150, -560.0);
    Analyse(ms);
    keq::KEQ2ChartFormat format;
    prepare(ms, format);
    keq::KEQ2Chart chart;
    // The chart takes its settings from the prepared format before rendering.
    chart.CopyFormat(format, ms.sequence);
    return Picture(keq::charts::RenderChartImage(kChartSize, chart, ms, format));
}

// The chart of the sample document `fileName` the program has open: the
// TradeStation list runs from January to June, so its by-month chart has
// months to show.
QWidget* SampleChart(const QString& fileName,
                     const std::function<void(keq::KEQ2ChartFormat&)>& prepare)
{
    // Matches open market-system documents by file name only; if none matches, for example because
    // the sample documents were never built, the shot yields null.
    for (keq::ui::Document* d : keq::app::KEQApp::instance()->docs()->documents()) {
        auto* doc = qobject_cast<keq::app::KEQDoc*>(d);
        if (!doc || QFileInfo(doc->path()).fileName() != fileName)
            continue;
        // A copy holds no results: analysed again, as its document is.
        keq::MarketSystem ms(doc->marketSystem);
        Analyse(ms);
        // The document's format is copied so `prepare` changes only this picture, not the open
        // document.
        keq::KEQ2ChartFormat format = doc->chartFormat;
        prepare(format);
        keq::KEQ2Chart chart;
        chart.CopyFormat(format, ms.sequence);
        return Picture(keq::charts::RenderChartImage(kChartSize, chart, ms, format));
    }
    return nullptr;
}

} // namespace

// Registers every chart shot; each factory renders into a label when called, apart from the sheet
// shots, which build or grab the Chart Format sheet.
void AddChartShots(Shots& shots)
{
    shots.emplace_back(QStringLiteral("chart_market_system_by_trade"), [] {
        return MarketChart([](keq::MarketSystem& ms, keq::KEQ2ChartFormat& f) {
            f.showMovingAverage = 1;
            f.showNewHighs = 1;
            ms.analysis.maLength = 10;
        });
    });
    shots.emplace_back(QStringLiteral("chart_market_system_by_month"), [] {
        return SampleChart(QStringLiteral("es_tradestation_1033.keq"),
                           [](keq::KEQ2ChartFormat& f) { f.plotType = keq::kPlotByMonth; });
    });
    shots.emplace_back(QStringLiteral("chart_market_system_log_scale"), [] {
        return MarketChart([](keq::MarketSystem&, keq::KEQ2ChartFormat& f) { f.logScale = 1; });
    });
    shots.emplace_back(QStringLiteral("chart_market_system_monte_carlo"), [] {
        return MarketChart([](keq::MarketSystem& ms, keq::KEQ2ChartFormat& f) {
            // Resampling settings are set before `RunMonteCarlo`. The band is drawn (`equityType`
            // 1) only when that run left valid results; otherwise the plain curve (0) is drawn.
            ms.analysis.mcResampleLast = 1;
            ms.analysis.mcResampleCount = 40;
            ms.RunMonteCarlo();
            f.equityType = ms.analysis.monteCarloValid ? 1 : 0;
        });
    });
    shots.emplace_back(QStringLiteral("chart_portfolio_members"), []() -> QWidget* {
        // Three members with 120, 90 and 60 trades; the paths only name the members and are passed
        // to the fixture loader.
        auto portfolio = std::make_unique<keq::Portfolio>();
        keq::test::LoadDatedFuturesPortfolio(
            *portfolio, {"/data/es_breakout.keq", "/data/nq_trend.keq", "/data/cl_swing.keq"},
            {120, 90, 60}, {-560.0, -620.0, -500.0});
        // The simulation's error code is not checked.
        int32_t error = 0;
        portfolio->Simulate(error);
        // Every member is marked for charting so each appears on the portfolio chart.
        for (std::size_t i = 0; i < portfolio->settings.settings.size(); ++i)
            portfolio->settings.settings[i].chartSelected = 1;
        portfolio->settings.displayMode = 1;
        keq::PortChartFormat format;
        format.fillArea = 0;
        format.showIdeal = 0;
        keq::PortChart chart;
        chart.CopyFormat(format, portfolio->combined.sequence);
        return Picture(keq::charts::RenderChartImage(kChartSize, chart, *portfolio, format));
    });
    shots.emplace_back(QStringLiteral("chart_format_sheet"), []() -> QWidget* {
        // Each of the three sheet shots keeps its own static document, since the sheet is handed
        // references into it. The two sheet shots differ only in the final constructor argument.
        static keq::app::KEQDoc doc; // outlives the sheet
        return new keq::charts::ChartFormatSheet(
            doc, doc.chartFormat, doc.marketSystem.analysis,
            doc.chartFormat.GetTitle(doc.marketSystem.sequence), 15.0, 0);
    });
    shots.emplace_back(QStringLiteral("chart_format_sheet_lines"), []() -> QWidget* {
        static keq::app::KEQDoc doc;
        return new keq::charts::ChartFormatSheet(
            doc, doc.chartFormat, doc.marketSystem.analysis,
            doc.chartFormat.GetTitle(doc.marketSystem.sequence), 15.0, 1);
    });
    // The equity curve's colour button with its menu open.
    shots.emplace_back(QStringLiteral("chart_format_colour_menu"), []() -> QWidget* {
        static keq::app::KEQDoc doc;
        // This sheet lives on the stack and is destroyed on return, which is why the shot returns
        // a composed picture instead of the sheet itself.
        keq::charts::ChartFormatSheet sheet(doc, doc.chartFormat, doc.marketSystem.analysis,
                                            doc.chartFormat.GetTitle(doc.marketSystem.sequence),
                                            15.0, 1);
        sheet.show();
        QApplication::processEvents();
        // The colour button is found by its object name; a missing button or menu gives no shot
        // rather than a crash.
        auto* button = sheet.findChild<QPushButton*>(QStringLiteral("ctl1513"));
        if (!button || !button->menu())
            return nullptr;
        QMenu* menu = button->menu();
        // The menu's top-left in sheet coordinates, just below the button, used to paste the
        // menu's image; the popup itself needs global coordinates.
        const QPoint at = button->mapTo(&sheet, QPoint(0, button->height()));
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        // Several event passes give the popup time to show and paint before it is grabbed.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QImage below = sheet.grab().toImage();
        const QImage above = menu->grab().toImage();
        menu->hide();
        // The canvas covers both images: a 500×400 sheet with the button's lower-left at (20, 380)
        // and a 150×200 menu gives 500×580.
        QImage picture(std::max(below.width(), at.x() + above.width()),
                       std::max(below.height(), at.y() + above.height()),
                       QImage::Format_ARGB32_Premultiplied);
        // Transparent fill leaves the area the sheet does not cover, where the menu hangs below
        // it, empty.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.drawImage(0, 0, below);
        painter.drawImage(at, above);
        painter.end();
        return Picture(picture);
    });
}
