#include "framework/window_keys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWhatsThis>
#include <QWidget>

#include "framework/help_window.h"

namespace keq::ui {

namespace {

// Where the Menu key opens a widget's menu: at its cursor or current item,
// else at its middle.
void PostKeyboardContextMenu(QWidget* target)
{
    if (!target->isEnabled())
        return;
    QRect at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!at.isValid())
        at = target->rect();
    const QPoint pos = at.center();
    // Posted: the menu's own loop must not run inside the key's delivery.
    QCoreApplication::postEvent(
        target, new QContextMenuEvent(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos)));
}

} // namespace

WindowKeys::WindowKeys(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

WindowKeys::~WindowKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::KeyPress: {
            // The first delivery goes to the widget with the focus; a key
            // taken here goes no further.
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (key->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
                ShowWindowHelp(widget);
                return true;
            }
            if (key->key() == Qt::Key_F1 && mods == Qt::ShiftModifier) {
                QWhatsThis::enterWhatsThisMode();
                return true;
            }
            if (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) {
                PostKeyboardContextMenu(widget);
                return true;
            }
            return false;
        }
        // Every window has a topic, so the pointer of the context-help
        // mode says so everywhere, and a click opens the topic.
        case QEvent::QueryWhatsThis:
            event->accept();
            return true;
        case QEvent::WhatsThis: {
            event->accept();
            // Later, and the mode first: its own filter is still delivering
            // the click, and while it lasts it would take every click on a
            // box the topic opens (a missing topic's message) for another
            // help request.
            QPointer<QWidget> target(widget);
            QMetaObject::invokeMethod(
                qApp,
                [target] {
                    QWhatsThis::leaveWhatsThisMode();
                    if (target)
                        ShowWindowHelp(target);
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

} // namespace keq::ui
