/*
 * Hosts document child frames in tab groups and routes menu, toolbar and shortcut commands through
 * a chain of command targets. ActionManager signals drive routeCommand and updateCommandStates.
 * When the active frame changes, onActiveFrameChanged swaps the menu bar and retitles the window,
 * and it rewires the title connection to the new document. Menus are built per resource id by
 * setMenuDescription and kept in menus_, and the recent-file actions are refreshed whenever
 * RecentFiles changes. A 250 ms timer and each document's modified signal keep the actions'
 * enabled and checked states current.
 */
#include "framework/mdi_main_window.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/child_frame.h"
#include "framework/dialog_parent.h"
#include "framework/document.h"
#include "framework/recent_files.h"
#include "framework/tab_groups.h"
#include "framework/view.h"
#include "resources/command_ids.h"

namespace keq::ui {

MdiMainWindow::MdiMainWindow(ActionManager* actions, RecentFiles* recent, QWidget* parent)
    : QMainWindow(parent), actions_(actions), recent_(recent), groups_(new TabGroups(this)),
      updateTimer_(new QTimer(this))
{
    SetMainDialogParent(this);
    setCentralWidget(groups_);
    setAcceptDrops(true);
    connect(groups_, &TabGroups::activeFrameChanged, this, &MdiMainWindow::onActiveFrameChanged);
    // Every action trigger is routed from the active frame.
    connect(actions_, &ActionManager::triggered, this, [this](int id) { routeCommand(id); });
    // States are refreshed just before a menu opens, so they are current even between timer ticks.
    connect(actions_, &ActionManager::menuAboutToShow, this, [this] { updateCommandStates(); });
    if (recent_)
        connect(recent_, &RecentFiles::changed, this, &MdiMainWindow::rebuildRecentItems);

    // These window-level commands belong to this window, which the route reaches after the view,
    // document and frame. Their update lambdas grey them when nothing applies, for example the
    // Window Manager with no frames open.
    onCommand(
        cmd::kWindowManager, [this] { showWindowManager(); },
        [this](CommandState& s) { s.enabled = !frames().isEmpty(); });
    onCommand(
        cmd::kWindowNewHorzTabGroup, [this] { groups_->newGroup(Qt::Horizontal); },
        [this](CommandState& s) { s.enabled = groups_->canNewGroup(Qt::Horizontal); });
    onCommand(
        cmd::kWindowNewVertTabGroup, [this] { groups_->newGroup(Qt::Vertical); },
        [this](CommandState& s) { s.enabled = groups_->canNewGroup(Qt::Vertical); });

    // Toolbar buttons follow the state of their commands without waiting
    // for a menu to open.
    updateTimer_->setInterval(250);
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        // Runs only while this window is active, so a background application does no update work.
        if (isActiveWindow())
            updateCommandStates();
    });
    updateTimer_->start();
}

MdiMainWindow::~MdiMainWindow() = default;

void MdiMainWindow::addFrame(ChildFrame* frame)
{
    groups_->addFrame(frame);
    // A document's modified state can change what its commands allow, so states are refreshed at
    // once rather than on the next tick.
    connect(frame->document(), &Document::modifiedChanged, this, [this] { updateCommandStates(); });
}

void MdiMainWindow::activateFrame(ChildFrame* frame)
{
    groups_->activateFrame(frame);
}

ChildFrame* MdiMainWindow::activeFrame() const
{
    return groups_->activeFrame();
}

View* MdiMainWindow::activeView() const
{
    ChildFrame* f = activeFrame();
    return f ? f->view() : nullptr;
}

Document* MdiMainWindow::activeDocument() const
{
    ChildFrame* f = activeFrame();
    return f ? f->document() : nullptr;
}

QList<ChildFrame*> MdiMainWindow::frames() const
{
    return groups_->frames();
}

