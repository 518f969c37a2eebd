#include "framework/child_frame.h"

#include <QCloseEvent>
#include <QMenu>

#include "framework/document.h"
#include "framework/view.h"

namespace keq::ui {

ChildFrame::ChildFrame(View* view, QWidget* parent) : QMdiSubWindow(parent), view_(view)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window closes the active frame on the close keys; the
    // frame's own binding of them would make the keys ambiguous.
    if (QMenu* menu = systemMenu()) {
        for (QAction* action : menu->actions()) {
            if (action->shortcuts().isEmpty())
                continue;
            action->setShortcuts({});
            // Its item still names the key that does it.
            action->setText(action->text() + QStringLiteral("\tCtrl+F4"));
        }
    }
    setWidget(view);
    Document* doc = view->document();
    connect(doc, &Document::titleChanged, this, &ChildFrame::updateTitle);
    connect(doc, &Document::modifiedChanged, this, &ChildFrame::updateTitle);
    updateTitle();
}

Document* ChildFrame::document() const
{
    return view_ ? view_->document() : nullptr;
}

void ChildFrame::updateTitle()
{
    Document* doc = document();
    if (!doc)
        return;
    QString title = doc->title();
    const int count = static_cast<int>(doc->views().size());
    if (count > 1) {
        const int index = static_cast<int>(doc->views().indexOf(view_)) + 1;
        title += QStringLiteral(":%1").arg(index);
    }
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(doc->isModified());
}

void ChildFrame::closeWithoutPrompt()
{
    closing_ = true;
    close();
}

void ChildFrame::closeEvent(QCloseEvent* event)
{
    Document* doc = document();
    if (!closing_ && doc) {
        if (doc->isBusy()) {
            event->ignore();
            return;
        }
        if (doc->views().size() == 1) {
            if (!doc->saveModifiedPrompt()) {
                event->ignore();
                return;
            }
            closing_ = true;
            emit frameClosed(this);
            doc->onCloseDocument();
            QMdiSubWindow::closeEvent(event);
            return;
        }
    }
    closing_ = true;
    emit frameClosed(this);
    // The document stops counting this window at once, not when the
    // window object is finally deleted.
    if (doc && view_)
        doc->removeView(view_);
    QMdiSubWindow::closeEvent(event);
    if (doc) {
        for (View* v : doc->views()) {
            if (ChildFrame* f = v->frame())
                f->updateTitle();
        }
    }
}

} // namespace keq::ui
