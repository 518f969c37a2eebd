// Parameter Studies on a copy of the tab sample's system: default ranges,
// a plot that grows point by point on a worker, and a cancelled study that
// keeps its points.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/parameter_studies_dlg.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/tab_sample_test.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::ParameterStudiesDlg;
using ui::testing::ControlRow;

// The fixture comes from TabSampleTest, which supplies the document `doc` and `gui` used below;
// `control<T>(dlg, id)` fetches a dialog control by its number.
class ParameterStudiesTest : public TabSampleTest {
protected:
    // Blocks through WaitForEnd until the dialog emits studyFinished and returns the count it
    // reports; both tests compare that count with the number of points left on the chart.
    static int waitForEnd(ParameterStudiesDlg& dlg)
    {
        return WaitForEnd(dlg, &ParameterStudiesDlg::studyFinished);
    }
};

TEST_F(ParameterStudiesTest, RangesAndAPlotGrowingOnAWorker)
{
    // The dialog gets its own copy of the document's market system, which is why the checks after
    // the study find the document's trades and psMethod unchanged.
    ParameterStudiesDlg dlg(std::make_unique<MarketSystem>(doc->marketSystem));
    ui::testing::ExpectControls(dlg,
                                {
                                    ControlRow{1697, "QWidget", nullptr},
                                    ControlRow{1296, "QComboBox", nullptr},
                                    ControlRow{1297, "QComboBox", nullptr},
                                    ControlRow{1298, "QLineEdit", "0"},
                                    ControlRow{1299, "QLineEdit", "500"},
                                    ControlRow{1300, "QRadioButton", "Current sequence of trades"},
                                    ControlRow{1301, "QLineEdit", "50"},
                                    ControlRow{1302, "QPushButton", "PLOT CURVE"},
                                });
    // Picking another entry of 1297 resets the range fields to that entry's defaults: here 1 and
    // 20 in place of the 0 and 500 shown at first.
    control<QComboBox>(dlg, 1297)->setCurrentIndex(9);
    EXPECT_EQ(control<QLineEdit>(dlg, 1298)->text(), "1");
    EXPECT_EQ(control<QLineEdit>(dlg, 1299)->text(), "20");

    // 10001 is one past the limit the message names, so plot() only shows the message box and
    // starts nothing.
    control<QLineEdit>(dlg, 1301)->setText("10001");
    dlg.plot();
    EXPECT_EQ(gui.boxes().last().text, "Enter an integer between 0 and 10000.");
    EXPECT_FALSE(dlg.running());

    // A range of 5 down to 1 is accepted as given: the first point sits at 5 and the fifth at 1,
    // while the x axis still runs from the lower to the higher end, 1 to 5.
    control<QComboBox>(dlg, 1297)->setCurrentIndex(0);
    control<QLineEdit>(dlg, 1298)->setText("5");
    control<QLineEdit>(dlg, 1299)->setText("1"); // min above max
    control<QLineEdit>(dlg, 1301)->setText("5");
    // Snapshots of the document are taken before plotting so the copy rule can be checked
    // afterwards.
    const std::vector<Trade> before = doc->marketSystem.sequence.trades;
    const int method = doc->marketSystem.analysis.psMethod;
    dlg.plot();
    // plot() returns while the worker is still running, and the button stays disabled until the
    // study finishes.
    EXPECT_FALSE(control<QPushButton>(dlg, 1302)->isEnabled());
    EXPECT_EQ(waitForEnd(dlg), 5);
    EXPECT_TRUE(control<QPushButton>(dlg, 1302)->isEnabled());
    const auto& pts = dlg.chart()->points();
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_DOUBLE_EQ(pts[0].x, 5);
    EXPECT_DOUBLE_EQ(pts[4].x, 1);
    EXPECT_EQ(dlg.chart()->xAxis().low, 1);
    EXPECT_EQ(dlg.chart()->xAxis().high, 5);
    // The study ran on a copy.
    EXPECT_EQ(doc->marketSystem.analysis.psMethod, method);
    EXPECT_EQ(doc->marketSystem.sequence.trades.size(), before.size());

    // Zero points is within the allowed 0 to 10000, and it leaves the chart with no points at all.
    control<QLineEdit>(dlg, 1301)->setText("0");
    dlg.plot();
    EXPECT_TRUE(dlg.chart()->points().empty());
}

TEST_F(ParameterStudiesTest, CancelKeepsThePointsComputed)
{
    // Raising the sample count before the copy is made slows each point down, so the cancel
    // arrives long before all 10000 points are done.
    doc->marketSystem.analysis.mcSamples = 2000;
    ParameterStudiesDlg dlg(std::make_unique<MarketSystem>(doc->marketSystem));
    control<QRadioButton>(dlg, 1011)->setChecked(true);
    control<QLineEdit>(dlg, 1301)->setText("10000");
    dlg.plot();
    ASSERT_TRUE(dlg.running());
    // The events are pumped in 5 ms slices so the worker's points can reach the chart; waiting for
    // two gives the kept count something to hold.
    while (dlg.running() && dlg.chart()->points().size() < 2)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // After a cancel, the points already computed stay on the chart, the reported count matches
    // them, and the button is enabled again.
    dlg.cancelStudy();
    const int kept = waitForEnd(dlg);
    EXPECT_GE(kept, 2);
    EXPECT_LT(kept, 10000);
    EXPECT_EQ(static_cast<int>(dlg.chart()->points().size()), kept);
    EXPECT_TRUE(control<QPushButton>(dlg, 1302)->isEnabled());
}

} // namespace
} // namespace keq::test
