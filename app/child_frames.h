#pragma once
// The frames of the two documents' windows: each tells the main window to
// refresh from the active document when it gains the focus (unless the main
// window's one-shot skip is set: the chart toolbar's range was just edited,
// which that refresh would undo, or the trade editor was cancelled) and
// when it goes.
//
// Closing any window of a document closes the document with all its
// windows, after the save question; while the document calculates the
// close is ignored without a word. When the window is the last of its
// kind, the equity table and results window of that kind close first (and
// stay closed when the user cancels the save question).
#include "framework/child_frame.h"

namespace keq::app {

class DocumentChildFrame : public ui::ChildFrame {
    Q_OBJECT
public:
    explicit DocumentChildFrame(ui::View* view, QWidget* parent = nullptr);
    ~DocumentChildFrame() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The result windows of this frame's document kind go (market system
    // or portfolio).
    virtual bool showsPortfolio() const = 0;

private:
    void gainedFocus();
    // The frames of this one's class in the main window, counted up to two.
    int framesOfThisKind() const;

    bool closed_ = false;
};

// One class per document kind, as the templates create them.
class KEQChildFrame : public DocumentChildFrame {
    Q_OBJECT
public:
    using DocumentChildFrame::DocumentChildFrame;

protected:
    bool showsPortfolio() const override { return false; }
};

class PortChildFrame : public DocumentChildFrame {
    Q_OBJECT
public:
    using DocumentChildFrame::DocumentChildFrame;

protected:
    bool showsPortfolio() const override { return true; }
};

} // namespace keq::app
