// The keyboard's own ways through the windows, as a user types them: the
// menu bars' letters against the Alt accelerators, Shift+F10 for the
// context menus, and the focus of the property sheets' pages.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/summary_pane.h"
#include "framework/child_frame.h"
#include "framework/dialog_units.h"
#include "framework/view.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/report_view.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

// The letter after the single "&" of a menu text (none: a null char).
QChar MenuLetter(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

// Every action the main window's shortcut map reaches: the menu bar's menus
// and submenus, the toolbars and the window's own accelerators.
QList<QAction*> KeyedActions(QMainWindow& window)
{
    QList<QAction*> found;
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->menu())
                walk(a->menu()->actions());
            else if (!found.contains(a))
                found << a;
        }
    };
    walk(window.menuBar()->actions());
    walk(window.actions());
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        walk(bar->actions());
    return found;
}

// Gives `target` the keyboard and presses `key` there.
void PressIn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ASSERT_TRUE(TakesTheKeys(target));
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

class WindowKeysTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::KEQDoc* market = nullptr;
    app::PortDoc* portfolio = nullptr;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    void SetUp() override
    {
        frame().resize(1200, 800);
        frame().show();
        gui.openTradeFile(kTabSample);
        market = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(market, nullptr);
        gui.openTradeFilesAsPortfolio(kTabSample, {"p1.txt", "p2.txt"});
        portfolio = qobject_cast<app::PortDoc*>(frame().activeDocument());
        ASSERT_NE(portfolio, nullptr);
    }

    void activate(ui::Document* doc)
    {
        frame().activateFrame(doc->firstView()->frame());
        QuietGuiApp::settle();
    }
};

// A letter of a menu title opens the menu with Alt; an Alt accelerator on
// the same letter makes the key do neither.
TEST_F(WindowKeysTest, MenuTitleLettersAndAltAcceleratorsNeverShareAKey)
{
    // The menu without documents last: it comes when they are closed.
    const std::vector<std::pair<int, ui::Document*>> bars = {{cmd::kResMarketSystem, market},
                                                             {cmd::kResPortfolio, portfolio},
                                                             {cmd::kResMainFrame, nullptr}};
    for (const auto& [resource, doc] : bars) {
        SCOPED_TRACE(resource);
        if (doc) {
            activate(doc);
        } else {
            for (ui::Document* d : gui.app().docs()->documents())
                d->setModified(false);
            ASSERT_TRUE(frame().closeAllDocuments());
            QuietGuiApp::settle();
        }
        ASSERT_EQ(frame().currentMenuResource(), resource);
        QList<QChar> titles;
        for (QAction* title : frame().menuBar()->actions()) {
            const QChar letter = MenuLetter(title->text());
            ASSERT_FALSE(letter.isNull()) << title->text().toStdString();
            EXPECT_FALSE(titles.contains(letter)) << title->text().toStdString();
            titles << letter;
        }
        for (QAction* a : KeyedActions(frame())) {
            for (const QKeySequence& key : a->shortcuts()) {
                if (key.count() != 1 || key[0].keyboardModifiers() != Qt::AltModifier)
                    continue;
                const QChar letter = QChar(static_cast<char16_t>(key[0].key())).toUpper();
                EXPECT_FALSE(titles.contains(letter))
                    << key.toString().toStdString() << " " << a->text().toStdString();
            }
        }
    }
}

TEST_F(WindowKeysTest, AltPInAPortfolioWindowOpensItsPerformanceResults)
{
    activate(portfolio);
    ASSERT_EQ(frame().portResults(), nullptr);
    PressIn(portfolio->firstView(), Qt::Key_P, Qt::AltModifier);
    QuietGuiApp::settle();
    ASSERT_NE(frame().portResults(), nullptr);
    EXPECT_TRUE(frame().portResults()->isVisible());
    EXPECT_TRUE(frame().portResults()->windowTitle().startsWith("Performance Results"));

    // The Portfolio menu keeps a letter of its own.
    const QString opened =
        ContextMenuAfter([&] { PressIn(portfolio->firstView(), Qt::Key_T, Qt::AltModifier); });
    EXPECT_EQ(opened.toStdString(),
              frame().actions()->action(cmd::kPortfolioSetup)->text().toStdString());
}

