// The tab groups of the main window: New Vertical and New Horizontal Tab
// Group move the active document into a group of its own, and every group
// shows its current document over the whole group, before and after its
// tabs are clicked. A click or the focus going into any group makes its
// document the one the title, the panes and every command follow; the keys
// that step through the documents reach every group; only the active
// document's tab is drawn as active. The groups come back at the next start,
// without the documents gone meanwhile, and damaged settings still leave
// every group a usable size.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "framework/child_frame.h"
#include "framework/tab_groups.h"
#include "framework/view.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

struct NewGroupCase {
    const char* name;
    int command;
    Qt::Orientation splitter; // how the groups stand beside each other
};

void ClickChart(ui::ChildFrame* f)
{
    QWidget* view = f->widget();
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    QuietGuiApp::settle();
}

class TabGroupsFixture {
protected:
    QuietGuiApp gui;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    void openDocuments(std::initializer_list<const char*> names)
    {
        for (ui::Document* d : gui.app().docs()->documents())
            d->onCloseDocument();
        QuietGuiApp::settle();
        frame().resize(1200, 800);
        frame().show();
        for (const char* name : names) {
            const QString path = gui.folder() + "/" + name;
            ASSERT_TRUE(QFile::copy(kTabSample, path));
            gui.openTradeFile(path);
        }
        ASSERT_EQ(gui.app().docs()->documents().size(), static_cast<qsizetype>(names.size()));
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
    static QTabBar* tabsOf(QMdiArea* area)
    {
        return area->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
    }
    static ui::ChildFrame* shownIn(QMdiArea* area)
    {
        return qobject_cast<ui::ChildFrame*>(area->currentSubWindow());
    }
    // The frames in the order the user sees their tabs, group by group.
    QList<ui::ChildFrame*> framesAsShown()
    {
        QList<ui::ChildFrame*> out;
        for (QMdiArea* area : groups()) {
            QTabBar* tabs = tabsOf(area);
            for (int i = 0; i < tabs->count(); ++i) {
                for (QMdiSubWindow* w : area->subWindowList()) {
                    QString shown = w->windowTitle();
                    shown.replace("[*]", w->isWindowModified() ? "*" : "");
                    if (shown == tabs->tabText(i))
                        out << qobject_cast<ui::ChildFrame*>(w);
                }
            }
        }
        return out;
    }

    // Pixels of the selected tab of `area` drawn in the highlight colour.
    static int highlightPixelsOfCurrentTab(QMdiArea* area)
    {
        QTabBar* tabs = tabsOf(area);
        const QImage image = tabs->grab().toImage();
        const QRect rect = tabs->tabRect(tabs->currentIndex());
        const QColor highlight = tabs->palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio()) ==
                    highlight)
                    ++count;
        return count;
    }

    // `f` is the document every part of the window speaks of, and the only
    // one whose tab looks active.
    void expectActive(ui::ChildFrame* f, const std::string& when)
    {
        ASSERT_NE(f, nullptr) << when;
        EXPECT_EQ(frame().activeFrame(), f) << when;
        EXPECT_EQ(frame().activeDocument(), f->document()) << when;
        EXPECT_TRUE(frame().windowTitle().startsWith(f->document()->title())) << when;
        for (QMdiArea* area : groups()) {
            const bool holds = area->subWindowList().contains(f);
            if (holds) {
                EXPECT_EQ(shownIn(area), f) << when;
            }
            EXPECT_EQ(highlightPixelsOfCurrentTab(area) > 0, holds)
                << when << ": group of " << shownIn(area)->document()->title().toStdString();
        }
    }

    // Edit/Add Trades, opened by its key, names the document it edits.
    QString documentEditedByTheKey()
    {
        QString title;
        InModal(
            [&] {
                EXPECT_TRUE(
                    PressOnMainWindow(frame(), Qt::Key_E, Qt::ControlModifier | Qt::AltModifier));
            },
            [&](QDialog* dialog) { title = dialog->windowTitle(); });
        QuietGuiApp::settle();
        return title;
    }
    void expectTheKeyEdits(ui::ChildFrame* f)
    {
        const QString title = documentEditedByTheKey();
        const QString name = QFileInfo(f->document()->title()).completeBaseName();
        EXPECT_TRUE(title.contains(": " + name))
            << title.toStdString() << " is not of " << name.toStdString();
    }

    static void clickChart(ui::ChildFrame* f) { ClickChart(f); }

    // The frames made active while `step` ran, in turn.
    QList<ui::ChildFrame*> activatedDuring(const std::function<void()>& step)
    {
        QList<ui::ChildFrame*> activated;
        QObject context;
        QObject::connect(frame().tabGroups(), &ui::TabGroups::activeFrameChanged, &context,
                         [&](ui::ChildFrame* f) { activated << f; });
        step();
        return activated;
    }
    void clickTab(ui::ChildFrame* f)
    {
        for (QMdiArea* area : groups()) {
            const int index = static_cast<int>(area->subWindowList().indexOf(f));
            if (index < 0)
                continue;
            QTabBar* tabs = tabsOf(area);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        }
        QuietGuiApp::settle();
    }
};

