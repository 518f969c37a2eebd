#pragma once
// The frames of the two documents' windows: each tells the main window to
// refresh from the active document when it gains the focus (unless the
// chart toolbar's range was just edited, which that refresh would undo)
// and when it goes.
#include "framework/child_frame.h"

namespace keq::app {

class DocumentChildFrame : public ui::ChildFrame {
    Q_OBJECT
public:
    explicit DocumentChildFrame(ui::View* view, QWidget* parent = nullptr);
    ~DocumentChildFrame() override;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void gainedFocus();
};

// One class per document kind, as the templates create them.
class KEQChildFrame : public DocumentChildFrame {
    Q_OBJECT
public:
    using DocumentChildFrame::DocumentChildFrame;
};

class PortChildFrame : public DocumentChildFrame {
    Q_OBJECT
public:
    using DocumentChildFrame::DocumentChildFrame;
};

} // namespace keq::app
