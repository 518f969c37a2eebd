// The application's document flows, driven as a user would through File
// Open, Save, Close and the program's close, with every dialog answered by
// a script.
#include <QFile>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "app/chart_toolbar.h"
#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "app/summary_pane.h"
#include "framework/child_frame.h"
#include "framework/doc_template.h"
#include "framework/recent_files.h"
#include "framework/themes.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

// Encodes v as four bytes, lowest first, the way the document files store their integers: byte i
// holds bits 8i to 8i+7, so 40000 (0x9C40) becomes 0x40, 0x9C, 0x00, 0x00, and -1 becomes four
// 0xFF bytes.
QByteArray Int32(int32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// gtest builds a fresh fixture for each test, so every test starts with its own application,
// scratch folder and scripted dialogs.
class AppDocumentsTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    app::KEQApp& app() { return gui.app(); }
    app::MainFrame& frame() { return *app().mainFrame(); }
    // Returns the list by value each call, so counts taken before and after an action compare two
    // separate snapshots.
    QList<ui::Document*> documents() { return app().docs()->documents(); }

    // A copy of the tab sample in the scratch folder (so the import may
    // write beside it).
    QString copySample(const QString& name = QStringLiteral("futures.txt"))
    {
        const QString path = gui.folder() + "/" + name;
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier step would
        // make the copy fail.
        QFile::remove(path);
        // EXPECT rather than ASSERT: a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(QFile::copy(kTabSample, path));
        return path;
    }

    // Returns null when the import leaves no KEQDoc active, because qobject_cast yields null for
    // any other document kind.
    app::KEQDoc* importSample(const QString& name = QStringLiteral("futures.txt"))
    {
        const QString path = copySample(name);
        gui.openTradeFile(path);
        return qobject_cast<app::KEQDoc*>(frame().activeDocument());
    }

    // Returns void so ASSERT_TRUE can be used; a failed open ends only this helper, and the
    // caller's later checks report the missing content.
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // Truncate makes the new bytes replace a longer old file completely, leaving no old tail.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(AppDocumentsTest, PlainStartHasOneEmptyMarketSystem)
{
    ASSERT_EQ(documents().size(), 1);
    auto* doc = qobject_cast<app::KEQDoc*>(documents().first());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->title(), "MarketSystem1");
    // The same version number that the Truncated case writes as a readable version, and one below
    // the TooNew case.
    EXPECT_EQ(doc->fileVersion, 40000);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 0);
    // The 24 default summary metrics, the same count the stored-list test strips from the end of a
    // saved file.
    EXPECT_EQ(doc->summaryMetrics.size(), 24u);
    EXPECT_EQ(frame().currentMenuResource(), cmd::kResMarketSystem);
}

TEST_F(AppDocumentsTest, TradeFileBecomesAnalysedDocumentSavedBesideIt)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    // The fixture answers the layout dialog once per import; a second dialog would mean the layout
    // was asked for again.
    EXPECT_EQ(gui.prompts().layoutDialogs, 1);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
    EXPECT_TRUE(doc->isModified());
    // The new document takes the trade file's base name with the .keq suffix and is already
    // written in the same folder.
    EXPECT_EQ(QFileInfo(doc->path()).fileName(), "futures.keq");
    EXPECT_TRUE(QFileInfo::exists(doc->path()));
    EXPECT_EQ(doc->marketSystem.tradesFromFile, 1);
    // The view recalculated: the equity run covers every trade.
    EXPECT_EQ(doc->marketSystem.pointCount, doc->marketSystem.sequence.orderLength + 1);
    auto* view = qobject_cast<app::KEQView*>(doc->firstView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->summaryLines().join('\n').contains("Trades: 14"));
    // The imported document goes to the top of the recent-file list.
    EXPECT_EQ(app().recentFiles()->paths().value(0), doc->path());
}

