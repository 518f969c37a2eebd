/*
 * Lets the user choose which member equity curves of a portfolio chart are plotted, and whether
 * the portfolio's own curve is drawn. The constructor snapshots the starting display mode, three
 * chart format fields and each member's chart selection. It then mirrors the selection into flags_
 * and into the check boxes of table column 1. Check-box edits, Select All and Remove All change
 * only flags_ and enable Apply. applySelection writes flags_ to the portfolio settings and
 * refreshes the views; done() either applies once more or, on Cancel after a changing Apply,
 * restores the snapshot.
 */
#include "charts/equity_curve_selection.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charts/core/equity_chart.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "platform/paths.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"

namespace keq::charts {

EquityCurveSelectionDlg::EquityCurveSelectionDlg(ui::PortfolioDocument& doc,
                                                 EquityCurveSelectionHooks hooks, QWidget* parent)
    : QDialog(parent), doc_(doc), hooks_(std::move(hooks))
{
    setWindowTitle(QStringLiteral("Equity Curve Selection"));
    Portfolio& p = doc.portfolioObject();
    PortChartFormat& format = doc.chartFormatRecord();
    // The snapshot done() restores on Cancel. The three format fields are never edited here but
    // are still restored, on both the format and the chart.
    startDisplayMode_ = p.settings.displayMode;
    startEquityType_ = format.equityType;
    startLogScale_ = format.logScale;
    startPlotType_ = format.plotType;
    // flags_ holds 0 or 1 per member, and startSelected_ keeps the same values untouched for
    // Cancel.
    for (int i = 0; i < p.count; ++i) {
        flags_.push_back(p.settings.IsChartSelected(i));
        startSelected_.push_back(flags_.back());
    }

    plotPortfolio_ = new QCheckBox(QStringLiteral("Plot Portfolio Equity Curve"), this);
    ui::SetControlId(plotPortfolio_, 1440);
    plotPortfolio_->setChecked(startDisplayMode_ != 0);

    grid_ = new QTableWidget(p.count, 5, this);
    ui::SetControlId(grid_, 1611);
    grid_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Plot"), QStringLiteral("Market System"),
         QStringLiteral("Description"), QStringLiteral("File Location")});
    grid_->verticalHeader()->hide();
    const int widths[] = {25, 45, 100, 200, 200};
    for (int c = 0; c < 5; ++c)
        grid_->setColumnWidth(c, widths[c]);
    grid_->setSortingEnabled(false);
    // While filling_ is set, the itemChanged handler returns early, so building the table neither
    // edits flags_ nor enables Apply.
    filling_ = true;
    for (int i = 0; i < p.count; ++i) {
        const std::string path = p.settings.GetFilePath(i);
        const std::string description =
            hooks_.readDescription ? hooks_.readDescription(path) : std::string();
        // Text cells lack Qt::ItemIsEditable, so column 1's check box is the only cell the user
        // can change.
        auto text = [](const std::string& s) {
            auto* item = new QTableWidgetItem(QString::fromStdString(s));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return item;
        };
        grid_->setItem(i, 0, text(std::to_string(i + 1)));
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(flags_[i] ? Qt::Checked : Qt::Unchecked);
        grid_->setItem(i, 1, check);
        grid_->setItem(i, 2, text(PathFileName(path)));
        grid_->setItem(i, 3, text(description));
        grid_->setItem(i, 4, text(GetFolderPath(path)));
    }
    filling_ = false;
    // A long file name widens its column rather than being cut.
    grid_->resizeColumnToContents(2);
    grid_->setColumnWidth(2, std::max(widths[2], grid_->columnWidth(2)));

    auto* selectAllButton = new QPushButton(QStringLiteral("Select All"), this);
    ui::SetControlId(selectAllButton, 1101);
    auto* removeAll = new QPushButton(QStringLiteral("Remove All"), this);
    ui::SetControlId(removeAll, 1130);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    ui::SetControlId(apply_, 12321);
    // Apply stays disabled until some change reaches flags_ or the portfolio check box.
    apply_->setEnabled(false);

    auto* row = new QHBoxLayout;
    row->addWidget(selectAllButton);
    row->addWidget(removeAll);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plotPortfolio_);
    layout->addWidget(grid_, 1);
    layout->addLayout(row);
    layout->addWidget(buttons);
    resize(620, 320);

    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != 1)
            return;
        const int flag = item->checkState() == Qt::Checked ? 1 : 0;
        // Apply is enabled only when the box differs from flags_. Checking and then unchecking a
        // box leaves Apply enabled, and applySelection then finds nothing to write.
        if (flag != flags_[item->row()]) {
            flags_[item->row()] = flag;
            apply_->setEnabled(true);
        }
    });
    connect(selectAllButton, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(removeAll, &QPushButton::clicked, this, [this] { selectAll(false); });
    connect(plotPortfolio_, &QCheckBox::toggled, this, [this] { apply_->setEnabled(true); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, [this] {
        applySelection();
        apply_->setEnabled(false);
    });
}

int EquityCurveSelectionDlg::countChecked() const
{
    int n = 0;
    for (int f : flags_)
        n += f != 0;
    return n;
}

// Sets both flags_ and the check box, guarding with filling_ so the handler does not run; the
// caller decides whether to enable Apply.
void EquityCurveSelectionDlg::setRowFlag(int row, int flag)
{
    flags_[row] = flag;
    filling_ = true;
    grid_->item(row, 1)->setCheckState(flag ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

// Apply is enabled only if the call can change a row. For example, with 3 rows all checked, Select
// All sees before == 3, not below 3, so Apply stays as it was.
void EquityCurveSelectionDlg::selectAll(bool on)
{
    const int before = countChecked();
    for (int i = 0; i < static_cast<int>(flags_.size()); ++i)
        setRowFlag(i, on ? 1 : 0);
    if (on ? before < static_cast<int>(flags_.size()) : before > 0)
        apply_->setEnabled(true);
}

// Writes the dialog's state into the portfolio settings, setting changed_ only where a value
// really differs.
void EquityCurveSelectionDlg::applySelection()
{
    Portfolio& p = doc_.portfolioObject();
    const int plot = plotPortfolio_->isChecked() ? 1 : 0;
    if (plot != p.settings.displayMode) {
        p.settings.displayMode = plot;
        changed_ = true;
    }
    // Bounded by both flags_ and p.count, so a member count that differs from the snapshot cannot
    // index past either.
    for (int i = 0; i < static_cast<int>(flags_.size()) && i < p.count; ++i) {
        if (flags_[i] != p.settings.IsChartSelected(i)) {
            p.settings.SetChartSelected(i, flags_[i]);
            changed_ = true;
        }
    }
    // changed_ is never cleared, so one changing Apply keeps it true for the rest of the dialog.
    if (!changed_)
        return;
    doc_.refreshPanesFlag() = 1;
    doc_.postFrameRefresh();
    // When either panel of the chart is zoomed, the zoomOut hook runs instead of repaint. Every
    // hook is optional and checked before use.
    if (hooks_.chart && (hooks_.chart->equityZoom || hooks_.chart->sizeZoom) && hooks_.zoomOut)
        hooks_.zoomOut();
    else if (hooks_.repaint)
        hooks_.repaint();
}

// OK applies and marks the document modified only if some apply changed a setting. Cancel undoes
// earlier Applies only when changed_ is set; otherwise nothing was written.
void EquityCurveSelectionDlg::done(int result)
{
    if (result == QDialog::Accepted) {
        applySelection();
        if (changed_)
            doc_.markModified();
    } else if (changed_) {
        Portfolio& p = doc_.portfolioObject();
        PortChartFormat& format = doc_.chartFormatRecord();
        p.settings.displayMode = startDisplayMode_;
        format.logScale = startLogScale_;
        format.plotType = startPlotType_;
        format.equityType = startEquityType_;
        if (hooks_.chart) {
            hooks_.chart->logScale = startLogScale_;
            hooks_.chart->plotType = startPlotType_;
            hooks_.chart->equityType = startEquityType_;
        }
        // Restores each member's selection from the snapshot, bounded like applySelection, before
        // the panes refresh.
        for (int i = 0; i < static_cast<int>(startSelected_.size()) && i < p.count; ++i)
            p.settings.SetChartSelected(i, startSelected_[i]);
        doc_.refreshPanesFlag() = 1;
        doc_.postFrameRefresh();
        if (hooks_.repaint)
            hooks_.repaint();
    }
    QDialog::done(result);
}

} // namespace keq::charts
