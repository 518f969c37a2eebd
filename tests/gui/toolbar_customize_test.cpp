// Customize (32900): the main and chart toolbars arranged in the dialog,
// kept in the settings across a restart, chart controls that keep working
// on another toolbar, and saved arrangements that no longer fit.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>
#include <QWidgetAction>
#include <functional>
#include <gtest/gtest.h>

#include "app/chart_toolbar.h"
#include "app/keq_doc.h"
#include "app/menus.h"
#include "framework/dialog_units.h"
#include "framework/settings.h"
#include "framework/toolbar_customize_dlg.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

using Dlg = ui::ToolbarCustomizeDlg;

// The items of a toolbar by id, without the customise button that ends
// every toolbar (and must end it).
std::vector<int> Items(const QToolBar* bar)
{
    std::vector<int> ids;
    const QList<QAction*> actions = bar->actions();
    for (QAction* a : actions) {
        auto* w = qobject_cast<QWidgetAction*>(a);
        if (w && w->defaultWidget()->objectName().endsWith("Customize")) {
            EXPECT_EQ(a, actions.back()) << "the customise button is not last";
            continue;
        }
        if (a->isSeparator())
            ids.push_back(0);
        else if (w)
            ids.push_back(w->defaultWidget()->objectName().mid(3).toInt());
        else
            ids.push_back(a->data().toInt());
    }
    return ids;
}

QTreeWidget* List(Dlg& dlg, int id)
{
    return dlg.findChild<QTreeWidget*>(ui::ControlName(id));
}

// Clicks the row of item `id` in one of the dialog's lists.
void ClickItem(Dlg& dlg, int listId, int id)
{
    QTreeWidget* list = List(dlg, listId);
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (item->data(0, Qt::UserRole).toInt() != id)
            continue;
        list->scrollToItem(item);
        QApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
        ASSERT_TRUE(item->isSelected());
        return;
    }
    FAIL() << "item " << id << " not in list " << listId;
}

void Press(Dlg& dlg, int buttonId)
{
    auto* button = dlg.findChild<QPushButton*>(ui::ControlName(buttonId));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

void ChooseToolbar(Dlg& dlg, int index)
{
    auto* box = dlg.findChild<QComboBox*>(ui::ControlName(Dlg::kToolbarBox));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    for (int i = 0; i < 10 && box->currentIndex() < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    for (int i = 0; i < 10 && box->currentIndex() > index; ++i)
        QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(box->currentIndex(), index);
}

bool Lists(Dlg& dlg, int listId, int id)
{
    QTreeWidget* list = List(dlg, listId);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->data(0, Qt::UserRole).toInt() == id)
            return true;
    }
    return false;
}

// Runs Customize through the main window's routing, lets `edit` work the
// dialog and ends it with `button` (1 OK, 2 Cancel).
void Customize(app::MainFrame* frame, const std::function<void(Dlg&)>& edit, int button = 1)
{
    bool ran = false;
    QObject inThisCall; // the timer never fires after this call
    QTimer::singleShot(0, &inThisCall, [&] {
        auto* dlg = qobject_cast<Dlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        ran = true;
        edit(*dlg);
        Press(*dlg, button);
        // A failed step must not leave the dialog running.
        if (dlg->isVisible())
            dlg->reject();
    });
    ASSERT_TRUE(frame->routeCommand(cmd::kViewCustomize));
    EXPECT_TRUE(ran) << "Customize opened no dialog";
}

std::vector<int> Without(std::vector<int> items, int id)
{
    std::erase(items, id);
    return items;
}

