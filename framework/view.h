#pragma once
// A view: one window onto a document, inside a child frame.
#include <QPointer>
#include <QWidget>

#include "framework/command_target.h"

namespace keq::ui {

class ChildFrame;
class Document;

class View : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    explicit View(Document* document, QWidget* parent = nullptr);
    ~View() override;

    Document* document() const { return document_; }
    ChildFrame* frame() const;

    // Once, after the frame was created and before it is shown.
    virtual void onInitialUpdate() { onUpdate(nullptr, 0); }
    // The document changed (`hint` says how, 0 = anything).
    virtual void onUpdate(View* sender, int hint) { update(); }

private:
    // Guarded: a closing document may go before the frame that shows it.
    QPointer<Document> document_;
};

} // namespace keq::ui