class TabGroupsTest : public TabGroupsFixture, public ::testing::TestWithParam<NewGroupCase> {
protected:
    void SetUp() override { openDocuments({"a.txt", "b.txt", "c.txt"}); }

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
    QTabBar* tabs = tabsOf(areas[0]);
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

// Two groups, then three (each document alone in its own): a click on a
// chart or on a tab of another group, or the focus moving into it, makes
// its document active, and a command's key lands on that document.
TEST_P(TabGroupsTest, AClickOrTheFocusInAnyGroupActivatesItsDocument)
{
    const NewGroupCase c = GetParam();
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    ASSERT_EQ(groups().size(), 2);
    ui::ChildFrame* moved = shownIn(groups()[1]);
    ui::ChildFrame* left = shownIn(groups()[0]);
    expectActive(moved, "the moved document");

    // Each way in makes the document active once, and only it.
    using Frames = QList<ui::ChildFrame*>;
    EXPECT_EQ(activatedDuring([&] { clickChart(left); }), Frames{left});
    expectActive(left, "after a click on the other group's chart");
    expectTheKeyEdits(left);

    EXPECT_EQ(activatedDuring([&] { clickTab(moved); }), Frames{moved});
    expectActive(moved, "after a click on the other group's only tab");
    expectTheKeyEdits(moved);

    // The focus moving into the other group, as Tab moves it.
    ASSERT_TRUE(TakesTheKeys(&frame()));
    EXPECT_EQ(activatedDuring([&] {
                  left->widget()->setFocus(Qt::TabFocusReason);
                  QuietGuiApp::settle();
              }),
              Frames{left});
    expectActive(left, "after the focus moved into the other group");

    // Each document alone in a group of its own.
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    ASSERT_EQ(groups().size(), 3);
    for (QMdiArea* area : groups())
        ASSERT_EQ(area->subWindowList().size(), 1);
    for (int i : {0, 2, 1, 0}) {
        ui::ChildFrame* f = shownIn(groups()[i]);
        clickChart(f);
        expectActive(f, "after a click on the chart of group " + std::to_string(i));
    }
    for (int i : {2, 0}) {
        ui::ChildFrame* f = shownIn(groups()[i]);
        clickTab(f);
        expectActive(f, "after a click on the tab of group " + std::to_string(i));
        expectTheKeyEdits(f);
    }
}

// Ctrl+Tab and Ctrl+F6 go forward through the documents of every group in
// the order their tabs stand, Shift with either goes back, and the round
// ends where it began.
TEST_P(TabGroupsTest, TheKeysThatStepThroughDocumentsReachEveryGroup)
{
    const NewGroupCase c = GetParam();
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    // A tab dragged to another place takes its document's turn with it.
    tabsOf(groups()[0])->moveTab(0, 1);
    QuietGuiApp::settle();
    const QList<ui::ChildFrame*> order = framesAsShown();
    ASSERT_EQ(order.size(), 3);
    clickChart(order[0]);
    expectActive(order[0], "at the start");

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_F6, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, -1},
    };
    for (const auto& k : keys) {
        int at = static_cast<int>(order.indexOf(frame().activeFrame()));
        const std::string name = QKeySequence(k.key | k.modifiers).toString().toStdString();
        for (int press = 1; press <= 3; ++press) {
            at = (at + k.step + 3) % 3;
            EXPECT_EQ(activatedDuring([&] {
                          ASSERT_TRUE(PressOnMainWindow(frame(), k.key, k.modifiers));
                          QuietGuiApp::settle();
                      }),
                      QList<ui::ChildFrame*>{order[at]});
            expectActive(order[at], name + " pressed " + std::to_string(press) + " times");
        }
    }
    // The key lands on the document the keys stepped to.
    ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_Tab, Qt::ControlModifier));
    QuietGuiApp::settle();
    expectTheKeyEdits(frame().activeFrame());
}

