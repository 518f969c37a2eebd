#pragma once
// The main window's framework: the tab groups of child frames, one menu
// bar per document kind switched on activation, the command router, the
// update pass that enables and checks every command, the recent-file
// items, dropped files and the "Windows..." dialog.
//
// Commands go to the first of: the active view, its document, its child
// frame, this window, the application target. A command runs only when its
// update handler (in the same target) leaves it enabled, so a toolbar
// button or shortcut can never do what its greyed menu item could not.
#include <QMainWindow>
#include <QPointer>
#include <map>
#include <vector>

#include "framework/action_manager.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"

class QMenu;
class QTimer;

namespace keq::ui {

class ChildFrame;
class Document;
class RecentFiles;
class TabGroups;
class View;

class MdiMainWindow : public QMainWindow, public CommandTarget, public FrameHost {
    Q_OBJECT
public:
    MdiMainWindow(ActionManager* actions, RecentFiles* recent, QWidget* parent = nullptr);
    ~MdiMainWindow() override;

    ActionManager* actions() const { return actions_; }
    TabGroups* tabGroups() const { return groups_; }
    void setApplicationTarget(CommandTarget* app) { appTarget_ = app; }

    // FrameHost
    void addFrame(ChildFrame* frame) override;
    void activateFrame(ChildFrame* frame) override;

    ChildFrame* activeFrame() const;
    View* activeView() const;
    Document* activeDocument() const;
    // Every child frame, from the active one round the groups.
    QList<ChildFrame*> frames() const;

    // Menus: one description per menu resource (128 none, 129 market
    // system, 132 portfolio). The recent-file placeholder kFileMruFirst
    // expands to the list.
    void setMenuDescription(int resourceId, const std::vector<MenuItem>& items);
    // The menu resource shown for `frame` (none: 128).
    virtual int menuResourceFor(ChildFrame* frame) const;
    int currentMenuResource() const { return currentMenu_; }

    // Routing.
    bool routeCommand(int id);
    CommandState commandState(int id) const;
    // Routing from `frame` in place of the active one (a view's context
    // menu acts on its own document).
    bool routeCommand(int id, ChildFrame* frame);
    CommandState commandState(int id, ChildFrame* frame) const;
    // Refreshes the enabled and checked state of every action.
    void updateCommandStates();

signals:
    void activeFrameChanged(ChildFrame* frame);
    // The active document's title changed while it stayed active.
    void activeDocumentTitleChanged(Document* doc);
    void filesDropped(const QStringList& paths);

protected:
    QList<CommandTarget*> routeTargets(ChildFrame* frame) const;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showWindowManager();

private:
    void switchMenus(int resourceId);
    void rebuildRecentItems();
    void onActiveFrameChanged(ChildFrame* frame);
    void updateWindowTitle(Document* doc);

    ActionManager* actions_;
    RecentFiles* recent_;
    TabGroups* groups_;
    CommandTarget* appTarget_ = nullptr;
    std::map<int, std::vector<QMenu*>> menus_;
    int currentMenu_ = -1;
    QTimer* updateTimer_;
    QMetaObject::Connection titleConnection_;
};

} // namespace keq::ui