int MdiMainWindow::menuResourceFor(ChildFrame* frame) const
{
    // A document's template names its menu resource; a frame without a document or template gets
    // the main-frame menu.
    if (frame && frame->document() && frame->document()->docTemplate())
        return frame->document()->docTemplate()->resourceId;
    return cmd::kResMainFrame;
}

void MdiMainWindow::setMenuDescription(int resourceId, const std::vector<MenuItem>& items)
{
    // deleteLater defers removal to the event loop, so a menu still in the bar or on screen is not
    // destroyed while in use.
    for (QMenu* m : menus_[resourceId])
        m->deleteLater();
    menus_[resourceId].clear();
    for (const MenuItem& top : items) {
        auto* menu = new QMenu(top.text, this);
        std::vector<MenuItem> children;
        for (const MenuItem& item : top.children) {
            // The placeholder becomes one command per id from kFileMruFirst through kFileMruLast;
            // rebuildRecentItems then hides those without a path.
            if (item.id == cmd::kFileMruFirst) {
                for (int id = cmd::kFileMruFirst; id <= cmd::kFileMruLast; ++id)
                    children.push_back(MenuItem::command(id));
            } else {
                children.push_back(item);
            }
        }
        actions_->fillMenu(menu, children);
        menus_[resourceId].push_back(menu);
    }
    rebuildRecentItems();
    // The menus go straight into the bar for the first description ever set (currentMenu_ still
    // -1) or for a new description of the menus now shown.
    if (currentMenu_ == resourceId || currentMenu_ < 0)
        switchMenus(resourceId);
}

void MdiMainWindow::switchMenus(int resourceId)
{
    // An unknown resource leaves the current menus in place.
    if (!menus_.count(resourceId))
        return;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (QMenu* m : menus_[resourceId])
        bar->addMenu(m);
    currentMenu_ = resourceId;
}

void MdiMainWindow::rebuildRecentItems()
{
    for (int id = cmd::kFileMruFirst; id <= cmd::kFileMruLast; ++id) {
        QAction* a = actions_->action(id);
        const int index = id - cmd::kFileMruFirst;
        // For example, with 2 recent paths, slots 0 and 1 get text and the later slots are hidden.
        // Without a RecentFiles, every slot is hidden.
        const bool present = recent_ && index < recent_->paths().size();
        a->setVisible(present);
        if (present) {
            a->setText(recent_->menuText(index));
            a->setStatusTip(recent_->paths()[index]);
        }
    }
}

void MdiMainWindow::onActiveFrameChanged(ChildFrame* frame)
{
    switchMenus(menuResourceFor(frame));
    // The title follows the active document's own title as it changes (an
    // import or Save As names it anew while it stays active).
    disconnect(titleConnection_);
    Document* doc = frame ? frame->document() : nullptr;
    if (doc)
        titleConnection_ = connect(doc, &Document::titleChanged, this, [this, doc] {
            updateWindowTitle(doc);
            emit activeDocumentTitleChanged(doc);
        });
    updateWindowTitle(doc);
    updateCommandStates();
    emit activeFrameChanged(frame);
}

void MdiMainWindow::updateWindowTitle(Document* doc)
{
    setWindowTitle(doc ? QStringLiteral("%1 - KEQ").arg(doc->title()) : QStringLiteral("KEQ"));
}

QList<CommandTarget*> MdiMainWindow::routeTargets(ChildFrame* f) const
{
    // With an active frame, the order is view, document, frame, this window, then the application
    // target; with no frame, only the last two remain.
    QList<CommandTarget*> targets;
    if (f) {
        if (View* v = f->view())
            targets << v;
        if (Document* d = f->document())
            targets << d;
        targets << f;
    }
    targets << const_cast<MdiMainWindow*>(this);
    if (appTarget_)
        targets << appTarget_;
    return targets;
}

bool MdiMainWindow::routeCommand(int id)
{
    return routeCommand(id, activeFrame());
}