// A group too small for its tabs shows scroll arrows: pressing them, enabled
// or not, scrolls the tabs and activates no document, whatever tab stands
// under them.
class TabGroupsOverflowTest : public TabGroupsFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        openDocuments({"first_trend_following_system.txt", "second_trend_following_system.txt",
                       "third_trend_following_system.txt"});
    }
};

TEST_F(TabGroupsOverflowTest, TheScrollArrowsOfATabBarChooseNoDocument)
{
    ASSERT_TRUE(frame().routeCommand(cmd::kWindowNewVertTabGroup));
    QuietGuiApp::settle();
    ui::ChildFrame* moved = shownIn(groups()[1]);
    expectActive(moved, "the moved document");
    // The first group gets too narrow for its two tabs.
    splitter()->setSizes({1, splitter()->width()});
    QuietGuiApp::settle();
    QTabBar* tabs = tabsOf(groups()[0]);
    QList<QToolButton*> arrows;
    for (QToolButton* b : tabs->findChildren<QToolButton*>())
        if (b->isVisible())
            arrows << b;
    ASSERT_EQ(arrows.size(), 2) << "the narrow group shows no scroll arrows";
    for (int round = 0; round < 3; ++round) {
        for (QToolButton* arrow : arrows) {
            QTest::mouseClick(arrow, Qt::LeftButton);
            QuietGuiApp::settle();
            expectActive(moved, "after a scroll arrow of the other group");
        }
    }
    // A tab of that group still chooses its document.
    clickTab(shownIn(groups()[0]));
    expectActive(shownIn(groups()[0]), "after a tab of the narrow group");
}

// The document that closes hands the activity on to the one its group shows
// next or, when its group goes with it, to the document active before it.
TEST_P(TabGroupsTest, ClosingTheActiveDocumentActivatesTheOneShownNext)
{
    const NewGroupCase c = GetParam();
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    clickChart(shownIn(groups()[0]));
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    ASSERT_EQ(groups().size(), 3);
    ui::ChildFrame* first = shownIn(groups()[0]);
    ui::ChildFrame* last = shownIn(groups()[2]);
    clickChart(last);
    clickChart(first);
    expectActive(first, "before the close");

    first->document()->setModified(false);
    ASSERT_TRUE(frame().routeCommand(cmd::kFileClose));
    QuietGuiApp::settle();
    ASSERT_EQ(groups().size(), 2);
    expectActive(last, "after the active document closed with its group");
    expectTheKeyEdits(last);
}

