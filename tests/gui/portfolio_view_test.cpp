// The portfolio view on a three-member portfolio of fixture trades: its
// chart, and the automatic Monte Carlo run that the portfolio setup asks
// for by setting busy ahead of it.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/document_views.h"
#include "app/port_doc.h"
#include "support/gui_app_fixture.h"
#include "support/market_system_fixtures.h"
#include "portfolio/portfolio_fixtures.h"

namespace keq::test {
namespace {

class PortfolioViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Portfolio& p = *doc.portfolio;
        test::LoadDatedFuturesPortfolio(p, {"/data/es.keq", "/data/nq.keq", "/data/cl.keq"},
                                        {60, 45, 30}, {-560.0, -580.0, -600.0});
        view = new app::PortView(&doc);
        view->resize(800, 500);
        view->onInitialUpdate();
        QuietGuiApp::settle();
    }
    void TearDown() override { delete view; }

    QuietGuiApp gui;
    app::PortDoc doc;
    app::PortView* view = nullptr;
};

TEST_F(PortfolioViewTest, DrawsEveryChartedMember)
{
    doc.portfolio->settings.SetChartSelected(0, 1);
    doc.portfolio->settings.SetChartSelected(2, 1);
    const QImage image = view->chartImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(view->chart().plotValid);
    EXPECT_GT(view->chart().xMax, 100); // the combined trades
    EXPECT_EQ(doc.combined().pointCount, 136);
}

TEST_F(PortfolioViewTest, SetupsBusyFlagStillStartsTheAutomaticRun)
{
    int starts = 0;
    app::WorkerStarter saved = app::ChartWorkerStarter();
    app::ChartWorkerStarter() = [&starts](std::function<void()>) {
        ++starts;
        return true; // the run stays "going" for the test
    };
    // What the setup sheet leaves: results invalid, the Monte Carlo display,
    // busy set ahead of the run.
    doc.chartFormat.equityType = 1;
    doc.combined().analysis.monteCarloValid = 0;
    doc.combined().busy = 1;
    doc.postPortfolioChanged();
    QuietGuiApp::settle();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(doc.combined().busy.load(), 1);
    // While that run is going, another update neither recalculates nor
    // starts a second run.
    const int before = app::ViewRecalculationCount();
    doc.updateAllViews();
    QuietGuiApp::settle();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(app::ViewRecalculationCount(), before);
    app::ChartWorkerStarter() = saved;
    QApplication::restoreOverrideCursor();
    doc.combined().busy = 0;
}

} // namespace
} // namespace keq::test
