/*
 * Shows a frameless, always-on-top splash window holding a resource image centred on the primary
 * screen. CreateSplash builds it only once and starts a timer. The timer, a key press or a mouse
 * press all go through Dismiss, which stops the timer and closes the window.
 */
#include "app/splash_wnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "resources/resources.h"

namespace keq::ui {

CSplashWnd::CSplashWnd(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The background is not erased first, because paintEvent covers the window with the pixmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

CSplashWnd::~CSplashWnd()
{
    if (timerId_ != 0)
        killTimer(timerId_);
}

bool CSplashWnd::CreateSplash()
{
    // A second call returns false and creates nothing.
    if (created_)
        return false;
    created_ = true;

    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Qt's device-independent pixels already carry the screen's scale, so
    // the picture's own size is its size on any screen.
    const QSize size = keq::res::ImageSize(bitmapId);
    // Rendering at the screen's pixel ratio keeps the image sharp on high-DPI screens while the
    // widget keeps its logical size.
    bitmap_ = keq::res::RenderImage(bitmapId, size, ratio);
    // When the image fails to render, the window is 0 by 0.
    const QSize shown = bitmap_.isNull() ? QSize(0, 0) : size;
    setFixedSize(shown);

    if (screen) {
        QRect frame(QPoint(0, 0), shown);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    timerId_ = startTimer(period);
    return true;
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!bitmap_.isNull())
        painter.drawPixmap(0, 0, bitmap_);
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    QWidget::timerEvent(event);
    // Only this window's own splash timer dismisses it.
    if (timerId_ != 0 && event->timerId() == timerId_)
        Dismiss();
}

void CSplashWnd::keyPressEvent(QKeyEvent* event)
{
    Dismiss();
    QWidget::keyPressEvent(event);
}

void CSplashWnd::mousePressEvent(QMouseEvent* event)
{
    Dismiss();
    QWidget::mousePressEvent(event);
}

void CSplashWnd::Dismiss()
{
    if (timerId_ != 0) {
        killTimer(timerId_);
        // Clearing the id stops the destructor from killing the timer a second time.
        timerId_ = 0;
    }
    close();
}

} // namespace keq::ui