// A document of another group closed, by its tab's close button or from the
// Windows dialog, leaves the active document active, with the focus, even
// as that group shows its next document.
TEST_P(TabGroupsTest, ClosingADocumentOfAnotherGroupLeavesTheActiveOneActive)
{
    const NewGroupCase c = GetParam();
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    ui::ChildFrame* moved = shownIn(groups()[1]);
    expectActive(moved, "the moved document");
    for (ui::Document* d : gui.app().docs()->documents())
        d->setModified(false);
    ASSERT_TRUE(TakesTheKeys(&frame()));

    // The close button of the other group's current tab, its group showing
    // another document afterwards.
    QTabBar* tabs = tabsOf(groups()[0]);
    QWidget* close = tabs->tabButton(tabs->currentIndex(), QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(activatedDuring([&] {
                    QTest::mouseClick(close, Qt::LeftButton);
                    QuietGuiApp::settle();
                }).isEmpty());
    ASSERT_EQ(groups()[0]->subWindowList().size(), 1);
    expectActive(moved, "after the other group's current tab was closed");
    EXPECT_TRUE(moved->isAncestorOf(QApplication::focusWidget()));

    // The other group's last document, closed from the Windows dialog.
    ui::ChildFrame* last = shownIn(groups()[0]);
    EXPECT_TRUE(activatedDuring([&] {
                    InModal([&] { ASSERT_TRUE(frame().routeCommand(cmd::kWindowManager)); },
                            [&](QDialog* dialog) {
                                auto* list = dialog->findChild<QListWidget*>();
                                ASSERT_NE(list, nullptr);
                                const QString title = last->windowTitle().remove("[*]");
                                list->setCurrentItem(
                                    list->findItems(title, Qt::MatchExactly).value(0));
                                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                                    if (b->text() == "&Close Window(s)")
                                        QTest::mouseClick(b, Qt::LeftButton);
                            });
                    QuietGuiApp::settle();
                }).isEmpty());
    ASSERT_EQ(groups().size(), 1);
    expectActive(moved, "after the other group's last document was closed");
    ASSERT_TRUE(TakesTheKeys(&frame())); // back from the dialog
    EXPECT_TRUE(moved->isAncestorOf(QApplication::focusWidget()));
}

// A document with windows in two groups closes: neither window becomes the
// active one on the way, and the document active before it takes over.
TEST_P(TabGroupsTest, ADocumentWithWindowsInTwoGroupsClosesWithoutEitherBecomingActive)
{
    const NewGroupCase c = GetParam();
    ui::ChildFrame* first = frame().activeFrame();
    ui::Document* doc = first->document();
    // [a b] [c:2] [c:1]
    ASSERT_TRUE(frame().routeCommand(cmd::kWindowNew));
    QuietGuiApp::settle();
    ASSERT_EQ(doc->views().size(), 2);
    ui::ChildFrame* second = frame().activeFrame();
    ASSERT_NE(second, first);
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    clickChart(first);
    ASSERT_TRUE(frame().routeCommand(c.command));
    QuietGuiApp::settle();
    ASSERT_EQ(groups().size(), 3);
    ui::ChildFrame* other = shownIn(groups()[0]);
    ASSERT_NE(other->document(), doc);
    // Activated last: the first window, before it the second, then another
    // document.
    for (ui::ChildFrame* f : {other, second, first})
        clickChart(f);
    expectActive(first, "the document's first window");

    doc->setModified(false);
    const QList<ui::ChildFrame*> activated = activatedDuring([&] {
        ASSERT_TRUE(frame().routeCommand(cmd::kFileClose));
        QuietGuiApp::settle();
    });
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first(), other);
    ASSERT_EQ(groups().size(), 1);
    expectActive(other, "after the document with two windows closed");
}

// The groups come back at the next start: the same documents in each group,
// in their tab order, the groups standing as they stood, and the document
// that was active active again.
struct Arrangement {
    QList<QStringList> groups; // document titles, group by group in tab order
    Qt::Orientation orientation = Qt::Horizontal;
    QString active;
};

Arrangement ArrangementOf(app::MainFrame& frame)
{
    Arrangement a;
    for (const QList<ui::ChildFrame*>& group : frame.tabGroups()->groupedFrames()) {
        QStringList titles;
        for (ui::ChildFrame* f : group)
            titles << f->document()->title();
        a.groups << titles;
    }
    a.orientation = frame.tabGroups()->groupsOrientation();
    a.active = frame.activeDocument() ? frame.activeDocument()->title() : QString();
    return a;
}

// The first run of a restart: documents d, e, f and g, imported from
// copies of the sample in a folder of the test's own, arranged [d e] [g] [f]
// by `command` with d active (no command: [d e f g] with f active); then the
// program is left by its Exit command.
struct FirstRun {
    QTemporaryDir files; // where the documents stay for the next start
    Arrangement before;  // the arrangement it left
    QStringList paths;   // the documents d, e, f and g

    void arrangeAndExit(int command);
};

void FirstRun::arrangeAndExit(int command)
{
    ASSERT_TRUE(files.isValid());
    const QString folder = files.path();
    QuietGuiApp gui;
    app::MainFrame& frame = *gui.app().mainFrame();
    frame.resize(1200, 800);
    frame.show();
    for (ui::Document* d : gui.app().docs()->documents())
        d->onCloseDocument();
    for (const char* name : {"d.txt", "e.txt", "f.txt", "g.txt"}) {
        const QString path = folder + "/" + name;
        ASSERT_TRUE(QFile::copy(kTabSample, path));
        gui.app().openFiles({path});
        QuietGuiApp::settle();
        ASSERT_NE(gui.app().mainFrame()->activeDocument(), nullptr);
        paths << gui.app().mainFrame()->activeDocument()->path();
    }
    if (command) {
        ASSERT_TRUE(frame.routeCommand(command));
        QuietGuiApp::settle();
        frame.activateFrame(frame.tabGroups()->groupedFrames()[0][2]);
        QuietGuiApp::settle();
        ASSERT_TRUE(frame.routeCommand(command));
        QuietGuiApp::settle();
        ClickChart(frame.tabGroups()->groupedFrames()[0][0]);
    } else {
        ClickChart(frame.tabGroups()->groupedFrames()[0][2]);
    }
    before = ArrangementOf(frame);
    ASSERT_EQ(before.groups.size(), command ? 3 : 1);
    for (ui::Document* d : gui.app().docs()->documents())
        d->setModified(false);
    ASSERT_TRUE(frame.routeCommand(cmd::kAppExit));
    QuietGuiApp::settle();
}

