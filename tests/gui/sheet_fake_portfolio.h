#pragma once
// A portfolio document for the portfolio sheets' tests: the interface the
// sheets use, counting what they ask of the document.
#include "charts/core/chart_format.h"
#include "framework/document_interfaces.h"
#include "gui/sheet_fake_analysis_document.h"
#include "portfolio/portfolio.h"

namespace keq::ui::testing {

class FakePortfolioDocument : public FakeAnalysisDocument<PortfolioDocument> {
public:
    std::string documentTitle() const override { return "P.keqport"; }
    std::string documentPath() const override { return "/tmp/P.keqport"; }
    Portfolio& portfolioObject() override { return pf; }
    PortChartFormat& chartFormatRecord() override { return chart; }
    void postPortfolioChanged() override { ++posts; }

    Portfolio pf;
    PortChartFormat chart;
    int posts = 0;
};

} // namespace keq::ui::testing
