/*
 * Tests the conversion of Windows-style file filters to Qt filters, the rules that give a saved
 * name its extension, and the GUI prompts that run modal dialogs for choosing trade files and
 * editing a trades file layout. ScriptedGuiPrompts replaces runModal with the answer callback, so
 * each test inspects the dialog that was built, acts on it, and returns Accepted or Rejected. A
 * trade-file search needs its calls in this order: tradeFileSearchOptions starts it, onFolder
 * calls report the elapsed seconds that decide when the note shows, and tradeFileSearchEnded hides
 * the note and lets input reach other windows again. Prompts called off the GUI thread open no
 * dialog.
 */
#include "dialogs/gui_document_prompts.h"

#include <QApplication>
#include <QDir>
#include <fstream>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "framework/file_dialogs.h"
#include "framework/file_filter.h"
#include "dialogs/trade_file_msg_dlg.h"
#include "dialogs/trades_file_format_dlg.h"
#include "engine/market_system.h"
#include "gui/control_table.h"
#include "trades/trade_text_writer.h"

namespace keq::ui {
namespace {

// Each Windows description and pattern pair becomes one Qt filter, and every pattern gains an
// upper-case twin. "*.*" becomes "*", and semicolon-separated patterns are listed together. A
// description without a bracketed pattern list gets one appended. A string with no pattern after a
// description gives an empty list.
TEST(FileFilter, WindowsFiltersBecomeQtFiltersWithUpperCaseTwins)
{
    struct Case {
        const char* windows;
        QStringList qt;
    };
    const Case cases[] = {
        {"Comma Separated Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|xml Files (*.xml)|*.xml|All "
         "Files (*.*)|*.*||",
         {"Comma Separated Files (*.csv *.CSV)", "Text Files (*.txt *.TXT)",
          "xml Files (*.xml *.XML)", "All Files (*)"}},
        {"Trade File Format Settings (*.tradefilefmt)|*.tradefilefmt|All Files (*.*)|*.*||",
         {"Trade File Format Settings (*.tradefilefmt *.TRADEFILEFMT)", "All Files (*)"}},
        // Several patterns, a description without pattern text, no closing "||".
        {"Documents|*.keq;*.Keqport", {"Documents (*.keq *.KEQ *.Keqport *.KEQPORT)"}},
        {"", {}},
        {"Nothing here||", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(QtFileFilters(c.windows), c.qt);
    }
    // QtFileFilter joins the same filters with ";;", the separator QFileDialog accepts in a single
    // string.
    EXPECT_EQ(QtFileFilter("A (*.a)|*.a|B (*.b)|*.b||"), "A (*.a *.A);;B (*.b *.B)");
}

TEST(FileFilter, EachTypeGivesTheExtensionOfItsFirstPattern)
{
    struct Case {
        const char* windows;
        QStringList extensions;
        QStringList all; // of every type, joined by "|"
    };
    // A type's extension is the text after the last dot of its first pattern, with its case kept.
    // "*", "*.*" and "trades?.t*" give none. The second list keeps only the patterns that yield an
    // extension, so "*.csv.bak" gives "bak".
    const Case cases[] = {
        {"Web Files (HTML) (*.htm, *.html)|*.htm;*.html|All Files (*.*)|*.*||",
         {"htm", ""},
         {"htm html", ""}},
        {"Documents|*.Keqport;*.keq|Any|*", {"Keqport", ""}, {"Keqport keq", ""}},
        {"Backups (*.csv.bak)|*.csv.bak|Numbered|trades?.t*||", {"bak", ""}, {"bak", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        QStringList extensions;
        QStringList all;
        for (const QtFileType& type : QtFileTypes(c.windows)) {
            extensions << type.extension;
            all << type.extensions.join(' ');
        }
        EXPECT_EQ(extensions, c.extensions);
        EXPECT_EQ(all, c.all);
    }
}

// What a name typed in a save dialog turns into under the chosen type.
TEST(FileFilter, SaveNameKeepsOnlyAKnownExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.d"));
    // These are the dialog's own types. An extension in this list always counts as kept, in any
    // case.
    const QStringList own = {"keq", "htm", "html"};
    struct Case {
        const char* typed; // in the scratch folder
        const char* type;  // the chosen type's extension
        const char* saved;
        FileDialogStyle style = FileDialogStyle::ChooseSave; // of the dialog
    };
    // Trailing dots are trimmed before the type's extension goes on, so "name.." gives "name.keq".
    // "NQ v1.2" still gets keq even though it contains a dot. An existing folder such as folder.d
    // is never given an extension, a name made only of dots stays as typed, and an empty type adds
    // nothing.
    const Case cases[] = {
        {"ES.Breakout", "keq", "ES.Breakout.keq"},
        {"NQ v1.2", "keq", "NQ v1.2.keq"}, // "*.[1-9]" is no extension
        {"my.report", "htm", "my.report.htm"},
        {"plain", "keq", "plain.keq"},
        {"folder.d/plain", "keq", "folder.d/plain.keq"}, // a dot in the folder's name
        {"name.", "keq", "name.keq"},
        {"name..", "keq", "name.keq"},
        {"...", "keq", "..."},
        // The dialog's own types, in any case, and what the system knows.
        {"x.html", "txt", "x.html"},
        {"X.KEQ", "txt", "X.KEQ"},
        {"report.csv", "htm", "report.csv"},
        {"list.xml", "csv", "list.xml"},
        {"backup.tar.gz", "csv", "backup.tar.gz"},
        {".keq", "keq", ".keq"},
        // Nothing to add, and a folder.
        {"ES.Breakout", "", "ES.Breakout"},
        {"folder.d", "keq", "folder.d"},
        // A document's name keeps only an extension of the dialog's own
        // types, whatever the system knows the rest for.
        {"Breakout.ES", "keq", "Breakout.ES.keq", FileDialogStyle::SaveDocument},
        {"trades.csv", "keq", "trades.csv.keq", FileDialogStyle::SaveDocument},
        {"x.keqport", "keq", "x.keqport.keq", FileDialogStyle::SaveDocument},
        {"kept.KEQ", "keq", "kept.KEQ", FileDialogStyle::SaveDocument},
        // So does an export's, written in the form its extension names: a
        // market's symbol is part of the name.
        {"Trend.CL", "csv", "Trend.CL.csv", FileDialogStyle::SaveExport},
        {"Breakout.ES", "htm", "Breakout.ES.htm", FileDialogStyle::SaveExport},
        {"Gold.GC.m", "txt", "Gold.GC.m.txt", FileDialogStyle::SaveExport},
        {"week.log", "htm", "week.log.htm", FileDialogStyle::SaveExport},
        {"list.xml", "csv", "list.xml.csv", FileDialogStyle::SaveExport},
        {"x.html", "txt", "x.html", FileDialogStyle::SaveExport},
        {"REPORT.HTM", "csv", "REPORT.HTM", FileDialogStyle::SaveExport},
        {"my.report", "htm", "my.report.htm", FileDialogStyle::SaveExport},
    };
    // What the system knows comes from its MIME database.
    ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("text/html")).isValid())
        << "no MIME database here: install shared-mime-info";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The cases show that KeepsSystemExtensions is true for ChooseSave and false for
        // SaveDocument and SaveExport. That flag decides whether an extension the MIME database
        // knows, such as csv, xml or gz, also counts as kept.
        EXPECT_EQ(
            NameForSaveType(dir.filePath(c.typed), c.type, own, KeepsSystemExtensions(c.style))
                .toStdString(),
            dir.filePath(c.saved).toStdString());
    }
}

// What the name field holds once another type is chosen in the list.
TEST(FileFilter, TypeChangeReplacesOnlyAKeptExtension)
{
    const QStringList own = {"keq", "csv", "htm", "html", "txt"};
    struct Case {
        const char* field;
        const char* type; // the chosen type's own extension
        const char* after;
        FileDialogStyle style = FileDialogStyle::ChooseSave; // of the dialog
    };
    // Only a kept extension is swapped for the new type's, compared in any case, so "REPORT.HTML"
    // under txt becomes "REPORT.txt". Names like "NQ v1.4", "name.", an empty field, and a choice
    // of All Files with its empty extension all stay as they are.
    const Case cases[] = {
        {"NQ v1.4", "keq", "NQ v1.4"},
        {"Q1.2024 results", "csv", "Q1.2024 results"},
        {"NQ v1.5", "txt", "NQ v1.5"},
        {"report.htm", "csv", "report.csv"},
        {"REPORT.HTML", "txt", "REPORT.txt"},
        {"/data/my.folder/NQ v1.4", "keq", "/data/my.folder/NQ v1.4"},
        {"/data/my.folder/report.htm", "csv", "/data/my.folder/report.csv"},
        {"name.", "keq", "name."},
        {"plain", "keq", "plain"},
        {"", "keq", ""},
        // "All Files" names no extension of its own.
        {"report.htm", "", "report.htm"},
        // What the system knows, except in a document's own dialog and an
        // export's.
        {"list.xml", "csv", "list.csv"},
        {"Breakout.ES", "keq", "Breakout.ES", FileDialogStyle::SaveDocument},
        {"trades.csv", "keq", "trades.keq", FileDialogStyle::SaveDocument},
        {"Breakout.ES", "csv", "Breakout.ES", FileDialogStyle::SaveExport},
        {"/data/Trend.CL", "htm", "/data/Trend.CL", FileDialogStyle::SaveExport},
        {"list.xml", "csv", "list.xml", FileDialogStyle::SaveExport},
        {"report.htm", "csv", "report.csv", FileDialogStyle::SaveExport},
        {"REPORT.HTML", "txt", "REPORT.txt", FileDialogStyle::SaveExport},
    };
    ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("application/xml")).isValid())
        << "no MIME database here: install shared-mime-info";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(
            NameAfterTypeChange(c.field, c.type, own, KeepsSystemExtensions(c.style)).toStdString(),
            c.after);
    }
}

