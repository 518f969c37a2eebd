#include "framework/tab_groups.h"

#include <QMdiArea>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/child_frame.h"

namespace keq::ui {

TabGroups::TabGroups(QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter(Qt::Horizontal, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->setChildrenCollapsible(false);
    areas_.append(makeArea());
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
    connect(area, &QMdiArea::subWindowActivated, this, &TabGroups::onSubWindowActivated);
    return area;
}

void TabGroups::addFrame(ChildFrame* frame)
{
    QMdiArea* area = areas_.first();
    if (active_) {
        for (QMdiArea* a : areas_) {
            if (a->subWindowList().contains(active_))
                area = a;
        }
    }
    area->addSubWindow(frame);
    connect(frame, &ChildFrame::frameClosed, this, &TabGroups::frameGone);
    connect(frame, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &TabGroups::pruneEmptyAreas); });
    frame->showMaximized();
}

void TabGroups::activateFrame(ChildFrame* frame)
{
    for (QMdiArea* a : areas_) {
        if (a->subWindowList().contains(frame)) {
            a->setActiveSubWindow(frame);
            frame->widget()->setFocus();
        }
    }
    if (active_ != frame) {
        active_ = frame;
        emit activeFrameChanged(frame);
    }
}

void TabGroups::onSubWindowActivated(QMdiSubWindow* window)
{
    auto* frame = qobject_cast<ChildFrame*>(window);
    if (!frame || frame == active_)
        return;
    active_ = frame;
    emit activeFrameChanged(frame);
}

void TabGroups::frameGone(ChildFrame* frame)
{
    if (active_ != frame)
        return;
    active_ = nullptr;
    // The next frame in activation order becomes active; when none is
    // left, the frame has no active document.
    for (QMdiArea* a : areas_) {
        for (QMdiSubWindow* w : a->subWindowList(QMdiArea::ActivationHistoryOrder)) {
            if (w != frame && qobject_cast<ChildFrame*>(w))
                active_ = static_cast<ChildFrame*>(w);
        }
    }
    emit activeFrameChanged(active_);
}

QList<ChildFrame*> TabGroups::frames() const
{
    QList<ChildFrame*> all;
    for (QMdiArea* a : areas_) {
        for (QMdiSubWindow* w : a->subWindowList(QMdiArea::StackingOrder)) {
            auto* f = qobject_cast<ChildFrame*>(w);
            if (f && !all.contains(f))
                all.append(f);
        }
    }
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
    for (QMdiArea* a : areas_) {
        if (a->subWindowList().contains(active_))
            return a->subWindowList().size() > 1;
    }
    return false;
}

void TabGroups::newGroup(Qt::Orientation orientation)
{
    if (!canNewGroup(orientation))
        return;
    ChildFrame* frame = active_;
    splitter_->setOrientation(orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal);
    QMdiArea* from = nullptr;
    for (QMdiArea* a : areas_) {
        if (a->subWindowList().contains(frame))
            from = a;
    }
    QMdiArea* to = makeArea();
    areas_.append(to);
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
    active_ = nullptr;
    onSubWindowActivated(frame);
}

void TabGroups::pruneEmptyAreas()
{
    for (int i = static_cast<int>(areas_.size()) - 1; i >= 0 && areas_.size() > 1; --i) {
        if (areas_[i]->subWindowList().isEmpty()) {
            QMdiArea* a = areas_.takeAt(i);
            a->deleteLater();
        }
    }
}

} // namespace keq::ui
