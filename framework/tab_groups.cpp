#include "framework/tab_groups.h"

#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/child_frame.h"

namespace keq::ui {

namespace {

QTabBar* TabBarOf(QMdiArea* area)
{
    return area->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// The child frame `w` lies in, without leaving w's window (a menu or a
// dialog opened over a frame is not part of it).
ChildFrame* EnclosingFrame(QWidget* w)
{
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* frame = qobject_cast<ChildFrame*>(w))
            return frame;
    }
    return nullptr;
}

// Counts this object's own moves of the activation and the focus while
// they last: what Qt does on the way is not the user's choice.
class QuietScope {
public:
    explicit QuietScope(int& depth) : depth_(depth) { ++depth_; }
    ~QuietScope() { --depth_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    int& depth_;
};

// The frames of `area` in the order their tabs stand.
QList<ChildFrame*> FramesOf(const QMdiArea* area)
{
    QList<ChildFrame*> frames;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<ChildFrame*>(w))
            frames << f;
    return frames;
}

// A group's length along the splitter that can be meant: no screen is
// longer, and the lengths of any number of groups add up within an int.
constexpr int kMaxGroupLength = 1 << 16;

// The sizes `count` groups are given along `available` pixels: the
// `stored` lengths when there is one for each group and each can be meant,
// else equal shares. (The splitter shares out its length in proportion to
// them, and never leaves a group below its least size.)
QList<int> FitGroupLengths(const QList<int>& stored, int count, int available)
{
    if (count <= 0)
        return {};
    const bool sane = stored.size() == count &&
        std::all_of(stored.begin(), stored.end(),
                    [](int length) { return length >= 1 && length <= kMaxGroupLength; });
    if (sane)
        return stored;
    return QList<int>(count, std::clamp(available / count, 1, kMaxGroupLength));
}

} // namespace

TabGroups::TabGroups(QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter(Qt::Horizontal, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->setChildrenCollapsible(false);
    areas_.append(makeArea());

    // A group whose current frame does not change says nothing when a click
    // or the focus goes into it, so both are watched here.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { onFocusChanged(now); });

    const struct {
        QKeySequence keys;
        int step;
    } steps[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_F6), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), -1},
    };
    for (const auto& s : steps) {
        auto* shortcut = new QShortcut(s.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int step = s.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] { activateNext(step); });
    }
    // The close keys are the window's own, not left to the platform's key
    // bindings: X binds the standard Close to Ctrl+W alone.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (active_)
                active_->close();
        });
    }
}

TabGroups::~TabGroups()
{
    // The frames go after this object has stopped being one: their last
    // focus changes and clicks must not reach it.
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
}

QMdiArea* TabGroups::makeArea()
{
    auto* area = new QMdiArea(splitter_);
    area->setViewMode(QMdiArea::TabbedView);
    area->setTabsClosable(true);
    area->setTabsMovable(true);
    area->setDocumentMode(true);
    area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    splitter_->addWidget(area);
    connect(area, &QMdiArea::subWindowActivated, this,
            [this, area](QMdiSubWindow* window) { onSubWindowActivated(area, window); });
    return area;
}

QMdiArea* TabGroups::areaOf(const ChildFrame* frame) const
{
    if (!frame)
        return nullptr;
    for (QMdiArea* a : areas_) {
        if (a->subWindowList().contains(frame))
            return a;
    }
    return nullptr;
}

void TabGroups::addFrame(ChildFrame* frame)
{
    QMdiArea* area = areaOf(active_);
    if (!area)
        area = areas_.first();
    area->addSubWindow(frame);
    connect(frame, &ChildFrame::frameClosed, this, &TabGroups::frameGone);
    connect(frame, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &TabGroups::pruneEmptyAreas); });
    frame->showMaximized();
}

void TabGroups::setActive(ChildFrame* frame)
{
    if (frame) {
        history_.removeAll(frame);
        history_.prepend(frame);
    }
    if (active_ == frame)
        return;
    active_ = frame;
    markActiveGroup();
    emit activeFrameChanged(frame);
}

void TabGroups::activateFrame(ChildFrame* frame)
{
    if (!frame || frame->isClosing() || !areaOf(frame))
        return;
    show(frame, true);
}

void TabGroups::show(ChildFrame* frame, bool focus)
{
    {
        // Selecting the frame's tab shows the tab before it again for a
        // moment, which takes the focus on the way.
        QuietScope quiet(quiet_);
        areaOf(frame)->setActiveSubWindow(frame);
        if (focus && frame->widget() && !frame->isAncestorOf(QApplication::focusWidget()))
            frame->widget()->setFocus();
    }
    setActive(frame);
}

void TabGroups::activateNext(int step)
{
    const QList<ChildFrame*> all = framesInTabOrder();
    if (all.isEmpty())
        return;
    const qsizetype n = all.size();
    const qsizetype at = all.indexOf(active_);
    const qsizetype next = at < 0 ? 0 : ((at + step) % n + n) % n;
    activateFrame(all[next]);
}