// The open dialog gets the twin patterns, and listing the folder with those same patterns finds
// TRADES.CSV while leaving notes.txt out.
TEST(FileFilter, UpperCaseTwinMatchesAnUpperCaseName)
{
    QTemporaryDir dir;
    std::ofstream(dir.filePath("TRADES.CSV").toStdString()) << "x";
    std::ofstream(dir.filePath("notes.txt").toStdString()) << "x";
    QFileDialog dialog;
    ConfigureFileDialog(dialog,
                        {"Select File of Trade Data", "csv",
                         "Comma Separated Files (*.csv)|*.csv||", "", FileDialogStyle::Open});
    const QStringList patterns = QStringLiteral("*.csv *.CSV").split(' ');
    EXPECT_EQ(QDir(dir.path()).entryList(patterns, QDir::Files), QStringList{"TRADES.CSV"});
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Comma Separated Files (*.csv *.CSV)"});
}

TEST(TradeFileMsgDlg, ControlsMatchTheTemplate)
{
    TradeFileMsgDlg note;
    EXPECT_EQ(note.windowTitle(), "Trade File Search");
    // The note is modeless, so the search can go on while it is shown.
    EXPECT_FALSE(note.isModal());
    testing::ExpectControls(
        note,
        {
            {1, "QPushButton", "OK"},
            {2, "QPushButton", "Cancel"},
            {1674, "QLabel", "Searching for file of trade data. Please wait..."},
        });
    EXPECT_TRUE(note.findChild<QPushButton*>("ctl1")->isDefault());
    const DialogBaseUnits base = BaseUnitsOf(DialogFont("MS Shell Dlg", 8));
    // The minimum width is 269 dialog units, converted through the base units of an 8-point MS
    // Shell Dlg font.
    EXPECT_GE(note.width(), DluToPixelsX(269, base));
}

