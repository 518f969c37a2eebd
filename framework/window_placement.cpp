#include "framework/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace keq::ui {

void PlaceInsideScreen(QWidget* window, const QWidget* owner, Placement placement)
{
    const bool keep =
        placement == Placement::OverOwnerFirstTime && window->testAttribute(Qt::WA_Moved);
    // Kept where it was: the screen it stands on; else the owner's.
    QScreen* screen = keep ? QGuiApplication::screenAt(window->frameGeometry().center()) : nullptr;
    if (!screen)
        screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame is known once the window has shown; before, a title bar's
    // height is kept free above it.
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (frame.isNull())
        frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    window->resize(window->size().boundedTo(available.marginsRemoved(frame).size()));
    // move() and pos() speak of the frame's corner.
    QRect placed(window->pos(), window->size().grownBy(frame));
    if (!keep) {
        const bool overOwner = owner && owner->isVisible();
        placed.moveCenter(overOwner ? owner->frameGeometry().center() : available.center());
    }
    placed.moveLeft(
        std::clamp(placed.left(), available.left(), available.right() + 1 - placed.width()));
    placed.moveTop(
        std::clamp(placed.top(), available.top(), available.bottom() + 1 - placed.height()));
    window->move(placed.topLeft());
}

} // namespace keq::ui