// Shift+F10 opens the context menu of the window with the focus, as the
// Menu key does: the report windows' commands have no other way there.
TEST_F(WindowKeysTest, ShiftF10OpensTheContextMenuOfTheFocusedWindow)
{
    activate(market);
    frame().summaryPane()->show();
    ASSERT_TRUE(frame().routeCommand(cmd::kViewPerformanceResults));
    ASSERT_TRUE(frame().routeCommand(cmd::kViewEquityTable));
    QuietGuiApp::settle();
    ASSERT_NE(frame().simResults(), nullptr);
    ASSERT_NE(frame().tradeView(), nullptr);

    struct Case {
        const char* what;
        ui::Document* active; // the document whose window is active
        QWidget* focus;
        std::string firstItem;
    };
    const Case cases[] = {
        {"market-system chart", market, market->firstView(), "Setup..."},
        {"summary pane", market, frame().summaryPane()->findChild<QTreeWidget*>(),
         "View Full Results"},
        {"results window", market, frame().simResults()->view(), "&Copy All"},
        {"equity table", market, frame().tradeView()->grid(), "&Copy Table"},
        {"portfolio chart", portfolio, portfolio->firstView(), "Setup..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.focus, nullptr);
        activate(c.active);
        EXPECT_EQ(ContextMenuAfter([&] {
                      PressIn(c.focus, Qt::Key_F10, Qt::ShiftModifier);
                  }).toStdString(),
                  c.firstItem);
    }

    // A grid of a modal dialog.
    activate(market);
    InModal([&] { frame().routeCommand(cmd::kTradesEditAdd); },
            [&](QDialog* editor) {
                auto* grid = editor->findChild<QTableView*>();
                ASSERT_NE(grid, nullptr);
                EXPECT_EQ(ContextMenuAfter([&] {
                              grid->setFocus(Qt::OtherFocusReason);
                              QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10,
                                              Qt::ShiftModifier);
                          }).toStdString(),
                          "&Add Trade");
            });
}

// What is typed into a property sheet reaches its page: the first field of
// the page shown has the focus when the sheet opens and after Ctrl+Tab.
TEST_F(WindowKeysTest, AnalysisSetupTakesTypedKeysOnItsPagesAtOnce)
{
    activate(market);
    market->setupPageIndex() = 0;
    InModal([&] { frame().routeCommand(cmd::kAnalysisSetup); },
            [&](QDialog* sheet) {
                auto* vehicle = sheet->findChild<QComboBox*>(ui::ControlName(1512));
                auto* starting = sheet->findChild<QLineEdit*>(ui::ControlName(1051));
                ASSERT_NE(vehicle, nullptr);
                ASSERT_NE(starting, nullptr);
                const int other = 1 - vehicle->currentIndex();
                QTest::keyClicks(QApplication::focusWidget(), vehicle->itemText(other).left(1));
                EXPECT_EQ(vehicle->currentIndex(), other);

                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), "250000");
                EXPECT_EQ(starting->text().toStdString(), "250000");
            });
}

// Every sheet: the focus is in the page shown, at the start and after
// Ctrl+Tab and Ctrl+Shift+Tab from whatever field has it (typed keys never
// go to the tabs or the buttons).
TEST_F(WindowKeysTest, EverySheetKeepsTheFocusInThePageShown)
{
    struct Sheet {
        const char* what;
        ui::Document* doc;
        int command;
    };
    const Sheet sheets[] = {
        {"Setup", market, cmd::kAnalysisSetup},
        {"Position Sizing", market, cmd::kAnalysisPositionSizing},
        {"Dependency Rules", market, cmd::kAnalysisDependencyRules},
        {"Format Chart", market, cmd::kFormatChart},
        {"Portfolio Setup", portfolio, cmd::kPortfolioSetup},
        {"Portfolio Position Sizing", portfolio, cmd::kPortfolioPositionSizing},
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.what);
        activate(s.doc);
        InModal([&] { frame().routeCommand(s.command); },
                [&](QDialog* sheet) {
                    auto* tabs =
                        sheet->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
                    ASSERT_NE(tabs, nullptr);
                    ASSERT_GT(tabs->count(), 1);
                    auto expectFocusInPage = [&](const char* when) {
                        QWidget* focus = QApplication::focusWidget();
                        ASSERT_NE(focus, nullptr) << when;
                        EXPECT_TRUE(tabs->currentWidget()->isAncestorOf(focus))
                            << when << ": " << focus->objectName().toStdString();
                    };
                    const int first = tabs->currentIndex();
                    expectFocusInPage("opened");
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                    EXPECT_EQ(tabs->currentIndex(), (first + 1) % tabs->count());
                    expectFocusInPage("Ctrl+Tab");
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                                    Qt::ControlModifier | Qt::ShiftModifier);
                    EXPECT_EQ(tabs->currentIndex(), first);
                    expectFocusInPage("Ctrl+Shift+Tab");
                });
    }
}

} // namespace
} // namespace keq::test
