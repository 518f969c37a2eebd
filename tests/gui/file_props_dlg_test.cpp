/*
 * Checks the file properties dialog by filling its public fields, showing it, and comparing what
 * it builds with expected control ids, kinds, texts, fonts, icons, tab order and caption. Every
 * test sets the fields before show(), and the caption test changes path between Fill and show(),
 * so the fields must be in place before show() is called. The caption comes from the path's last
 * component, and the trades row and the icon depend on the exact file type. Clicking OK copies the
 * control texts back into the fields.
 */
#include "app/file_props_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "gui/shell_dialog_checks.h"
#include "resources/resources.h"

namespace keq::test {
namespace {

using keq::ui::FilePropsDlg;

// Sets every field of the dialog for the given type. Only "Market System" gets a trades-file path,
// so every other type also covers an empty trades file.
void Fill(FilePropsDlg& dlg, const QString& type)
{
    dlg.path = "/home/trader/systems/Breakout ES.keq";
    dlg.tradesFile = type == "Market System" ? "/home/trader/data/breakout_es.csv" : "";
    dlg.fileType = type;
    dlg.version = "4.0.0";
    dlg.created = "Tuesday, March 2, 2021 10:15:00 AM";
    dlg.modified = "Friday, March 5, 2021 4:40:12 PM";
    dlg.size = "18432";
}

// Renders the picture label's current pixmap to an image so it can be compared pixel by pixel.
QImage IconImage(const QLabel* label)
{
    return label->pixmap().toImage();
}

// Builds the expected image from the resource icon at the label's own size. A match therefore
// needs both the same icon and the same scaling that the dialog used.
QImage Expected(int iconId, const QLabel* label)
{
    return keq::res::Icon(iconId).pixmap(label->size()).toImage();
}

TEST(FilePropsDlg, TemplateControls)
{
    FilePropsDlg dlg;
    Fill(dlg, "Market System");
    dlg.show();
    ExpectControls(&dlg,
                   {
                       {1626, Kind::Picture, ""},
                       {1311, Kind::ReadOnlyEdit, "/home/trader/systems/Breakout ES.keq"},
                       {1655, Kind::Static, "Type of File: "},
                       {1616, Kind::Static, "Market System"},
                       {1656, Kind::Static, "KEQ File Version:"},
                       {1361, Kind::Static, "4.0.0"},
                       {1657, Kind::Static, "File Size (Bytes):"},
                       {1579, Kind::Static, "18432"},
                       {1658, Kind::Static, "Created: "},
                       {1365, Kind::Static, "Tuesday, March 2, 2021 10:15:00 AM"},
                       {1659, Kind::Static, "Last Modified:"},
                       {1578, Kind::Static, "Friday, March 5, 2021 4:40:12 PM"},
                       {1660, Kind::Static, "Trades File:"},
                       {1318, Kind::ReadOnlyEdit, "/home/trader/data/breakout_es.csv"},
                       {1, Kind::DefaultButton, "OK"},
                   });
    // The focus chain walked from the path edit runs through the trades-file edit to OK, and the
    // static texts never appear in it.
    EXPECT_EQ(TabOrder(&dlg, 1311), (std::vector<int>{1311, 1318, 1}));
    // Only "Breakout ES.keq", the part after the last slash, goes into the caption, not its
    // folders.
    EXPECT_EQ(dlg.windowTitle(), "Properties: Breakout ES.keq");
}

TEST(FilePropsDlg, CaptionTakesTheNameAfterTheLastSeparator)
{
    // Slash and backslash both count as separators, even when mixed in one path. A path with
    // neither is used whole, and an empty path leaves just "Properties" with no colon.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/home/trader/a.keq", "Properties: a.keq"},
        {"C:\\Trading\\Port\\b.keqport", "Properties: b.keqport"},
        {"C:\\mixed/dir\\c.kqp", "Properties: c.kqp"},
        {"mixed\\dir/d.keq", "Properties: d.keq"},
        {"plain.keq", "Properties: plain.keq"},
        {"", "Properties"},
    };
    for (const auto& [path, caption] : cases) {
        FilePropsDlg dlg;
        Fill(dlg, "Portfolio");
        // path is replaced after Fill, so the caption's input is the only thing that differs
        // between cases.
        dlg.path = path;
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), caption) << path.toStdString();
    }
}

TEST(FilePropsDlg, OnlyAMarketSystemShowsItsTradesFileAndIcon)
{
    struct Case {
        QString type;
        bool tradesRow;
        int icon;
    };
    // Only the exact text "Market System" shows the trades row and the market system icon. Every
    // other type, the empty one included, gets the portfolio icon and no trades row.
    const std::vector<Case> cases = {
        {"Market System", true, keq::res::kMarketSystemIcon},
        {"Portfolio", false, keq::res::kPortfolioIcon},
        {"market system", false, keq::res::kPortfolioIcon}, // the type must match exactly
        {"", false, keq::res::kPortfolioIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        FilePropsDlg dlg;
        Fill(dlg, c.type);
        dlg.show();
        // The trades-file edit and its "Trades File:" label are shown or hidden together.
        EXPECT_EQ(Control(&dlg, 1318)->isVisible(), c.tradesRow);
        EXPECT_EQ(Control(&dlg, 1660)->isVisible(), c.tradesRow);
        auto* icon = qobject_cast<QLabel*>(Control(&dlg, 1626));
        EXPECT_EQ(IconImage(icon), Expected(c.icon, icon));
        const std::vector<int> order =
            c.tradesRow ? std::vector<int>{1311, 1318, 1} : std::vector<int>{1311, 1};
        // A hidden trades edit also drops out of the tab chain, leaving just the path and then OK.
        EXPECT_EQ(TabOrder(&dlg, 1311), order);
    }
}

TEST(FilePropsDlg, LabelsAndValuesTakeTheTwelvePixelFont)
{
    FilePropsDlg dlg;
    Fill(dlg, "Market System");
    dlg.show();
    // The six captions and the six values, the trades-file edit among them, all take a 12-pixel
    // font of normal weight.
    for (int id : {1655, 1656, 1657, 1658, 1659, 1660, 1616, 1361, 1579, 1365, 1578, 1318}) {
        EXPECT_EQ(Control(&dlg, id)->font().pixelSize(), 12) << id;
        EXPECT_EQ(Control(&dlg, id)->font().weight(), QFont::Normal) << id;
    }
    // The path keeps the dialog's own font.
    EXPECT_EQ(Control(&dlg, 1311)->font(), dlg.font());
    // A point size of 10 shows that the path edit inherits the dialog's point-sized font and not
    // the 12-pixel one.
    EXPECT_EQ(Control(&dlg, 1311)->font().pointSize(), 10);
}

TEST(FilePropsDlg, OkTakesTheTextsBack)
{
    FilePropsDlg dlg;
    Fill(dlg, "Market System");
    dlg.show();
    // The field is cleared after show(), so getting the path back below shows that OK reads it
    // from the control.
    dlg.path.clear();
    // Control 1 is the default OK button, and clicking it accepts the dialog.
    qobject_cast<QPushButton*>(Control(&dlg, 1))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.path, "/home/trader/systems/Breakout ES.keq");
    EXPECT_EQ(dlg.size, "18432");
}

} // namespace
} // namespace keq::test
