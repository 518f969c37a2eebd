/*
 * Creates and caches one QAction per command id, taking its text, shortcut, status tip and tool
 * tip from the command table, and builds menus and toolbars from lists of ids. Every menu item and
 * toolbar id goes through action(), so a command placed in several menus shares one action. Each
 * action's triggered signal is re-emitted as triggered(id), and each filled menu reports its
 * opening through menuAboutToShow.
 */
#include "framework/action_manager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>

#include "resources/command_table.h"

namespace keq::ui {

ActionManager::ActionManager(QObject* parent) : QObject(parent)
{
}

QString ActionManager::statusPrompt(int id)
{
    const cmd::CommandText* t = cmd::FindCommandText(id);
    if (!t)
        return {};
    const QString prompt = QString::fromUtf8(t->prompt);
    // Only the first line of the prompt; with no newline, the whole prompt is returned.
    return prompt.section('\n', 0, 0);
}

QString ActionManager::toolTip(int id)
{
    const cmd::CommandText* t = cmd::FindCommandText(id);
    if (!t)
        return {};
    const QString prompt = QString::fromUtf8(t->prompt);
    const int nl = prompt.indexOf('\n');
    // Empty when the prompt has no newline, which lets action() fall back to the menu text.
    return nl < 0 ? QString() : prompt.mid(nl + 1);
}

QAction* ActionManager::action(int id)
{
    if (QAction* a = actions_.value(id, nullptr))
        return a;
    auto* a = new QAction(this);
    a->setData(id);
    a->setObjectName(QStringLiteral("cmd%1").arg(id));
    if (const cmd::CommandText* t = cmd::FindCommandText(id)) {
        a->setText(QString::fromUtf8(t->text));
        if (*t->key)
            a->setShortcut(QKeySequence(QString::fromUtf8(t->key)));
    }
    a->setStatusTip(statusPrompt(id));
    const QString tip = toolTip(id);
    // With no tool tip in the prompt, the menu text without its '&' mnemonic markers is used, e.g.
    // "&Open" becomes "Open".
    a->setToolTip(tip.isEmpty() ? a->text().remove('&') : tip);
    connect(a, &QAction::triggered, this, [this, id] { emit triggered(id); });
    actions_.insert(id, a);
    return a;
}

void ActionManager::fillMenu(QMenu* menu, const std::vector<MenuItem>& items)
{
    // Connected on each call, and submenus get it through the recursion, so every menu built here
    // reports when it opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { emit menuAboutToShow(menu); });
    for (const MenuItem& item : items) {
        if (item.isSeparator()) {
            menu->addSeparator();
        } else if (item.isPopup()) {
            QMenu* sub = menu->addMenu(item.text);
            fillMenu(sub, item.children);
        } else {
            QAction* a = action(item.id);
            // The action is shared, so a menu item's own text renames it in every menu and toolbar
            // that shows it.
            if (!item.text.isEmpty())
                a->setText(item.text);
            menu->addAction(a);
        }
    }
}

void ActionManager::fillToolBar(QToolBar* bar, const std::vector<int>& ids)
{
    for (int id : ids) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(action(id));
    }
}

} // namespace keq::ui