// GUI prompts whose modal dialogs are answered by the test.
class ScriptedGuiPrompts : public GuiDocumentPrompts {
public:
    // Called in place of running the dialog, and whatever it returns is taken as the dialog's
    // result.
    std::function<int(QDialog&)> answer;
    using GuiDocumentPrompts::searchVisitedFolder;

protected:
    int runModal(QDialog& dialog) override { return answer(dialog); }
};

class GuiDocumentPromptsTest : public ::testing::Test {
protected:
    // The system's locale is set apart from the 1031 the tests pass in, so a test can tell which
    // locale came back.
    GuiDocumentPromptsTest() { system_.accountLcid = 1033; }
    // Writes the bytes in binary mode under the temporary folder, creating any missing folders on
    // the way. Returns the full path as a std::string.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = temp_.filePath(QString::fromStdString(name)).toStdString();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    QTemporaryDir temp_;
    MarketSystem system_;
    ScriptedGuiPrompts prompts_;
};

TEST_F(GuiDocumentPromptsTest, TradeFileDialogTakesTheRequestAndGivesTheChosenFile)
{
    const std::string chosen = Write("TRADES.CSV", "ES,1\r\n");
    struct Case {
        bool mustExist;
        QFileDialog::AcceptMode mode;
        QFileDialog::FileMode fileMode;
        bool confirmsOverwrite;
    };
    // When the file must exist, the prompt opens an existing file and lets the dialog confirm
    // overwriting. Otherwise it becomes a save dialog for any name that sets DontConfirmOverwrite.
    for (const Case c : {Case{true, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, true},
                         Case{false, QFileDialog::AcceptSave, QFileDialog::AnyFile, false}}) {
        SCOPED_TRACE(c.mustExist);
        prompts_.answer = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            EXPECT_NE(files, nullptr);
            if (!files)
                return int(QDialog::Rejected);
            EXPECT_EQ(files->windowTitle(), "Select File of Trade Data");
            EXPECT_EQ(files->defaultSuffix(), "csv");
            EXPECT_EQ(files->acceptMode(), c.mode);
            EXPECT_EQ(files->fileMode(), c.fileMode);
            EXPECT_EQ(files->testOption(QFileDialog::DontConfirmOverwrite), !c.confirmsOverwrite);
            EXPECT_EQ(files->nameFilters().size(), 4);
            EXPECT_EQ(files->nameFilters().front(), "Comma Separated Files (*.csv *.CSV)");
            // Selecting the file stands in for the user's choice, and chooseTradesFile must return
            // exactly that path.
            files->selectFile(QString::fromStdString(chosen));
            return int(QDialog::Accepted);
        };
        EXPECT_EQ(prompts_.chooseTradesFile(kChooseTradesFileTitle, kChooseTradesFileExtension,
                                            kChooseTradesFileFilter, kChooseTradesFileProposedName,
                                            c.mustExist),
                  chosen);
    }

    // A rejected dialog makes both chooseTradesFile and chooseSaveFile return nothing.
    prompts_.answer = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_FALSE(prompts_.chooseTradesFile(kChooseTradesFileTitle, "csv", kChooseTradesFileFilter,
                                           ".csv", true));
    EXPECT_FALSE(prompts_.chooseSaveFile("Save", "csv", kChooseTradesFileFilter, "x.csv"));

    // The writer asks itself before it replaces a file, so its dialog does
    // not ask as well.
    prompts_.answer = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(files->testOption(QFileDialog::DontConfirmOverwrite));
        files->selectFile(QString::fromStdString(chosen));
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(
        prompts_.chooseSaveFile("Save Trades", "csv", kChooseTradesFileFilter, "KEQTrades.csv"),
        chosen);
}

