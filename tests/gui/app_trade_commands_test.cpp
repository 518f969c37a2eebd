// The Trades menu of a market-system document: data source, import, clear
// all and reload, and the replace question. And a trade file opened as the
// program's argument, read through the Trades File Format window.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/replace_dialog.h"
#include "dialogs/gui_document_prompts.h"
#include "engine/metric_id.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

// A new fixture object, and with it a new QuietGuiApp, is made for each test. The helpers below
// put copies of the futures sample in its folder and open them, so each test starts from a
// document that has just been imported.
class TradeCommandsTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    // Copies the futures sample into the fixture's folder under the given name and returns the new
    // path. The old file is removed first because QFile::copy does not overwrite an existing
    // target. A failed copy is recorded by EXPECT_TRUE, but the test goes on.
    QString copySample(const QString& name)
    {
        const QString path = gui.folder() + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path));
        return path;
    }

    // Opens a fresh copy as a trade file and returns the frame's active document. qobject_cast
    // gives null if that document is not a KEQDoc, and the callers dereference the result without
    // checking.
    app::KEQDoc* import(const QString& name)
    {
        gui.openTradeFile(copySample(name));
        return qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    }

    // Presses a button of the replace question once it is up.
    static void answerReplace(int buttonId)
    {
        // A zero-delay single shot fires only when an event loop turns. Here that is the modal
        // question's own loop, so the click lands on the dialog that the caller's next step opens.
        // A failed ASSERT inside the lambda ends only the lambda.
        QTimer::singleShot(0, [buttonId] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // Buttons are found by object name: id 1000 is looked up as "ctl1000".
            auto* button = modal->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(buttonId));
            ASSERT_NE(button, nullptr);
            button->click();
        });
    }
};

TEST_F(TradeCommandsTest, ReplaceQuestionHasItsThreeAnswers)
{
    app::ReplaceDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Replace, Append, Ignore?");
    auto text = [&](int id) {
        auto* b = dialog.findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id));
        return b ? b->text() : QString();
    };
    EXPECT_EQ(text(1001), "Yes. Replace existing trades");
    EXPECT_EQ(text(1000), "Yes. Append to existing trades");
    EXPECT_EQ(text(2), "No. Ignore trades in file");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("ctl1001")->isDefault());
    // Ask runs the dialog modally. The queued click on button 1000 ends it, and Ask reports that
    // answer as kAppend.
    answerReplace(1000);
    EXPECT_EQ(app::ReplaceDialog::Ask(nullptr), app::ReplaceDialog::kAppend);
    // Closing the window without pressing any button makes Ask return kIgnore.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(app::ReplaceDialog::Ask(nullptr), app::ReplaceDialog::kIgnore);
}

TEST_F(TradeCommandsTest, DataSourceThatCannotBeReadKeepsTheOldLink)
{
    app::KEQDoc* doc = import("a.txt");
    const std::string oldPath = doc->marketSystem.tradesFilePath;
    const Lcid oldLcid = doc->marketSystem.fileLcid;
    app::KEQDoc::DataSourceChoice choice;
    choice.linked = true;
    choice.path = (gui.folder() + "/missing.csv").toStdString();
    choice.layout.SetDefault();
    choice.fileLcid = kLcidGerman;
    // Replace is queued as the answer, but the 14 trades still stay because the new file can't be
    // read.
    answerReplace(1001);
    doc->applyDataSource(choice);
    EXPECT_EQ(gui.boxes().last().caption, "Data Source");
    EXPECT_EQ(gui.boxes().last().text,
              "Can't read trades from " + choice.path + ". Please try another trades file.");
    EXPECT_EQ(doc->marketSystem.tradesFilePath, oldPath);
    EXPECT_EQ(doc->marketSystem.fileLcid, oldLcid);
    // 14 is the number of trades in the futures sample, as the other imports show.
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
}

TEST_F(TradeCommandsTest, DataSourceOnAnEmptyFileKeepsTradesForTheNextSave)
{
    app::KEQDoc* doc = import("a.txt");
    const QString empty = gui.folder() + "/new.csv";
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Cleared first, so the check below shows that applyDataSource itself marks the trades as
    // unsaved.
    doc->marketSystem.tradesUnsaved = 0;
    app::KEQDoc::DataSourceChoice choice;
    choice.linked = true;
    choice.path = empty.toStdString();
    choice.layout.SetDefault();
    choice.hasContent = false;
    choice.fileLcid = kLcidEnglishUS;
    doc->applyDataSource(choice);
    EXPECT_EQ(doc->marketSystem.tradesFilePath, empty.toStdString());
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 1);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
    // The save writes the 14 kept trades into the newly linked file, which until now was zero
    // bytes.
    ASSERT_TRUE(doc->doFileSave());
    EXPECT_GT(QFileInfo(empty).size(), 0);
}

