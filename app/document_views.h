#pragma once
// The views of the two documents. Each recalculates its document when the
// document changes and posts the main window's refresh; it shows the main
// figures of the analysis as text. The equity chart replaces this body.
#include "framework/view.h"

namespace keq::app {

class KEQDoc;
class PortDoc;

class KEQView : public ui::View {
    Q_OBJECT
public:
    explicit KEQView(KEQDoc* doc, QWidget* parent = nullptr);
    KEQDoc* doc() const;
    void onUpdate(ui::View* sender, int hint) override;
    // The lines the view shows (tests read them).
    QStringList summaryLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recalculate();
    int lastResult_ = 0;
};

class PortView : public ui::View {
    Q_OBJECT
public:
    explicit PortView(PortDoc* doc, QWidget* parent = nullptr);
    PortDoc* doc() const;
    void onUpdate(ui::View* sender, int hint) override;
    QStringList summaryLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recalculate();
};

// Posts the main window's refresh from the active document.
void PostActiveDocumentChanged();

} // namespace keq::app