// A platform's own dialog may hand back the name as typed, without the
// extension of the type the user chose.
TEST_F(GuiDocumentPromptsTest, SaveDialogGivesABareNameTheChosenTypesExtension)
{
    struct Case {
        int type; // in the list of kTradeFileDialogFilter
        const char* returned;
        const char* chosen;
    };
    // Going by the expected names, type 0 is the csv filter, 1 is txt, and 2 is All Files, which
    // falls back to the default csv. A name that already ends in a known extension, such as xml or
    // TXT, is left alone.
    const Case cases[] = {
        {1, "trades", "trades.txt"},
        {0, "trades", "trades.csv"},
        {2, "trades", "trades.csv"}, // All Files: the default extension
        // A dot inside a name is no extension; a known extension stays.
        {1, "trades.v2", "trades.v2.txt"},
        {0, "list.xml", "list.xml"},
        {0, "TRADES.TXT", "TRADES.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        prompts_.answer = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectNameFilter(files->nameFilters().value(c.type));
            // Clearing the default suffix makes the dialog return the name exactly as selected, so
            // any extension must be added by the prompt itself.
            files->setDefaultSuffix(QString());
            files->selectFile(temp_.filePath(c.returned));
            return int(QDialog::Accepted);
        };
        EXPECT_EQ(prompts_.chooseSaveFile(kTradeFileDialogTitle, kTradeFileDefaultExtension,
                                          kTradeFileDialogFilter, "KEQTrades.csv"),
                  temp_.filePath(c.chosen).toStdString());
    }
}

