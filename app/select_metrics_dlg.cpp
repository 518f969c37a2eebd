/*
 * MetricChooser keeps two ordered lists of metric ids, available and selected. SelectMetricsDlg
 * mirrors them in two QWListBox widgets. Each button or context-menu action reads the sorted
 * selected rows, calls the matching chooser move, rebuilds both lists with fillLists, and then
 * reselects the rows the move returned. QWListBox makes a right click select the item under it
 * before the menu opens.
 */
#include "app/select_metrics_dlg.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main_frame.h"
#include "engine/perf_stats.h"
#include "framework/dialog_units.h"
#include "framework/help_window.h"

namespace keq::app {

// Available holds every id from 0 to kMetricCount-1 that is absent from current, in ascending
// order; current is kept exactly as given.
MetricChooser::MetricChooser(const std::vector<int32_t>& current) : selected_(current)
{
    for (int32_t m = 0; m < kMetricCount; ++m) {
        if (std::find(selected_.begin(), selected_.end(), m) == selected_.end())
            available_.push_back(m);
    }
}

int MetricChooser::add(const std::vector<int>& rows, int current)
{
    if (rows.empty())
        return -1;
    const int n = static_cast<int>(available_.size());
    // The insertion point is clamped to the selected count: current 7 with 5 selected inserts at
    // 5, which is the end.
    const int insertAt = current >= 0 ? std::min(current, static_cast<int>(selected_.size())) : -1;
    // Walking rows from the back means erasing a higher index never shifts a lower one still to
    // come. Inserting each one at the same insertAt leaves them ascending: rows {1,3} at position
    // 2 insert m3 and then m1 in front of it, giving m1, m3.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= n)
            continue;
        const int32_t m = available_[static_cast<size_t>(*it)];
        available_.erase(available_.begin() + *it);
        if (insertAt >= 0)
            selected_.insert(selected_.begin() + insertAt, m);
        else
            selected_.push_back(m);
    }
    // The first requested row, clamped to the new last available row. Example: rows {2,4} out of 6
    // leave 4, so the result is 2; it is -1 once available is empty.
    return std::min(rows.front(), static_cast<int>(available_.size()) - 1);
}

int MetricChooser::remove(const std::vector<int>& rows)
{
    if (rows.empty())
        return -1;
    const int n = static_cast<int>(selected_.size());
    // The old end is captured once, so every removed metric lands at that same spot. Because rows
    // are walked backwards, they end up ascending after the existing ones: [a,b,c] with rows {0,2}
    // and available [x] gives [x,a,c].
    const size_t end = available_.size();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= n)
            continue;
        const int32_t m = selected_[static_cast<size_t>(*it)];
        selected_.erase(selected_.begin() + *it);
        available_.insert(available_.begin() + static_cast<std::ptrdiff_t>(end), m);
    }
    // This is -1 when the selected list has become empty.
    return std::min(rows.front(), static_cast<int>(selected_.size()) - 1);
}

std::vector<int> MetricChooser::moveUp(const std::vector<int>& rows)
{
    std::vector<bool> stays(selected_.size(), false);
    std::vector<int> after;
    for (int i : rows) {
        if (i < 0 || i >= static_cast<int>(selected_.size()))
            continue;
        // This depends on rows being ascending, so the row above has already been decided. Rows
        // {0,1,3}: 0 is at the top and stays, 1 is blocked by 0 and stays, and 3 swaps to 2, so
        // the result is {0,1,2}.
        const bool blocked = i == 0 || stays[static_cast<size_t>(i - 1)];
        if (blocked) {
            stays[static_cast<size_t>(i)] = true;
            after.push_back(i);
        } else {
            std::swap(selected_[static_cast<size_t>(i)], selected_[static_cast<size_t>(i - 1)]);
            after.push_back(i - 1);
        }
    }
    return after;
}

std::vector<int> MetricChooser::moveDown(const std::vector<int>& rows)
{
    const int n = static_cast<int>(selected_.size());
    std::vector<bool> stays(selected_.size(), false);
    std::vector<int> after;
    // Walked from the bottom so the row below is decided first. With n=4 and rows {1,3}, 3 stays
    // and 1 moves to 2; the descending result {3,2} is sorted to {2,3}.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int i = *it;
        if (i < 0 || i >= n)
            continue;
        const bool blocked = i == n - 1 || stays[static_cast<size_t>(i + 1)];
        if (blocked) {
            stays[static_cast<size_t>(i)] = true;
            after.push_back(i);
        } else {
            std::swap(selected_[static_cast<size_t>(i)], selected_[static_cast<size_t>(i + 1)]);
            after.push_back(i + 1);
        }
    }
    std::sort(after.begin(), after.end());
    return after;
}

QWListBox::QWListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void QWListBox::mousePressEvent(QMouseEvent* event)
{
    // A right click keeps an existing multi-selection when it lands on a selected item, and
    // otherwise replaces the selection with the clicked item. The base handler never sees right
    // presses, even on empty space.
    if (event->button() == Qt::RightButton) {
        QListWidgetItem* under = itemAt(event->position().toPoint());
        if (under) {
            if (!under->isSelected())
                clearSelection();
            under->setSelected(true);
            setCurrentItem(under, QItemSelectionModel::NoUpdate);
        }
        return;
    }
    QListWidget::mousePressEvent(event);
}

