/*
 * Edits copies of several toolbar arrangements: a combo box picks the toolbar, the left list shows
 * the pool items that may still be added, and the right list mirrors the picked toolbar's items.
 * Every edit changes bars_ through items(), which refers to the toolbar at current_. fill then
 * rebuilds both lists from that data, and updateButtons enables the buttons from the new
 * selection. byId_ maps an id to its index in pool_ for lookups. arrangements hands the edited
 * lists back in their given order.
 */
#include "framework/toolbar_customize_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/dialog_units.h"

namespace keq::ui {

namespace {

// Initial size in dialog units, turned into pixels through the font's base units at the end of the
// constructor.
constexpr int kWidthDlu = 470;
constexpr int kHeightDlu = 260;

// A flat two-column list of text and id, where the text column takes the spare width.
QTreeWidget* ItemList(QWidget* parent, const QString& heading)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(2);
    list->setHeaderLabels({heading, QStringLiteral("Id")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    return list;
}

// Rows of commands without an image (and separators) get a clear one, so
// that every text stands in line.
QIcon BlankIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

} // namespace

ToolbarCustomizeDlg::ToolbarCustomizeDlg(std::vector<ToolbarItemInfo> pool,
                                         std::vector<ToolbarArrangement> bars, QWidget* parent)
    : QDialog(parent), pool_(std::move(pool)), bars_(std::move(bars))
{
    setWindowTitle(QStringLiteral("Customize"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogBaseUnits base = BaseUnitsOf(font());
    // If two pool entries share an id, emplace keeps the index of the first.
    for (size_t i = 0; i < pool_.size(); ++i)
        byId_.emplace(pool_[i].id, i);

    toolbarBox_ = new QComboBox(this);
    SetControlId(toolbarBox_, kToolbarBox);
    for (const ToolbarArrangement& bar : bars_)
        toolbarBox_->addItem(bar.name);
    auto* toolbarLabel = new QLabel(QStringLiteral("&Toolbar:"), this);
    toolbarLabel->setBuddy(toolbarBox_);

    commands_ = ItemList(this, QStringLiteral("Commands"));
    SetControlId(commands_, kCommandList);
    buttons_ = ItemList(this, QStringLiteral("Toolbar buttons"));
    SetControlId(buttons_, kButtonList);

    auto button = [&](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        b->setAutoDefault(false);
        b->setMinimumSize(DluToPixels(58, 14, base));
        return b;
    };
    add_ = button(kAdd, QStringLiteral("&Add -->"));
    remove_ = button(kRemove, QStringLiteral("<-- &Remove"));
    separator_ = button(kSeparator, QStringLiteral("&Separator"));
    up_ = button(kMoveUp, QStringLiteral("Move &Up"));
    down_ = button(kMoveDown, QStringLiteral("Move &Down"));
    QPushButton* reset = button(kReset, QStringLiteral("R&eset"));
    reset->setToolTip(QStringLiteral("Put back the toolbar's first buttons and order"));
    QPushButton* ok = button(1, QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QPushButton* cancel = button(2, QStringLiteral("Cancel"));

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(add_);
    middle->addWidget(remove_);
    middle->addSpacing(DluToPixelsY(8, base));
    middle->addWidget(separator_);
    middle->addStretch(2);

    auto* right = new QVBoxLayout;
    right->addStretch(1);
    right->addWidget(up_);
    right->addWidget(down_);
    right->addSpacing(DluToPixelsY(16, base));
    right->addWidget(reset);
    right->addStretch(2);

    auto* top = new QHBoxLayout;
    top->addWidget(toolbarLabel);
    top->addWidget(toolbarBox_, 1);
    top->addStretch(1);

    auto* lists = new QHBoxLayout;
    lists->addWidget(commands_, 1);
    lists->addLayout(middle);
    lists->addWidget(buttons_, 1);
    lists->addLayout(right);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    // selectToolbar calls setCurrentIndex only when the index differs, so this signal does not
    // fire again for the same change.
    connect(toolbarBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { selectToolbar(index); });
    connect(add_, &QPushButton::clicked, this, &ToolbarCustomizeDlg::onAdd);
    connect(remove_, &QPushButton::clicked, this, &ToolbarCustomizeDlg::onRemove);
    connect(separator_, &QPushButton::clicked, this, &ToolbarCustomizeDlg::onSeparator);
    connect(up_, &QPushButton::clicked, this, [this] { onMove(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { onMove(1); });
    connect(reset, &QPushButton::clicked, this, &ToolbarCustomizeDlg::onReset);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(commands_, &QTreeWidget::itemSelectionChanged, this,
            &ToolbarCustomizeDlg::updateButtons);
    connect(buttons_, &QTreeWidget::itemSelectionChanged, this,
            &ToolbarCustomizeDlg::updateButtons);
    // Double-clicking a command adds it, and double-clicking a button removes it.
    connect(commands_, &QTreeWidget::itemDoubleClicked, this, [this] { onAdd(); });
    connect(buttons_, &QTreeWidget::itemDoubleClicked, this, [this] { onRemove(); });

    QWidget* order[] = {toolbarBox_, commands_, add_,  remove_, separator_, buttons_,
                        up_,         down_,     reset, ok,      cancel};
    // Chains each widget to the next in the array, in Tab order.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    resize(DluToPixels(kWidthDlu, kHeightDlu, base));
    // First fill, with no button row selected.
    fill(-1);
}

std::vector<std::vector<int>> ToolbarCustomizeDlg::arrangements() const
{
    std::vector<std::vector<int>> out;
    for (const ToolbarArrangement& bar : bars_)
        out.push_back(bar.items);
    return out;
}

// Searches every toolbar, the current one included.
bool ToolbarCustomizeDlg::standsAnywhere(int id) const
{
    return std::any_of(bars_.begin(), bars_.end(), [id](const ToolbarArrangement& bar) {
        return std::find(bar.items.begin(), bar.items.end(), id) != bar.items.end();
    });
}

void ToolbarCustomizeDlg::selectToolbar(int index)
{
    // Indices outside bars_, such as -1 from an empty combo box, are ignored.
    if (index < 0 || index >= static_cast<int>(bars_.size()))
        return;
    current_ = index;
    if (toolbarBox_->currentIndex() != index)
        toolbarBox_->setCurrentIndex(index);
    fill(-1);
}

void ToolbarCustomizeDlg::fill(int selectRow)
{
    // With no toolbars, items() would index nothing, so nothing is filled.
    if (bars_.empty())
        return;
    // Remembers the selected command's id so that the same command is selected again after the
    // rebuild, if it is still listed.
    const QTreeWidgetItem* was = commands_->currentItem();
    const int wasId = was ? was->data(0, Qt::UserRole).toInt() : 0;

    const QIcon blank = BlankIcon();
    commands_->clear();
    const std::vector<int>& onBar = items();
    for (const ToolbarItemInfo& info : pool_) {
        // A command may stand on several toolbars but once on each; a
        // control stands in one place only.
        const bool placed = info.control
            ? standsAnywhere(info.id)
            : std::find(onBar.begin(), onBar.end(), info.id) != onBar.end();
        // For example, while toolbar 1 is shown, a control placed on toolbar 2 is left out of the
        // list, but a command on toolbar 2 still appears.
        if (placed)
            continue;
        auto* item = new QTreeWidgetItem(commands_, {info.text, QString::number(info.id)});
        item->setIcon(0, info.icon.isNull() ? blank : info.icon);
        item->setToolTip(0, info.tip);
        item->setData(0, Qt::UserRole, info.id);
        if (info.id == wasId)
            commands_->setCurrentItem(item);
    }

    buttons_->clear();
    for (int id : onBar) {
        QTreeWidgetItem* item = nullptr;
        if (id == 0) {
            item = new QTreeWidgetItem(buttons_, {QStringLiteral("---- Separator ----"), {}});
            item->setIcon(0, blank);
        } else {
            // An id missing from the pool shows its number as text, with a blank icon and no tip.
            const auto it = byId_.find(id);
            const ToolbarItemInfo* info = it == byId_.end() ? nullptr : &pool_[it->second];
            item = new QTreeWidgetItem(
                buttons_, {info ? info->text : QString::number(id), QString::number(id)});
            item->setIcon(0, info && !info->icon.isNull() ? info->icon : blank);
            if (info) {
                item->setToolTip(0, info->tip);
            }
        }
        item->setData(0, Qt::UserRole, id);
    }
    // A selectRow of -1, or one past the end, leaves no button selected.
    if (selectRow >= 0 && selectRow < buttons_->topLevelItemCount())
        buttons_->setCurrentItem(buttons_->topLevelItem(selectRow));
    updateButtons();
}

int ToolbarCustomizeDlg::buttonRow() const
{
    const QTreeWidgetItem* item = buttons_->currentItem();
    // A current item that is not selected counts as no selection.
    if (!item || !item->isSelected())
        return -1;
    return buttons_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}

// New items go after the selected button, or at the end.
int ToolbarCustomizeDlg::insertRow() const
{
    const int row = buttonRow();
    // With 5 buttons and row 2 selected this gives 3; with none selected it gives 5, the end.
    return row < 0 ? static_cast<int>(bars_[static_cast<size_t>(current_)].items.size()) : row + 1;
}

void ToolbarCustomizeDlg::updateButtons()
{
    const QTreeWidgetItem* command = commands_->currentItem();
    // Add needs a selected command, Up needs a row above the selection, and Down needs a row below
    // it.
    add_->setEnabled(command && command->isSelected());
    const int row = buttonRow();
    const int count = buttons_->topLevelItemCount();
    remove_->setEnabled(row >= 0);
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row + 1 < count);
}

void ToolbarCustomizeDlg::onAdd()
{
    const QTreeWidgetItem* command = commands_->currentItem();
    if (!command || !command->isSelected())
        return;
    const int row = insertRow();
    // The insert comes before fill, so fill(row) selects the new button and, when the item now
    // counts as placed, drops it from the command list.
    items().insert(items().begin() + row, command->data(0, Qt::UserRole).toInt());
    fill(row);
}

void ToolbarCustomizeDlg::onSeparator()
{
    const int row = insertRow();
    // A separator never comes from the pool, so it can be added any number of times.
    items().insert(items().begin() + row, 0);
    fill(row);
}

void ToolbarCustomizeDlg::onRemove()
{
    const int row = buttonRow();
    if (row < 0)
        return;
    items().erase(items().begin() + row);
    // Keeps the selection on the same row, or on the new last row. Removing row 4 of 5 selects row
    // 3, and removing the only item gives -1, which means no selection.
    fill(std::min(row, static_cast<int>(items().size()) - 1));
}

void ToolbarCustomizeDlg::onMove(int step)
{
    const int row = buttonRow();
    const int to = row + step;
    // Up on the first row and Down on the last do nothing.
    if (row < 0 || to < 0 || to >= static_cast<int>(items().size()))
        return;
    // The selection follows the moved item to its new row.
    std::swap(items()[static_cast<size_t>(row)], items()[static_cast<size_t>(to)]);
    fill(to);
}

void ToolbarCustomizeDlg::onReset()
{
    ToolbarArrangement& bar = bars_[static_cast<size_t>(current_)];
    // Only the current toolbar goes back to its defaults; the other toolbars keep their edits
    // except as described below.
    bar.items = bar.defaults;
    // The controls of the first order come back here from wherever they
    // were put.
    for (size_t i = 0; i < bars_.size(); ++i) {
        if (static_cast<int>(i) == current_)
            continue;
        std::vector<int>& other = bars_[i].items;
        // Drops from each other toolbar every control that the restored defaults now hold, so that
        // a control keeps one place. Separators, commands and ids unknown to the pool stay where
        // they are.
        other.erase(std::remove_if(other.begin(), other.end(),
                                   [&](int id) {
                                       const auto it = byId_.find(id);
                                       return id != 0 && it != byId_.end() &&
                                           pool_[it->second].control &&
                                           std::find(bar.items.begin(), bar.items.end(), id) !=
                                           bar.items.end();
                                   }),
                    other.end());
    }
    // Rebuilds both lists with no button selected.
    fill(-1);
}

} // namespace keq::ui
