// A save whose trades cannot be written, as on a full USB stick, fails as a
// whole: no document file is written linked to a file without the trades,
// the document keeps its trades and its earlier link, the user is told
// once, and Yes in the close question keeps the document open. What is on
// disk afterwards reopens with every trade; so does a document whose
// trades went to a new file as it was closed.
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "resources/command_ids.h"
#include "support/full_drive.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

constexpr const char* kCantWriteTrades =
    "Can't open trades file for writing. Possible reasons: (1) file is already open or (2) don't "
    "have permission.";

class FailedTradeWriteTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    FullDrive drive;

    app::KEQApp& app() { return gui.app(); }
    app::MainFrame& frame() { return *app().mainFrame(); }

    QString copySample(const QString& name)
    {
        const QString path = gui.folder() + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kTabSample, path));
        return path;
    }

    // Runs a command as its menu item does while the drive is full.
    void routeOnFullDrive(int id)
    {
        const FullDrive::Full full(drive);
        frame().routeCommand(id);
        QuietGuiApp::settle();
    }

    bool isOpen(const ui::Document* doc) { return app().docs()->documents().contains(doc); }

    // The trades the document file at `path` opens with, as File Open
    // opens it; -1 when it does not open.
    int reopenedTrades(const QString& path)
    {
        auto* doc = qobject_cast<app::KEQDoc*>(app().openDocumentFile(path));
        if (!doc)
            return -1;
        const int trades = doc->marketSystem.sequence.tradeCount;
        doc->setModified(false);
        frame().routeCommand(cmd::kFileClose);
        QuietGuiApp::settle();
        return trades;
    }

    bool driveIsEmpty() { return QDir(QString::fromStdString(drive.folder())).isEmpty(); }
};

// File > Save As, No to keeping the file of trades, the document saved as
// copy.keq, and a new file of trades named on the full drive.
TEST_F(FailedTradeWriteTest, SaveAsWithANewFileOfTradesOnAFullDriveWritesNothing)
{
    gui.openTradeFile(copySample("futures.txt"));
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    MarketSystem& ms = doc->marketSystem;
    ASSERT_EQ(ms.sequence.tradeCount, 14);
    const QString original = doc->path();
    const std::string linked = ms.tradesFilePath;
    const bool modified = doc->isModified();
    doc->fileVersion = 30000; // as a document of an earlier version opened
    const QString copy = gui.folder() + "/copy.keq";
    const std::string chosen = drive.at("new.csv");

    gui.boxes().clear();
    gui.boxes().queueAnswer(IdNo); // Keep current file of trades?
    gui.dialogs().saves.push_back(copy);
    gui.prompts().files.push_back(chosen);
    routeOnFullDrive(cmd::kFileSaveAs);

    EXPECT_EQ(gui.boxTexts(),
              (std::vector<std::string>{"Keep current file of trades? Click 'No' to "
                                        "save trades to a new file.",
                                        kCantWriteTrades}));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(driveIsEmpty()) << "the empty file the check made stayed";
    EXPECT_EQ(doc->path(), original);
    EXPECT_EQ(doc->isModified(), modified);
    EXPECT_EQ(ms.tradesFromFile, 1);
    EXPECT_EQ(ms.tradesFilePath, linked);
    EXPECT_EQ(ms.sequence.tradeCount, 14);
    EXPECT_EQ(doc->fileVersion, 30000) << "the file on disk is as it was";

    // With room on the drive the same steps write both files.
    gui.boxes().queueAnswer(IdNo);
    gui.dialogs().saves.push_back(copy);
    gui.prompts().files.push_back(chosen);
    ASSERT_TRUE(frame().routeCommand(cmd::kFileSaveAs));
    QuietGuiApp::settle();
    EXPECT_EQ(doc->path(), QFileInfo(copy).absoluteFilePath());
    EXPECT_EQ(ms.tradesFilePath, chosen);
    EXPECT_EQ(reopenedTrades(original), 14);
    EXPECT_EQ(reopenedTrades(copy), 14);
}

