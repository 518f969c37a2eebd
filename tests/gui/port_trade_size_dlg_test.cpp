// The portfolio Trade Size dialog on a two-member portfolio built in memory.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "dialogs/port_trade_size_dlg.h"
#include "engine/ps_method.h"
#include "portfolio/portfolio_fixtures.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::PortTradeSizeDlg;
using ui::testing::ControlRow;

class PortTradeSizeDlgTest : public ::testing::Test {
protected:
    Portfolio pf;
    void SetUp() override
    {
        Build(pf,
              {MemberSetup({Dated(100, 1, 2)}, 1, kPSFixedSize, 2),
               MemberSetup({Dated(40, 1, 3)}, 1, kPSFixedSize, 1)},
              100000);
        for (MarketSystem& ms : pf.members)
            ms.accountLcid = kLcidEnglishUS;
        pf.combined.accountLcid = kLcidEnglishUS;
        pf.settings.Member(0).path = "C:\\Systems\\Trend.keq";
        pf.settings.Member(1).path = "/home/me/Breakout.keq";
    }
    template <typename T>
    static T* control(QWidget& dlg, int id)
    {
        return dlg.findChild<T*>(ui::ControlName(id));
    }
    static QString cell(PortTradeSizeDlg& dlg, int r, int c)
    {
        return dlg.grid()->item(r, c)->text();
    }
};

TEST_F(PortTradeSizeDlgTest, StepsExcludesAndCalculates)
{
    PortTradeSizeDlg dlg(pf);
    ui::testing::ExpectControls(dlg,
                                {
                                    ControlRow{1541, "QLabel", "Current Equity ($):"},
                                    ControlRow{1308, "QLabel", "(1) Trend.keq"},
                                    ControlRow{1328, "QPushButton", "<- Previous MS"},
                                    ControlRow{1538, "QPushButton", "Next MS ->"},
                                    ControlRow{1543, "QCheckBox", "No New Entry; Exclude MS"},
                                    ControlRow{1349, "QCheckBox", "Open Trade. Positon Size:"},
                                    ControlRow{1539, "QPushButton", "Calculate Position Sizes"},
                                });
    EXPECT_EQ(dlg.grid()->horizontalHeaderItem(11)->text(), "New Comm&Fees");
    EXPECT_EQ(cell(dlg, 0, 6), "?");
    EXPECT_FALSE(control<QLineEdit>(dlg, 1370)->isEnabled());

    dlg.step(-1); // before the first comes the last
    EXPECT_EQ(dlg.currentMember(), 1);
    EXPECT_EQ(control<QLabel>(dlg, 1308)->text(), "(2) Breakout.keq");
    control<QCheckBox>(dlg, 1543)->click();
    EXPECT_FALSE(control<QLineEdit>(dlg, 1615)->isEnabled());
    EXPECT_FALSE(control<QLineEdit>(dlg, 1359)->isEnabled());
    dlg.step(+1);
    EXPECT_EQ(dlg.currentMember(), 0);

    control<QLineEdit>(dlg, 1537)->setText("50000");
    control<QLineEdit>(dlg, 1359)->setText("10");
    dlg.accept(); // Enter calculates
    EXPECT_EQ(cell(dlg, 0, 6), "2 con");
    EXPECT_EQ(cell(dlg, 1, 6), "NA");
    EXPECT_EQ(cell(dlg, 0, 8), "$20.00");
}

} // namespace
} // namespace keq::test
