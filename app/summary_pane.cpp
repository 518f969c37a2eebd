/*
 * Shows the active document's figures in a dock pane as a tree with one bold group of label/value
 * rows, plus a label beneath that shows the current row's name and description. Rebuild picks the
 * row builder by document type and passes the rows to FillMetrics; the constructor calls
 * FillMetrics with empty lists. Copy, metric selection and the results-window toggle are
 * registered as commands, and the context menu and double-click both reach them. The results
 * window is reached only through the resultsWindowOpen and toggleResultsWindow callbacks.
 */
#include "app/summary_pane.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_globals.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/select_metrics_dlg.h"
#include "framework/clipboard.h"
#include "framework/dialog_units.h"
#include "reports/portfolio_tables_report.h"
#include "reports/summary_rows.h"
#include "resources/command_ids.h"

namespace keq::app {

SummaryPane::SummaryPane(MainFrame* frame)
    : QDockWidget(QStringLiteral("Performance Summary"), frame), frame_(frame),
      list_(new QTreeWidget), description_(new QLabel)
{
    setObjectName(QStringLiteral("SummaryPane"));
    ui::SetControlId(list_, 2);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    list_->header()->hide();
    list_->setRootIsDecorated(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The filter sits on the viewport because the tree's mouse events arrive there; eventFilter
    // turns double-clicks on it into ToggleFullResults.
    list_->viewport()->installEventFilter(this);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    description_->setMargin(4);
    // Four rows of text for the description.
    description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * 4 + 8);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(list_);
    splitter->addWidget(description_);
    // Only the list gets stretch, so extra height goes to the rows while the description keeps its
    // minimum.
    splitter->setStretchFactor(0, 1);
    setWidget(splitter);

    // FillMetrics stores each row's description under Qt::UserRole in column 0; the group row has
    // none, so it shows its caption alone. Both parts are escaped, so markup in a label shows as
    // literal text.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) {
            description_->clear();
            return;
        }
        const QString description = item->data(0, Qt::UserRole).toString();
        description_->setText(QStringLiteral("<b>%1</b><br>%2")
                                  .arg(item->text(0).toHtmlEscaped(), description.toHtmlEscaped()));
    });

    onCommand(
        cmd::kEditCopy, [this] { OnEditCopy(); },
        [this](ui::CommandState& s) { s.enabled = activeDocumentIdleWithTrades(); });
    onCommand(cmd::kSummarySelectMetrics, [this] { OnSelectMetrics(); });
    onCommand(
        cmd::kSummaryViewFullResults, [this] { ToggleFullResults(); },
        [this](ui::CommandState& s) {
            // An unset resultsWindowOpen counts as closed. With the window open the toggle stays
            // enabled even for a busy document or one with no trades, so an open window can always
            // be closed.
            const bool open = resultsWindowOpen && resultsWindowOpen();
            s.enabled = toggleResultsWindow && (activeDocumentIdleWithTrades() || open);
            s.checkable = true;
            s.checked = open;
        });
    // The pane starts as one group with an empty caption and no rows.
    FillMetrics({}, {}, {}, {});
}

void SummaryPane::FillMetrics(const std::string& caption, const std::vector<std::string>& labels,
                              const std::vector<std::string>& values,
                              const std::vector<std::string>& descriptions)
{
    list_->clear();
    auto* group = new QTreeWidgetItem(list_, {QString::fromStdString(caption), QString()});
    group->setFirstColumnSpanned(true);
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
    for (size_t k = 0; k < labels.size(); ++k) {
        // Shorter value or description lists leave cells empty: with 3 labels and 2 values, the
        // third row's value is blank. Entries beyond the label count are ignored.
        const QString value = k < values.size() ? QString::fromStdString(values[k]) : QString();
        auto* row = new QTreeWidgetItem(group, {QString::fromStdString(labels[k]), value});
        row->setData(0, Qt::UserRole,
                     k < descriptions.size() ? QString::fromStdString(descriptions[k]) : QString());
        row->setToolTip(1, value);
    }
    list_->expandAll();
}

