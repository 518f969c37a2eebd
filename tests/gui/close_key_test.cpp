// Ctrl+F4 (and Ctrl+W) in a document's chart close that document's window
// as its close button does, in whichever tab group it stands: never while
// the document calculates, after the save question when it is modified,
// and the last window of a kind takes that kind's result windows first.
// Offscreen and on a real X server, where Qt's own bindings differ.
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "framework/child_frame.h"
#include "framework/tab_groups.h"
#include "framework/view.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"
#include "support/x_server_child.h"
#include "tests/gui/tab_sample_test.h"

namespace keq::test {
namespace {

struct CloseKey {
    const char* name;
    Qt::Key key;
};

const CloseKey kCloseKeys[] = {{"CtrlF4", Qt::Key_F4}, {"CtrlW", Qt::Key_W}};

class CloseKeyWalk {
public:
    explicit CloseKeyWalk(QuietGuiApp& gui) : gui_(gui) { }

    app::MainFrame& frame() { return *gui_.app().mainFrame(); }

    app::KEQDoc* open(const QString& name)
    {
        app::KEQDoc* doc = OpenTabSampleCopy(gui_, name);
        // A trade file opens as a new document that asks to be saved.
        if (doc)
            doc->setModified(false);
        return doc;
    }

    // The user clicks the document's chart, then presses the key there.
    void pressInChart(ui::Document* doc, Qt::Key key)
    {
        ui::View* chart = doc->firstView();
        ASSERT_TRUE(TakesTheKeys(&frame()));
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->rect().center());
        QuietGuiApp::runPosted(); // not settle(): a calculation may be under way
        ASSERT_EQ(frame().activeDocument(), doc);
        ASSERT_EQ(QApplication::focusWidget(), chart);
        QTest::keyClick(chart, key, Qt::ControlModifier);
        QuietGuiApp::runPosted();
    }

    bool isOpen(ui::Document* doc) { return gui_.app().docs()->documents().contains(doc); }

private:
    QuietGuiApp& gui_;
};

void ExpectTheCloseKeyClosesTheActiveWindow(Qt::Key key)
{
    QuietGuiApp gui;
    gui.boxes().setDefaultAnswer(IdNo);
    CloseKeyWalk walk(gui);
    app::MainFrame& frame = walk.frame();
    for (ui::Document* d : gui.app().docs()->documents())
        d->onCloseDocument();
    frame.resize(1200, 800);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    app::KEQDoc* a = walk.open("a.txt");
    app::KEQDoc* b = walk.open("b.txt");
    app::KEQDoc* c = walk.open("c.txt");
    ASSERT_TRUE(a && b && c);
    // The window's own Close item names the key, and leaves it to the main
    // window.
    QList<QAction*> closeItems;
    for (QAction* item : c->firstView()->frame()->systemMenu()->actions())
        if (item->text().endsWith("\tCtrl+F4"))
            closeItems << item;
    ASSERT_EQ(closeItems.size(), 1);
    EXPECT_TRUE(closeItems[0]->shortcuts().isEmpty());
    // [a b] [c]
    ASSERT_TRUE(frame.routeCommand(cmd::kWindowNewVertTabGroup));
    QuietGuiApp::settle();
    ASSERT_EQ(frame.tabGroups()->groupedFrames().size(), 2);

    // The second group's document, unmodified: it goes without a word.
    size_t boxes = gui.boxes().count();
    walk.pressInChart(c, key);
    EXPECT_FALSE(walk.isOpen(c));
    EXPECT_EQ(gui.boxes().count(), boxes);

    // While it calculates, the key is ignored without a word.
    ASSERT_TRUE(frame.routeCommand(cmd::kViewEquityTable));
    ASSERT_TRUE(frame.routeCommand(cmd::kViewPerformanceResults));
    QuietGuiApp::settle();
    b->setModified(true);
    b->marketSystem.busy = 1;
    walk.pressInChart(b, key);
    b->marketSystem.busy = 0;
    EXPECT_TRUE(walk.isOpen(b));
    EXPECT_EQ(gui.boxes().count(), boxes);
    EXPECT_NE(frame.tradeView(), nullptr);

    // Modified: the save question, and Cancel keeps the document.
    gui.boxes().queueAnswer(IdCancel);
    walk.pressInChart(b, key);
    ASSERT_EQ(gui.boxes().count(), boxes + 1);
    EXPECT_EQ(gui.boxes().last().text, "Save changes to b.keq?");
    EXPECT_TRUE(walk.isOpen(b));
    EXPECT_NE(frame.tradeView(), nullptr) << "a was still open: two windows of the kind";

    // No to the question closes it.
    gui.boxes().queueAnswer(IdNo);
    walk.pressInChart(b, key);
    EXPECT_EQ(gui.boxes().count(), boxes + 2);
    EXPECT_FALSE(walk.isOpen(b));
    EXPECT_NE(frame.tradeView(), nullptr);

    // The last market-system window takes the equity table and the
    // results window with it, before its question.
    a->setModified(true);
    gui.boxes().queueAnswer(IdCancel);
    walk.pressInChart(a, key);
    EXPECT_TRUE(walk.isOpen(a));
    EXPECT_EQ(frame.tradeView(), nullptr);
    EXPECT_EQ(frame.simResults(), nullptr);
    gui.boxes().queueAnswer(IdNo);
    walk.pressInChart(a, key);
    EXPECT_FALSE(walk.isOpen(a));
    EXPECT_TRUE(gui.app().docs()->documents().isEmpty());
}

class CloseKeyTest : public ::testing::TestWithParam<CloseKey> { };

TEST_P(CloseKeyTest, ClosesTheActiveDocumentWindowAsItsCloseButtonDoes)
{
    ExpectTheCloseKeyClosesTheActiveWindow(GetParam().key);
}

// The same where the platform's own key bindings are those of X.
TEST_P(CloseKeyTest, ClosesTheActiveDocumentWindowOnAnXServer)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    ExpectTheCloseKeyClosesTheActiveWindow(GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Keys, CloseKeyTest, ::testing::ValuesIn(kCloseKeys),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace keq::test