TEST_F(GuiDocumentPromptsTest, LayoutDialogOkGivesLayoutAndLocaleCancelChangesNothing)
{
    const std::string path = Write("trades.txt", "ES\t100\r\nNQ\t-50\r\n");
    TextFileFmt layout;
    Lcid lcid = 1031;

    // This answer changes the preset and then rejects, so cancelling must leave both layout and
    // lcid untouched.
    prompts_.answer = [](QDialog& dialog) {
        auto* format = qobject_cast<TradesFileFormatDlg*>(&dialog);
        EXPECT_NE(format, nullptr);
        if (!format)
            return int(QDialog::Rejected);
        EXPECT_EQ(format->windowTitle(), "Trades File Format: trades.txt");
        EXPECT_EQ(format->grid()->model()->rowCount(), 2);
        format->findChild<QComboBox*>("ctl1517")->setCurrentIndex(kPresetZelvaron);
        format->reject();
        return format->result();
    };
    // The result is false on cancel, and the caller's values stay as they were.
    EXPECT_FALSE(prompts_.editTradesFileLayout(system_, path, layout, 0, lcid));
    EXPECT_EQ(lcid, 1031u);
    EXPECT_EQ(layout.columnCount, 0);

    // This answer accepts after labelling the columns. The label chooser stands in for the popup a
    // heading click would show, picking a label by its name.
    prompts_.answer = [](QDialog& dialog) {
        auto* format = qobject_cast<TradesFileFormatDlg*>(&dialog);
        if (!format)
            return int(QDialog::Rejected);
        // Tab (from the extension) splits the two columns.
        EXPECT_EQ(format->grid()->model()->columnCount(), 3);
        format->setLabelChooser([](const QStringList& names, const QPoint&) {
            return std::optional<int>(names.indexOf("Symbol"));
        });
        // Clicking headings 1 and 2 assigns Symbol and then Profit/Loss, which come back as
        // columnCodes 0 and 1.
        format->clickHeading(1);
        format->setLabelChooser([](const QStringList& names, const QPoint&) {
            return std::optional<int>(names.indexOf("Profit/Loss"));
        });
        format->clickHeading(2);
        format->findChild<QPushButton*>("ctl1")->click();
        return format->result();
    };
    EXPECT_TRUE(prompts_.editTradesFileLayout(system_, path, layout, 0, lcid));
    // The layout records tab, not comma, as its delimiter. lcid still comes back as 1031 because
    // nothing in this answer changed the locale.
    EXPECT_EQ(layout.tabDelimiter, 1);
    EXPECT_EQ(layout.commaDelimiter, 0);
    ASSERT_EQ(layout.columnCount, 2);
    EXPECT_EQ(layout.columnCodes[0], ColSymbol);
    EXPECT_EQ(layout.columnCodes[1], ColProfitLoss);
    EXPECT_EQ(lcid, 1031u);
}

