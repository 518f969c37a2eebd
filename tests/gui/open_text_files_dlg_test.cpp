/*
 * Checks the dialog that asks how the selected trade-data files are opened. It compares the
 * controls with the template table (ids, classes and texts), then checks the title, tab order, the
 * single default OK button and the minimum width. It also checks that choice() and
 * createPortfolio() follow the controls only when the dialog closes through OK; after reject()
 * both keep their defaults.
 */
#include "dialogs/open_text_files_dlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "gui/control_table.h"

namespace keq::ui {
namespace {

TEST(OpenTextFilesDlg, ControlsMatchTheTemplate)
{
    OpenTextFilesDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "File Creation Options");
    testing::ExpectControls(
        dialog,
        {
            {1592, "QRadioButton",
             "Create a separate market-system (.keq) document for each file of trade data"},
            {1011, "QRadioButton",
             "Combine separate files of trade data into a single market-system (.keq) "
             "document"},
            {1593, "QCheckBox",
             "Create a portfolio (.keqport) document consisting of all created "
             "market-system files"},
            {1, "QPushButton", "OK"},
        });
    EXPECT_TRUE(testing::HasStaticText(
        dialog, "How do you want to process the selected files of trade data?"));
    testing::ExpectTabOrder(dialog, {1592, 1011, 1593, 1});
    EXPECT_TRUE(dialog.findChild<QPushButton*>("ctl1")->isDefault());
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1); // OK is the only button
    // The minimum width is 294 horizontal dialog units, converted to pixels with the base units of
    // an 8-point MS Shell Dlg font.
    const DialogBaseUnits base = BaseUnitsOf(DialogFont("MS Shell Dlg", 8));
    EXPECT_GE(dialog.width(), DluToPixelsX(294, base));
}

TEST(OpenTextFilesDlg, AnswerComesFromTheControlsOnlyAfterOk)
{
    struct Case {
        bool combine;
        bool portfolio;
        bool ok;
        int choice;
        bool createPortfolio;
    };
    // The first row shows the defaults: with nothing touched, OK gives separate documents and no
    // portfolio. The last row changes both controls and then rejects, so the answer must not come
    // from them.
    const Case cases[] = {
        {false, false, true, OpenTextFilesDlg::kSeparateDocuments, false}, // untouched
        {true, true, true, OpenTextFilesDlg::kCombineDocuments, true},
        {false, true, true, OpenTextFilesDlg::kSeparateDocuments, true},
        {true, true, false, OpenTextFilesDlg::kSeparateDocuments, false}, // closed otherwise
    };
    for (const Case& c : cases) {
        OpenTextFilesDlg dialog;
        if (c.combine)
            dialog.findChild<QRadioButton*>("ctl1011")->click();
        // Each case sets the box itself, so a default that starts checked would fail the rows that
        // expect false.
        dialog.findChild<QCheckBox*>("ctl1593")->setChecked(c.portfolio);
        if (c.ok)
            dialog.findChild<QPushButton*>("ctl1")->click();
        else
            dialog.reject();
        EXPECT_EQ(dialog.choice(), c.choice);
        EXPECT_EQ(dialog.createPortfolio(), c.createPortfolio);
    }
}

} // namespace
} // namespace keq::ui