TEST(ToolbarCustomize, AddedAndRemovedButtonsSurviveARestart)
{
    std::vector<int> arranged;
    {
        QuietGuiApp gui;
        app::MainFrame* frame = gui.app().mainFrame();
        // The toolbars' context menu offers the command too.
        QToolBar* bar = frame->mainToolbar();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(3, 3),
                                     bar->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(bar, &rightClick);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->actions().contains(frame->actions()->action(cmd::kViewCustomize)));
        popup->close();

        Customize(frame, [](Dlg& dlg) {
            // Format Chart is offered; Zoom In, already a button, is not.
            EXPECT_FALSE(Lists(dlg, Dlg::kCommandList, cmd::kZoomIn));
            ClickItem(dlg, Dlg::kCommandList, cmd::kFormatChart);
            Press(dlg, Dlg::kAdd);
            ClickItem(dlg, Dlg::kButtonList, cmd::kZoomIn);
            Press(dlg, Dlg::kRemove);
            EXPECT_TRUE(Lists(dlg, Dlg::kCommandList, cmd::kZoomIn));
        });
        arranged = frame->mainToolbarItems();
        std::vector<int> expected = Without(app::MainToolbarButtons(), cmd::kZoomIn);
        expected.push_back(cmd::kFormatChart);
        EXPECT_EQ(arranged, expected);
        EXPECT_EQ(Items(frame->mainToolbar()), expected);
    }
    QuietGuiApp restarted(false);
    EXPECT_EQ(restarted.app().mainFrame()->mainToolbarItems(), arranged);
    EXPECT_EQ(Items(restarted.app().mainFrame()->mainToolbar()), arranged);
    EXPECT_EQ(Items(restarted.app().mainFrame()->chartToolbar()),
              app::ChartToolbar::DefaultItems());
}

