/*
 * Checks the label-picking popup against its template: title, controls, focus order, default
 * button and position at the given point. Then it checks that the popup opens on the first label,
 * that a double click accepts with the clicked row, and that Cancel rejects and reports row 0.
 */
#include "dialogs/data_labels.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "gui/control_table.h"

namespace keq::ui {
namespace {

const QStringList kLabels{"No Label/Skip", "Entry Date", "Exit Price"};

TEST(DataLabels, ControlsMatchTheTemplate)
{
    DataLabels popup(kLabels, QPoint(40, 30));
    EXPECT_EQ(popup.windowTitle(), "Select data label:");
    testing::ExpectControls(popup,
                            {
                                {1345, "QListWidget", nullptr},
                                {1, "QPushButton", "Apply Label"},
                                {2, "QPushButton", "Cancel"},
                            });
    testing::ExpectTabOrder(popup, {1345, 1, 2});
    // ControlName turns id 1 into the object name ctl1, the Apply Label button.
    EXPECT_TRUE(popup.findChild<QPushButton*>("ctl1")->isDefault());
    EXPECT_EQ(popup.pos(), QPoint(40, 30));
}

TEST(DataLabels, OpensOnTheFirstAndReportsTheChosenLabel)
{
    DataLabels popup(kLabels, QPoint());
    QListWidget* list = popup.list();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "Exit Price");
    EXPECT_EQ(list->currentRow(), 0);

    // A double click ends the popup with the clicked label.
    list->setCurrentRow(2);
    emit list->itemDoubleClicked(list->item(2));
    EXPECT_EQ(popup.result(), QDialog::Accepted);
    EXPECT_EQ(popup.selected(), 2);

    DataLabels cancelled(kLabels, QPoint());
    cancelled.list()->setCurrentRow(1);
    cancelled.findChild<QPushButton*>("ctl2")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // Row 1 was current before Cancel, yet the rejected popup reports 0.
    EXPECT_EQ(cancelled.selected(), 0);
}

} // namespace
} // namespace keq::ui
