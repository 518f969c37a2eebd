/*
 * Tests the about box: its controls, text, tab order, fonts and colours, with each control looked
 * up by its id through the shared dialog checks. The version label keeps its template text until
 * the dialog is shown and is filled in when it opens. Colours assigned to the public fields before
 * opening replace the default dark background and light text on every checked control.
 */
#include "app/about_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "gui/shell_dialog_checks.h"

namespace keq::test {
namespace {

using keq::ui::CAboutDlg;

TEST(AboutDlg, TemplateControls)
{
    CAboutDlg dlg;
    // The template's own version text until the box opens.
    EXPECT_EQ(qobject_cast<QLabel*>(Control(&dlg, 1622))->text(), "Version x.x.x");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "About KEQ");
    ExpectControls(&dlg,
                   {
                       {1633, Kind::Picture, ""},
                       {1621, Kind::Static, "Quorvane"},
                       {1622, Kind::Static, "Version: 4.0.0"},
                       {1590, Kind::Static, "Windows 64-bit Edition"},
                       {1625, Kind::Static, "For help using this program, press F1."},
                       {1, Kind::DefaultButton, "OK"},
                   });
    // Only the OK button takes the keyboard focus in turn, so the tab order starting from it holds
    // just that one id.
    EXPECT_EQ(TabOrder(&dlg, 1), (std::vector<int>{1}));
    EXPECT_EQ(dlg.edition, "Windows 64-bit Edition");
}

TEST(AboutDlg, FontsAndColours)
{
    CAboutDlg dlg;
    dlg.show();
    const std::vector<std::pair<int, int>> fonts = {{1621, 16}, {1622, 12}, {1590, 12}, {1625, 12}};
    for (const auto& [id, pixels] : fonts) {
        QWidget* w = Control(&dlg, id);
        EXPECT_EQ(w->font().pixelSize(), pixels) << id;
        EXPECT_EQ(w->font().weight(), QFont::Normal) << id;
    }
    // Id 0 stands for the dialog itself, so the window colours are checked on the dialog as well
    // as on each control.
    for (int id : {0, 1621, 1622, 1590, 1625, 1633, 1}) {
        QWidget* w = id == 0 ? &dlg : Control(&dlg, id);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(63, 63, 63)) << id;
        EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(253, 253, 253)) << id;
    }
}

TEST(AboutDlg, ColoursSetBeforeOpeningAreUsed)
{
    CAboutDlg dlg;
    // These fields are read when the dialog opens, so they are set before show() for the later
    // checks to see them.
    dlg.backColor = QColor(10, 20, 30);
    dlg.textColor = QColor(200, 210, 220);
    dlg.show();
    EXPECT_EQ(Control(&dlg, 1622)->palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(Control(&dlg, 1622)->palette().color(QPalette::WindowText), QColor(200, 210, 220));
}

} // namespace
} // namespace keq::test
