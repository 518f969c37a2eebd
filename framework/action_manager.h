#pragma once
// One QAction per command id, created once with its menu text, shortcut,
// status-bar prompt and tool tip from the command table. Menus and toolbars
// are built from ids; triggering an action hands its id to the router.
#include <QHash>
#include <QIcon>
#include <QObject>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace keq::ui {

// One entry of a menu description: a command id, a separator (id 0 and no
// text), or a submenu (text and children).
struct MenuItem {
    int id = 0;
    QString text;
    std::vector<MenuItem> children;

    static MenuItem command(int id) { return {id, {}, {}}; }
    static MenuItem separator() { return {}; }
    static MenuItem popup(QString text, std::vector<MenuItem> items)
    {
        return {0, std::move(text), std::move(items)};
    }
    bool isSeparator() const { return id == 0 && text.isEmpty(); }
    bool isPopup() const { return id == 0 && !text.isEmpty(); }
};

class ActionManager : public QObject {
    Q_OBJECT
public:
    explicit ActionManager(QObject* parent = nullptr);

    // The action of `id`, created on first use from the command table.
    QAction* action(int id);
    QAction* find(int id) const { return actions_.value(id, nullptr); }
    QList<int> ids() const { return actions_.keys(); }

    // Builds `items` into `menu` (submenus owned by `menu`).
    void fillMenu(QMenu* menu, const std::vector<MenuItem>& items);
    void fillToolBar(QToolBar* bar, const std::vector<int>& ids); // 0 = separator

    // The text of the prompt before the first newline (status bar), and
    // after it (tool tip).
    static QString statusPrompt(int id);
    static QString toolTip(int id);

signals:
    void triggered(int id);
    // A menu built here is about to open: its commands' states are due.
    void menuAboutToShow(QMenu* menu);

private:
    QHash<int, QAction*> actions_;
};

} // namespace keq::ui