// The text of the settings file, as the next start reads it.
QByteArray SettingsFileText()
{
    QFile file(ui::OpenSettings()->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TabGroupsRestartTest : public ::testing::TestWithParam<NewGroupCase> { };

TEST_P(TabGroupsRestartTest, TheGroupsComeBackAtTheNextStart)
{
    const NewGroupCase c = GetParam();
    FirstRun first;
    ASSERT_NO_FATAL_FAILURE(first.arrangeAndExit(c.command));
    const Arrangement& before = first.before;
    // Kept as plain text, which the next start checks as it reads it.
    EXPECT_FALSE(SettingsFileText().contains("@Variant")) << SettingsFileText().toStdString();
    QuietGuiApp restarted(false);
    QuietGuiApp::settle();
    const Arrangement after = ArrangementOf(*restarted.app().mainFrame());
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.orientation, before.orientation);
    EXPECT_EQ(after.active, before.active);
    EXPECT_EQ(restarted.app().mainFrame()->activeFrame(),
              restarted.app().mainFrame()->tabGroups()->groupedFrames()[0][0]);
}

// One group: its tabs come back in their order, not from the active one
// round, and the active one is active again.
TEST(TabGroupsRestartOneGroupTest, TheTabsComeBackInTheirOrder)
{
    FirstRun first;
    ASSERT_NO_FATAL_FAILURE(first.arrangeAndExit(0));
    const Arrangement& before = first.before;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QuietGuiApp restarted(false);
        QuietGuiApp::settle();
        const Arrangement after = ArrangementOf(*restarted.app().mainFrame());
        EXPECT_EQ(after.groups, before.groups);
        EXPECT_EQ(after.active, before.active);
        for (ui::Document* d : restarted.app().docs()->documents())
            d->setModified(false);
        ASSERT_TRUE(restarted.app().mainFrame()->routeCommand(cmd::kAppExit));
        QuietGuiApp::settle();
    }
}

// A document deleted or renamed before the next start is told of once, in
// the words File Open uses; the others come back in their groups, the one
// that was active active again, and nothing else is asked.
TEST(TabGroupsRestartMissingTest, EachMissingDocumentIsToldOfOnceAndTheOthersComeBack)
{
    FirstRun first;
    ASSERT_NO_FATAL_FAILURE(first.arrangeAndExit(cmd::kWindowNewVertTabGroup));
    const Arrangement& before = first.before;
    const QStringList& paths = first.paths; // d e f g
    ASSERT_TRUE(QFile::remove(paths[1]));
    ASSERT_TRUE(QFile::rename(paths[2], first.files.filePath("f renamed.keq")));

    QuietGuiApp restarted(false);
    QuietGuiApp::settle();
    std::vector<std::string> told;
    for (const MessageBoxRecorder::Call& box : restarted.boxes().calls()) {
        EXPECT_EQ(box.caption, "KEQ");
        EXPECT_EQ(box.icon, MbIconExclamation);
        EXPECT_EQ(box.buttons, MbOk);
        told.push_back(box.text);
    }
    EXPECT_EQ(told,
              (std::vector<std::string>{(paths[1] + " was not found.").toStdString(),
                                        (paths[2] + " was not found.").toStdString()}));
    EXPECT_EQ(restarted.prompts().layoutDialogs, 0);
    EXPECT_EQ(restarted.dialogs().saveDialogs, 0);
    const Arrangement after = ArrangementOf(*restarted.app().mainFrame());
    EXPECT_EQ(after.groups, (QList<QStringList>{{before.groups[0][0]}, before.groups[1]}));
    EXPECT_EQ(after.orientation, before.orientation);
    EXPECT_EQ(after.active, before.active);
}

