#pragma once
// The document area: tabbed groups of child frames. It starts as one group;
// "New Horizontal Tab Group" and "New Vertical Tab Group" move the active
// frame into a new group below or beside the others (one direction at a
// time, as the groups share one splitter). A group that loses its last
// frame goes away.
#include <QList>
#include <QPointer>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;
class QSplitter;

namespace keq::ui {

class ChildFrame;

class TabGroups : public QWidget {
    Q_OBJECT
public:
    explicit TabGroups(QWidget* parent = nullptr);

    void addFrame(ChildFrame* frame);
    void activateFrame(ChildFrame* frame);
    ChildFrame* activeFrame() const { return active_; }
    // All frames, starting with the active one and going round the groups
    // in tab order.
    QList<ChildFrame*> frames() const;
    int groupCount() const { return static_cast<int>(areas_.size()); }

    // What may be done with the active frame now.
    bool canNewGroup(Qt::Orientation orientation) const;
    void newGroup(Qt::Orientation orientation);

signals:
    void activeFrameChanged(ChildFrame* frame);
    // A file was dropped on the area.
    void filesDropped(const QStringList& paths);

private:
    QMdiArea* makeArea();
    void onSubWindowActivated(QMdiSubWindow* window);
    void frameGone(ChildFrame* frame);
    void pruneEmptyAreas();

    QSplitter* splitter_;
    QList<QMdiArea*> areas_;
    QPointer<ChildFrame> active_;
};

} // namespace keq::ui