// Trades imported into a new market system are in no file yet: its Save
// names a file of trades on the full drive.
TEST_F(FailedTradeWriteTest, TradesInNoFileYetKeepTheDocumentOpenUntilTheyAreWritten)
{
    auto* doc = qobject_cast<app::KEQDoc*>(app().docs()->documents().first());
    ASSERT_NE(doc, nullptr);
    gui.prompts().files.push_back(copySample("more.txt").toStdString());
    ASSERT_TRUE(frame().routeCommand(cmd::kTradesImport));
    MarketSystem& ms = doc->marketSystem;
    ASSERT_EQ(ms.sequence.tradeCount, 14);
    ASSERT_EQ(ms.tradesFromFile, 0);
    ASSERT_TRUE(doc->isModified());
    const QString saved = gui.folder() + "/fresh.keq";
    const std::string chosen = drive.at("trades.csv");

    gui.boxes().clear();
    gui.dialogs().saves.push_back(saved);
    gui.prompts().files.push_back(chosen);
    routeOnFullDrive(cmd::kFileSave);
    EXPECT_EQ(gui.boxTexts(), std::vector<std::string>{kCantWriteTrades});
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(driveIsEmpty());
    EXPECT_TRUE(doc->path().isEmpty());
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(ms.tradesFromFile, 0);
    EXPECT_EQ(ms.tradesUnsaved, 1);

    // Yes in the close question: the save fails again, the document stays.
    gui.boxes().clear();
    gui.boxes().queueAnswer(IdYes);
    gui.dialogs().saves.push_back(saved);
    gui.prompts().files.push_back(chosen);
    routeOnFullDrive(cmd::kFileClose);
    EXPECT_EQ(gui.boxTexts(),
              (std::vector<std::string>{"Save changes to MarketSystem1?", kCantWriteTrades}));
    ASSERT_TRUE(isOpen(doc));
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(driveIsEmpty());

    // With room, the close writes both files and the document goes.
    gui.boxes().queueAnswer(IdYes);
    gui.dialogs().saves.push_back(saved);
    gui.prompts().files.push_back(chosen);
    frame().routeCommand(cmd::kFileClose);
    QuietGuiApp::settle();
    EXPECT_FALSE(isOpen(doc));
    EXPECT_EQ(reopenedTrades(saved), 14);
}

// Several trade files opened as one market system, on a full drive: the
// combined trades cannot be written, which is told once, not once a file.
TEST_F(FailedTradeWriteTest, CombinedTradeFilesOnAFullDriveAreToldOnceAndStayOpen)
{
    QStringList files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const QString file = QString::fromStdString(drive.at(name));
        ASSERT_TRUE(QFile::copy(kTabSample, file));
        files << file;
    }
    app().askFileCreationOptions = [](app::FileCreationOptions& o) {
        o.mode = 1; // one market system
        o.portfolio = false;
        return true;
    };
    gui.boxes().clear();
    {
        const FullDrive::Full full(drive);
        app().openFiles(files);
        QuietGuiApp::settle();
    }
    EXPECT_EQ(gui.boxTexts(), std::vector<std::string>{kCantWriteTrades});
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 42);
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 1);
    EXPECT_TRUE(doc->isModified());
    EXPECT_FALSE(QFileInfo::exists(doc->path()));
    EXPECT_EQ(QDir(QString::fromStdString(drive.folder())).entryList(QDir::Files).size(), 3);
}

// An unmodified document whose XML list went away writes its trades as it
// is closed, to a new data source the user picks: the document is saved
// with the new link, so that it opens with them.
TEST_F(FailedTradeWriteTest, ClosingAfterTheXmlListWentAwayStoresTheNewFileOfTrades)
{
    const QString list = gui.folder() + "/nq_trade_list.xml";
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/nq_trade_list.xml"), list));
    gui.openTradeFile(list);
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    const int trades = doc->marketSystem.sequence.tradeCount;
    ASSERT_GT(trades, 0);
    ASSERT_EQ(doc->marketSystem.tradesFilePath, list.toStdString());
    const QString path = doc->path();
    ASSERT_TRUE(QFileInfo::exists(path));
    doc->setModified(false); // as saved
    ASSERT_TRUE(QFile::remove(list));

    gui.boxes().clear();
    gui.boxes().queueAnswer(IdYes); // a new data source
    const std::string chosen = (gui.folder() + "/nq.csv").toStdString();
    gui.prompts().files.push_back(chosen);
    gui.boxes().queueAnswer(IdYes); // save changes
    frame().routeCommand(cmd::kFileClose);
    QuietGuiApp::settle();
    const std::vector<std::string> texts = gui.boxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Save changes to " + QFileInfo(path).fileName().toStdString() + "?");
    EXPECT_FALSE(isOpen(doc));

    app::KEQDoc onDisk;
    ASSERT_TRUE(onDisk.readFile(path));
    EXPECT_EQ(onDisk.marketSystem.tradesFilePath, chosen);
    EXPECT_EQ(onDisk.marketSystem.sequence.tradeCount, trades);
}

} // namespace
} // namespace keq::test