TEST_F(TradeCommandsTest, ImportAppendsAndKeepsTheLink)
{
    app::KEQDoc* doc = import("a.txt");
    const std::string link = doc->marketSystem.tradesFilePath;
    // Queued as the path that the import's file prompt returns.
    gui.prompts().files.push_back(copySample("more.txt").toStdString());
    answerReplace(1000);
    doc->onTradesImport();
    // more.txt is another copy of the same sample, so appending it gives 14 + 14 = 28 trades.
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 28);
    EXPECT_EQ(doc->marketSystem.tradesFilePath, link);
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 1);
    EXPECT_TRUE(doc->isModified());
}

// The locale chosen for the imported file reads that file only: the linked
// file keeps its own, or the next save rewrites it in another format.
TEST_F(TradeCommandsTest, ImportKeepsTheLinkedFilesLocale)
{
    struct Case {
        const char* name;
        int answer; // replace question's button
        bool readable;
        int32_t trades;
    };
    // Append gives 28 trades and Ignore keeps 14. The unreadable file fails to read, so its
    // Replace answer leaves the 14 in place too.
    for (const Case& c : {Case{"appended", 1000, true, 28}, Case{"ignored", 2, true, 14},
                          Case{"unreadable", 1001, false, 14}}) {
        SCOPED_TRACE(c.name);
        app::KEQDoc* doc = import(QStringLiteral("locale_%1.txt").arg(c.name));
        // German differs from the English (US) locale that the import's layout prompt picks below,
        // so the check after the import shows which locale was kept.
        doc->marketSystem.fileLcid = kLcidGerman;
        QString imported = copySample(QStringLiteral("more_%1.txt").arg(c.name));
        if (!c.readable) {
            QFile f(imported);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("\0\1\2", 3)); // not text: the read fails
        }
        gui.prompts().layoutLcid = kLcidEnglishUS;
        gui.prompts().files.push_back(imported.toStdString());
        answerReplace(c.answer);
        // The import goes through the frame's command routing, not a direct call to
        // onTradesImport, so the routing is exercised too.
        ASSERT_TRUE(gui.app().mainFrame()->routeCommand(cmd::kTradesImport));
        EXPECT_EQ(doc->marketSystem.sequence.tradeCount, c.trades);
        EXPECT_EQ(doc->marketSystem.fileLcid, kLcidGerman);
    }
}

TEST_F(TradeCommandsTest, ClearAllKeepsLinkAndLocales)
{
    app::KEQDoc* doc = import("a.txt");
    doc->marketSystem.fileLcid = kLcidGerman;
    // Set to 1 so that the reset to 0 after clearing can be seen.
    doc->chartFormat.equityType = 1;
    const std::string link = doc->marketSystem.tradesFilePath;
    // The first confirmation uses up this No, so nothing is cleared.
    gui.boxes().queueAnswer(IdNo);
    doc->onTradesClearAll();
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
    // The second confirmation gets Yes and clears the trades. The link and the locale stay, while
    // the equity type and the name are reset.
    gui.boxes().queueAnswer(IdYes);
    doc->onTradesClearAll();
    EXPECT_EQ(gui.boxes().last().text, "Are you sure you want to delete all trades?");
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 0);
    EXPECT_EQ(doc->marketSystem.tradesFilePath, link);
    EXPECT_EQ(doc->marketSystem.fileLcid, kLcidGerman);
    EXPECT_EQ(doc->chartFormat.equityType, 0);
    EXPECT_EQ(doc->marketSystem.name, "NA");
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 1);
}

TEST_F(TradeCommandsTest, ReloadReadsTheLinkedFileAgain)
{
    app::KEQDoc* doc = import("a.txt");
    gui.boxes().queueAnswer(IdYes);
    doc->onTradesClearAll();
    // Cleared trades leave nothing to reload: the command is greyed.
    EXPECT_FALSE(gui.app().mainFrame()->commandState(cmd::kTradesReload).enabled);
    // With tradeCount still 0, a nonzero riskCount alone turns Reload back on.
    doc->marketSystem.sequence.riskCount = 1;
    EXPECT_TRUE(gui.app().mainFrame()->commandState(cmd::kTradesReload).enabled);
    // Reload reads the linked file again: its 14 trades come back, and since they match the file,
    // nothing is marked unsaved.
    doc->onTradesReload();
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 0);
    // Unlinked: nothing happens.
    doc->marketSystem.tradesFromFile = 0;
    gui.boxes().queueAnswer(IdYes);
    doc->onTradesClearAll();
    doc->onTradesReload();
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 0);
}