// An import whose trades were not read (its layout dialog cancelled) leaves
// a document with a name but no file: the next start has nothing of it to
// reopen and says nothing of it.
TEST(TabGroupsRestartUnwrittenTest, ADocumentNeverWrittenIsNotLookedFor)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QString kept;
    {
        QuietGuiApp gui;
        app::MainFrame& frame = *gui.app().mainFrame();
        for (const char* name : {"kept.txt", "unread.txt"}) {
            const QString path = files.filePath(name);
            ASSERT_TRUE(QFile::copy(kTabSample, path));
            if (QString(name) == "unread.txt")
                gui.prompts().layout.reset();
            gui.app().openFiles({path});
            QuietGuiApp::settle();
            ASSERT_NE(frame.activeDocument(), nullptr);
        }
        kept = files.filePath("kept.keq");
        ASSERT_TRUE(QFileInfo::exists(kept));
        ASSERT_EQ(frame.activeDocument()->path(), files.filePath("unread.keq"));
        ASSERT_FALSE(QFileInfo::exists(files.filePath("unread.keq")));
        for (ui::Document* d : gui.app().docs()->documents())
            d->setModified(false);
        ASSERT_TRUE(frame.routeCommand(cmd::kAppExit));
        QuietGuiApp::settle();
    }
    QuietGuiApp restarted(false);
    QuietGuiApp::settle();
    EXPECT_EQ(restarted.boxes().count(), 0u) << restarted.boxes().last().text;
    QStringList reopened;
    for (ui::Document* d : restarted.app().docs()->documents())
        reopened << d->path();
    EXPECT_EQ(reopened, QStringList{kept});
}

// Damaged arrangement values in the settings: the next start reopens the
// documents, keeps what still fits, and gives every group a usable size,
// so that the key stepping through the documents always lands on one the
// user sees.
struct DamageCase {
    const char* name;
    // Writes the damage over what the first run left; `paths` are the
    // documents d, e, f and g.
    void (*damage)(const QStringList& paths);
    bool arrangementKept; // else all documents come back in one group
};

// A value of the arrangement, as the program keeps it.
void SetWorkspaceValue(const QString& key, const QVariant& value)
{
    ui::OpenSettings()->setValue(QStringLiteral("%1/%2").arg(ui::kWorkspaceSection, key), value);
}

