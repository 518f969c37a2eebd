// The performance-results windows and the equity tables belong to the main
// window: the window system keeps them above it, a click in the main
// window never hides them, and the keys that show and hide them act on
// what the user sees. The file dialogs belong to it too. Offscreen covers
// the keys; the ownership shows only on a real X server, with a window
// manager and clicks made through the server.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "framework/child_frame.h"
#include "framework/file_dialogs.h"
#include "framework/view.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"
#include "support/x_server_child.h"
#include "support/x_server_tools.h"

namespace keq::test {
namespace {

struct OwnedWindow {
    const char* name;
    bool portfolio;
    Qt::Key key; // with Alt
};

const OwnedWindow kOwnedWindows[] = {
    {"MarketSystemEquityTable", false, Qt::Key_E},
    {"MarketSystemResults", false, Qt::Key_P},
    {"PortfolioEquityTable", true, Qt::Key_E},
    {"PortfolioResults", true, Qt::Key_P},
};

QWidget* Shown(app::MainFrame& frame, const OwnedWindow& w)
{
    if (w.portfolio)
        return w.key == Qt::Key_E ? static_cast<QWidget*>(frame.portTradeView())
                                  : static_cast<QWidget*>(frame.portResults());
    return w.key == Qt::Key_E ? static_cast<QWidget*>(frame.tradeView())
                              : static_cast<QWidget*>(frame.simResults());
}

// Where the stacking order puts `window`; -1 when it is not there.
qsizetype StackPlace(WId window)
{
    const std::vector<unsigned long> order = x11::StackingOrder();
    const auto at = std::find(order.begin(), order.end(), static_cast<unsigned long>(window));
    return at == order.end() ? -1 : at - order.begin();
}

void ExpectResultWindowsStayAboveTheMainWindow()
{
    const bool onX = QGuiApplication::platformName() == QStringLiteral("xcb");
    std::optional<x11::WindowManager> manager;
    if (onX) {
        manager.emplace();
        ASSERT_TRUE(manager->running()) << manager->whyNot();
    }
    QuietGuiApp gui;
    app::MainFrame& frame = *gui.app().mainFrame();
    frame.setGeometry(20, 40, 900, 650);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    gui.openTradeFile(kTabSample);
    ui::Document* market = frame.activeDocument();
    gui.openTradeFilesAsPortfolio(kTabSample, {"p1.txt", "p2.txt"});
    ui::Document* portfolio = frame.activeDocument();
    ASSERT_NE(qobject_cast<app::KEQDoc*>(market), nullptr);
    ASSERT_NE(qobject_cast<app::PortDoc*>(portfolio), nullptr);

    for (const OwnedWindow& c : kOwnedWindows) {
        SCOPED_TRACE(c.name);
        frame.activateFrame((c.portfolio ? portfolio : market)->firstView()->frame());
        QuietGuiApp::settle();
        ASSERT_TRUE(PressOnMainWindow(frame, c.key, Qt::AltModifier));
        QuietGuiApp::settle();
        QWidget* window = Shown(frame, c);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // (Offscreen, Qt gives every window with a parent an owner; only
        // the X server tells whether the window manager learns of it.)
        if (onX) {
            EXPECT_EQ(x11::TransientFor(window->winId()), frame.winId());
        }

        // Off the part of the chart the user clicks: the window manager
        // moves it in its own time.
        const QPoint moved(frame.x() + 450, frame.y() + 120);
        window->move(moved);
        if (onX) {
            ASSERT_TRUE(QTest::qWaitFor([&] {
                const std::optional<QPoint> at = x11::ScreenPosition(window->winId());
                return at && at->x() >= moved.x();
            }));
        }
        QuietGuiApp::settle();
        // Each time elsewhere: two clicks on one spot would be a double
        // click, which opens the chart's format sheet.
        ui::View* chart = frame.activeView();
        const QPoint inChart(30 + 40 * static_cast<int>(&c - kOwnedWindows), chart->height() / 2);
        if (onX) {
            ASSERT_TRUE(x11::ClickAt(chart->mapToGlobal(inChart)));
        } else {
            QTest::mouseClick(chart, Qt::LeftButton, {}, inChart);
            frame.activateWindow();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &frame; }));
        QuietGuiApp::settle();
        EXPECT_EQ(QApplication::focusWidget(), chart);
        EXPECT_TRUE(window->isVisible());
        if (onX) {
            EXPECT_GT(StackPlace(window->winId()), StackPlace(frame.winId()));
            EXPECT_GE(StackPlace(frame.winId()), 0);
        }

        // Minimised, the key shows it again as it was, maximised; seen, the
        // key closes it. (The window manager minimises and shows it again in
        // its own time.)
        const QRect screen = window->screen()->availableGeometry();
        auto fillsTheScreen = [&] { return window->frameGeometry().width() >= screen.width() - 8; };
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor(fillsTheScreen));
        window->showMinimized();
        if (onX) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }));
        }
        QuietGuiApp::settle();
        ASSERT_TRUE(PressOnMainWindow(frame, c.key, Qt::AltModifier));
        ASSERT_EQ(Shown(frame, c), window);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window->isMinimized() && window->windowHandle()->isExposed(); }));
        QuietGuiApp::settle();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMaximized());
        EXPECT_TRUE(QTest::qWaitFor(fillsTheScreen));
        ASSERT_TRUE(PressOnMainWindow(frame, c.key, Qt::AltModifier));
        QuietGuiApp::settle();
        EXPECT_EQ(Shown(frame, c), nullptr);
    }

    // The file dialogs too: Save As of a document, which names no window.
    const auto scripted = ui::SetFileDialogService(nullptr);
    InModal([&] { frame.routeCommand(cmd::kFileSaveAs); },
            [&](QDialog* dialog) {
                EXPECT_EQ(dialog->windowTitle(), "Save As");
                if (onX) {
                    EXPECT_EQ(x11::TransientFor(dialog->winId()), frame.winId());
                }
            });
    ui::SetFileDialogService(scripted);
    EXPECT_TRUE(gui.boxes().calls().empty());
}

TEST(OwnedResultWindows, StayAboveTheMainWindowAndFollowTheirKeys)
{
    ExpectResultWindowsStayAboveTheMainWindow();
}

TEST(OwnedResultWindows, StayAboveTheMainWindowOnAnXServer)
{
    if (const std::string why = x11::WhyNoWindowManager(); !why.empty())
        GTEST_SKIP() << why;
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    ExpectResultWindowsStayAboveTheMainWindow();
}

} // namespace
} // namespace keq::test
