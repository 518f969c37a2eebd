#include "framework/page_focus.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QWidget>

namespace keq::ui {

void FocusFirstField(QWidget* page)
{
    if (!page)
        return;
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
            w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            // Typing replaces the text, as after a Tab (the focus comes
            // with the sheet's activation when it is not open yet); the
            // cursor stays at the start so that a narrow field still shows
            // its first digits.
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->setSelection(static_cast<int>(edit->text().size()),
                                   -static_cast<int>(edit->text().size()));
            return;
        }
    }
}

void AddPageTurningKeys(QTabWidget* tabs)
{
    auto turn = [tabs](int step) {
        const int count = tabs->count();
        for (int i = 1; i < count; ++i) {
            const int page = ((tabs->currentIndex() + step * i) % count + count) % count;
            if (tabs->isTabEnabled(page)) {
                tabs->setCurrentIndex(page);
                return;
            }
        }
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), tabs);
    QObject::connect(next, &QShortcut::activated, tabs, [turn] { turn(1); });
    // Shift+Tab comes as Backtab; the shortcut map tries it as Tab too.
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), tabs);
    QObject::connect(previous, &QShortcut::activated, tabs, [turn] { turn(-1); });
}

} // namespace keq::ui