// Lines put into the workspace section of the settings file as they stand.
void InsertIntoWorkspaceSection(const QByteArray& lines)
{
    const QString name = ui::OpenSettings()->fileName();
    QByteArray text = SettingsFileText();
    const QByteArray header = QByteArray("[") + ui::kWorkspaceSection + "]\n";
    const qsizetype at = text.indexOf(header);
    ASSERT_GE(at, 0) << text.toStdString();
    text.insert(at + header.size(), lines);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// What an earlier version kept under names of their own: the groups as a
// serialised list, here claiming two thousand million entries, and their
// lengths.
const char kOldArrangement[] =
    "TabGroups=\"@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff\\0\\0\\0\\x10\\0/\\0\\x61\\0/"
    "\\0\\x62\\0.\\0k\\0\\x65\\0q)\", @Variant(\\0\\0\\0\\v\\0\\0\\0\\x1\\0\\0\\0\\x10\\0/"
    "\\0\\x61\\0/\\0\\x65\\0.\\0k\\0\\x65\\0q)\n"
    "TabGroupLengths=2147483000, 2147483000\n";

const DamageCase kDamageCases[] = {
    {"LengthsOverflowingTogether",
     [](const QStringList&) {
         for (int i : {1, 2, 3})
             SetWorkspaceValue(QStringLiteral("TabGroupArrangement/%1/Length").arg(i), 2147483000);
     },
     true},
    {"NegativeZeroAndWordLengths",
     [](const QStringList&) {
         SetWorkspaceValue("TabGroupArrangement/1/Length", -500);
         SetWorkspaceValue("TabGroupArrangement/2/Length", 0);
         SetWorkspaceValue("TabGroupArrangement/3/Length", "wide");
     },
     true},
    {"AGroupBesideAHugeOne",
     [](const QStringList&) {
         SetWorkspaceValue("TabGroupArrangement/1/Length", 60000);
         SetWorkspaceValue("TabGroupArrangement/2/Length", 1);
         SetWorkspaceValue("TabGroupArrangement/3/Length", 1);
     },
     true},
    {"HugeGroupCount",
     [](const QStringList&) { SetWorkspaceValue("TabGroupArrangement/size", 2000000000); }, true},
    {"NegativeGroupCount",
     [](const QStringList&) { SetWorkspaceValue("TabGroupArrangement/size", -3); }, false},
    {"UnknownOrientation",
     [](const QStringList&) { SetWorkspaceValue("TabGroupsOrientation", "sideways"); }, true},
    {"DuplicatedAndForeignDocuments",
     [](const QStringList& paths) {
         SetWorkspaceValue("TabGroupArrangement/2/Documents", QStringList{paths[3], paths[0]});
         SetWorkspaceValue("TabGroupArrangement/3/Documents",
                           QStringList{paths[2], "/nowhere/x.keq", paths[2], paths[1]});
     },
     true},
    {"EarlierVersionsDamagedValues",
     [](const QStringList&) { InsertIntoWorkspaceSection(kOldArrangement); }, true},
};

// The part of `w` its parents leave to be seen, in its window's coordinates.
QRect ShownPart(QWidget* w)
{
    QWidget* window = w->window();
    QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown & window->rect();
}

class TabGroupsRestartDamageTest : public ::testing::TestWithParam<DamageCase> { };

TEST_P(TabGroupsRestartDamageTest, EveryGroupKeepsAUsableSize)
{
    const DamageCase c = GetParam();
    FirstRun first;
    ASSERT_NO_FATAL_FAILURE(first.arrangeAndExit(cmd::kWindowNewHorzTabGroup));
    const Arrangement& before = first.before;
    ASSERT_NO_FATAL_FAILURE(c.damage(first.paths));

    QuietGuiApp restarted(false);
    QuietGuiApp::settle();
    app::MainFrame& frame = *restarted.app().mainFrame();
    EXPECT_EQ(restarted.boxes().count(), 0u);
    EXPECT_EQ(restarted.app().docs()->documents().size(), 4);
    const Arrangement after = ArrangementOf(frame);
    if (c.arrangementKept) {
        EXPECT_EQ(after.groups, before.groups);
        EXPECT_EQ(after.active, before.active);
    } else {
        ASSERT_EQ(after.groups.size(), 1);
        EXPECT_EQ(after.groups[0].size(), 4);
    }
    // The earlier version's values are gone with the rest of its form.
    EXPECT_FALSE(SettingsFileText().contains("@Variant"));

    constexpr int kUsable = 60;
    const QList<QList<ui::ChildFrame*>> grouped = frame.tabGroups()->groupedFrames();
    for (const QList<ui::ChildFrame*>& group : grouped) {
        const QRect shown = ShownPart(group.first()->mdiArea());
        const std::string title = group.first()->document()->title().toStdString();
        EXPECT_GE(shown.width(), kUsable) << title;
        EXPECT_GE(shown.height(), kUsable) << title;
    }
    QList<ui::ChildFrame*> visited;
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(PressOnMainWindow(frame, Qt::Key_Tab, Qt::ControlModifier));
        QuietGuiApp::settle();
        ui::ChildFrame* active = frame.activeFrame();
        ASSERT_NE(active, nullptr);
        const std::string title = active->document()->title().toStdString();
        EXPECT_TRUE(active->isVisible()) << title;
        const QRect shown = ShownPart(active);
        EXPECT_GE(shown.width(), kUsable / 2) << title;
        EXPECT_GE(shown.height(), kUsable / 2) << title;
        if (!visited.contains(active))
            visited << active;
    }
    EXPECT_EQ(visited.size(), 4);
}

INSTANTIATE_TEST_SUITE_P(Settings, TabGroupsRestartDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

const NewGroupCase kNewGroupCases[] = {
    {"Vertical", cmd::kWindowNewVertTabGroup, Qt::Horizontal},
    {"Horizontal", cmd::kWindowNewHorzTabGroup, Qt::Vertical},
};

INSTANTIATE_TEST_SUITE_P(Commands, TabGroupsTest, ::testing::ValuesIn(kNewGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Commands, TabGroupsRestartTest, ::testing::ValuesIn(kNewGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace keq::test