TEST(ToolbarCustomize, MovedChartControlsKeepWorking)
{
    QuietGuiApp gui;
    app::MainFrame* frame = gui.app().mainFrame();
    frame->resize(1600, 800);
    gui.openTradeFile(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"));
    auto* doc = qobject_cast<app::KEQDoc*>(frame->activeDocument());
    ASSERT_NE(doc, nullptr);
    const int trades = doc->marketSystem.sequence.tradeCount;
    ASSERT_GE(trades, 8);

    Customize(frame, [](Dlg& dlg) {
        ChooseToolbar(dlg, 1);
        // A control stands in one place: on the chart toolbar it is not
        // offered for the main one.
        ChooseToolbar(dlg, 0);
        EXPECT_FALSE(Lists(dlg, Dlg::kCommandList, cmd::kChartRecalculate));
        ChooseToolbar(dlg, 1);
        ClickItem(dlg, Dlg::kButtonList, cmd::kChartRecalculate);
        Press(dlg, Dlg::kRemove);
        ClickItem(dlg, Dlg::kButtonList, cmd::kChartFirstTrade);
        Press(dlg, Dlg::kMoveUp);
        Press(dlg, Dlg::kMoveUp);
        ChooseToolbar(dlg, 0);
        ClickItem(dlg, Dlg::kCommandList, cmd::kChartRecalculate);
        Press(dlg, Dlg::kAdd);
    });

    app::ChartToolbar* chart = frame->chartToolbar();
    EXPECT_EQ(chart->recalculateButton()->parentWidget(), frame->mainToolbar());
    EXPECT_EQ(frame->mainToolbarItems().back(), cmd::kChartRecalculate);
    const std::vector<int> chartItems{cmd::kChartEquityType,
                                      cmd::kChartPlotType,
                                      cmd::kChartPlotScale,
                                      cmd::kChartFirstTrade,
                                      0,
                                      cmd::kChartTradesLabel,
                                      cmd::kChartStartDate,
                                      cmd::kChartToLabel,
                                      cmd::kChartLastTrade,
                                      cmd::kChartEndDate};
    EXPECT_EQ(Items(chart), chartItems);

    // The range typed into the moved edit box is applied by the moved button.
    auto type = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    type(chart->firstEdit(), QStringLiteral("3"));
    type(chart->lastEdit(), QStringLiteral("7"));
    ASSERT_TRUE(chart->recalculateButton()->isEnabled());
    QTest::mouseClick(chart->recalculateButton(), Qt::LeftButton);
    QuietGuiApp::settle();
    EXPECT_EQ(doc->marketSystem.sequence.firstIndex, 2);
    EXPECT_EQ(doc->marketSystem.sequence.lastIndex, 6);
    EXPECT_TRUE(gui.boxes().calls().empty());
}

TEST(ToolbarCustomize, ResetPutsTheFirstOrderBackAndCancelKeepsTheBars)
{
    QuietGuiApp gui;
    app::MainFrame* frame = gui.app().mainFrame();
    Customize(
        frame,
        [](Dlg& dlg) {
            ClickItem(dlg, Dlg::kButtonList, cmd::kFileOpen);
            Press(dlg, Dlg::kRemove);
        },
        2);
    EXPECT_EQ(Items(frame->mainToolbar()), app::MainToolbarButtons());

    Customize(frame, [](Dlg& dlg) {
        ClickItem(dlg, Dlg::kButtonList, cmd::kFileOpen);
        Press(dlg, Dlg::kRemove);
        Press(dlg, Dlg::kSeparator);
    });
    EXPECT_NE(Items(frame->mainToolbar()), app::MainToolbarButtons());

    // Recalculate goes to the main toolbar; the chart toolbar's Reset takes
    // it back.
    Customize(frame, [](Dlg& dlg) {
        Press(dlg, Dlg::kReset);
        ChooseToolbar(dlg, 1);
        ClickItem(dlg, Dlg::kButtonList, cmd::kChartRecalculate);
        Press(dlg, Dlg::kRemove);
        ChooseToolbar(dlg, 0);
        ClickItem(dlg, Dlg::kCommandList, cmd::kChartRecalculate);
        Press(dlg, Dlg::kAdd);
        ChooseToolbar(dlg, 1);
        Press(dlg, Dlg::kReset);
        ChooseToolbar(dlg, 0);
        EXPECT_FALSE(Lists(dlg, Dlg::kButtonList, cmd::kChartRecalculate));
    });
    EXPECT_EQ(Items(frame->mainToolbar()), app::MainToolbarButtons());
    EXPECT_EQ(Items(frame->chartToolbar()), app::ChartToolbar::DefaultItems());
}

// Opens the menu of a toolbar's customise button with a click and, with
// the keyboard, picks `path` (the texts of a submenu and its item, or of
// one item); false when an item is missing.
bool QuickCustomize(QToolButton* button, const QStringList& path)
{
    bool picked = false;
    QObject inThisCall; // the timer never fires after this call
    QTimer::singleShot(0, &inThisCall, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (const QString& text : path) {
            QAction* item = nullptr;
            for (QAction* a : menu ? menu->actions() : QList<QAction*>{}) {
                if (a->text().remove('&') == text)
                    item = a;
            }
            if (!item) {
                QApplication::activePopupWidget()->close();
                return;
            }
            menu->setActiveAction(item);
            if (item->menu()) {
                QTest::keyClick(menu, Qt::Key_Right);
                menu = item->menu();
            } else {
                picked = true;
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QuietGuiApp::settle();
    // A menu left open by a failed step must not outlive the test.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    return picked;
}

TEST(ToolbarCustomize, EveryToolbarEndsInAButtonForQuickCustomisation)
{
    std::vector<int> kept;
    {
        QuietGuiApp gui;
        app::MainFrame* frame = gui.app().mainFrame();
        frame->resize(1600, 800);
        gui.openTradeFile(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"));
        QToolButton* mainEnd = frame->customizeButton(0);
        QToolButton* chartEnd = frame->customizeButton(1);
        ASSERT_NE(mainEnd, nullptr);
        ASSERT_NE(chartEnd, nullptr);
        EXPECT_EQ(frame->menuBar()->cornerWidget(Qt::TopRightCorner), frame->customizeButton(2));

        // Zoom Out off and on again: back at its place, after Zoom In.
        const QString zoomOut = frame->actions()->action(cmd::kZoomOut)->text().remove('&');
        ASSERT_TRUE(QuickCustomize(mainEnd, {"Add or Remove Buttons", zoomOut}));
        EXPECT_EQ(Items(frame->mainToolbar()), Without(app::MainToolbarButtons(), cmd::kZoomOut));
        ASSERT_TRUE(QuickCustomize(mainEnd, {"Add or Remove Buttons", zoomOut}));
        EXPECT_EQ(Items(frame->mainToolbar()), app::MainToolbarButtons());
        // The first of a group goes back before its neighbour, after the
        // separator.
        const QString zoomIn = frame->actions()->action(cmd::kZoomIn)->text().remove('&');
        ASSERT_TRUE(QuickCustomize(mainEnd, {"Add or Remove Buttons", zoomIn}));
        ASSERT_TRUE(QuickCustomize(mainEnd, {"Add or Remove Buttons", zoomIn}));
        EXPECT_EQ(Items(frame->mainToolbar()), app::MainToolbarButtons());

        // The chart toolbar's Recalculate taken off, then Reset Toolbar.
        ASSERT_TRUE(QuickCustomize(chartEnd, {"Add or Remove Buttons", "Recalculate"}));
        EXPECT_EQ(Items(frame->chartToolbar()),
                  Without(app::ChartToolbar::DefaultItems(), cmd::kChartRecalculate));
        EXPECT_TRUE(frame->chartToolbar()->recalculateButton()->isHidden());
        ASSERT_TRUE(QuickCustomize(chartEnd, {"Reset Toolbar"}));
        EXPECT_EQ(Items(frame->chartToolbar()), app::ChartToolbar::DefaultItems());

        // Each button's menu and the menu bar's end in Customize...
        bool opened = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dlg = qobject_cast<Dlg*>(QApplication::activeModalWidget())) {
                opened = true;
                poll.stop();
                dlg->reject();
            }
        });
        poll.start();
        ASSERT_TRUE(QuickCustomize(frame->customizeButton(2), {"Customize..."}));
        EXPECT_TRUE(opened);

        ASSERT_TRUE(QuickCustomize(chartEnd, {"Add or Remove Buttons", "Plot Type"}));
        kept = frame->chartToolbarItems();
    }
    // Kept at once, as Customize keeps its changes.
    QuietGuiApp restarted(false);
    EXPECT_EQ(restarted.app().mainFrame()->chartToolbarItems(), kept);
    EXPECT_EQ(kept, Without(app::ChartToolbar::DefaultItems(), cmd::kChartPlotType));
}

TEST(ToolbarCustomize, SavedArrangementsThatNoLongerFitLoad)
{
    const std::vector<int> mainDefault = app::MainToolbarButtons();
    const std::vector<int> chartDefault = app::ChartToolbar::DefaultItems();
    struct Case {
        const char* what;
        const char* main; // nullptr: not saved
        const char* chart;
        std::vector<int> expectedMain;
        std::vector<int> expectedChart;
    };
    const std::vector<Case> cases = {
        {"unknown ids and junk are dropped",
         "309,99999,x,0,57601,,-4,309",
         "1620,70000,1324",
         {309, 0, 57601},
         {1620, 1324}},
        {"a control saved on both bars stays at its first place",
         "309,1471",
         "1620,1471",
         {309, 1471},
         {1620}},
        {"only one bar saved", nullptr, "1515", mainDefault, {1515}},
        {"an emptied bar stays empty", "", "1620", {}, {1620}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto settings = ui::OpenSettings();
            settings->clear();
            settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
            if (c.main)
                settings->setValue(QStringLiteral("MainToolbarItems"), QString::fromLatin1(c.main));
            settings->setValue(QStringLiteral("ChartToolbarItems"), QString::fromLatin1(c.chart));
            settings->endGroup();
        }
        QuietGuiApp gui(false);
        app::MainFrame* frame = gui.app().mainFrame();
        EXPECT_EQ(frame->mainToolbarItems(), c.expectedMain);
        EXPECT_EQ(Items(frame->mainToolbar()), c.expectedMain);
        EXPECT_EQ(Items(frame->chartToolbar()), c.expectedChart);
        // A chart control on no bar is put away, never left loose on the
        // window.
        for (int id : chartDefault) {
            const auto& m = c.expectedMain;
            const auto& ch = c.expectedChart;
            if (id == 0 || std::find(m.begin(), m.end(), id) != m.end() ||
                std::find(ch.begin(), ch.end(), id) != ch.end())
                continue;
            EXPECT_TRUE(frame->chartToolbar()->itemAction(id)->defaultWidget()->isHidden()) << id;
        }
    }
}

} // namespace
} // namespace keq::test
