#pragma once
// The document area: tabbed groups of child frames. It starts as one group;
// "New Horizontal Tab Group" and "New Vertical Tab Group" move the active
// frame into a new group below or beside the others (one direction at a
// time, as the groups share one splitter). A group that loses its last
// frame goes away.
//
// Each group keeps a current frame of its own, but only one frame of all
// the groups is active: the one a click or the keyboard focus went into
// last, whichever group it stands in. Only its tab is drawn as the active
// one. Ctrl+Tab and Ctrl+F6 (with Shift, backwards) step through the frames
// of every group in the order their tabs stand; Ctrl+F4 and Ctrl+W close
// the active frame as its close button does.
#include <QList>
#include <QPointer>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;
class QPoint;
class QSplitter;
class QTabBar;

namespace keq::ui {

class ChildFrame;

class TabGroups : public QWidget {
    Q_OBJECT
public:
    // The tab bar property the style reads: true on the group that holds
    // the active frame, false on the others.
    static constexpr const char* kActiveGroupProperty = "keqActiveTabGroup";

    explicit TabGroups(QWidget* parent = nullptr);
    ~TabGroups() override;

    void addFrame(ChildFrame* frame);
    void activateFrame(ChildFrame* frame);
    ChildFrame* activeFrame() const { return active_; }
    // All frames, starting with the active one and going round the groups
    // in tab order.
    QList<ChildFrame*> frames() const;
    int groupCount() const { return static_cast<int>(areas_.size()); }

    // Activates the frame after (step 1) or before (step -1) the active
    // one in tab order, round all the groups.
    void activateNext(int step);

    // What may be done with the active frame now.
    bool canNewGroup(Qt::Orientation orientation) const;
    void newGroup(Qt::Orientation orientation);

    // The arrangement, as the workspace keeps it: the frames of each group
    // in the order the groups and their tabs stand, how the groups stand
    // (the splitter's orientation: Qt::Horizontal side by side) and their
    // lengths along it, one for each group groupedFrames() lists.
    QList<QList<ChildFrame*>> groupedFrames() const;
    Qt::Orientation groupsOrientation() const;
    QList<int> groupLengths() const;
    // Puts the frames of groups[1..] into groups of their own beside the
    // first, in that order; frames not named stay in the first group, and
    // no group is emptied to make another. The groups made share the space
    // in proportion to their `lengths` (one for each of `groups`) when each
    // is a length that can be meant, else equally; never below a group's
    // least size.
    void arrange(const QList<QList<ChildFrame*>>& groups, Qt::Orientation orientation,
                 const QList<int>& lengths);

signals:
    void activeFrameChanged(ChildFrame* frame);
    // A file was dropped on the area.
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiArea* makeArea();
    // Moves `frame` from its group into `to`, where it is shown; `from`
    // shows its next frame.
    void moveFrame(ChildFrame* frame, QMdiArea* from, QMdiArea* to);
    QMdiArea* areaOf(const ChildFrame* frame) const;
    // The groups holding frames, in the order they stand.
    QList<QMdiArea*> filledAreas() const;
    // The frames in the order their groups and tabs stand.
    QList<ChildFrame*> framesInTabOrder() const;
    // The frame a press at `globalPos` on `pressed` goes to, or null when
    // it lies outside the groups or chooses no document.
    ChildFrame* frameUnder(QWidget* pressed, const QPoint& globalPos) const;
    void setActive(ChildFrame* frame);
    // Makes `frame` the active frame, shown in its group, with the focus
    // when `focus` (and it is not in the frame already).
    void show(ChildFrame* frame, bool focus);
    // The frame that becomes active when `frame` goes.
    ChildFrame* nextAfter(ChildFrame* frame) const;
    void settleAfterClose(QPointer<QWidget> focus);
    void onSubWindowActivated(QMdiArea* area, QMdiSubWindow* window);
    void onFocusChanged(QWidget* now);
    void frameGone(ChildFrame* frame);
    void pruneEmptyAreas();
    void markActiveGroup();

    QSplitter* splitter_;
    QList<QMdiArea*> areas_;
    QPointer<ChildFrame> active_;
    // Most recently active first; the next active frame when one closes.
    QList<QPointer<ChildFrame>> history_;
    // Above 0 while this object moves the activation or the focus itself,
    // or a close is under way.
    int quiet_ = 0;
};

} // namespace keq::ui
