// Dialogs that must keep what the user did not change: a day picked in Set
// Date Range keeps the time of day of the date it replaces (alone and from
// the trade editor's button), Portfolio Setup keeps a reload interval
// stored as invalid, whether or not its page is visited, and a settings
// sheet changes nothing while a run its Apply set off reads the document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/port_setup_sheet.h"
#include "dialogs/set_date_range_dlg.h"
#include "engine/ps_method.h"
#include "framework/dialog_units.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"
#include "tests/gui/held_worker.h"

namespace keq::test {
namespace {

void TapKey(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Replaces the text of `edit` by typing `text`.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    TapKey(edit, Qt::Key_Delete);
    for (const QChar c : text)
        TapKey(edit, 0, QString(c));
}

// The user steps the day shown by a date control one day on.
void NextDay(QDateEdit* edit)
{
    edit->setCurrentSection(QDateTimeEdit::DaySection);
    TapKey(edit, Qt::Key_Up);
}

template <class W>
W* TypedControl(QWidget* parent, int id)
{
    return parent->findChild<W*>(ui::ControlName(id));
}

// Runs `step` once the next modal window is up.
void WhenModal(std::function<void(QWidget*)> step)
{
    QTimer::singleShot(0, [step] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        step(modal);
    });
}

TEST(SetDateRangeKeepsTimeOfDay, APickedDayKeepsTheTimeOfTheDateItReplaces)
{
    struct Case {
        const char* name;
        OleDate start;
        OleDate picked; // the start one day on
    };
    const Case cases[] = {
        {"afternoon", OleDate::fromParts(2022, 3, 2, 14, 45, 10),
         OleDate::fromParts(2022, 3, 3, 14, 45, 10)},
        {"before 1900", OleDate::fromParts(1899, 12, 28, 6, 0, 0),
         OleDate::fromParts(1899, 12, 29, 6, 0, 0)},
        {"into 1900", OleDate::fromParts(1899, 12, 29, 18, 0, 0),
         OleDate::fromParts(1899, 12, 30, 18, 0, 0)},
        {"midnight", OleDate::fromParts(2022, 3, 30), OleDate::fromParts(2022, 3, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OleDate end = OleDate::fromParts(2022, 6, 1, 16, 0, 0);
        ui::SetDateRangeDlg dlg(c.start, end, tools::DateRangeChoice{});
        NextDay(TypedControl<QDateEdit>(&dlg, 1431));
        dlg.accept();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.startDate(), c.picked)
            << dlg.startDate().value() << " for " << c.picked.value();
        EXPECT_EQ(dlg.startDate().hour(), c.start.hour());
        EXPECT_EQ(dlg.endDate().value(), end.value()); // untouched: as given
    }
}

TEST(SetDateRangeKeepsTimeOfDay, TheEditorSpreadsFromThePickedDayAtTheTradesTime)
{
    QuietGuiApp gui;
    const QString path = gui.folder() + "/futures.txt";
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    double offset = 0.0;
    std::vector<double> offsets;
    WhenModal([&](QWidget* editor) {
        auto* dlg = qobject_cast<ui::EditAddTradesDlg*>(editor);
        ASSERT_NE(dlg, nullptr);
        const int n = dlg->workingList().count();
        ASSERT_GE(n, 2);
        const OleDate firstExit = dlg->workingList().trade(0).exitDate;
        const OleDate lastExit = dlg->workingList().trade(n - 1).exitDate;
        // The first exit one day later at its own time, the last as it is,
        // no length: each entry lies (E - S) / (n - 1) before its exit.
        offset = (lastExit.linear() - (firstExit.linear() + 1.0)) / (n - 1);
        WhenModal([](QWidget* range) {
            auto* specify = TypedControl<QCheckBox>(range, 1433);
            if (specify->isChecked())
                specify->click();
            NextDay(TypedControl<QDateEdit>(range, 1431));
            TypedControl<QPushButton>(range, 1)->click();
        });
        gui.boxes().queueAnswer(IdOk); // replace the dates
        TypedControl<QPushButton>(editor, 1475)->click();
        for (int i = 0; i < dlg->workingList().count(); ++i) {
            const Trade& t = dlg->workingList().trade(i);
            offsets.push_back(t.exitDate.linear() - t.entryDate.linear());
        }
        editor->close();
    });
    gui.app().mainFrame()->routeCommand(cmd::kTradesEditAdd);
    ASSERT_EQ(offsets.size(), static_cast<std::size_t>(doc->marketSystem.sequence.tradeCount));
    for (double h : offsets)
        EXPECT_NEAR(h, offset, 1.0 / 86400.0);
}

TEST(PortSetupKeepsInterval, AnIntervalStoredAsInvalidStaysSoWhetherOrNotItsPageIsSeen)
{
    QuietGuiApp gui;
    gui.openTradeFilesAsPortfolio(kTabSample, {"x.txt", "y.txt"});
    auto* port = qobject_cast<app::PortDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(port, nullptr);
    MarketSystem& combined = port->portfolio->combined;
    auto runSetup = [&](std::function<void(ui::PortSetupSheet&)> step) {
        WhenModal([step](QWidget* w) {
            auto* sheet = qobject_cast<ui::PortSetupSheet*>(w);
            ASSERT_NE(sheet, nullptr);
            step(*sheet);
        });
        gui.app().mainFrame()->routeCommand(cmd::kPortfolioSetup);
        QuietGuiApp::settle();
    };

    // Hours beyond the span's range store an invalid interval; the sheet
    // is left on its second page.
    runSetup([](ui::PortSetupSheet& sheet) {
        sheet.tabs()->setCurrentIndex(0);
        Type(TypedControl<QLineEdit>(&sheet, 1310), QStringLiteral("2147483647"));
        sheet.tabs()->setCurrentIndex(1);
        TypedControl<QPushButton>(&sheet, 1)->click();
    });
    ASSERT_FALSE(combined.reloadDays.isValid());
    ASSERT_EQ(combined.autoReload, 1);
    const double stored = combined.reloadDays.totalDays();
    port->setModified(false);

    // OK on the second page: the first is never built.
    runSetup([](ui::PortSetupSheet& sheet) {
        EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
        TypedControl<QPushButton>(&sheet, 1)->click();
    });
    EXPECT_FALSE(combined.reloadDays.isValid());
    EXPECT_EQ(combined.reloadDays.totalDays(), stored);
    EXPECT_FALSE(port->isModified());

    // The page seen, its fields left alone.
    runSetup([](ui::PortSetupSheet& sheet) {
        sheet.tabs()->setCurrentIndex(0);
        EXPECT_EQ(TypedControl<QLineEdit>(&sheet, 1310)->text(), "0");
        TypedControl<QPushButton>(&sheet, 1)->click();
    });
    EXPECT_FALSE(combined.reloadDays.isValid());
    EXPECT_EQ(combined.reloadDays.totalDays(), stored);
    EXPECT_FALSE(port->isModified());

    // A number typed replaces it.
    runSetup([](ui::PortSetupSheet& sheet) {
        sheet.tabs()->setCurrentIndex(0);
        Type(TypedControl<QLineEdit>(&sheet, 1316), QStringLiteral("30"));
        TypedControl<QPushButton>(&sheet, 1)->click();
    });
    EXPECT_TRUE(combined.reloadDays.isValid());
    EXPECT_DOUBLE_EQ(combined.reloadDays.totalDays(), 30.0 / 1440.0);
    EXPECT_TRUE(port->isModified());
}

// With the chart showing Monte Carlo curves, Apply in Position Sizing
// recalculates and sets off a Monte Carlo run on a worker. While that run
// reads the analysis, OK, Cancel, Apply and the title-bar close change
// nothing and leave the sheet open; once it ends, OK writes as ever.
// (Escape stops the run: cancelled_recalculation_test.cpp.)
TEST(SheetsWaitForTheWorker, PositionSizingChangesNothingWhileItsApplysRunReads)
{
    QuietGuiApp gui;
    app::MainFrame& frame = *gui.app().mainFrame();
    frame.resize(1200, 800);
    frame.show();
    const QString path = gui.folder() + "/futures.txt";
    ASSERT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(frame.activeDocument());
    ASSERT_NE(doc, nullptr);
    doc->marketSystem.analysis.mcSamples = 20;
    ASSERT_TRUE(PressOnMainWindow(frame, Qt::Key_F4));
    doc->showMonteCarloResults = 0; // no results window at the end of this run
    ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
    QuietGuiApp::settle();
    ASSERT_EQ(doc->chartFormat.equityType, 1);

    HeldWorker worker;
    bool closedByOk = false;
    const auto steps = [&](QWidget* sheet) {
        auto* methods = TypedControl<QListWidget>(sheet, 1418);
        auto* percent = TypedControl<QLineEdit>(sheet, 1194);
        auto* ok = TypedControl<QPushButton>(sheet, 1);
        auto* cancel = TypedControl<QPushButton>(sheet, 2);
        auto* apply = TypedControl<QPushButton>(sheet, 12321);
        ASSERT_TRUE(methods && percent && ok && cancel && apply);
        QTest::mouseClick(methods->viewport(), Qt::LeftButton, {},
                          methods->visualItemRect(methods->item(6)).center());
        Type(percent, QStringLiteral("2"));
        QTest::mouseClick(apply, Qt::LeftButton);
        // The recalculation Apply asked for, then the chart's run on the
        // worker held here.
        ASSERT_TRUE(RunEventsUntil([&] { return worker.held(); }, 10000));
        ASSERT_TRUE(doc->isBusy());
        ASSERT_TRUE(RunEventsUntil([&] { return !ok->isEnabled(); }, 5000));
        EXPECT_FALSE(cancel->isEnabled());
        Type(percent, QStringLiteral("3"));
        EXPECT_FALSE(apply->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        sheet->close();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(doc->marketSystem.analysis.psMethod, kPSFixedRisk);
        EXPECT_EQ(doc->marketSystem.analysis.riskPercent, 2);

        worker.runHere(); // the run ends
        ASSERT_TRUE(RunEventsUntil([&] { return ok->isEnabled(); }, 10000));
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_TRUE(apply->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        closedByOk = !sheet->isVisible();
    };
    WhenModal([&](QWidget* sheet) {
        steps(sheet);
        // A step that failed leaves neither the run held nor the sheet open.
        worker.runHere();
        if (sheet->isVisible()) {
            RunEventsUntil([&] { return !doc->isBusy(); }, 60000);
            sheet->close();
        }
    });
    ASSERT_TRUE(frame.routeCommand(cmd::kAnalysisPositionSizing));
    EXPECT_TRUE(closedByOk);
    EXPECT_EQ(doc->marketSystem.analysis.riskPercent, 3);
    ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
    QuietGuiApp::settle();
}

} // namespace
} // namespace keq::test
