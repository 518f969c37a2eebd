// The member dialog of the portfolio's Position Sizing sheet reached as a
// user reaches it: the command, a click on the member's row, Edit
// Selection..., the dialog shown and focused, OK.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/port_doc.h"
#include "dialogs/port_ps_sheet.h"
#include "framework/dialog_units.h"
#include "portfolio/portfolio.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

// Runs `steps` once a modal window of type T is up and active.
template <typename T>
void WhenModal(std::function<void(T&)> steps)
{
    QTimer::singleShot(0, [steps = std::move(steps)] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        RunEventsUntil([w] { return w->isActiveWindow(); }, 5000);
        steps(*w);
    });
}

template <typename T>
T* Control(QWidget& w, int id)
{
    return w.findChild<T*>(ui::ControlName(id));
}

TEST(PortPSMemberInput, UndefinedMethodStaysUndefinedThroughOk)
{
    QuietGuiApp gui;
    gui.openTradeFilesAsPortfolio(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"),
                                  {"u1.txt", "u2.txt"});
    auto* doc = qobject_cast<app::PortDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    // As a member of an older portfolio file that never had a method.
    doc->portfolio->settings.Member(0).method = kPSUndefined;

    bool memberDialogSeen = false;
    WhenModal<ui::PortPSSheet>([&](ui::PortPSSheet& sheet) {
        auto* grid = Control<QTableWidget>(sheet, 1612);
        ASSERT_NE(grid, nullptr);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualItemRect(grid->item(0, 1)).center());
        WhenModal<ui::PortPSMethDlg>([&](ui::PortPSMethDlg& dlg) {
            memberDialogSeen = true;
            auto* list = Control<QListWidget>(dlg, 1418);
            EXPECT_EQ(QApplication::focusWidget(), list);
            EXPECT_EQ(list->currentRow(), -1);
            EXPECT_TRUE(list->selectedItems().isEmpty());
            EXPECT_EQ(Control<QLabel>(dlg, 1419)->text(), "None");
            for (int id : {1421, 1422, 1423, 1424, 1426, 1428})
                EXPECT_TRUE(Control<QLabel>(dlg, id)->text().isEmpty()) << id;
            for (int id : {1194, 1195, 1196})
                EXPECT_TRUE(Control<QLineEdit>(dlg, id)->isHidden()) << id;
            EXPECT_TRUE(Control<QLabel>(dlg, 1420)->text().isEmpty());
            QTest::mouseClick(Control<QPushButton>(dlg, 1), Qt::LeftButton);
            EXPECT_EQ(dlg.result().method, kPSUndefined);
        });
        QTest::mouseClick(Control<QPushButton>(sheet, 1476), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(sheet, 1), Qt::LeftButton);
    });
    ASSERT_TRUE(gui.app().mainFrame()->routeCommand(cmd::kPortfolioPositionSizing));
    EXPECT_TRUE(memberDialogSeen);
    EXPECT_EQ(doc->portfolio->settings.Member(0).method, kPSUndefined);
}

} // namespace
} // namespace keq::test