// Trades out of date order are sorted as they are read. Opening the file
// writes the new document only: the trade file stays as the user made it
// until the user saves the document.
TEST_F(AppDocumentsTest, ImportOfTradesOutOfOrderLeavesTheTradeFileAsItIs)
{
    // A private copy, so that reordering its lines leaves the shared sample untouched.
    const QString path = copySample("unsorted.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // More than three lines guarantees that indexes 1 and 2 exist, with at least one more line
    // after them.
    ASSERT_GT(lines.size(), 3);
    lines.swapItemsAt(1, 2);
    const QByteArray original = lines.join('\n');
    writeBytes(path, original);
    // An unreadable file yields an empty array, which never equals the original, so a missing file
    // fails the comparison.
    auto bytesOf = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
    EXPECT_TRUE(QFileInfo::exists(doc->path()));
    EXPECT_EQ(bytesOf(path), original);
    EXPECT_TRUE(doc->isModified());
    // The flag records that the sorted trades exist only in memory so far.
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 1);

    // The user's own save writes the sorted trades to their file.
    ASSERT_TRUE(doc->doFileSave());
    // Only the explicit save rewrites the trade file, now in sorted order, and clears the pending
    // flag.
    EXPECT_NE(bytesOf(path), original);
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 0);
    EXPECT_FALSE(doc->isModified());
}

TEST_F(AppDocumentsTest, SavedDocumentReopensWithTheSameContent)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    doc->marketSystem.analysis.startingEquity = 54321.0;
    // Replaces the defaults with three ids, so the reopened document can show that the list was
    // stored rather than rebuilt.
    doc->summaryMetrics = {0, 6, 104};
    ASSERT_TRUE(doc->doFileSave());
    EXPECT_FALSE(doc->isModified());
    const QString path = doc->path();
    // The document is unmodified after the save, so no box answer is queued for this call.
    ASSERT_TRUE(doc->saveModifiedPrompt());
    doc->onCloseDocument();
    QuietGuiApp::settle();

    auto* again = qobject_cast<app::KEQDoc*>(app().openDocumentFile(path));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->marketSystem.sequence.tradeCount, 14);
    EXPECT_EQ(again->marketSystem.analysis.startingEquity, 54321.0);
    EXPECT_EQ(again->summaryMetrics, (std::vector<int32_t>{0, 6, 104}));
    EXPECT_FALSE(again->isModified());
    // Opening it a second time activates the open document.
    EXPECT_EQ(app().openDocumentFile(path), again);
}

// A document of an old format whose trades came with an order that does not
// fit them, or with one that does, opens with every trade counted: in the
// chart toolbar, the summary and the run, and again after a save.
class OldDocumentTest : public AppDocumentsTest,
                        public ::testing::WithParamInterface<const char*> { };

TEST_P(OldDocumentTest, OpensWithEveryTradeCountedBeforeAndAfterASave)
{
    const QString path = gui.folder() + "/old.keq";
    // Works on a copy in the scratch folder, because each pass saves over the file it opened.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_TEST_DATA_DIR "/documents/") + GetParam(), path));
    // Gives the owner write permission whatever the copy took from the data folder, so the save at
    // the end of each pass can replace it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The first pass reads the old-format file; the second reads what the first pass's save wrote.
    for (const char* when : {"opened", "saved and opened again"}) {
        SCOPED_TRACE(when);
        app().openFiles({path});
        QuietGuiApp::settle();
        auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr);
        const Sequence& s = doc->marketSystem.sequence;
        EXPECT_EQ(s.tradeCount, 3);
        EXPECT_EQ(s.orderLength, 3);
        EXPECT_TRUE(s.HasValidOrder());
        // The toolbar's range fields span the first through the third trade.
        EXPECT_EQ(frame().chartToolbar()->firstEdit()->text(), "1");
        EXPECT_EQ(frame().chartToolbar()->lastEdit()->text(), "3");
        auto* view = qobject_cast<app::KEQView*>(doc->firstView());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->summaryLines().join('\n').contains("Trades: 3"))
            << view->summaryLines().join('\n').toStdString();
        // Four points for three trades, matching the orderLength + 1 rule checked on import.
        EXPECT_EQ(doc->marketSystem.pointCount, 4);
        ASSERT_TRUE(doc->doFileSave());
        // Closing before the next pass makes openFiles read the file from disk instead of
        // activating the open document.
        doc->onCloseDocument();
        QuietGuiApp::settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OldDocumentTest,
                         ::testing::Values("old_list_trades_without_order.keq",
                                           "old_list_trades_with_order.keq"),
                         [](const auto& info) {
                             // Names follow the order of Values: index 0 is the file without an
                             // order.
                             return std::string(info.index == 0 ? "WithoutOrder" : "WithOrder");
                         });

