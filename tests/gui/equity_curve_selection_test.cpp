// "Equity Curve Selection" on a fake portfolio document: the grid's rows,
// Select All / Remove All and Apply, OK, and Cancel after an Apply.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include "charts/core/equity_chart.h"
#include "charts/equity_curve_selection.h"
#include "framework/document_interfaces.h"
#include "portfolio/portfolio.h"

namespace keq::test {
namespace {

// Each accessor returns a reference into this object's members, so whatever the dialog writes
// lands where the tests read it. markModified and postFrameRefresh only record their calls, in
// modified and refreshes.
class FakePortfolioDocument : public ui::PortfolioDocument {
public:
    std::string documentTitle() const override { return "Fake"; }
    std::string documentPath() const override { return {}; }
    void markModified() override { modified = true; }
    void updateViews() override { }
    void postFrameRefresh() override { ++refreshes; }
    // The four page indexes and the four flags share two small arrays, one slot per accessor.
    int& setupPageIndex() override { return pages[0]; }
    int& dependencyPageIndex() override { return pages[1]; }
    int& formatPageIndex() override { return pages[2]; }
    int& positionSizingPageIndex() override { return pages[3]; }
    int& redrawOnlyFlag() override { return flags[0]; }
    int& reloadChangedFlag() override { return flags[1]; }
    int& refreshPanesFlag() override { return flags[2]; }
    int& showMonteCarloResultsFlag() override { return flags[3]; }
    std::vector<int32_t>& summaryMetricList() override { return metrics; }
    Portfolio& portfolioObject() override { return portfolio; }
    PortChartFormat& chartFormatRecord() override { return format; }
    void postPortfolioChanged() override { }

    Portfolio portfolio;
    PortChartFormat format;
    bool modified = false;
    int refreshes = 0;
    int pages[4] = {};
    int flags[4] = {};
    std::vector<int32_t> metrics;
};

class EquityCurveSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three systems have a slash path, a backslash path and a bare file name. The bare
        // name leaves the folder column of row 2 empty.
        doc.portfolio.SetMarketSystems(3, 0, {"/data/es.keq", "C:\\Systems\\nq.keq", "cl.keq"},
                                       {1, 1, 1});
        // Only system 1 starts selected, so Select All has two rows to tick.
        doc.portfolio.settings.SetChartSelected(1, 1);
    }
    std::unique_ptr<charts::EquityCurveSelectionDlg> open()
    {
        charts::EquityCurveSelectionHooks hooks;
        // Only cl.keq gets a description; every other path reads back as an empty string.
        hooks.readDescription = [](const std::string& path) {
            return path == "cl.keq" ? std::string("Crude swing") : std::string();
        };
        // Points at the fixture's chart, so tests can set its zoom and log scale around the
        // dialog's work.
        hooks.chart = &chart;
        // Each hook only counts its calls, for the tests to check.
        hooks.zoomOut = [this] { ++zoomOuts; };
        hooks.repaint = [this] { ++repaints; };
        return std::make_unique<charts::EquityCurveSelectionDlg>(doc, hooks);
    }
    // The Apply button is found by its object name.
    QPushButton* apply(QWidget* w) { return w->findChild<QPushButton*>("ctl12321"); }

    FakePortfolioDocument doc;
    PortChart chart;
    int zoomOuts = 0;
    int repaints = 0;
};

TEST_F(EquityCurveSelectionTest, RowsShowNameDescriptionAndFolder)
{
    auto dlg = open();
    QTableWidget* grid = dlg->grid();
    ASSERT_EQ(grid->rowCount(), 3);
    // Column 2 holds the file name, 4 the folder, 3 the description and 1 the check box.
    EXPECT_EQ(grid->item(0, 2)->text(), "es.keq");
    EXPECT_EQ(grid->item(0, 4)->text(), "/data/");
    EXPECT_EQ(grid->item(1, 2)->text(), "nq.keq");
    EXPECT_EQ(grid->item(1, 4)->text(), "C:\\Systems\\");
    EXPECT_EQ(grid->item(2, 2)->text(), "cl.keq");
    EXPECT_EQ(grid->item(2, 4)->text(), "");
    EXPECT_EQ(grid->item(2, 3)->text(), "Crude swing");
    EXPECT_EQ(grid->item(1, 1)->checkState(), Qt::Checked);
    // Nothing has changed since opening, so Apply starts disabled.
    EXPECT_FALSE(apply(dlg.get())->isEnabled());
}

TEST_F(EquityCurveSelectionTest, SelectAllAndRemoveAllEnableApplyOnlyForAChange)
{
    auto dlg = open();
    dlg->selectAll(true);
    EXPECT_TRUE(apply(dlg.get())->isEnabled());
    // Apply writes the three ticks into the settings and disables itself. It posts one frame
    // refresh and one repaint.
    apply(dlg.get())->click();
    EXPECT_FALSE(apply(dlg.get())->isEnabled());
    EXPECT_EQ(doc.portfolio.settings.CountChartSelected(), 3);
    EXPECT_EQ(doc.refreshes, 1);
    EXPECT_EQ(repaints, 1);
    dlg->selectAll(true); // all ticked already
    EXPECT_FALSE(apply(dlg.get())->isEnabled());
    // Clearing rows that were all ticked is a change, so Apply turns on again.
    dlg->selectAll(false);
    EXPECT_TRUE(apply(dlg.get())->isEnabled());
}

TEST_F(EquityCurveSelectionTest, ApplyWithoutChangeDoesNothing)
{
    auto dlg = open();
    // With the grid as it was loaded, Apply posts no refresh or repaint and leaves changed()
    // false.
    dlg->applySelection();
    EXPECT_EQ(doc.refreshes, 0);
    EXPECT_EQ(repaints, 0);
    EXPECT_FALSE(dlg->changed());
}

TEST_F(EquityCurveSelectionTest, ZoomedViewZoomsOutAndOkMarksModified)
{
    // A zoomed equity view makes OK call zoomOut once.
    chart.equityZoom = 1;
    auto dlg = open();
    // Unticking this box makes the accepted display mode 0.
    dlg->findChild<QCheckBox*>("ctl1440")->setChecked(false);
    // Closing as accepted acts as OK and marks the document modified.
    dlg->done(QDialog::Accepted);
    EXPECT_EQ(doc.portfolio.settings.displayMode, 0);
    EXPECT_EQ(zoomOuts, 1);
    EXPECT_TRUE(doc.modified);
}

TEST_F(EquityCurveSelectionTest, CancelAfterApplyRestoresTheStart)
{
    // A log scale of 1 at opening is part of the start that Cancel must bring back.
    doc.format.logScale = 1;
    auto dlg = open();
    dlg->selectAll(false);
    dlg->findChild<QCheckBox*>("ctl1440")->setChecked(false);
    // The Apply commits the empty selection and display mode 0 before the cancel.
    dlg->applySelection();
    // The chart fell back while drawing the applied selection.
    doc.format.logScale = 0;
    chart.logScale = 0;
    // Cancel after the Apply restores display mode 1 and the single selected system. It sets log
    // scale 1 on both the format and the chart, and leaves the document unmodified.
    dlg->done(QDialog::Rejected);
    EXPECT_EQ(doc.portfolio.settings.displayMode, 1);
    EXPECT_EQ(doc.portfolio.settings.IsChartSelected(1), 1);
    EXPECT_EQ(doc.portfolio.settings.CountChartSelected(), 1);
    EXPECT_EQ(doc.format.logScale, 1);
    EXPECT_EQ(chart.logScale, 1);
    EXPECT_FALSE(doc.modified);
}

} // namespace
} // namespace keq::test