TEST_F(GuiDocumentPromptsTest, WorkerThreadGetsNoWindow)
{
    const std::string path = Write("trades.csv", "ES,1\r\n");
    int dialogs = 0;
    prompts_.answer = [&](QDialog&) {
        ++dialogs;
        return int(QDialog::Accepted);
    };
    TextFileFmt layout;
    Lcid lcid = 1031;
    // These start at values the prompts must overwrite, so a result left as it was would fail the
    // checks below.
    bool edited = true;
    std::optional<std::string> chosen = "x";
    // Both prompts run off the GUI thread, where widgets may not be made. Each must return false
    // or nothing without ever calling runModal.
    std::thread worker([&] {
        edited = prompts_.editTradesFileLayout(system_, path, layout, 0, lcid);
        chosen = prompts_.chooseTradesFile("t", "csv", kChooseTradesFileFilter, ".csv", true);
    });
    worker.join();
    EXPECT_FALSE(edited);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(GuiDocumentPromptsTest, SearchNoteAppearsAfterThreeSecondsOnceAndGoesWithTheSearch)
{
    QWidget window;
    prompts_.setWindow(&window);
    // Asking for the options starts a search. They carry the onFolder callback, some default
    // folders and a 20-second time limit.
    TradeFileSearchOptions options = prompts_.tradeFileSearchOptions();
    ASSERT_TRUE(options.onFolder);
    EXPECT_FALSE(options.folders.empty());
    EXPECT_DOUBLE_EQ(options.timeLimitSeconds, 20.0);

    // At 1.0 seconds the note does not exist yet. At 3.5 seconds it appears, parented to the
    // window set above.
    options.onFolder("/a", 1.0);
    EXPECT_EQ(prompts_.searchNote(), nullptr);
    options.onFolder("/b", 3.5);
    TradeFileMsgDlg* note = prompts_.searchNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->parentWidget(), &window);

    // OK takes it away from the event loop; it stays away for this search.
    note->findChild<QPushButton*>("ctl1")->click();
    // After OK the note stays hidden for the rest of this search, even at later folders past three
    // seconds.
    EXPECT_TRUE(note->dismissed());
    options.onFolder("/c", 4.0);
    EXPECT_FALSE(note->isVisible());
    options.onFolder("/d", 9.0);
    EXPECT_FALSE(note->isVisible());
    prompts_.tradeFileSearchEnded();
    EXPECT_FALSE(prompts_.searching());

    // The next search may show it again; its end hides it.
    options = prompts_.tradeFileSearchOptions();
    // Starting a new search clears the dismissed flag, so the note shows again at 5 seconds and
    // tradeFileSearchEnded hides it.
    EXPECT_FALSE(note->dismissed());
    options.onFolder("/e", 5.0);
    EXPECT_TRUE(note->isVisible());
    prompts_.tradeFileSearchEnded();
    EXPECT_FALSE(note->isVisible());
}