// answer is queued for the save question; saveDialogCancelled leaves no path for Save As; closes
// is the expected return of the prompt; written says whether the target file must exist
// afterwards.
struct PromptCase {
    const char* name;
    int answer;
    bool saveDialogCancelled;
    bool closes;
    bool written;
};

class SavePromptTest : public AppDocumentsTest,
                       public ::testing::WithParamInterface<PromptCase> { };

TEST_P(SavePromptTest, ModifiedDocumentAsksBeforeClosing)
{
    const PromptCase c = GetParam();
    auto* doc = qobject_cast<app::KEQDoc*>(documents().first());
    doc->setModified(true);
    const QString target = gui.folder() + "/untitled.keq";
    // Removed first, so the existence check reflects only this case's save.
    QFile::remove(target);
    // With no path queued, the scripted Save As dialog gets no file, which this suite treats as
    // the user cancelling it.
    if (!c.saveDialogCancelled)
        gui.dialogs().saves.push_back(target);
    gui.boxes().queueAnswer(c.answer);
    EXPECT_EQ(doc->saveModifiedPrompt(), c.closes);
    // The question names the document by its title, MarketSystem1 on a plain start.
    EXPECT_EQ(gui.boxes().last().text, "Save changes to MarketSystem1?");
    EXPECT_EQ(gui.boxes().last().buttons, MbYesNoCancel);
    EXPECT_EQ(QFileInfo::exists(target), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SavePromptTest,
    ::testing::Values(PromptCase{"Yes", IdYes, false, true, true},
                      // A cancelled Save As keeps the document open: nothing is lost.
                      PromptCase{"YesThenCancelSaveAs", IdYes, true, false, false},
                      PromptCase{"No", IdNo, false, true, false},
                      PromptCase{"Cancel", IdCancel, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDocumentsTest, FailedSaveKeepsDocumentOpenAndModified)
{
    auto* doc = qobject_cast<app::KEQDoc*>(documents().first());
    doc->setModified(true);
    // A folder in place of the file: the save cannot replace it.
    const QString target = gui.folder() + "/blocked.keq";
    // A directory now occupies the chosen path, so the save must fail after the user said Yes.
    QDir().mkpath(target);
    gui.dialogs().saves.push_back(target);
    gui.boxes().queueAnswer(IdYes);
    EXPECT_FALSE(doc->saveModifiedPrompt());
    EXPECT_TRUE(doc->isModified());
    // The failed target is not adopted as the document's path; it stays untitled.
    EXPECT_TRUE(doc->path().isEmpty());
}

// bytes is the whole file written before the open; message is the exact box text expected for it.
struct RefusedCase {
    const char* name;
    QByteArray bytes;
    const char* message;
};

class RefusedDocumentTest : public AppDocumentsTest,
                            public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RefusedDocumentTest, IsReportedAndNothingIsBoundToTheFile)
{
    const RefusedCase c = GetParam();
    const QString path = gui.folder() + "/" + c.name + ".keq";
    writeBytes(path, c.bytes);
    // Taken before the open, to show the refused file adds no document.
    const qsizetype before = documents().size();
    EXPECT_EQ(app().openDocumentFile(path), nullptr);
    EXPECT_EQ(gui.boxes().last().text, c.message);
    EXPECT_EQ(documents().size(), before);
    for (ui::Document* d : documents())
        EXPECT_NE(d->path(), QFileInfo(path).absoluteFilePath());
    // The user's file is untouched.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), c.bytes);
}

// TooNew carries a version one above a new document's 40000, followed by 64 zero bytes so the file
// is not merely short; TooOld carries only a version; Truncated has an accepted version and one
// zero integer, then ends, which gives the contents message instead.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedDocumentTest,
    ::testing::Values(RefusedCase{"TooNew", Int32(40001) + QByteArray(64, 0),
                                  "Data not read. Incompatible file or version."},
                      RefusedCase{"TooOld", Int32(9999),
                                  "Data not read. Incompatible file or version."},
                      RefusedCase{"Truncated", Int32(40000) + Int32(0),
                                  "Data not read. Incompatible file contents."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDocumentsTest, StoredMetricListIsCheckedAgainstTheCatalogue)
{
    app::KEQDoc* doc = importSample();
    ASSERT_TRUE(doc->doFileSave());
    const QString path = doc->path();
    doc->onCloseDocument();
    QuietGuiApp::settle();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    f.close();
    // The file ends with the 24 default metrics: n, then n numbers.
    const QByteArray head = saved.left(saved.size() - 4 - 4 * 24);

    // Count 3 with ids 200, 5 and -1: only 5 survives the check against the catalogue, so unknown
    // and negative ids are dropped rather than refusing the file.
    writeBytes(path, head + Int32(3) + Int32(200) + Int32(5) + Int32(-1));
    auto* checked = qobject_cast<app::KEQDoc*>(app().openDocumentFile(path));
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->summaryMetrics, (std::vector<int32_t>{5}));
    checked->onCloseDocument();
    QuietGuiApp::settle();

    // A count the file cannot hold is damage, not an allocation.
    writeBytes(path, head + Int32(100000000) + Int32(5));
    EXPECT_EQ(app().openDocumentFile(path), nullptr);
    EXPECT_EQ(gui.boxes().last().text, "Data not read. Incompatible file contents.");
}

TEST_F(AppDocumentsTest, RefusedPortfolioIsReportedWithItsOwnText)
{
    const QString path = gui.folder() + "/old.keqport";
    // A portfolio file holding nothing but a refused version number.
    writeBytes(path, Int32(29999));
    EXPECT_EQ(app().openDocumentFile(path), nullptr);
    EXPECT_EQ(gui.boxes().last().text, "Data not read. Incompatible version.");
}

TEST_F(AppDocumentsTest, MissingDocumentSaysNotFound)
{
    const QString path = gui.folder() + "/nowhere.keq";
    EXPECT_EQ(app().openDocumentFile(path), nullptr);
    // For a missing file the box gives the full path followed by the phrase.
    EXPECT_EQ(gui.boxes().last().text, (path + " was not found.").toStdString());
}

TEST_F(AppDocumentsTest, ImportBesideAnExistingAnalysisAsksAndNoPicksAFreeName)
{
    const QString existing = gui.folder() + "/futures.keq";
    // An earlier analysis occupying the name the import would use.
    writeBytes(existing, "precious");
    // Queued before the import, because the replace question comes during it.
    gui.boxes().queueAnswer(IdNo);
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    // The replace question is the first box of this test.
    EXPECT_EQ(gui.boxes().calls().front().text,
              "futures.keq already exists.\nDo you want to replace it?");
    EXPECT_EQ(QFileInfo(doc->path()).fileName(), "futures (2).keq");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

TEST_F(AppDocumentsTest, CancelledLayoutLeavesAnEmptyDocument)
{
    // Clears the scripted layout answer, so the import gets no column layout and reads no trades,
    // yet still leaves a document.
    gui.prompts().layout.reset();
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 0);
}

TEST_F(AppDocumentsTest, DroppedTradeFileIsIgnoredAndDocumentsOpen)
{
    app::KEQDoc* doc = importSample();
    ASSERT_TRUE(doc->doFileSave());
    const QString keq = doc->path();
    doc->onCloseDocument();
    QuietGuiApp::settle();
    const qsizetype before = documents().size();
    // A trade file under a .csv name: a drop opens documents only and adds nothing for it.
    emit frame().filesDropped({copySample("dropped.csv")});
    EXPECT_EQ(documents().size(), before);
    emit frame().filesDropped({keq});
    EXPECT_EQ(documents().size(), before + 1);
}

TEST_F(AppDocumentsTest, CloseAllWithModifiedDocumentStopsAtCancel)
{
    app::KEQDoc* first = importSample("a.txt");
    app::KEQDoc* second = importSample("b.txt");
    // Two separate imports must give two distinct documents.
    ASSERT_TRUE(first && second && first != second);
    const qsizetype before = documents().size();
    // The active document (b) is asked first: Cancel keeps everything open.
    gui.boxes().queueAnswer(IdCancel);
    EXPECT_FALSE(frame().closeAllDocuments());
    QuietGuiApp::settle();
    EXPECT_EQ(documents().size(), before);
    // No for each: all close, and the workspace lists the saved documents.
    gui.boxes().setDefaultAnswer(IdNo);
    EXPECT_TRUE(frame().closeAllDocuments());
    QuietGuiApp::settle();
    EXPECT_TRUE(documents().isEmpty());
}

TEST_F(AppDocumentsTest, CloseRefusedWhileCalculating)
{
    app::KEQDoc* doc = importSample();
    // Marks a calculation as running on the document.
    doc->marketSystem.busy = 1;
    EXPECT_FALSE(frame().closeAllDocuments());
    EXPECT_EQ(gui.boxes().last().text, "Calculations in progress. Please cancel before exiting.");
    EXPECT_EQ(gui.boxes().last().icon, MbIconProgram);
    // Closing its window alone is ignored without a word.
    const auto calls = gui.boxes().count();
    doc->firstView()->frame()->close();
    QuietGuiApp::settle();
    EXPECT_EQ(gui.boxes().count(), calls);
    EXPECT_TRUE(documents().contains(doc));
    // Cleared so that later closing of the document is not refused as above.
    doc->marketSystem.busy = 0;
}

TEST_F(AppDocumentsTest, RecentFilesKeepFifteenNewestFirst)
{
    ui::RecentFiles& recent = *app().recentFiles();
    // Twenty adds leave the 15 newest, f19 down to f5, on the list.
    for (int i = 0; i < 20; ++i)
        recent.add(gui.folder() + QStringLiteral("/f%1.keq").arg(i));
    // f10 is still listed, so adding it again moves it to the front instead of adding a duplicate;
    // f19 becomes second.
    recent.add(gui.folder() + "/f10.keq");
    ASSERT_EQ(recent.paths().size(), 15);
    EXPECT_TRUE(recent.paths().first().endsWith("f10.keq"));
    EXPECT_TRUE(recent.paths()[1].endsWith("f19.keq"));
    // Menu entries are numbered from 1 with an & mnemonic before the bare file name.
    EXPECT_EQ(recent.menuText(0), "&1 f10.keq");
    auto settings = ui::OpenSettings();
    recent.save(*settings);
    settings->sync();
    EXPECT_TRUE(settings->value("Recent File List/File1").toString().endsWith("f10.keq"));
    // Keys run from File1 to File15, so there is no File16.
    EXPECT_FALSE(settings->contains("Recent File List/File16"));
}

// An entry of the recent-file list that gives no document, after what its
// open says, leaves the list; one that opens stays on top.
TEST_F(AppDocumentsTest, RecentEntryThatOpensNothingLeavesTheList)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    const QString good = doc->path();
    // Closed, so the later recent-file open really opens the file instead of finding it already
    // open.
    doc->onCloseDocument();
    QuietGuiApp::settle();

    struct Case {
        const char* name;
        // Also a path that no case writes, so gone.keq never exists.
        QByteArray bytes; // empty: no file there
        const char* box;  // what the open says, after the path for "was not found."
        bool opens;
    };
    // The final entry has no name and stands for the good document saved above; it is the only one
    // that opens.
    const Case cases[] = {
        {"gone.keq", {}, " was not found.", false},
        {"old.keqport", Int32(29999), "Data not read. Incompatible version.", false},
        {"damaged.keq", QByteArray("not a document"),
         "Data not read. Incompatible file or version.", false},
        // A name that is no document's, as an earlier version saved.
        {"ES.Breakout", QByteArray("not a document"), nullptr, false},
        {nullptr, {}, nullptr, true},
    };
    ui::RecentFiles& recent = *app().recentFiles();
    // An unrelated entry that must survive every removal, showing that only the failing entry
    // leaves.
    recent.add(gui.folder() + "/other.keq");
    for (const Case& c : cases) {
        const QString path = c.name ? gui.folder() + "/" + c.name : good;
        SCOPED_TRACE(path.toStdString());
        if (!c.bytes.isEmpty())
            writeBytes(path, c.bytes);
        // Adding puts the path at the top, where the first recent-file command takes it.
        recent.add(path);
        const size_t boxes = gui.boxes().count();
        ASSERT_TRUE(frame().routeCommand(cmd::kFileMruFirst));
        QuietGuiApp::settle();
        // A null box skips the text check; the ES.Breakout entry is only checked for leaving the
        // list.
        if (c.box) {
            ASSERT_EQ(gui.boxes().count(), boxes + 1);
            const std::string said = gui.boxes().last().text;
            // A text starting with a space is a suffix after the path; any other text is the whole
            // message.
            EXPECT_EQ(said,
                      std::string(c.box).front() == ' ' ? (path + c.box).toStdString()
                                                        : std::string(c.box));
        }
        EXPECT_EQ(app().docs()->findOpen(path) != nullptr, c.opens);
        EXPECT_EQ(recent.paths().contains(path), c.opens);
        EXPECT_TRUE(recent.paths().contains(gui.folder() + "/other.keq"));
    }
    // After the loop the good document is at the top of the list.
    EXPECT_EQ(recent.paths().value(0), good);
}

TEST_F(AppDocumentsTest, ThemeSwitchChangesColoursAndRedrawsWithoutRecalculating)
{
    app::KEQDoc* doc = importSample();
    const int points = doc->marketSystem.pointCount;
    doc->marketSystem.pointCount = -7; // a recalculation would overwrite it
    ASSERT_TRUE(frame().routeCommand(cmd::kThemeOffice2016White));
    EXPECT_EQ(ui::CurrentThemeCommand(), cmd::kThemeOffice2016White);
    EXPECT_EQ(ui::CurrentThemeColors().chartBack, QColor(Qt::white));
    EXPECT_EQ(doc->marketSystem.pointCount, -7);
    // Zero means the theme switch did not mark the document to redraw only.
    EXPECT_EQ(doc->redrawOnly, 0);
    EXPECT_TRUE(frame().commandState(cmd::kThemeOffice2016White).checked);
    ASSERT_TRUE(frame().routeCommand(cmd::kThemeOffice2016Black));
    // In the black theme the chart text shares the report text colour.
    EXPECT_EQ(ui::CurrentThemeColors().chartText, ui::CurrentThemeColors().reportText);
    // Restores the real count, so later use of the document sees consistent data.
    doc->marketSystem.pointCount = points;
}

TEST_F(AppDocumentsTest, ToolbarButtonsFollowTheirCommands)
{
    // No handler for the forwarded analysis commands yet on an empty
    // document: the buttons are as greyed as the commands.
    EXPECT_EQ(frame().commandState(cmd::kToolbarMonteCarlo).enabled,
              frame().commandState(cmd::kMonteCarloAnalysis).enabled);
    // The setup button is checked the same way as the Monte Carlo button.
    EXPECT_EQ(frame().commandState(cmd::kToolbarSetup).enabled,
              frame().commandState(cmd::kAnalysisSetup).enabled);
}

TEST_F(AppDocumentsTest, MenusFollowTheActiveDocumentKind)
{
    EXPECT_EQ(frame().currentMenuResource(), cmd::kResMarketSystem);
    // Opens a new portfolio document, which becomes active with its own menu set.
    app().onFileNewPortfolio();
    QuietGuiApp::settle();
    EXPECT_EQ(frame().currentMenuResource(), cmd::kResPortfolio);
    EXPECT_EQ(frame().activeDocument()->title(), "Portfolio1");
    // Iterates over a copy returned by documents(), so closing documents does not change the list
    // being walked; this also closes the plain start document.
    for (ui::Document* d : documents())
        d->onCloseDocument();
    QuietGuiApp::settle();
    // With no document left, the main frame's own menus return and the summary pane is hidden.
    EXPECT_EQ(frame().currentMenuResource(), cmd::kResMainFrame);
    EXPECT_FALSE(frame().summaryPane()->isVisible());
}

TEST_F(AppDocumentsTest, SecondWindowOnOneDocumentClosesTheDocumentWithoutPrompt)
{
    app::KEQDoc* doc = importSample();
    ASSERT_TRUE(frame().routeCommand(cmd::kWindowNew));
    QuietGuiApp::settle();
    ASSERT_EQ(doc->views().size(), 2);
    // The second window's title carries the document name with the suffix :2.
    EXPECT_TRUE(doc->views()[1]->frame()->windowTitle().startsWith("futures.keq:2"));
    // Saved first, so the document is unmodified and closing it has nothing to ask.
    ASSERT_TRUE(doc->doFileSave());
    const auto calls = gui.boxes().count();
    // Closing the second window alone closes the whole document, and the box count stays the same.
    doc->views()[1]->frame()->close();
    QuietGuiApp::settle();
    EXPECT_FALSE(documents().contains(doc));
    EXPECT_EQ(gui.boxes().count(), calls);
}

} // namespace
} // namespace keq::test
