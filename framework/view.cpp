/*
 * Registers a view with its document on construction and unregisters it on destruction if the
 * document still exists; frame walks up the parents to the nearest ChildFrame, or returns nullptr.
 */
#include "framework/view.h"

#include "framework/child_frame.h"
#include "framework/document.h"

namespace keq::ui {

View::View(Document* document, QWidget* parent) : QWidget(parent), document_(document)
{
    document_->addView(this);
}

View::~View()
{
    if (document_)
        document_->removeView(this);
}

ChildFrame* View::frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* f = qobject_cast<ChildFrame*>(w))
            return f;
    }
    return nullptr;
}

} // namespace keq::ui
