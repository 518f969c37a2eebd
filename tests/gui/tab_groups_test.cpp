// The tab groups of the main window: New Vertical and New Horizontal Tab
// Group move the active document into a group of its own, and every group
// shows its current document over the whole group, before and after its
// tabs are clicked.
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "framework/child_frame.h"
#include "framework/tab_groups.h"
#include "framework/view.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

struct NewGroupCase {
    const char* name;
    int command;
    Qt::Orientation splitter; // how the groups stand beside each other
};

class TabGroupsTest : public ::testing::TestWithParam<NewGroupCase> {
protected:
    QuietGuiApp gui;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    void SetUp() override
    {
        for (ui::Document* d : gui.app().docs()->documents())
            d->onCloseDocument();
        QuietGuiApp::settle();
        frame().resize(1200, 800);
        frame().show();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            const QString path = gui.folder() + "/" + name;
            ASSERT_TRUE(QFile::copy(kTabSample, path));
            gui.openTradeFile(path);
        }
        ASSERT_EQ(gui.app().docs()->documents().size(), 3);
    }

    QSplitter* splitter() { return frame().tabGroups()->findChild<QSplitter*>(); }
    // The groups in the order they stand.
    QList<QMdiArea*> groups()
    {
        QList<QMdiArea*> out;
        for (int i = 0; i < splitter()->count(); ++i)
            if (auto* area = qobject_cast<QMdiArea*>(splitter()->widget(i)))
                out << area;
        return out;
    }

    // The document a group shows covers the whole group.
    static void ExpectCurrentFills(QMdiArea* area, const char* when)
    {
        QMdiSubWindow* current = area->currentSubWindow();
        ASSERT_NE(current, nullptr) << when;
        EXPECT_TRUE(current->isMaximized()) << when;
        EXPECT_EQ(current->geometry(), area->viewport()->rect()) << when;
    }
};

TEST_P(TabGroupsTest, EveryGroupShowsItsCurrentDocumentFillingIt)
{
    const NewGroupCase c = GetParam();
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    const QList<QMdiArea*> areas = groups();
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(splitter()->orientation(), c.splitter);
    ASSERT_EQ(areas[0]->subWindowList().size(), 2);
    ASSERT_EQ(areas[1]->subWindowList().size(), 1);
    for (QMdiArea* area : areas)
        ExpectCurrentFills(area, "after the new group");

    // Each tab of the old group, clicked, shows its document over the group.
    QTabBar* tabs = areas[0]->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    for (int i : {0, 1, 0}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        QuietGuiApp::settle();
        EXPECT_EQ(areas[0]->currentSubWindow(), areas[0]->subWindowList()[i]);
        ExpectCurrentFills(areas[0], "after a tab was clicked");
        EXPECT_EQ(frame().activeFrame(), areas[0]->currentSubWindow());
    }
    ExpectCurrentFills(areas[1], "beside the clicked group");

    // A third group taken from the old one leaves its last document filling it.
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    ASSERT_EQ(groups().size(), 3);
    for (QMdiArea* area : groups())
        ExpectCurrentFills(area, "after a third group");

    // Dragged dividers resize the groups, whose documents follow.
    const int length = c.splitter == Qt::Horizontal ? splitter()->width() : splitter()->height();
    splitter()->setSizes({length * 2 / 5, length * 3 / 10, length * 3 / 10});
    QuietGuiApp::settle();
    for (QMdiArea* area : groups())
        ExpectCurrentFills(area, "after the dividers moved");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TabGroupsTest,
    ::testing::Values(NewGroupCase{"Vertical", cmd::kWindowNewVertTabGroup, Qt::Horizontal},
                      NewGroupCase{"Horizontal", cmd::kWindowNewHorzTabGroup, Qt::Vertical}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace keq::test
