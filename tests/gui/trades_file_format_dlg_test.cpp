/*
 * Tests TradesFileFormatDlg and the window-free TradesFileFormatState behind it by opening trade
 * files (samples or files written to a temporary folder) with an optional given layout and locale
 * id. After each user-like change to presets, check boxes, the skip count or column headings, the
 * tests read back the controls, the preview grid's model and the header texts. The fixture's
 * QTemporaryDir holds both the written inputs and the docs folder the dialog lists saved layouts
 * from and saves them to. Heading clicks and save requests go through injected callbacks, so no
 * popup menu or file dialog ever opens.
 */
#include "dialogs/trades_file_format_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "dialogs/trades_file_format_state.h"
#include "engine/market_system.h"
#include "gui/control_table.h"
#include "trades/locale_number.h"

namespace keq::ui {
namespace {

using testing::ControlRow;

// KEQ_SAMPLES_DIR is a string-literal macro, so it joins directly into the sample paths.
const std::string kSamples = KEQ_SAMPLES_DIR;
const std::string kTabSampleFile = kSamples + "/futures_tab.txt";
const std::string kTradeStationSample = kSamples + "/es_tradestation_1033.csv";

class TradesFileFormatDlgTest : public ::testing::Test {
protected:
    // Every dialog a test opens shares this MarketSystem, with its accountLcid fixed to
    // kLcidEnglishUS beforehand.
    TradesFileFormatDlgTest() { system_.accountLcid = kLcidEnglishUS; }

    // Resolves `name` inside the temporary folder and creates any missing parent folders, so
    // nested names like the saved-format paths work. Binary mode keeps "\r\n" exactly as given,
    // and empty bytes still create an empty file.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = temp_.filePath(QString::fromStdString(name)).toStdString();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The documents folder handed to each dialog; saved layouts are read from and written to a
    // subfolder of it, as the saved-layouts test shows.
    std::string Docs() const { return temp_.filePath("docs").toStdString(); }

    // With the default empty layout and useGiven 0, the file alone decides the delimiters; tests
    // that want `given` shown pass useGiven 1.
    std::unique_ptr<TradesFileFormatDlg> Open(const std::string& path,
                                              const TextFileFmt& given = TextFileFmt(),
                                              int32_t useGiven = 0, Lcid lcid = kLcidEnglishUS)
    {
        auto dialog = std::make_unique<TradesFileFormatDlg>(system_, path, given, useGiven, lcid,
                                                            nullptr, Docs());
        return dialog;
    }