void SummaryPane::Rebuild(ui::AnalysisDocument* doc)
{
    std::string caption;
    std::vector<std::string> labels, values, descriptions;
    // A busy document leaves the caption and lists empty, so FillMetrics shows an empty group
    // rather than figures that are still being computed.
    if (auto* ms = dynamic_cast<KEQDoc*>(doc)) {
        if (!ms->isBusy())
            BuildSummaryRows(ms->marketSystem, ms->documentTitle(), ms->summaryMetrics, caption,
                             labels, values, descriptions);
    } else if (auto* pf = dynamic_cast<PortDoc*>(doc)) {
        if (!pf->isBusy())
            BuildPortfolioSummaryRows(*pf->portfolio, pf->documentTitle(), pf->summaryMetrics,
                                      caption, labels, values, descriptions);
    }
    FillMetrics(caption, labels, values, descriptions);
}

QString SummaryPane::BuildClipboardText() const
{
    QString text;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = list_->topLevelItem(i);
        // The group row's column 1 is empty, so its line is the caption, TAB, CR LF.
        text += group->text(0) + '\t' + group->text(1) + QStringLiteral("\r\n");
        for (int k = 0; k < group->childCount(); ++k) {
            const QTreeWidgetItem* row = group->child(k);
            text += row->text(0) + '\t' + row->text(1) + QStringLiteral("\r\n");
        }
    }
    return text;
}

bool SummaryPane::activeDocumentIdleWithTrades() const
{
    ui::Document* d = frame_->activeDocument();
    if (auto* ms = qobject_cast<KEQDoc*>(d))
        return !ms->isBusy() && ms->marketSystem.sequence.orderLength >= 1;
    if (auto* pf = qobject_cast<PortDoc*>(d))
        return !pf->isBusy() && pf->combined().sequence.orderLength >= 1;
    return false;
}

void SummaryPane::OnEditCopy()
{
    ui::CopyTextToClipboard(BuildClipboardText());
}

void SummaryPane::ToggleFullResults()
{
    const bool open = resultsWindowOpen && resultsWindowOpen();
    // This repeats the command's enable rule because a double-click calls here directly, without
    // the command state being checked.
    if (!toggleResultsWindow || (!open && !activeDocumentIdleWithTrades()))
        return;
    toggleResultsWindow();
}

void SummaryPane::OnSelectMetrics()
{
    ui::Document* d = frame_->activeDocument();
    auto* doc = dynamic_cast<ui::AnalysisDocument*>(d);
    if (!doc)
        return;
    SelectMetricsDlg dialog(doc->summaryMetricList(), this);
    // A cancel or an empty selection leaves the document, the defaults and the rows unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selected().empty())
        return;
    doc->summaryMetricList() = dialog.selected();
    // The choice also becomes the default list and is saved after the rebuild. The document is
    // marked modified because its own metric list changed.
    DefaultMetrics() = dialog.selected();
    Rebuild(doc);
    SaveDefaultMetrics();
    doc->markModified();
}

void SummaryPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    ui::ActionManager* actions = frame_->actions();
    // A 0 in this list marks where a separator goes.
    for (int id : {int(cmd::kSummaryViewFullResults), int(cmd::kEditCopy), 0,
                   int(cmd::kSummarySelectMetrics)}) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        ui::CommandState state;
        // Each item takes its enabled, checkable and checked state from the updaters registered in
        // the constructor, read at the moment the menu is built.
        updateCommand(id, state);
        // Mnemonic ampersands are stripped from the shared action texts, and the copy item is
        // relabelled.
        QAction* a = menu.addAction(actions->action(id)->text().remove(QStringLiteral("&")));
        if (id == cmd::kEditCopy)
            a->setText(QStringLiteral("Copy"));
        a->setStatusTip(ui::ActionManager::statusPrompt(id));
        a->setEnabled(state.enabled);
        a->setCheckable(state.checkable);
        a->setChecked(state.checked);
        // Triggering goes back through runCommand, so the menu runs the same handler as every
        // other route to the command.
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    }
    MainFrame::ShowMenuPrompts(&menu);
    menu.exec(event->globalPos());
}

bool SummaryPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick)
        ToggleFullResults();
    // The base result is returned, so a double-click still reaches the tree after the toggle.
    return QDockWidget::eventFilter(watched, event);
}

} // namespace keq::app
