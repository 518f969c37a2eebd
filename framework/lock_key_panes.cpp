/*
 * Builds three status-bar labels for the Caps, Num and Scroll locks and keeps them in step with
 * the keyboard. ReadLockKeys asks X11 through the XKB helper when Qt runs on xcb, and otherwise
 * reports every state as unknown. show turns each state into the label's text and enabled state.
 * Under X11 a 200 ms timer repeats the reading while the status bar is visible.
 */
#include "framework/lock_key_panes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "framework/dialog_units.h"
#include "framework/lock_keys_x11.h"

namespace keq::ui {

namespace {

const char* const kTexts[3] = {"CAP", "NUM", "SCRL"};

void* X11Display()
{
#if QT_CONFIG(xcb)
    // Yields null when Qt lacks xcb support or the running platform is not X11.
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->display();
#endif
    return nullptr;
}

} // namespace

LockKeyStates ReadLockKeys()
{
    if (void* display = X11Display())
        return ReadX11LockIndicators(display);
    return {-1, -1, -1};
}

LockKeyPanes::LockKeyPanes(QStatusBar* bar) : QObject(bar), bar_(bar), timer_(new QTimer(this))
{
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        SetControlId(label, kIndicatorIds[i]);
        label->setAlignment(Qt::AlignCenter);
        // The pane keeps the width of its text while the lock is off.
        const int width = label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12;
        label->setMinimumWidth(width);
        bar->addPermanentWidget(label);
        panes_[static_cast<size_t>(i)] = label;
    }
    refresh();
    // Only a platform with lock states is asked again.
    if (X11Display()) {
        timer_->setInterval(200);
        connect(timer_, &QTimer::timeout, this, [this] {
            if (bar_->isVisible())
                refresh();
        });
        timer_->start();
    }
}

void LockKeyPanes::refresh()
{
    show(ReadLockKeys());
}

void LockKeyPanes::show(const LockKeyStates& states)
{
    for (size_t i = 0; i < 3; ++i) {
        QLabel* label = panes_[i];
        const int state = states[i];
        // State 0 clears the text. States 1 and -1 both show it, and -1 also disables the label,
        // which greys it.
        const QString text = state == 0 ? QString() : QString::fromLatin1(kTexts[i]);
        // Text is set only when it differs, which spares the label an update on each 200 ms tick.
        if (label->text() != text)
            label->setText(text);
        label->setEnabled(state >= 0);
    }
}

} // namespace keq::ui