SelectMetricsDlg::SelectMetricsDlg(const std::vector<int32_t>& current, QWidget* parent)
    : QDialog(parent), chooser_(current), availableList_(new QWListBox(this)),
      selectedList_(new QWListBox(this))
{
    using namespace ui;
    setWindowTitle(QStringLiteral("Change Summary Pane Metrics"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogBaseUnits base = BaseUnitsOf(font());
    SetControlId(availableList_, 125);
    SetControlId(selectedList_, 126);

    // Every button gets the same 50 by 14 dialog-unit minimum and a control id.
    auto button = [&](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        b->setMinimumSize(DluToPixels(50, 14, base));
        return b;
    };
    QPushButton* cancel = button(2, QStringLiteral("Cancel"));
    QPushButton* ok = button(1, QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* add = button(127, QStringLiteral("Add -->"));
    QPushButton* remove = button(312, QStringLiteral("<-- Remove"));
    QPushButton* up = button(314, QStringLiteral("Move Up"));
    QPushButton* down = button(315, QStringLiteral("Move Dn"));
    QPushButton* help = button(313, QStringLiteral("Help"));
    help->setToolTip(QStringLiteral("Open Change Summary Pane Metrics help topic"));

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &SelectMetricsDlg::onAdd);
    connect(remove, &QPushButton::clicked, this, &SelectMetricsDlg::onRemove);
    connect(up, &QPushButton::clicked, this, &SelectMetricsDlg::onMoveUp);
    connect(down, &QPushButton::clicked, this, &SelectMetricsDlg::onMoveDown);
    connect(help, &QPushButton::clicked, this,
            [] { ui::ShowHelpTopic(QStringLiteral("start_mainwindow.htm")); });

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addSpacing(DluToPixelsY(30, base));
    middle->addWidget(up);
    middle->addWidget(down);
    middle->addStretch(2);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Available Metrics"), this), 0, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Selected Metrics*"), this), 0, 2, Qt::AlignHCenter);
    grid->addWidget(availableList_, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(selectedList_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("* At least one metric required"), this), 2, 2,
                    Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    // Tab order as the template lists it.
    QWidget* order[] = {cancel, ok, add, remove, up, down, help, availableList_, selectedList_};
    // Each widget is chained after the one before it.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The dialog opens at its first tab stop, as a template dialog does.
    cancel->setFocus();
    resize(DluToPixels(kWidthDlu, kHeightDlu, base));
    fillLists();
}

std::vector<int> SelectMetricsDlg::selectedRows(const QListWidget* list)
{
    std::vector<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows.push_back(list->row(item));
    // Ascending order is what the chooser moves rely on: add and remove walk it backwards, and
    // moveUp checks the row above.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SelectMetricsDlg::fillLists()
{
    // Rebuilding drops the selection, so every caller reselects afterwards.
    auto fill = [](QListWidget* list, const std::vector<int32_t>& metrics) {
        list->clear();
        for (int32_t m : metrics)
            list->addItem(QString::fromStdString(PerfStats::GetMetricName(m)));
    };
    fill(selectedList_, chooser_.selected());
    fill(availableList_, chooser_.available());
}

void SelectMetricsDlg::onAdd()
{
    const std::vector<int> rows = selectedRows(availableList_);
    if (rows.empty())
        return;
    // currentRow is -1 when the selected list has no current item, and then the metrics are
    // appended.
    const int row = chooser_.add(rows, selectedList_->currentRow());
    fillLists();
    if (row >= 0) {
        availableList_->setCurrentRow(row);
        availableList_->item(row)->setSelected(true);
    }
}

void SelectMetricsDlg::onRemove()
{
    const std::vector<int> rows = selectedRows(selectedList_);
    if (rows.empty())
        return;
    const int row = chooser_.remove(rows);
    fillLists();
    if (row >= 0) {
        selectedList_->setCurrentRow(row);
        selectedList_->item(row)->setSelected(true);
    }
}

void SelectMetricsDlg::onMoveUp()
{
    const std::vector<int> rows = selectedRows(selectedList_);
    if (rows.empty())
        return;
    const std::vector<int> after = chooser_.moveUp(rows);
    fillLists();
    for (int r : after)
        selectedList_->item(r)->setSelected(true);
    // NoUpdate moves the current item to the topmost moved row without disturbing the selection
    // just set; onMoveDown uses the bottom-most row instead.
    selectedList_->setCurrentRow(after.front(), QItemSelectionModel::NoUpdate);
}

void SelectMetricsDlg::onMoveDown()
{
    const std::vector<int> rows = selectedRows(selectedList_);
    if (rows.empty())
        return;
    const std::vector<int> after = chooser_.moveDown(rows);
    fillLists();
    for (int r : after)
        selectedList_->item(r)->setSelected(true);
    selectedList_->setCurrentRow(after.back(), QItemSelectionModel::NoUpdate);
}

void SelectMetricsDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Add Metric(s)"), this, &SelectMetricsDlg::onAdd)
        ->setStatusTip(QStringLiteral("Add selected metric(s) to list"));
    menu.addAction(QStringLiteral("Remove Metric(s)"), this, &SelectMetricsDlg::onRemove)
        ->setStatusTip(QStringLiteral("Remove selected metric(s) from list"));
    menu.addAction(QStringLiteral("Move Up"), this, &SelectMetricsDlg::onMoveUp)
        ->setStatusTip(QStringLiteral("Move selected metric up 1 position"));
    menu.addAction(QStringLiteral("Move Down"), this, &SelectMetricsDlg::onMoveDown)
        ->setStatusTip(QStringLiteral("Move selected metric down 1 position"));
    // The status tips set above are what the prompts show while the menu is open.
    MainFrame::ShowMenuPrompts(&menu);
    menu.exec(event->globalPos());
}

} // namespace keq::app