    // Reads the display text from the preview model; column 0 holds line numbers, so the file's
    // fields start at column 1.
    static QString Cell(const TradesFileFormatDlg& d, int row, int column)
    {
        const QAbstractItemModel* model = d.grid()->model();
        return model->data(model->index(row, column)).toString();
    }
    // Header text of a grid column: "Line" for column 0, " " for an unlabelled column, otherwise
    // the label's name.
    static QString Heading(const TradesFileFormatDlg& d, int column)
    {
        return d.grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void; a missing id is reported by number.
    template <typename T>
    static T* Control(const QWidget& d, int id)
    {
        T* control = d.findChild<T*>(ControlName(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    // QTemporaryDir removes itself when the fixture is destroyed, taking the written files and
    // saved layouts with it.
    QTemporaryDir temp_;
    MarketSystem system_;
};

TEST_F(TradesFileFormatDlgTest, ControlsMatchTheTemplate)
{
    const auto dialog = Open(kTabSampleFile);
    testing::ExpectControls(*dialog,
                            {
                                {1342, "QCheckBox", "Skip first "},
                                {1469, "QSpinBox", nullptr},
                                {1344, "QLabel", "lines"},
                                {1479, "QCheckBox", "Merge lines two at a time"},
                                {1487, "QCheckBox", "Tab"},
                                {1492, "QCheckBox", "Comma"},
                                {1495, "QCheckBox", "Space"},
                                {1496, "QCheckBox", "Semicolon"},
                                {1517, "QComboBox", nullptr},
                                {1536, "QComboBox", nullptr},
                                {1340, "QTableView", nullptr},
                                {1635, "QPushButton", "Save Format"},
                                {1628, "QPushButton", "Clear Format"},
                                {1, "QPushButton", "OK"},
                                {2, "QPushButton", "Cancel"},
                            });
    for (const char* text :
         {"To import a column click on its heading and select a label. Columns without labels "
          "will not be imported.",
          "Preset column format:", "Number/currency format:"})
        EXPECT_TRUE(testing::HasStaticText(*dialog, text)) << text;
    // The skip count follows its check box, and the grid comes between the combo boxes and the
    // buttons.
    testing::ExpectTabOrder(
        *dialog, {1342, 1469, 1479, 1487, 1492, 1495, 1496, 1517, 1536, 1340, 1635, 1628, 1, 2});

    // The number box carries the template's up-down control (1480).
    const auto* skip = Control<QSpinBox>(*dialog, 1469);
    EXPECT_EQ(skip->minimum(), 0);
    EXPECT_EQ(skip->maximum(), 999);
    EXPECT_TRUE(Control<QPushButton>(*dialog, 1)->isDefault());
    EXPECT_EQ(Control<QPushButton>(*dialog, 1628)->toolTip(),
              "Clear all formatting from table of trades");
    EXPECT_EQ(Control<QPushButton>(*dialog, 1635)->toolTip(),
              "Save current trade file format settings for use in preset column format pull-down "
              "menu");
    EXPECT_EQ(dialog->windowTitle(), "Trades File Format: futures_tab.txt");

    // Four built-in presets, with the general one preselected for a plain tab sample.
    const auto* presets = Control<QComboBox>(*dialog, 1517);
    ASSERT_EQ(presets->count(), 4);
    EXPECT_EQ(presets->itemText(0), "TradeStation Trades List");
    EXPECT_EQ(presets->itemText(1), "Zelvaron3 function");
    EXPECT_EQ(presets->itemText(2), "General text file");
    EXPECT_EQ(presets->itemText(3), "None");
    EXPECT_EQ(presets->currentIndex(), 2);

    // The minimum size is the template's 477×237 dialog units converted with the base units of an
    // 8-point MS Shell Dlg; the dialog may be larger.
    const DialogBaseUnits base = BaseUnitsOf(DialogFont("MS Shell Dlg", 8));
    EXPECT_GE(dialog->width(), DluToPixelsX(477, base));
    EXPECT_GE(dialog->height(), DluToPixelsY(237, base));
}

TEST_F(TradesFileFormatDlgTest, ShowsTheSampleSplitByItsExtensionsDelimiter)
{
    const auto tab = Open(kTabSampleFile);
    // The .txt extension selects Tab; 14 grid columns means the line column plus 13 fields.
    EXPECT_TRUE(Control<QCheckBox>(*tab, 1487)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*tab, 1492)->isChecked());
    ASSERT_EQ(tab->grid()->model()->rowCount(), 15);
    ASSERT_EQ(tab->grid()->model()->columnCount(), 14);
    EXPECT_EQ(Heading(*tab, 0), "Line");
    EXPECT_EQ(Heading(*tab, 1), " ");
    EXPECT_EQ(Cell(*tab, 0, 0), "1");
    EXPECT_EQ(Cell(*tab, 0, 1), "Symbol");
    EXPECT_EQ(Cell(*tab, 1, 1), "CL");
    EXPECT_EQ(Cell(*tab, 1, 4), "95.55");
    EXPECT_EQ(Cell(*tab, 14, 0), "15");

    // Unticking Tab leaves each line one field; ticking Comma splits the
    // csv sample.
    Control<QCheckBox>(*tab, 1487)->setChecked(false);
    // Two columns remain: line numbers and each whole line as a single field.
    EXPECT_EQ(tab->grid()->model()->columnCount(), 2);

    const auto csv = Open(kTradeStationSample);
    // The .csv extension selects Comma instead.
    EXPECT_FALSE(Control<QCheckBox>(*csv, 1487)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*csv, 1492)->isChecked());
    EXPECT_EQ(csv->grid()->model()->rowCount(), 44);
    EXPECT_EQ(Cell(*csv, 4, 8), "-$50.00"); // "($50.00)" as a number reads it
}

TEST_F(TradesFileFormatDlgTest, HeadingClickLabelsTheColumnWithAFreeLabel)
{
    const auto dialog = Open(kTabSampleFile);
    QStringList offered;
    int answer = 0;
    // The chooser receives the offered names and returns an index into them, or nullopt for
    // cancel; the captured `answer` lets each click pick its own entry.
    dialog->setLabelChooser([&](const QStringList& names, const QPoint&) -> std::optional<int> {
        offered = names;
        return answer;
    });

    answer = 10; // Symbol: codes 0..9 come first, then Symbol at 10
    dialog->clickHeading(1);
    // With nothing labelled, 16 names are offered, with the skip entry at index 9.
    EXPECT_EQ(offered.size(), 16);
    EXPECT_EQ(offered[9], "No Label/Skip");
    EXPECT_EQ(Heading(*dialog, 1), "Symbol");

    answer = 2;
    dialog->clickHeading(5);
    EXPECT_EQ(Heading(*dialog, 5), "Exit Date");

    // A labelled column's label is not offered again, not even to itself.
    dialog->clickHeading(5);
    EXPECT_FALSE(offered.contains("Exit Date"));
    EXPECT_FALSE(offered.contains("Symbol"));
    EXPECT_TRUE(offered.contains("No Label/Skip"));
    // 16 minus Symbol and Exit Date leaves 14, which shows that column 5's own label is held back
    // as well.
    EXPECT_EQ(offered.size(), 14);

    // A choice beyond the list takes its last entry; cancel changes nothing.
    answer = 99;
    dialog->clickHeading(6);
    // So with these labels taken, the last offered entry is Exit Time.
    EXPECT_EQ(Heading(*dialog, 6), "Exit Time");
    dialog->setLabelChooser([](const QStringList&, const QPoint&) { return std::nullopt; });
    dialog->clickHeading(6);
    EXPECT_EQ(Heading(*dialog, 6), "Exit Time");
    // The line-number column has no label.
    dialog->clickHeading(0);
    EXPECT_EQ(Heading(*dialog, 0), "Line");
}

TEST_F(TradesFileFormatDlgTest, OkNeedsALabelledColumnAndReturnsTheLayoutWithoutTrailingSkips)
{
    const auto dialog = Open(kTabSampleFile);
    auto* ok = Control<QPushButton>(*dialog, 1);
    std::vector<int> answers;
    // Works as a queue: each heading click takes the next answer from the front, so the answers
    // must be loaded before the clicks.
    dialog->setLabelChooser([&](const QStringList& names, const QPoint&) -> std::optional<int> {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });

    answers = {9}; // No Label/Skip
    dialog->clickHeading(1);
    // Labelling a column only as skip does not count, so OK stays disabled.
    EXPECT_FALSE(ok->isEnabled());

    answers = {10, 6}; // Symbol, then Profit/Loss
    dialog->clickHeading(1);
    EXPECT_TRUE(ok->isEnabled());
    dialog->clickHeading(3);
    ok->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const TextFileFmt& result = dialog->resultLayout();
    // Grid columns 1..3 become layout entries 0..2: column 2 stays ColSkip, and the unlabelled
    // fields after column 3 are dropped as trailing skips, giving 3.
    EXPECT_EQ(result.columnCount, 3);
    EXPECT_EQ(result.columnCodes[0], ColSymbol);
    EXPECT_EQ(result.columnCodes[1], ColSkip);
    EXPECT_EQ(result.columnCodes[2], ColProfitLoss);
    EXPECT_EQ(result.tabDelimiter, 1);
    EXPECT_EQ(result.commaDelimiter, 0);
}

TEST_F(TradesFileFormatDlgTest, PresetsFillTheLayoutAndGeneralTextFileRestoresIt)
{
    TextFileFmt given;
    given.columnCount = 3;
    given.columnCodes[0] = ColSymbol;
    given.columnCodes[2] = ColProfitLoss;
    // Of the three given columns only the first and last are labelled; useGiven 1 shows them in
    // place of the file's own guess.
    const auto dialog = Open(kTradeStationSample, given, 1, 1031);
    auto* presets = Control<QComboBox>(*dialog, 1517);
    EXPECT_EQ(Heading(*dialog, 1), "Symbol");
    EXPECT_EQ(Heading(*dialog, 3), "Profit/Loss");

    presets->setCurrentIndex(kPresetTradeStation);
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1342)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1479)->isChecked());
    // The preset skips 4 lines and merges pairs, so the 44 lines shown under the general preset
    // become (44 − 4) / 2 = 20 rows.
    EXPECT_EQ(Control<QSpinBox>(*dialog, 1469)->value(), 4);
    ASSERT_EQ(dialog->grid()->model()->rowCount(), 20);
    // 26 fields a record, and the line break after the closing comma is an
    // empty field of its own.
    EXPECT_EQ(dialog->grid()->model()->columnCount(), 28);
    EXPECT_EQ(Heading(*dialog, 2), "Long/Short");
    EXPECT_EQ(Heading(*dialog, 3), "Entry Date");
    EXPECT_EQ(Heading(*dialog, 17), "Exit Date");
    EXPECT_EQ(Heading(*dialog, 19), "Exit Price");
    EXPECT_EQ(Cell(*dialog, 0, 2), "Buy");
    EXPECT_EQ(Cell(*dialog, 0, 17), "1/8/2021 1:45 PM");
    EXPECT_EQ(Cell(*dialog, 0, 19), "3712.00");

