#include "app/child_frames.h"

#include "app/chart_toolbar.h"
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
    ChartToolbar* toolbar = frame ? frame->chartToolbar() : nullptr;
    if (toolbar && toolbar->rangeEdited) {
        toolbar->rangeEdited = false;
        return;
    }
    PostActiveDocumentChanged();
}

} // namespace keq::app
