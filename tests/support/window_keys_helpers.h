#pragma once
// Helpers of the GUI tests that press keys in windows (they need Qt Test,
// which the screenshot program does not link).
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace keq::test {

// Makes the window of `w` the one that takes the keys. (A window's own
// "active" also holds while another window of the program has the keys.)
inline bool TakesTheKeys(QWidget* w)
{
    w->window()->activateWindow();
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w->window(); });
}

// Runs `open`, which shows a modal window, and `inside` on it once it takes
// the keys; the window is closed afterwards if `inside` left it open.
inline void InModal(const std::function<void()>& open, const std::function<void(QDialog*)>& inside)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ran = true;
        EXPECT_TRUE(TakesTheKeys(dialog));
        inside(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    open();
    EXPECT_TRUE(ran) << "no modal window opened";
}

} // namespace keq::test
