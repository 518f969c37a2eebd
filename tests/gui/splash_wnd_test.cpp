/*
 * Tests the splash window: CreateSplash shows a window sized to its picture, centred on the
 * primary screen's available area, and starts a timer. A second CreateSplash on the same window is
 * refused. Any key or mouse-button press, or the timer running out, hides the window and leaves
 * timerId at zero. An id without a picture still lets CreateSplash succeed, with an empty window
 * and a running timer.
 */
#include "app/splash_wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <functional>
#include <memory>

#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

using keq::ui::CSplashWnd;

TEST(SplashWnd, ShowsThePictureCentredWithItsTimer)
{
    CSplashWnd splash;
    ASSERT_TRUE(splash.CreateSplash());
    EXPECT_TRUE(splash.isVisible());
    // The window takes the picture's size, so this pins the size of the picture that is built in.
    EXPECT_EQ(splash.size(), QSize(480, 300));
    // The frame's centre, not the client area's, is compared, so any window border counts toward
    // the centring.
    EXPECT_EQ(splash.frameGeometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_NE(splash.timerId(), 0);
    EXPECT_FALSE(splash.CreateSplash()); // one window per splash
    splash.close();
}

TEST(SplashWnd, AnyKeyOrMouseButtonClosesIt)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QEvent>()> make;
    };
    const QPointF at(10, 10);
    const std::vector<Case> cases = {
        {"key",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }},
        {"alt key",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier); }},
        {"left button",
         [at] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier);
         }},
        {"right button",
         [at] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::RightButton,
                                                  Qt::RightButton, Qt::NoModifier);
         }},
        {"middle button",
         [at] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at,
                                                  Qt::MiddleButton, Qt::MiddleButton,
                                                  Qt::NoModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSplashWnd splash;
        // A long period keeps the timer from closing the window during the check, so the hiding
        // can only come from the sent event.
        splash.period = 600000;
        ASSERT_TRUE(splash.CreateSplash());
        auto event = c.make();
        // sendEvent delivers the event at once, so the window's state can be checked on the next
        // line without running the event loop.
        QCoreApplication::sendEvent(&splash, event.get());
        EXPECT_FALSE(splash.isVisible());
        EXPECT_EQ(splash.timerId(), 0);
    }
}

TEST(SplashWnd, ClosesWhenItsTimerRunsOut)
{
    CSplashWnd splash;
    splash.period = 10;
    ASSERT_TRUE(splash.CreateSplash());
    // RunEventsUntil turns the event loop until the timer has fired and hidden the window, or
    // until it gives up.
    EXPECT_TRUE(RunEventsUntil([&] { return !splash.isVisible(); }));
    EXPECT_EQ(splash.timerId(), 0);
}

TEST(SplashWnd, MissingPictureShowsNothingAndStartUpGoesOn)
{
    CSplashWnd splash;
    // bitmapId is set before CreateSplash, which is where the picture is looked up.
    splash.bitmapId = 9999;
    EXPECT_TRUE(splash.CreateSplash());
    EXPECT_EQ(splash.size(), QSize(0, 0));
    EXPECT_NE(splash.timerId(), 0);
    splash.close();
}

} // namespace
} // namespace keq::test
