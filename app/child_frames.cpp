#include "app/child_frames.h"

#include <QCloseEvent>
#include <QPointer>

#include "app/document_views.h"
#include "app/main_frame.h"
#include "framework/document.h"

namespace keq::app {

DocumentChildFrame::DocumentChildFrame(ui::View* view, QWidget* parent)
    : ui::ChildFrame(view, parent)
{
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { gainedFocus(); });
}

DocumentChildFrame::~DocumentChildFrame()
{
    PostActiveDocumentChanged();
}

void DocumentChildFrame::focusInEvent(QFocusEvent* event)
{
    ui::ChildFrame::focusInEvent(event);
    gainedFocus();
}

void DocumentChildFrame::gainedFocus()
{
    MainFrame* frame = MainFrame::instance();
    if (frame && frame->rangeEdited) {
        frame->rangeEdited = false;
        return;
    }
    PostActiveDocumentChanged();
}

int DocumentChildFrame::framesOfThisKind() const
{
    MainFrame* main = MainFrame::instance();
    if (!main)
        return 1;
    int count = 0;
    for (ui::ChildFrame* f : main->frames()) {
        if (f->metaObject() == metaObject() && ++count == 2)
            break;
    }
    return count;
}

void DocumentChildFrame::closeEvent(QCloseEvent* event)
{
    // A window may be asked again after its document closed it (several
    // windows of one document chosen in the Windows dialog).
    if (closed_) {
        event->accept();
        return;
    }
    // The document is closing its windows: it asked already.
    if (closingWithoutPrompt()) {
        closed_ = true;
        ui::ChildFrame::closeEvent(event);
        return;
    }
    QPointer<ui::Document> doc = document();
    if (!doc || doc->isBusy()) {
        event->ignore();
        return;
    }
    MainFrame* main = MainFrame::instance();
    if (main && framesOfThisKind() < 2)
        main->closeResultWindows(showsPortfolio());
    if (!doc->saveModifiedPrompt() || !doc) {
        event->ignore();
        return;
    }
    // The document closes every window it has, this one included; this
    // window's part of that is the close event under way here.
    doc->onCloseDocument();
    closeWithoutPrompt();
    closed_ = true;
    ui::ChildFrame::closeEvent(event);
}

} // namespace keq::app
