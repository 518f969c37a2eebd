#pragma once
// Helpers of the GUI tests that work the windows as a user does: keys,
// modal windows and context menus, and the event loop between the steps
// (they need Qt Test, which the screenshot program does not link).
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "framework/mdi_main_window.h"

namespace keq::test {

// Runs the event loop until `done` or `ms` milliseconds have passed;
// whether `done` holds.
inline bool RunEventsUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop (deferred deletes too) for `ms`: long enough for a
// window's timer to tick on whatever is left.
inline void RunEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes the window of `w` the one that takes the keys. (A window's own
// "active" also holds while another window of the program has the keys.)
// A window manager on a loaded machine may take seconds to hand them over.
inline bool TakesTheKeys(QWidget* w)
{
    w->window()->activateWindow();
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w->window(); }, 30000);
}

// Presses `key` on the main window through its shortcuts, as the user does:
// the window takes the keys, and its idle refresh has set the commands'
// states first. False, and no key pressed, when the window never took them.
[[nodiscard]] inline bool PressOnMainWindow(ui::MdiMainWindow& frame, Qt::Key key,
                                            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Not qWaitForWindowActive: the main window counts as active while a
    // window it owns has the keys.
    if (!TakesTheKeys(&frame))
        return false;
    frame.updateCommandStates();
    QTest::keyClick(&frame, key, modifiers);
    return true;
}

// Runs `open`, which shows a modal window, and `inside` on it once it takes
// the keys. The window is closed afterwards whatever `inside` did (a failed
// step included), so that `open` returns. The window is looked for until
// `open` returns, as a key pressed through `open` may first wait for its
// window to take the keys.
inline void InModal(const std::function<void()>& open, const std::function<void(QDialog*)>& inside)
{
    bool ran = false;
    QTimer poll; // never fires after this call
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll.stop();
        ran = true;
        const auto closeIt = qScopeGuard([&modal] {
            if (!modal || !modal->isVisible())
                return;
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                dialog->reject();
            else
                modal->close();
        });
        auto* dialog = qobject_cast<QDialog*>(modal.data());
        if (!dialog) {
            ADD_FAILURE() << "the modal window is a " << modal->metaObject()->className();
            return;
        }
        EXPECT_TRUE(TakesTheKeys(dialog));
        inside(dialog);
    });
    poll.start();
    open();
    EXPECT_TRUE(ran) << "no modal window opened";
}

// The first item of the context menu that opens after `open` (empty when
// none opens within two seconds); the menu is closed as soon as it is up,
// as the user would. Menus that run their own loop are found from a timer
// inside it.
inline QString ContextMenuAfter(const std::function<void()>& open)
{
    QString first;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (seen || !menu)
            return;
        seen = true;
        if (!menu->actions().isEmpty())
            first = menu->actions().first()->text();
        menu->close();
    });
    poll.start();
    open();
    RunEventsUntil([&seen] { return seen; }, 2000);
    return first;
}

} // namespace keq::test
