// The portfolio optimisation dialog on a two-member portfolio built in
// memory: typing clamps without pop-ups, a small genetic run to its end
// with the engine's status text in the message line.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "dialogs/optimisation_dlg.h"
#include "engine/ps_method.h"
#include "framework/document_interfaces.h"
#include "platform/message_box_recorder.h"
#include "portfolio/portfolio_fixtures.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

class FakePortfolioDoc : public ui::PortfolioDocument {
public:
    std::string documentTitle() const override { return "/data/Futures.keqport"; }
    std::string documentPath() const override { return {}; }
    void markModified() override { ++modified; }
    void updateViews() override { }
    void postFrameRefresh() override { }
    int& setupPageIndex() override { return ints[0]; }
    int& dependencyPageIndex() override { return ints[1]; }
    int& formatPageIndex() override { return ints[2]; }
    int& positionSizingPageIndex() override { return ints[3]; }
    int& redrawOnlyFlag() override { return ints[4]; }
    int& reloadChangedFlag() override { return ints[5]; }
    int& refreshPanesFlag() override { return ints[6]; }
    int& showMonteCarloResultsFlag() override { return ints[7]; }
    std::vector<int32_t>& summaryMetricList() override { return metrics; }
    Portfolio& portfolioObject() override { return portfolio; }
    PortChartFormat& chartFormatRecord() override { return *format; }
    void postPortfolioChanged() override { }
    int ints[8] = {};
    int modified = 0;
    std::vector<int32_t> metrics;
    Portfolio portfolio;
    PortChartFormat* format = nullptr;
};

TEST(PortfolioOptimisationDlg, ClampsAndARunToTheEnd)
{
    auto boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(boxes);
    FakePortfolioDoc doc;
    Build(doc.portfolio,
          {MemberSetup({Dated(100, 1, 2), Dated(-40, 2, 3), Dated(70, 3, 4)}, 1, kPSFixedSize, 1),
           MemberSetup({Dated(40, 1, 3), Dated(-20, 3, 5)}, 1, kPSFixedSize, 1)},
          100000);
    auto* dlg = new ui::PortfolioOptimisationDlg(doc, nullptr, {});
    EXPECT_EQ(dlg->windowTitle(), "Optimize Position Sizing: Futures.keqport");
    ui::testing::ExpectControls(
        *dlg,
        {
            ui::testing::ControlRow{1013, "QRadioButton", "Return-Drawdown Ratio"},
            ui::testing::ControlRow{1700, "QLabel", "Genetic Optimization Settings:"},
            ui::testing::ControlRow{1562, "QRadioButton",
                                    "Current position sizing parameter values"},
        });
    auto type = [&](int id, const QString& text) {
        auto* e = dlg->findChild<QLineEdit*>(ui::ControlName(id));
        e->setText(text);
        emit e->textEdited(text);
        return e->text();
    };
    EXPECT_EQ(type(1123, "0"), "1");
    EXPECT_EQ(type(1126, "-3"), "0");
    EXPECT_EQ(type(1128, "250"), "100");
    EXPECT_EQ(type(1131, ""), ""); // unreadable: no pop-up while typing
    EXPECT_EQ(boxes->count(), 0u);

    type(1123, "4");
    type(1126, "1");
    type(1128, "60");
    type(1131, "50");
    int result = -1;
    QEventLoop loop;
    QObject::connect(dlg, &ui::OptimisationDlgBase::runFinished, &loop, [&](int r) {
        result = r;
        loop.quit();
    });
    dlg->optimize();
    ASSERT_TRUE(dlg->running());
    EXPECT_TRUE(dlg->findChild<QPushButton*>(ui::ControlName(1575))->isEnabled());
    loop.exec();
    EXPECT_EQ(result, doc.portfolio.monteCarloResult);
    EXPECT_EQ(doc.portfolio.combined.analysis.populationSize, 4);
    EXPECT_EQ(doc.portfolio.combined.busy.load(), 0);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(dlg->message(), "Optimization complete.");
    EXPECT_EQ(doc.modified, 1);
    delete dlg;
}

} // namespace
} // namespace keq::test