    presets->setCurrentIndex(kPresetGeneral);
    EXPECT_FALSE(Control<QCheckBox>(*dialog, 1342)->isChecked());
    // Returning to General brings back the given layout and settings from before the preset: skip
    // unticked, all 44 lines, the same headings.
    EXPECT_EQ(dialog->grid()->model()->rowCount(), 44);
    EXPECT_EQ(Heading(*dialog, 1), "Symbol");
    EXPECT_EQ(Heading(*dialog, 2), " ");
    EXPECT_EQ(Heading(*dialog, 3), "Profit/Loss");

    // None clears the labels, yet General afterwards restores them, so the general layout is kept
    // aside while another preset is shown.
    presets->setCurrentIndex(kPresetNone);
    EXPECT_EQ(Heading(*dialog, 1), " ");
    presets->setCurrentIndex(kPresetGeneral);
    EXPECT_EQ(Heading(*dialog, 1), "Symbol");

    // The maker's export chooses the US locale as well.
    EXPECT_EQ(dialog->localeId(), 1031u);
    // The kPresetZelvaron preset sets its own locale, and the number-format box selects the
    // LocaleIdList entry at the matching index.
    presets->setCurrentIndex(kPresetZelvaron);
    EXPECT_EQ(dialog->localeId(), kZelvaronPresetLcid);
    const int selected = Control<QComboBox>(*dialog, 1536)->currentIndex();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(LocaleIdList.at(static_cast<size_t>(selected)), kZelvaronPresetLcid);
    EXPECT_EQ(Heading(*dialog, 1), "Entry Date");
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1492)->isChecked());
}

