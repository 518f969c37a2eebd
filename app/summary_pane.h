#pragma once
// The "Performance Summary" pane: the active document's settings and chosen
// statistics as read-only name/value rows with a description area, a
// context menu (view full results, copy, select metrics) and a double-click
// that toggles the results window.
#include <QDockWidget>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "framework/command_target.h"

class QLabel;
class QTreeWidget;

namespace keq::ui {
class AnalysisDocument;
}

namespace keq::app {

class MainFrame;

class SummaryPane : public QDockWidget, public ui::CommandTarget {
    Q_OBJECT
public:
    explicit SummaryPane(MainFrame* frame);

    // Replaces the content: one group named by the caption, one row per
    // label (missing values and descriptions are empty).
    void FillMetrics(const std::string& caption, const std::vector<std::string>& labels,
                     const std::vector<std::string>& values,
                     const std::vector<std::string>& descriptions);
    // Rebuilds the rows from a document (an empty group while it is busy).
    void Rebuild(ui::AnalysisDocument* doc);
    // The rows as text: the caption, TAB, CR LF, then label TAB value CR LF
    // per row; Unicode, no trailing NUL.
    QString BuildClipboardText() const;

    void OnEditCopy();
    void OnSelectMetrics();
    void ToggleFullResults();

    // The results window of the active document: open?, toggle. Set by the
    // window that shows the full results.
    std::function<bool()> resultsWindowOpen;
    std::function<void()> toggleResultsWindow;

    QTreeWidget* propertyList() const { return list_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool activeDocumentIdleWithTrades() const;

    MainFrame* frame_;
    QTreeWidget* list_;
    QLabel* description_;
};

} // namespace keq::app
