#pragma once
// The frame of one view inside the main window's tab groups. Closing the
// last frame of a document closes the document, after its save prompt;
// while the document is busy the close is ignored without a word (the main
// window tells the user when the whole program is asked to close).
#include <QMdiSubWindow>

#include "framework/command_target.h"

namespace keq::ui {

class Document;
class View;

class ChildFrame : public QMdiSubWindow, public CommandTarget {
    Q_OBJECT
public:
    explicit ChildFrame(View* view, QWidget* parent = nullptr);

    View* view() const { return view_; }
    Document* document() const;

    // Closes without asking (the document already agreed or is closing).
    void closeWithoutPrompt();
    // The frame is on its way out: its close was decided.
    bool isClosing() const { return closing_; }
    // Its document closes: the frame is on its way out before its own
    // close comes (the document's windows close one after another).
    void markClosing() { closing_ = true; }

    // The window title: the document title, "*" while modified, and ":n"
    // when the document has several windows.
    void updateTitle();

signals:
    void frameActivated(ChildFrame* frame);
    void frameClosed(ChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The close under way was decided by the document (closeWithoutPrompt).
    bool closingWithoutPrompt() const { return closing_; }

private:
    View* view_;
    bool closing_ = false;
};

} // namespace keq::ui