TEST_F(TradesFileFormatDlgTest, ClearFormatKeepsDelimitersAndSelectsNone)
{
    TextFileFmt given;
    given.semicolonDelimiter = 1;
    given.skipFirstLines = 1;
    given.linesToSkip = 2;
    given.columnCount = 2;
    given.columnCodes[0] = ColSymbol;
    // A given layout with semicolon, a skip of 2 and one labelled column, shown through useGiven
    // 1.
    const auto dialog = Open(kTabSampleFile, given, 1);
    Control<QPushButton>(*dialog, 1628)->click();
    EXPECT_EQ(Control<QComboBox>(*dialog, 1517)->currentIndex(), kPresetNone);
    // Clear drops the skip and the labels but leaves both semicolon and comma ticked.
    EXPECT_FALSE(Control<QCheckBox>(*dialog, 1342)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1496)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1492)->isChecked());
    EXPECT_EQ(Heading(*dialog, 1), " ");
    // Leaving "General text file" through Clear kept what was there.
    Control<QComboBox>(*dialog, 1517)->setCurrentIndex(kPresetGeneral);
    EXPECT_EQ(Heading(*dialog, 1), "Symbol");
    // The skip setting returns with the heading.
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1342)->isChecked());
}

TEST_F(TradesFileFormatDlgTest, SkipCountIsClampedToTheFileAndMergingHalvesTheRows)
{
    std::string sixLines;
    for (int i = 1; i <= 6; ++i)
        sixLines += std::to_string(i) + ",a,b\r\n";
    // Six comma lines of three fields each.
    const auto six = Open(WriteFile("six.csv", sixLines));
    Control<QCheckBox>(*six, 1342)->setChecked(true);
    Control<QSpinBox>(*six, 1469)->setValue(10);
    // A count of 10 is clamped to the file's 6 lines, which leaves no rows; 2 leaves 4 rows, the
    // first starting with line three's "3".
    EXPECT_EQ(Control<QSpinBox>(*six, 1469)->value(), 6);
    EXPECT_EQ(six->grid()->model()->rowCount(), 0);
    Control<QSpinBox>(*six, 1469)->setValue(2);
    EXPECT_EQ(six->grid()->model()->rowCount(), 4);
    EXPECT_EQ(Cell(*six, 0, 1), "3");
    // Unticked, the count stays but no line is skipped.
    Control<QCheckBox>(*six, 1342)->setChecked(false);
    // The spin box is disabled while unticked, and all 6 lines show again.
    EXPECT_FALSE(Control<QSpinBox>(*six, 1469)->isEnabled());
    EXPECT_EQ(six->grid()->model()->rowCount(), 6);

    std::string tenLines;
    for (int i = 1; i <= 10; ++i)
        tenLines += std::to_string(i) + "\n";
    const auto ten = Open(WriteFile("ten.csv", tenLines));
    Control<QCheckBox>(*ten, 1479)->setChecked(true);
    EXPECT_EQ(ten->grid()->model()->rowCount(), 5);
    EXPECT_EQ(Cell(*ten, 1, 1), "3");
    EXPECT_EQ(Cell(*ten, 1, 2), "4");
}