TEST_F(TradeCommandsTest, TradeCommandsAreGreyedWhileCalculating)
{
    app::KEQDoc* doc = import("a.txt");
    auto& frame = *gui.app().mainFrame();
    EXPECT_TRUE(frame.commandState(cmd::kTradesClearAll).enabled);
    // While busy is set, all six commands are checked to be greyed. The id is streamed into each
    // failure message.
    doc->marketSystem.busy = 1;
    for (int id : {cmd::kTradesDataSource, cmd::kTradesImport, cmd::kTradesClearAll,
                   cmd::kTradesReload, cmd::kFileSave, cmd::kFileClose})
        EXPECT_FALSE(frame.commandState(id).enabled) << id;
    // Reset before the test ends, since Save and Close stay greyed while busy is set.
    doc->marketSystem.busy = 0;
}

// The sample TradeStation list, opened as `bash scripts/run.sh <file>`
// opens it: in the real Trades File Format window one choice, the preset
// "TradeStation Trades List", and OK read all its trades (on a desktop of
// another locale, after the sample's own is chosen too).
TEST_F(TradeCommandsTest, TheTradeStationSampleOpensWithItsPresetChosen)
{
    // Puts in the prompts that show real windows, so the Trades File Format window opens instead
    // of the fixture's scripted answers.
    SetDocumentPrompts(std::make_shared<ui::GuiDocumentPrompts>(gui.app().mainFrame()));
    const QString path = gui.folder() + "/es_tradestation_1033.csv";
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/es_tradestation_1033.csv"), path));
    QString title;
    // Runs once the window is up and chooses the preset and the locale with keys, as a user would.
    QTimer::singleShot(0, [&title] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        title = window->windowTitle();
        auto* presets = window->findChild<QComboBox*>(QStringLiteral("ctl1517"));
        auto* locales = window->findChild<QComboBox*>(QStringLiteral("ctl1536"));
        const int english =
            locales ? locales->findText(QStringLiteral("English (United States), $")) : -1;
        // If a control or entry is missing, the window is closed so that the open returns and the
        // test fails instead of hanging.
        if (!presets || presets->itemText(0) != "TradeStation Trades List" || english < 0) {
            ADD_FAILURE() << "the window lacks the preset or the locale";
            window->close();
            return;
        }
        presets->setFocus();
        // Home selects the first entry, which has just been checked to be the TradeStation preset.
        QTest::keyClick(presets, Qt::Key_Home);
        EXPECT_EQ(presets->currentIndex(), 0);
        // The sample's numbers and dates, whatever the desktop's locale.
        locales->setFocus();
        // Moves one item at a time toward the English entry. The loop is capped at the item count,
        // so it ends even if a key does not move the selection.
        for (int step = 0; step < locales->count() && locales->currentIndex() != english; ++step)
            QTest::keyClick(locales, locales->currentIndex() < english ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(locales->currentIndex(), english);
        // Return in the window accepts it with its default button.
        QTest::keyClick(window, Qt::Key_Return);
    });
    gui.app().openFromCommandLine(path);
    // Runs the pending events so that reading the file is finished before the checks.
    QuietGuiApp::settle();
    EXPECT_EQ(title, "Trades File Format: es_tradestation_1033.csv");
    auto* doc = qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    const MarketSystem& ms = doc->marketSystem;
    ASSERT_EQ(ms.sequence.orderLength, 20);
    double sum = 0.0;
    // Adding up the profit or loss of all 20 trades must give the list's final cumulative profit.
    for (int32_t i = 0; i < 20; ++i)
        sum += ms.sequence.trades[static_cast<std::size_t>(i)].profitLoss;
    EXPECT_DOUBLE_EQ(sum, -2737.5); // the list's last Cum Profit
    EXPECT_EQ(ms.analysis.statsAll.values[kTotalTrades], 20);
    // No message box was shown while the file was read.
    EXPECT_TRUE(gui.boxTexts().empty());
}

} // namespace
} // namespace keq::test