// Cancel, Escape and the close box stop the search at its next folder;
// the next search starts uncancelled.
TEST_F(GuiDocumentPromptsTest, SearchNoteCancelStopsTheSearch)
{
    // The file lies several folders deep, so the search has more folders to visit after the first,
    // where it gets cancelled.
    Write("docs/a/b/c/d/trades.csv", "ES,1\r\n");
    enum class How { Button, Escape, CloseBox };
    for (How how : {How::Button, How::Escape, How::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(how));
        TradeFileSearchOptions options = prompts_.tradeFileSearchOptions();
        options.folders = {temp_.filePath("docs").toStdString()};
        options.elapsed = [] { return 5.0; }; // the note shows at the first folder
        int visited = 0;
        const auto onFolder = options.onFolder;
        // Wraps the prompts' own onFolder so the note keeps working, and acts on the note only at
        // the first folder.
        options.onFolder = [&](const std::string& folder, double elapsed) {
            onFolder(folder, elapsed);
            if (++visited != 1)
                return;
            TradeFileMsgDlg* note = prompts_.searchNote();
            ASSERT_TRUE(note && note->isVisible());
            if (how == How::Button) {
                QTest::mouseClick(note->findChild<QPushButton*>("ctl2"), Qt::LeftButton);
            } else if (how == How::Escape) {
                QTest::keyClick(note, Qt::Key_Escape);
            } else {
                note->close();
            }
        };
        std::string path = "C:\\Old\\trades.csv";
        // The old path cannot be found and the fallback folder does not exist. The cancelled
        // search must stop after one folder and leave path as it was.
        EXPECT_FALSE(FindTradeFile(path, temp_.filePath("nowhere").toStdString(), options));
        EXPECT_TRUE(prompts_.tradeFileSearchCancelled());
        prompts_.tradeFileSearchEnded();
        EXPECT_EQ(visited, 1);
        EXPECT_EQ(path, "C:\\Old\\trades.csv");
        // Runs any pending events, so the note's hiding has been handled before its visibility is
        // read.
        QApplication::processEvents();
        EXPECT_FALSE(prompts_.searchNote()->isVisible());
    }
    prompts_.tradeFileSearchOptions();
    EXPECT_FALSE(prompts_.tradeFileSearchCancelled());
    prompts_.tradeFileSearchEnded();
}

TEST_F(GuiDocumentPromptsTest, SearchHoldsBackInputToOtherWindowsButNotToTheNote)
{
    QLineEdit other;
    other.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));

    TradeFileSearchOptions options = prompts_.tradeFileSearchOptions();
    options.onFolder("/a", 5.0);
    // While a search runs, a key sent to another window types nothing, and closing that window is
    // refused.
    QApplication::sendEvent(&other, &press);
    EXPECT_EQ(other.text(), "");
    EXPECT_FALSE(other.close()); // the document being loaded cannot be closed
    EXPECT_TRUE(other.isVisible());

    // The note's OK still works through the event it receives.
    QPushButton* ok = prompts_.searchNote()->findChild<QPushButton*>("ctl1");
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Press and release are both delivered to OK, the pair that makes a button click with Space.
    QApplication::sendEvent(ok, &space);
    QApplication::sendEvent(ok, &spaceUp);
    EXPECT_TRUE(prompts_.searchNote()->dismissed());

    // Once the search has ended, the same key is typed and close succeeds.
    prompts_.tradeFileSearchEnded();
    QApplication::sendEvent(&other, &press);
    EXPECT_EQ(other.text(), "a");
    EXPECT_TRUE(other.close());
}

TEST_F(GuiDocumentPromptsTest, EngineSearchFindsTheMovedFileWithTheNoteShown)
{
    Write("docs/deep/er/trades.csv", "ES,1\r\n");
    TradeFileSearchOptions options = prompts_.tradeFileSearchOptions();
    options.folders = {temp_.filePath("docs").toStdString()};
    double clock = 0.0;
    options.elapsed = [&clock] { return clock += 1.0; }; // a second per look
    bool noteSeen = false;
    const auto onFolder = options.onFolder;
    // noteSeen records whether the note showed at any folder. At one second per look, the test
    // expects the clock to pass three seconds before the deep file is found.
    options.onFolder = [&](const std::string& folder, double elapsed) {
        onFolder(folder, elapsed);
        noteSeen = noteSeen || (prompts_.searchNote() && prompts_.searchNote()->isVisible());
    };
    std::string path = "C:\\Old\\trades.csv";
    // The file is missing from both its old Windows path and the fallback folder. The search
    // through docs must find it and rewrite path to where it now is.
    EXPECT_TRUE(FindTradeFile(path, temp_.filePath("nowhere").toStdString(), options));
    prompts_.tradeFileSearchEnded();
    EXPECT_EQ(path, temp_.filePath("docs/deep/er/trades.csv").toStdString());
    EXPECT_TRUE(noteSeen);
    // Ending the search hides the note that appeared during it.
    EXPECT_FALSE(prompts_.searchNote()->isVisible());
}

} // namespace
} // namespace keq::ui