TEST_F(TradesFileFormatDlgTest, GivenLayoutWidensToTheFile)
{
    TextFileFmt given;
    given.columnCount = 5;
    for (int k = 0; k < 5; ++k)
        given.columnCodes[static_cast<size_t>(k)] = k;
    given.columnCodes[5] = ColSymbol; // beyond the count: not used
    // The file has 8 fields, so the grid has 9 columns; the 5 given codes label columns 1..5, with
    // code 4 showing as Stop Price in column 5.
    const auto dialog = Open(WriteFile("eight.csv", "1,2,3,4,5,6,7,8\r\n"), given, 1);
    ASSERT_EQ(dialog->grid()->model()->columnCount(), 9);
    EXPECT_EQ(Heading(*dialog, 5), "Stop Price");
    for (int c = 6; c <= 8; ++c)
        EXPECT_EQ(Heading(*dialog, c), " ");
}

TEST_F(TradesFileFormatDlgTest, ColumnWidthsFollowTheLabelsAndNeverShrink)
{
    TextFileFmt given;
    given.tabDelimiter = 1;
    given.commaDelimiter = 0;
    given.columnCount = 2;
    given.columnCodes[1] = ColEntryDate;
    const auto dialog = Open(kTabSampleFile, given, 1);
    const QHeaderView* header = dialog->grid()->horizontalHeader();
    // Widths are set in 96-dpi units and scaled by the logical DPI: at 144 dpi the factor 1.5
    // gives 75, 105 and 195 for the line, unlabelled and Entry Date columns.
    const double scale = dialog->logicalDpiX() / 96.0;
    EXPECT_EQ(header->sectionSize(0), qRound(50 * scale));
    EXPECT_EQ(header->sectionSize(1), qRound(70 * scale));
    EXPECT_EQ(header->sectionSize(2), qRound(130 * scale));

    dialog->grid()->horizontalHeader()->resizeSection(1, 300);
    Control<QCheckBox>(*dialog, 1479)->setChecked(true); // any rebuild
    // A column the user widened to 300 keeps that width through the rebuild, while the labelled
    // column comes back at its computed width.
    EXPECT_EQ(header->sectionSize(1), 300);
    EXPECT_EQ(header->sectionSize(2), qRound(130 * scale));
}

TEST_F(TradesFileFormatDlgTest, UnreadableFileLeavesThePreviewEmptyButTheLayoutUsable)
{
    // A missing file gives an empty preview, but the preset still yields a 12-column layout on OK.
    const auto dialog = Open(temp_.filePath("missing.csv").toStdString());
    EXPECT_EQ(dialog->grid()->model()->rowCount(), 0);
    Control<QComboBox>(*dialog, 1517)->setCurrentIndex(kPresetZelvaron);
    Control<QPushButton>(*dialog, 1)->click();
    EXPECT_EQ(dialog->resultLayout().columnCount, 12);
}

