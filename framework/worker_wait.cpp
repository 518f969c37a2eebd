/*
 * A timer owned by the buttons widget re-reads workerRunning every 100 ms and ends with that
 * widget; Escape asks the document to stop its run.
 */
#include "framework/worker_wait.h"

#include <QTimer>
#include <QWidget>

#include "framework/document_interfaces.h"

namespace keq::ui {

void GreyWhileWorkerRuns(QWidget* buttons, const AnalysisDocument& doc)
{
    auto* look = new QTimer(buttons);
    // The lambda keeps a reference to doc, so the document must outlive the buttons widget.
    QObject::connect(look, &QTimer::timeout, buttons,
                     [buttons, &doc] { buttons->setEnabled(!doc.workerRunning()); });
    look->start(100);
}

bool EscapeWhileWorkerRuns(AnalysisDocument& doc)
{
    if (!doc.workerRunning())
        return false;
    doc.stopMonteCarloRun();
    return true;
}

} // namespace keq::ui