void TabGroups::onSubWindowActivated(QMdiArea* area, QMdiSubWindow* window)
{
    // A group that does not hold the active frame switches its current
    // frame on its own (the main window was activated again, or one of its
    // frames closed): that changes what it shows, not which document is
    // active. A click on one of its tabs went through the event filter.
    auto* frame = qobject_cast<ChildFrame*>(window);
    if (quiet_ > 0 || !frame || frame->isClosing() || (active_ && areaOf(active_) != area))
        return;
    setActive(frame);
}

void TabGroups::onFocusChanged(QWidget* now)
{
    // A frame that closes may take the focus on its way out.
    ChildFrame* frame = EnclosingFrame(now);
    if (quiet_ > 0 || !frame || frame == active_ || frame->isClosing() || !areaOf(frame))
        return;
    show(frame, false);
}

ChildFrame* TabGroups::frameUnder(QWidget* pressed, const QPoint& globalPos) const
{
    if (ChildFrame* frame = EnclosingFrame(pressed))
        return areaOf(frame) ? frame : nullptr;
    for (QWidget* w = pressed; w && !w->isWindow(); w = w->parentWidget()) {
        auto* area = qobject_cast<QMdiArea*>(w->parentWidget());
        if (!area || !areas_.contains(area))
            continue;
        // The group's tab bar: the tab pressed (a drag starts there too).
        // Its scroll arrows and close buttons choose no document, whatever
        // tab stands under them; the bar beside the tabs is part of the
        // group. (A disabled arrow passes its press on to the bar.)
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            const QPoint at = bar->mapFromGlobal(globalPos);
            if (bar->childAt(at))
                return nullptr;
            const int tab = bar->tabAt(at);
            const QList<QMdiSubWindow*> windows = area->subWindowList();
            if (tab >= 0 && tab < windows.size())
                return qobject_cast<ChildFrame*>(windows[tab]);
        }
        // Elsewhere in the group: its current frame.
        return qobject_cast<ChildFrame*>(area->currentSubWindow());
    }
    return nullptr;
}

bool TabGroups::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() == window() && isAncestorOf(w)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            ChildFrame* frame = frameUnder(w, mouse->globalPosition().toPoint());
            if (frame && frame != active_)
                activateFrame(frame);
        }
    }
    return QWidget::eventFilter(watched, event);
}

ChildFrame* TabGroups::nextAfter(ChildFrame* frame) const
{
    // The last active frame of the same group, as the group shows it next;
    // when the group has no other, the last active frame of the others.
    QMdiArea* area = areaOf(frame);
    ChildFrame* elsewhere = nullptr;
    for (const QPointer<ChildFrame>& f : history_) {
        if (!f || f == frame || f->isClosing())
            continue;
        QMdiArea* in = areaOf(f);
        if (in == area)
            return f;
        if (in && !elsewhere)
            elsewhere = f;
    }
    return elsewhere;
}

void TabGroups::frameGone(ChildFrame* frame)
{
    history_.removeAll(frame);
    // The close goes on after this: the frame's group shows its next frame,
    // which takes the focus. None of that chooses the active frame: it is
    // settled once the close is over.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && frame->isAncestorOf(focus))
        focus = nullptr;
    ++quiet_;
    if (active_ == frame) {
        ChildFrame* next = nextAfter(frame);
        if (next && areaOf(next) != areaOf(frame))
            areaOf(next)->setActiveSubWindow(next);
        setActive(next);
    }
    QTimer::singleShot(0, this, [this, focus] { settleAfterClose(focus); });
}

void TabGroups::settleAfterClose(QPointer<QWidget> focus)
{
    if (--quiet_ > 0)
        return; // another close is under way; the last one settles
    if (active_ && (active_->isClosing() || !areaOf(active_)))
        setActive(nextAfter(active_));
    if (!active_)
        return;
    // The active frame's group shows it, and the focus is where it was, or
    // in the active frame when it was in the frame that went.
    QWidget* target = active_->widget();
    if (focus && (!EnclosingFrame(focus) || EnclosingFrame(focus) == active_))
        target = focus;
    {
        QuietScope quiet(quiet_);
        areaOf(active_)->setActiveSubWindow(active_);
        if (target && QApplication::focusWidget() != target)
            target->setFocus();
    }
}

QList<ChildFrame*> TabGroups::framesInTabOrder() const
{
    QList<ChildFrame*> all;
    for (const QList<ChildFrame*>& group : groupedFrames())
        all << group;
    return all;
}

QList<ChildFrame*> TabGroups::frames() const
{
    QList<ChildFrame*> all = framesInTabOrder();
    const qsizetype at = active_ ? all.indexOf(active_) : -1;
    if (at > 0)
        std::rotate(all.begin(), all.begin() + at, all.end());
    return all;
}

