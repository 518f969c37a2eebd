// Equity charts for the screenshot program: the market-system chart by
// trade, by month and with the Monte Carlo band, and a portfolio chart of
// several members, each drawn by the views' own routine.
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/keq_doc.h"
#include "charts/chart_paint.h"
#include "portfolio/portfolio.h"

namespace {

using Shots = std::vector<std::pair<QString, std::function<QWidget*()>>>;
const QSize kChartSize(900, 560);

QWidget* Picture(const QImage& image)
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->resize(image.size());
    return label;
}

QWidget* MarketChart(const std::function<void(keq::app::KEQDoc&)>& prepare)
{
    keq::app::KEQDoc doc;
    if (!doc.readFile(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.keq")))
        return nullptr;
    keq::MarketSystem& ms = doc.marketSystem;
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizing = 0;
    ms.CalcEquity(sizing);
    prepare(doc);
    keq::KEQ2Chart chart;
    chart.CopyFormat(doc.chartFormat, ms.sequence);
    return Picture(keq::charts::RenderChartImage(kChartSize, chart, ms, doc.chartFormat));
}

} // namespace

void AddChartShots(Shots& shots)
{
    shots.emplace_back(QStringLiteral("chart_market_system_by_trade"), [] {
        return MarketChart([](keq::app::KEQDoc& d) {
            d.chartFormat.showMovingAverage = 1;
            d.chartFormat.showNewHighs = 1;
            d.marketSystem.analysis.maLength = 3;
        });
    });
    shots.emplace_back(QStringLiteral("chart_market_system_by_month"), [] {
        return MarketChart([](keq::app::KEQDoc& d) { d.chartFormat.plotType = 3; });
    });
    shots.emplace_back(QStringLiteral("chart_market_system_log_scale"), [] {
        return MarketChart([](keq::app::KEQDoc& d) { d.chartFormat.logScale = 1; });
    });
    shots.emplace_back(QStringLiteral("chart_market_system_monte_carlo"), [] {
        return MarketChart([](keq::app::KEQDoc& d) {
            keq::MarketSystem& ms = d.marketSystem;
            ms.analysis.mcResampleLast = 1;
            ms.analysis.mcResampleCount = 6;
            ms.RunMonteCarlo();
            d.chartFormat.equityType = ms.analysis.monteCarloValid ? 1 : 0;
        });
    });
    shots.emplace_back(QStringLiteral("chart_portfolio_members"), []() -> QWidget* {
        auto portfolio = std::make_unique<keq::Portfolio>();
        const std::vector<std::string> paths = {KEQ_SAMPLES_DIR "/futures_tab.keq",
                                                KEQ_SAMPLES_DIR "/es_tradestation_1033.keq"};
        portfolio->SetMarketSystems(2, 0, paths, {1, 1});
        std::string failed;
        portfolio->InitMarketSystems(failed);
        portfolio->DefaultStartingEquity();
        int32_t error = 0;
        portfolio->Simulate(error);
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
}
