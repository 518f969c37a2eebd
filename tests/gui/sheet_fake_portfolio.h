#pragma once
// A portfolio document for the portfolio sheets' tests: the interface the
// sheets use, counting what they ask of the document.
#include "charts/core/chart_format.h"
#include "framework/document_interfaces.h"
#include "portfolio/portfolio.h"

namespace keq::ui::testing {

class FakePortfolioDocument : public PortfolioDocument {
public:
    std::string documentTitle() const override { return "P.keqport"; }
    std::string documentPath() const override { return "/tmp/P.keqport"; }
    void markModified() override { ++modifiedMarks; }
    void updateViews() override { ++viewUpdates; }
    void postFrameRefresh() override { }
    int& setupPageIndex() override { return setupPage; }
    int& dependencyPageIndex() override { return dependencyPage; }
    int& formatPageIndex() override { return formatPage; }
    int& positionSizingPageIndex() override { return sizingPage; }
    int& redrawOnlyFlag() override { return redrawOnly; }
    int& reloadChangedFlag() override { return reloadChanged; }
    int& refreshPanesFlag() override { return refreshPanes; }
    int& showMonteCarloResultsFlag() override { return showMonteCarlo; }
    std::vector<int32_t>& summaryMetricList() override { return metrics; }
    Portfolio& portfolioObject() override { return pf; }
    PortChartFormat& chartFormatRecord() override { return chart; }
    void postPortfolioChanged() override { ++posts; }

    Portfolio pf;
    PortChartFormat chart;
    int modifiedMarks = 0, viewUpdates = 0, posts = 0;
    int setupPage = 0, dependencyPage = 0, formatPage = 0, sizingPage = 0;
    int redrawOnly = 0, reloadChanged = 0, refreshPanes = 0, showMonteCarlo = 0;
    std::vector<int32_t> metrics;
};

} // namespace keq::ui::testing
