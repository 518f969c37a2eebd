#pragma once
// A settings window whose Apply can set off a worker on its document (a
// long recalculation, or the Monte Carlo run of a chart showing it) keeps
// its buttons greyed while that worker reads the document.

class QWidget;

namespace keq::ui {

class AnalysisDocument;

// Greys `buttons` (and so every button inside it) while a worker reads
// `doc`, looking again every 100 ms. The buttons' own enabled states come
// back when it ends. The window's handlers still check
// AnalysisDocument::workerRunning themselves: a click can come before the
// next look.
void GreyWhileWorkerRuns(QWidget* buttons, const AnalysisDocument& doc);

// Escape in such a window while the worker runs: a Monte Carlo run stops,
// as Esc on the chart stops it (the buttons come back once it has ended); a
// recalculation runs to its end. True when a worker runs, so the key is
// used up and the window stays open.
bool EscapeWhileWorkerRuns(AnalysisDocument& doc);

} // namespace keq::ui
