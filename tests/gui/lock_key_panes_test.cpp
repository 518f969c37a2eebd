// The status bar's lock-key panes CAP, NUM and SCRL: greyed where the
// platform gives no lock state (offscreen), and following the X server's
// lock keys on the xcb platform (under Xvfb, never the user's own display).
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "framework/dialog_units.h"
#include "framework/lock_key_panes.h"
#include "support/gui_app_fixture.h"
#include "support/x_server_child.h"
#include "support/x_server_tools.h"

namespace keq::test {
namespace {

const char* const kPaneTexts[3] = {"CAP", "NUM", "SCRL"};

QLabel* Pane(app::MainFrame* frame, int index)
{
    return frame->statusBar()->findChild<QLabel*>(
        ui::ControlName(ui::LockKeyPanes::kIndicatorIds[index]));
}

TEST(LockKeyPanes, GreyWhereThePlatformGivesNoLockState)
{
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        GTEST_SKIP() << "checks the offscreen platform";
    QuietGuiApp gui;
    for (int i = 0; i < 3; ++i) {
        QLabel* pane = Pane(gui.app().mainFrame(), i);
        ASSERT_NE(pane, nullptr) << i;
        EXPECT_EQ(pane->text(), kPaneTexts[i]);
        EXPECT_FALSE(pane->isEnabled());
    }
    // In the order of the status bar: CAP, NUM, SCRL after the message.
    gui.app().mainFrame()->resize(900, 600);
    QApplication::processEvents();
    EXPECT_LT(Pane(gui.app().mainFrame(), 0)->x(), Pane(gui.app().mainFrame(), 1)->x());
    EXPECT_LT(Pane(gui.app().mainFrame(), 1)->x(), Pane(gui.app().mainFrame(), 2)->x());
}

// Run twice: by the test program on any platform, which runs it again in a
// process of its own on the xcb platform of a virtual X server; there it
// changes the server's locks and watches the panes.
TEST(LockKeyPanes, FollowTheXServersLockKeys)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();

    QuietGuiApp gui;
    app::MainFrame* frame = gui.app().mainFrame();
    auto waitFor = [&](QLabel* pane, const QString& text) {
        for (int i = 0; i < 200 && pane->text() != text; ++i)
            QTest::qWait(50);
        return pane->text() == text;
    };
    for (int key = 0; key < 3; ++key) {
        SCOPED_TRACE(kPaneTexts[key]);
        QLabel* pane = Pane(frame, key);
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(x11::SetServerLock(key, true));
        EXPECT_TRUE(waitFor(pane, QString::fromLatin1(kPaneTexts[key])));
        EXPECT_TRUE(pane->isEnabled());
        ASSERT_TRUE(x11::SetServerLock(key, false));
        EXPECT_TRUE(waitFor(pane, QString()));
        EXPECT_TRUE(pane->isEnabled());
    }
}

} // namespace
} // namespace keq::test