bool MdiMainWindow::routeCommand(int id, ChildFrame* frame)
{
    for (CommandTarget* t : routeTargets(frame)) {
        CommandState state;
        // A false return means the target does not handle the id, so the next target is asked. The
        // first target that handles it decides, even when it reports the command disabled.
        if (!t->updateCommand(id, state))
            continue;
        if (!state.enabled)
            return false;
        t->runCommand(id);
        // The command may have closed documents or opened windows.
        QTimer::singleShot(0, this, [this] { updateCommandStates(); });
        return true;
    }
    return false;
}

CommandState MdiMainWindow::commandState(int id) const
{
    return commandState(id, activeFrame());
}

CommandState MdiMainWindow::commandState(int id, ChildFrame* frame) const
{
    for (CommandTarget* t : routeTargets(frame)) {
        CommandState state;
        if (t->updateCommand(id, state))
            return state;
    }
    // A command nobody handles here is greyed, as a menu item without a
    // handler is.
    CommandState none;
    none.enabled = false;
    return none;
}

void MdiMainWindow::updateCommandStates()
{
    for (int id : actions_->ids()) {
        QAction* a = actions_->find(id);
        // Recent-file slots are skipped because their visibility and text belong to
        // rebuildRecentItems.
        if (!a || (id >= cmd::kFileMruFirst && id <= cmd::kFileMruLast))
            continue;
        const CommandState s = commandState(id);
        a->setEnabled(s.enabled);
        // The action is made checkable when the state says so or reports it checked, so a checked
        // state always shows; otherwise the check mark is not set.
        a->setCheckable(s.checkable || s.checked);
        if (a->isCheckable())
            a->setChecked(s.checked);
    }
}

void MdiMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted here; non-local URLs are filtered out only on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MdiMainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // A drop holding only non-local URLs is not accepted and emits nothing.
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        emit filesDropped(paths);
    }
}

void MdiMainWindow::showWindowManager()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Windows"));
    auto* list = new QListWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QList<ChildFrame*> all = frames();
    // The guarded copies become null when a frame is destroyed while the dialog is open, and
    // selected() skips those.
    QList<QPointer<ChildFrame>> guarded;
    for (ChildFrame* f : all) {
        // Rows follow the frames() order, so row n matches guarded[n]. The "[*]" modified-marker
        // placeholder is stripped from the shown names.
        list->addItem(f->windowTitle().remove(QStringLiteral("[*]")));
        guarded << f;
    }
    if (!all.isEmpty())
        list->setCurrentRow(0);
    auto* activate = new QPushButton(QStringLiteral("&Activate"), &dialog);
    auto* save = new QPushButton(QStringLiteral("&Save"), &dialog);
    auto* close = new QPushButton(QStringLiteral("&Close Window(s)"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, activate, save, close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    auto selected = [list, guarded] {
        QList<ChildFrame*> out;
        for (QListWidgetItem* item : list->selectedItems()) {
            const int row = list->row(item);
            if (row >= 0 && row < guarded.size() && guarded[row])
                out << guarded[row];
        }
        return out;
    };
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(activate, &QPushButton::clicked, &dialog, [&] {
        const QList<ChildFrame*> s = selected();
        if (!s.isEmpty())
            activateFrame(s.first());
        dialog.accept();
    });
    // A double-click acts as Activate, which also closes the dialog.
    connect(list, &QListWidget::itemDoubleClicked, activate, &QPushButton::click);
    connect(save, &QPushButton::clicked, &dialog, [&] {
        for (ChildFrame* f : selected()) {
            // Busy documents are skipped without a message.
            if (f->document() && !f->document()->isBusy())
                f->document()->doFileSave();
        }
    });
    connect(close, &QPushButton::clicked, &dialog, [&] {
        for (ChildFrame* f : selected())
            f->close();
        dialog.accept();
    });
    dialog.resize(420, 260);
    // The button lambdas capture the dialog and other locals by reference, which hold only while
    // this modal exec runs.
    dialog.exec();
}

} // namespace keq::ui