TEST_F(TradesFileFormatDlgTest, SavedLayoutsAreListedChosenAndSaved)
{
    const std::string folder = "docs/Quorvane 4/File Formats/";
    // The empty b file is not listed, so the four built-ins plus a and c make 6 entries.
    WriteFile(folder + "a.tradefilefmt", "0,0,1,0,0,0,0,2\r\n10,6\r\n");
    WriteFile(folder + "b.tradefilefmt", "");
    WriteFile(folder + "c.tradefilefmt", "1,0,0,1,0,1,1,3\r\n10,6,2\r\n");
    const auto dialog = Open(WriteFile("three.csv", "h1,h2,h3\r\nES,100,1/2/2020\r\n"));
    auto* presets = Control<QComboBox>(*dialog, 1517);
    ASSERT_EQ(presets->count(), 6);
    EXPECT_EQ(presets->itemText(4), "a");
    EXPECT_EQ(presets->itemText(5), "c");

    presets->setCurrentIndex(5);
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1342)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*dialog, 1496)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*dialog, 1487)->isChecked());
    EXPECT_EQ(Heading(*dialog, 1), "Symbol");
    EXPECT_EQ(Heading(*dialog, 3), "Exit Date");
    // With the saved layout's skip ticked, only one of the file's two lines remains as a row.
    EXPECT_EQ(dialog->grid()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(*dialog, 0, 1), "ES");

    std::optional<SaveFileRequest> asked;
    // The asker returns a path in another folder; the test checks below that only the base name is
    // used.
    dialog->setSaveFileAsker([&](const SaveFileRequest& request) -> std::optional<std::string> {
        asked = request;
        return std::string("/elsewhere/mine.tradefilefmt");
    });
    Control<QPushButton>(*dialog, 1635)->click();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Save Trade File Format Settings");
    // The new layout is listed as "mine" at index 6 and selected.
    ASSERT_EQ(presets->count(), 7);
    EXPECT_EQ(presets->itemText(6), "mine");
    EXPECT_EQ(presets->currentIndex(), 6);
    // Saved where the list is read from, whatever folder was chosen.
    std::ifstream saved(
        temp_.filePath("docs/Quorvane 4/File Formats/mine.tradefilefmt").toStdString(),
        std::ios::binary);
    ASSERT_TRUE(saved.good());
    std::string first;
    std::getline(saved, first);
    // Matches c's first line because c's settings are the active ones; getline keeps the "\r" of
    // the CRLF ending.
    EXPECT_EQ(first, "1,0,0,1,0,1,1,3\r");
}

TEST(TradesFileFormatState, PresetsAndLabellingWithoutAWindow)
{
    // The same state as the dialog, built from in-memory file text with no given layout and
    // useGiven false.
    TradesFileFormatState state("x.csv", std::string("a,b,c,d\r\n1,2,3,4\r\n"), TextFileFmt(),
                                false, 1031, kLcidEnglishUS);
    EXPECT_EQ(state.Title(), "Trades File Format: x.csv");
    state.SetLocaleIds({1031, 1033, 1031});
    // The chosen id appears twice in the list, and the selection is its later index, 2.
    EXPECT_EQ(state.LocaleSelection(), 2); // the last entry of the chosen id
    state.FillPreview();
    // Four fields plus the line column make 5.
    EXPECT_EQ(state.GridColumnCount(), 5);
    state.LabelColumn(1, state.OfferedCodes(), 10);
    state.LabelColumn(3, state.OfferedCodes(), 6); // Symbol is no longer offered
    EXPECT_EQ(state.Heading(3), "Profit/Loss");
    state.Accept();
    // Labels on columns 1 and 3 make a three-entry layout, with the middle entry a skip.
    EXPECT_EQ(state.Result().columnCount, 3);

    // A Windows path names its file after the last backslash.
    TradesFileFormatState windows("C:\\Data\\trades.txt", std::nullopt, TextFileFmt(), false, 1033,
                                  1033);
    EXPECT_EQ(windows.Title(), "Trades File Format: trades.txt");
    // Without file text the .txt name still selects the tab delimiter.
    EXPECT_EQ(windows.Working().tabDelimiter, 1);
    // An empty path gives the title with no file name and no colon.
    EXPECT_EQ(TradesFileFormatState("", std::nullopt, TextFileFmt(), false, 1033, 1033).Title(),
              "Trades File Format");
}

} // namespace
} // namespace keq::ui