bool TabGroups::canNewGroup(Qt::Orientation orientation) const
{
    if (!active_)
        return false;
    // Groups stacked top to bottom are "horizontal" groups (a vertical
    // splitter); side by side ones are "vertical".
    const Qt::Orientation splitterWanted =
        orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    if (areas_.size() > 1 && splitter_->orientation() != splitterWanted)
        return false;
    QMdiArea* area = areaOf(active_);
    return area && area->subWindowList().size() > 1;
}

void TabGroups::moveFrame(ChildFrame* frame, QMdiArea* from, QMdiArea* to)
{
    // A window leaves its group restored: one that goes maximised keeps
    // the old group's maximised state and loses it at the new group's
    // first resize. The old group shows its next document maximised, as
    // the window that was shown there was; its tabs keep that state.
    frame->showNormal();
    from->removeSubWindow(frame);
    if (QMdiSubWindow* shown = from->currentSubWindow())
        shown->showMaximized();
    to->addSubWindow(frame);
    frame->showMaximized();
    to->setActiveSubWindow(frame);
}

void TabGroups::newGroup(Qt::Orientation orientation)
{
    if (!canNewGroup(orientation))
        return;
    ChildFrame* frame = active_;
    splitter_->setOrientation(orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal);
    QMdiArea* to = makeArea();
    areas_.append(to);
    {
        QuietScope quiet(quiet_);
        moveFrame(frame, areaOf(frame), to);
    }
    // The frame stays the active one; the menus and panes are told again,
    // as its window moved.
    active_ = nullptr;
    show(frame, true);
}

QList<QMdiArea*> TabGroups::filledAreas() const
{
    QList<QMdiArea*> filled;
    for (int i = 0; i < splitter_->count(); ++i) {
        auto* area = qobject_cast<QMdiArea*>(splitter_->widget(i));
        if (area && areas_.contains(area) && !FramesOf(area).isEmpty())
            filled << area;
    }
    return filled;
}

QList<QList<ChildFrame*>> TabGroups::groupedFrames() const
{
    QList<QList<ChildFrame*>> groups;
    for (QMdiArea* area : filledAreas())
        groups << FramesOf(area);
    return groups;
}

Qt::Orientation TabGroups::groupsOrientation() const
{
    return splitter_->orientation();
}

QList<int> TabGroups::groupLengths() const
{
    const QList<int> sizes = splitter_->sizes();
    QList<int> lengths;
    for (QMdiArea* area : filledAreas())
        lengths << sizes.value(splitter_->indexOf(area));
    return lengths;
}

void TabGroups::arrange(const QList<QList<ChildFrame*>>& groups, Qt::Orientation orientation,
                        const QList<int>& lengths)
{
    if (areas_.size() != 1 || groups.size() < 2)
        return;
    QMdiArea* first = areas_.first();
    ChildFrame* wasActive = active_;
    splitter_->setOrientation(orientation);
    // The lengths of the groups made, in the order of areas_.
    QList<int> made{lengths.value(0)};
    {
        QuietScope quiet(quiet_);
        for (qsizetype g = 1; g < groups.size(); ++g) {
            QMdiArea* to = nullptr;
            for (ChildFrame* f : groups[g]) {
                if (!f || areaOf(f) != first || first->subWindowList().size() < 2)
                    continue;
                if (!to) {
                    to = makeArea();
                    areas_.append(to);
                    made << lengths.value(g);
                }
                moveFrame(f, first, to);
            }
        }
    }
    if (lengths.size() != groups.size())
        made.clear();
    const QList<int> fitted =
        FitGroupLengths(made, static_cast<int>(areas_.size()),
                        orientation == Qt::Horizontal ? splitter_->width() : splitter_->height());
    QList<int> sizes;
    for (int i = 0; i < splitter_->count(); ++i) {
        const qsizetype at = areas_.indexOf(qobject_cast<QMdiArea*>(splitter_->widget(i)));
        sizes << (at >= 0 ? fitted[at] : 0);
    }
    splitter_->setSizes(sizes);
    // The frame that was active stays so, wherever it now stands.
    active_ = nullptr;
    if (wasActive)
        show(wasActive, true);
    else
        markActiveGroup();
}

void TabGroups::pruneEmptyAreas()
{
    for (int i = static_cast<int>(areas_.size()) - 1; i >= 0 && areas_.size() > 1; --i) {
        if (areas_[i]->subWindowList().isEmpty()) {
            QMdiArea* a = areas_.takeAt(i);
            a->deleteLater();
        }
    }
    markActiveGroup();
}

void TabGroups::markActiveGroup()
{
    QMdiArea* activeArea = areaOf(active_);
    for (QMdiArea* a : areas_) {
        QTabBar* bar = TabBarOf(a);
        if (!bar)
            continue;
        const bool isActive = a == activeArea;
        if (bar->property(kActiveGroupProperty).toBool() == isActive &&
            bar->property(kActiveGroupProperty).isValid())
            continue;
        bar->setProperty(kActiveGroupProperty, isActive);
        bar->update();
    }
}

} // namespace keq::ui
