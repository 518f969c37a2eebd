/*
 * Edits a working copy of a market system's trades in a grid, and writes it back only when OK is
 * pressed. The constructor builds a TradeWorkingList from the system's sequence and shows it
 * through EditAddTradesModel, with EditorDelegate and EditorGrid handling cell editing. Buttons
 * and the context menu call list operations, then reset the model and reselect rows, because a
 * reset drops the selection. accept() writes the list back, marks the document modified and
 * updates its views; Cancel simply drops the list. An application-wide event filter, installed in
 * the constructor and removed in the destructor, routes the Delete and Return keys.
 */
#include "dialogs/edit_add_trades_dlg.h"

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/core/field_values.h"
#include "dialogs/set_date_range_dlg.h"
#include "dialogs/tools/core/date_spread.h"
#include "dialogs/tools/core/trade_write_back.h"
#include "engine/market_system.h"
#include "framework/clipboard.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/help_window.h"
#include "framework/message_box_qt.h"
#include "platform/paths.h"

namespace keq::ui {

using tools::EditorColumn;

namespace {

// A function-local static, so every dialog shares one handler. It stays empty until
// SetTradeTableReportHandler assigns one, and an empty handler tests false, which disables Save to
// File and Print.
TradeTableReportHandler& ReportHandler()
{
    static TradeTableReportHandler handler;
    return handler;
}

// An undated trade shows as the current time, so its picker opens on now. setModelData's
// untouched-editor check keeps that time from being stored.
QDateTime ToQDateTime(const OleDate& d)
{
    if (!d.isValid())
        return QDateTime::currentDateTime();
    return QDateTime(QDate(d.year(), d.month(), d.day()), QTime(d.hour(), d.minute(), d.second()));
}

// The picker shows no seconds, but the trade's stay what they were.
OleDate FromQDateTime(const QDateTime& t)
{
    return OleDate::fromParts(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                              t.time().minute(), t.time().second());
}

// The value an editor opened with, to tell an untouched editor.
constexpr const char* kEditorOpenedWith = "keqOpenedWith";

// What the editor shows: a picker's date-time, a list's item, a field's text.
QVariant EditorValue(const QWidget* editor)
{
    // Reads the widget class's user property, so one comparison in setModelData covers pickers,
    // lists and text fields alike.
    return editor->metaObject()->userProperty().read(editor);
}

const QStringList& LongShortItems()
{
    // The item order is the stored value: setEditorData maps a negative direction to item 1
    // (Short) and anything else to item 0 (Long).
    static const QStringList items{QStringLiteral("Long"), QStringLiteral("Short")};
    return items;
}

const QStringList& TradeTypeItems()
{
    // Item indices 0 to 3 are the trade type values: setEditorData clamps into that range and
    // setModelData stores the chosen index.
    static const QStringList items{QStringLiteral("Regular"), QStringLiteral("Cost/Fee"),
                                   QStringLiteral("Add/With Amt"), QStringLiteral("Add/With Pct")};
    return items;
}

// Date-and-time pickers for the two date columns and fixed lists for
// Long/Short and Trade Type; the plain text editor elsewhere.
class EditorDelegate : public QStyledItemDelegate {
public:
    EditorDelegate(tools::TradeWorkingList& list, QObject* parent)
        : QStyledItemDelegate(parent), list_(list)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        switch (index.column()) {
            case tools::GridEntryDate:
            case tools::GridExitDate: {
                auto* e = new QDateTimeEdit(parent);
                e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
                e->setCalendarPopup(true);
                return e;
            }
            case tools::GridLongShort:
            case tools::GridTradeType: {
                auto* c = new QComboBox(parent);
                c->addItems(index.column() == tools::GridLongShort ? LongShortItems()
                                                                   : TradeTypeItems());
                return c;
            }
            default:
                return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const int row = index.row();
        // A row outside the working list leaves the editor as it was created.
        if (row < 0 || row >= list_.count())
            return;
        const Trade& t = list_.trade(row);
        if (auto* e = qobject_cast<QDateTimeEdit*>(editor)) {
            e->setDateTime(
                ToQDateTime(index.column() == tools::GridEntryDate ? t.entryDate : t.exitDate));
        } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
            // For example, a direction of -1 selects Short and 0 selects Long, while a trade type
            // of 5 is clamped and shows as item 3, Add/With Pct.
            c->setCurrentIndex(index.column() == tools::GridLongShort
                                   ? (t.direction < 0 ? 1 : 0)
                                   : std::clamp(t.tradeType, 0, 3));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
        // Recorded after filling, so the value describes what the user first saw, not the editor's
        // empty state.
        editor->setProperty(kEditorOpenedWith, EditorValue(editor));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        // An editor left as it opened stores nothing. What it shows is not
        // always the trade's value: an undated trade's picker starts on
        // today, a price is shown converted and to 7 digits, a profit/loss
        // to the locale's decimals, a trade without direction as "Long".
        if (EditorValue(editor) == editor->property(kEditorOpenedWith))
            return;
        if (auto* e = qobject_cast<QDateTimeEdit*>(editor)) {
            // The QDateTime goes to setData, which converts it back through FromQDateTime.
            model->setData(index, e->dateTime(), Qt::EditRole);
        } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
            // The list receives the item index, and SetChoice interprets it by column.
            model->setData(index, c->currentIndex(), Qt::EditRole);
        } else {
            // Text editors pass their string, which setData parses through the list.
            QStyledItemDelegate::setModelData(editor, model, index);
        }
    }

private:
    // The dialog's working list. The delegate is parented to the grid inside the dialog, so the
    // list outlives it.
    tools::TradeWorkingList& list_;
};

// The grid with access to its open cell editor.
//
// A click on a cell that is already selected opens its editor a
// double-click interval later (a double click opens it at once). Typing
// within that interval goes to the clicked cell at once. Typing never
// searches the grid for a row: the search would move the cell that a
// pending editor opens on, and the typed value would land in another trade.
class EditorGrid : public QTableView {
public:
    using QTableView::edit;
    using QTableView::QTableView;
    // Checked by the click, timer and key paths, so a second editor is never opened over an open
    // one.
    bool editing() const { return state() == EditingState; }
    void keyboardSearch(const QString&) override { }
    // Ends an open editor, storing its text or dropping it.
    void endEdit(bool store)
    {
        // The open editor is the viewport child that holds focus. If focus sits outside the grid,
        // for example on a button, the walk ends at null and the editor stays open.
        if (!editing())
            return;
        QWidget* editor = QApplication::focusWidget();
        while (editor && editor->parentWidget() != viewport())
            editor = editor->parentWidget();
        if (!editor)
            return;
        // commitData runs the delegate's setModelData, so its untouched check and number parsing
        // still apply. NoHint closes the editor without moving to another cell.
        if (store)
            commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    // The selection must be read before the base class handles the press, because that press
    // selects the cell and would make every click look like a click on a selected cell.
    void mousePressEvent(QMouseEvent* event) override
    {
        // A new press cancels an edit still pending from an earlier click.
        pendingEdit_.stop();
        const QModelIndex index = indexAt(event->position().toPoint());
        pressed_ = index;
        pressedSelected_ = event->button() == Qt::LeftButton &&
            event->modifiers() == Qt::NoModifier && index.isValid() && !editing() &&
            selectionModel()->isSelected(index);
        QTableView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool again = pressedSelected_ && event->button() == Qt::LeftButton;
        pressedSelected_ = false;
        QTableView::mouseReleaseEvent(event);
        // The edit is armed only if the release lands on the pressed cell and that cell is
        // current. For example, pressing on row 3 and dragging to row 5 arms nothing.
        if (again && index.isValid() && pressed_ == index && index == currentIndex() &&
            !editing()) {
            clicked_ = index;
            // QBasicTimer delivers to timerEvent once the double-click interval has passed, unless
            // a double click, key or press stops it first.
            pendingEdit_.start(QApplication::doubleClickInterval(), this);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt sends the second press of a double click here rather than to mousePressEvent, so the
        // pending edit is stopped here. The base class then opens the editor at once.
        pendingEdit_.stop();
        QTableView::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // The view then opens the editor of the current cell, the clicked
        // one, with this key.
        pendingEdit_.stop();
        QTableView::keyPressEvent(event);
    }
    // Refusing the edit lets the key fall through to the view's normal handling, such as
    // navigation.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // A key edits only a selected cell. A cleared selection (a header
        // click, a click beside the grid) keeps a current cell, which the
        // user no longer sees chosen.
        if ((trigger == AnyKeyPressed || trigger == EditKeyPressed) &&
            !selectionModel()->isSelected(index))
            return false;
        // Double clicks and the timer's plain edit() call (all triggers) pass through unchecked.
        return QTableView::edit(index, trigger, event);
    }
    void timerEvent(QTimerEvent* event) override
    {
        // Timers the view starts for itself still go to the base class.
        if (event->timerId() != pendingEdit_.timerId()) {
            QTableView::timerEvent(event);
            return;
        }
        pendingEdit_.stop();
        // A key or click made during the interval may have moved the current cell or opened an
        // editor, and then nothing opens.
        if (clicked_.isValid() && clicked_ == currentIndex() && !editing())
            edit(clicked_);
    }

private:
    QBasicTimer pendingEdit_;
    // Persistent indexes, so a model reset between press, release and timer makes them invalid
    // rather than pointing at another trade.
    QPersistentModelIndex pressed_;
    QPersistentModelIndex clicked_;
    bool pressedSelected_ = false;
};

} // namespace

// Replaces the handler for every dialog. Save to File calls it with 0 and Print with 1.
void SetTradeTableReportHandler(TradeTableReportHandler handler)
{
    ReportHandler() = std::move(handler);
}

// ---- model ----------------------------------------------------------------

EditAddTradesModel::EditAddTradesModel(tools::TradeWorkingList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list)
{
}

// A flat table: any valid parent has no rows, and the same holds in columnCount.
int EditAddTradesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.count();
}

int EditAddTradesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : tools::kEditorColumnCount;
}

QVariant EditAddTradesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Display and edit both use the list's formatted text, so a text editor opens on the value
    // exactly as shown.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(list_.CellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole) {
        const int c = index.column();
        if (c == tools::GridSymbol || c == tools::GridLongShort || c == tools::GridTradeType ||
            c == tools::GridEntryDate || c == tools::GridExitDate)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

// Routes the edit by column to the list and returns true only when the list reports the value
// stored. A refused or unchanged edit emits nothing.
bool EditAddTradesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int row = index.row(), c = index.column();
    bool stored = false;
    if (c == tools::GridEntryDate || c == tools::GridExitDate) {
        stored = list_.SetDate(row, c, FromQDateTime(value.toDateTime()));
    } else if (c == tools::GridLongShort || c == tools::GridTradeType) {
        stored = list_.SetChoice(row, c, value.toInt());
    } else {
        // Only Refused shows the message. Any other outcome that is not Stored returns false
        // silently.
        const tools::CellEdit edit = list_.ApplyEdit(row, c, value.toString().toStdString());
        // A number that cannot be read whole: the cell keeps its value.
        if (edit == tools::CellEdit::Refused)
            ShowMessageBox(QString::fromLatin1(EditAddTradesDlg::kCaption),
                           QString::fromLatin1(dlg::kEnterNumber), MbOk, MbIconExclamation);
        stored = edit == tools::CellEdit::Stored;
    }
    if (stored)
        emit dataChanged(this->index(row, 0), this->index(row, tools::kEditorColumnCount - 1));
    return stored;
}

QVariant EditAddTradesModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return QString::fromLatin1(tools::EditorColumnHeader(section));
    // Row headers stay blank; the Trade column carries the numbering.
    return QString();
}

Qt::ItemFlags EditAddTradesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Every column but Trade is editable.
    if (index.isValid() && index.column() != tools::GridTrade)
        f |= Qt::ItemIsEditable;
    return f;
}

// The list is changed directly, so a reset makes the view re-read the counts and texts. It also
// invalidates persistent indexes and clears the selection, so callers reselect afterwards.
void EditAddTradesModel::reload()
{
    beginResetModel();
    endResetModel();
}

// ---- dialog ---------------------------------------------------------------

EditAddTradesDlg::EditAddTradesDlg(MarketSystemDocument& doc, QWidget* parent)
    : QDialog(parent), doc_(doc)
{
    // Set for the dialog's life. Only accept() turns it back off before updating the views; Cancel
    // leaves it set.
    doc.suppressNextFrameRefresh(true);
    MarketSystem& ms = doc.system();
    // A working copy: the system's sequence stays untouched until accept().
    list_ = tools::TradeWorkingList::FromSequence(ms.sequence, ms.accountLcid);
    // The initial choice offered by the Set Date Range dialog. It changes only when that dialog's
    // dates are applied.
    dateChoice_ = list_.AverageTradeLength();

    title_ = QString::fromLatin1(kCaption);
    const QString docTitle = QString::fromStdString(PathFileName(doc.documentTitle()));
    if (!docTitle.isEmpty())
        title_ += QStringLiteral(": ") + docTitle;
    setWindowTitle(title_);
    setSizeGripEnabled(true);
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);

    model_ = new EditAddTradesModel(list_, this);
    grid_ = new EditorGrid(this);
    SetControlId(grid_, kGrid);
    grid_->setModel(model_);
    // Parented to the grid, so the delegate is deleted with it.
    grid_->setItemDelegate(new EditorDelegate(list_, grid_));
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A click on a selected cell is the grid's own (EditorGrid).
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->setSortingEnabled(false);
    // Fixed rows, six pixels taller than the font.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The template's widths, widened where this font's dates and type names
    // would not fit them.
    const QFontMetrics fm(grid_->font());
    for (int c = 0; c < tools::kEditorColumnCount; ++c) {
        int width = tools::EditorColumnWidth(c);
        if (c == tools::GridEntryDate || c == tools::GridExitDate)
            width = std::max(width,
                             fm.horizontalAdvance(QStringLiteral("12/30/2022 12:45:00 PM")) + 12);
        else if (c == tools::GridTradeType)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("Add/With Amt")) + 12);
        grid_->setColumnWidth(c, width);
    }
    // Row headers select whole rows; the Trade column already numbers them.
    grid_->verticalHeader()->setMinimumWidth(14);
    // A header click clears the selection; the grid is never sorted.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int) { grid_->clearSelection(); });

    struct ButtonSpec {
        int id;
        const char* text;
        const char* tip;
    };
    // The array order is relied on below: index 4 gets the extra gap, index 5 is OK and becomes
    // the default, and index 6 is Cancel.
    const ButtonSpec specs[] = {
        {kAddTrade, "Add Trade", "Add new trade at selected location."},
        {kCopyTrades, "Copy Trade(s)",
         "Copy selected trade(s). Use \"Insert\" button to insert copied trades at selected "
         "location."},
        {kInsertTrades, "Insert Trade(s)", "Insert copied trades at selected location."},
        {kDelete, "Delete", "Deleted selected item(s) or trade(s)."},
        {kSetDateRange, "Set Date Range...", "Set entry and exit dates to a specified range."},
        {kOk, "OK", "Close window and save changes."},
        {kCancel, "Cancel", "Close window and discard changes."},
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    QPushButton* buttons[7];
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(specs[i].text), this);
        b->setToolTip(QString::fromUtf8(specs[i].tip));
        // With auto-default off, focusing a button does not make it take Return from OK.
        b->setAutoDefault(false);
        SetControlId(b, specs[i].id);
        buttons[i] = b;
        // The layout already puts 6 between widgets, so 14 more makes a 20-pixel gap.
        if (i == 4) // Set Date Range... stands 2m right of Delete
            row->addSpacing(20 - 6);
        if (i == 5)
            row->addStretch(1);
        row->addWidget(b);
    }
    buttons[5]->setDefault(true);
    connect(buttons[0], &QPushButton::clicked, this, &EditAddTradesDlg::addTrade);
    connect(buttons[1], &QPushButton::clicked, this, &EditAddTradesDlg::copyTrades);
    connect(buttons[2], &QPushButton::clicked, this, &EditAddTradesDlg::insertTrades);
    connect(buttons[3], &QPushButton::clicked, this, &EditAddTradesDlg::deleteSelection);
    connect(buttons[4], &QPushButton::clicked, this, &EditAddTradesDlg::setDateRange);
    connect(buttons[5], &QPushButton::clicked, this, &EditAddTradesDlg::accept);
    connect(buttons[6], &QPushButton::clicked, this, &EditAddTradesDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(grid_, 1);
    layout->addLayout(row);

    // Tab order runs from the grid through the buttons, left to right.
    setTabOrder(grid_, buttons[0]);
    for (int i = 0; i < 6; ++i)
        setTabOrder(buttons[i], buttons[i + 1]);

    // Ctrl+C copies the table as Copy Table does; an open cell editor
    // keeps it for its own text.
    auto* copy = new QAction(this);
    copy->setObjectName(QStringLiteral("cmd57634"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &EditAddTradesDlg::copyTable);
    addAction(copy);

    // The Delete key runs Delete anywhere in the window, an open cell
    // editor included; Return in an open editor stores its cell.
    qApp->installEventFilter(this);
    // The size is given in dialog units and converted with the dialog font's base units.
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)));
}

EditAddTradesDlg::~EditAddTradesDlg()
{
    // Must undo the constructor's installation before the dialog is destroyed.
    qApp->removeEventFilter(this);
}

bool EditAddTradesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A window opened from here, such as the date range dialog or a message box, is active
    // instead, so its keys pass untouched.
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Delete && w && (w == this || isAncestorOf(w))) {
            // The half-typed text of an open editor is dropped.
            static_cast<EditorGrid*>(grid_)->endEdit(false);
            grid_->setFocus();
            // Returning true consumes the key, so an open editor never deletes a character.
            deleteSelection();
            return true;
        }
        // Stored here, so that the key does not go on to the default
        // button and close the window.
        auto* grid = static_cast<EditorGrid*>(grid_);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && w && grid->editing() &&
            grid->viewport()->isAncestorOf(w)) {
            grid->endEdit(true);
            grid_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Only releases over the dialog's own background arrive here; the grid and the buttons take their
// own releases.
void EditAddTradesDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // A release on the window itself, outside the grid and the buttons.
    if (event->button() == Qt::LeftButton)
        grid_->clearSelection();
    QDialog::mouseReleaseEvent(event);
}

// Returns -1 with no selection, and the current cell's row when that cell is selected. Otherwise
// it returns the topmost selected row; for example, rows 5 to 8 selected with the current cell
// outside them give 5.
int EditAddTradesDlg::selectedRow() const
{
    const QModelIndexList rows = grid_->selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return -1;
    const QModelIndex cur = grid_->currentIndex();
    if (cur.isValid() && grid_->selectionModel()->isSelected(cur))
        return cur.row();
    int r = rows.first().row();
    for (const QModelIndex& i : rows)
        r = std::min(r, i.row());
    return r;
}

std::vector<tools::RowRange> EditAddTradesDlg::selectedRanges() const
{
    std::vector<tools::RowRange> out;
    const QItemSelection sel = grid_->selectionModel()->selection();
    for (const QItemSelectionRange& r : sel) {
        tools::RowRange rr;
        rr.top = r.top();
        rr.bottom = r.bottom();
        rr.left = r.left();
        rr.right = r.right();
        // A range counts as whole rows only when it spans every column, from 0 to the last.
        rr.wholeRows = r.left() == 0 && r.right() == tools::kEditorColumnCount - 1;
        out.push_back(rr);
    }
    return out;
}

void EditAddTradesDlg::refreshGrid()
{
    model_->reload();
}

void EditAddTradesDlg::selectRows(int first, int last)
{
    // A bad first row is ignored and last is clamped; for example, (3, 99) on a 10-row list
    // selects rows 3 to 9.
    if (first < 0 || last < first || first >= list_.count())
        return;
    last = std::min(last, list_.count() - 1);
    QItemSelection sel(model_->index(first, 0), model_->index(last, tools::kEditorColumnCount - 1));
    grid_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell without disturbing the selection just made.
    grid_->selectionModel()->setCurrentIndex(model_->index(first, 0),
                                             QItemSelectionModel::NoUpdate);
    grid_->scrollTo(model_->index(last, 0));
}

void EditAddTradesDlg::addTrade()
{
    // The trade is placed at the selected row (-1 when none), and the returned row is selected
    // after the reset.
    const int row = list_.AddTrade(selectedRow(), OleDate::now());
    refreshGrid();
    selectRows(row, row);
}

void EditAddTradesDlg::copyTrades()
{
    const auto ranges = selectedRanges();
    if (ranges.empty()) {
        // Copy with nothing selected empties the copied trades, so a later Insert does nothing.
        copied_.clear();
        return;
    }
    copied_ = list_.CopyTrades(ranges);
}

void EditAddTradesDlg::insertTrades()
{
    if (copied_.empty())
        return;
    // InsertTrades returns the first and last inserted rows, which are selected after the reset.
    const auto [first, last] = list_.InsertTrades(selectedRow(), copied_);
    refreshGrid();
    selectRows(first, last);
}

void EditAddTradesDlg::deleteSelection()
{
    const tools::DeleteOutcome out = list_.DeleteSelection(selectedRanges());
    // When nothing was removed or cleared, the grid is not reset and the selection stays.
    if (!out.removed && !out.cleared)
        return;
    refreshGrid();
    if (out.selectRow < 0)
        return;
    // A selectColumn of -1 selects the whole row, 0 or more selects that cell, and any other
    // negative value only scrolls to the row.
    if (out.selectColumn == -1) {
        selectRows(out.selectRow, out.selectRow);
    } else if (out.selectColumn >= 0) {
        const QModelIndex i = model_->index(out.selectRow, out.selectColumn);
        grid_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        grid_->scrollTo(i);
    } else {
        grid_->scrollTo(model_->index(out.selectRow, 0));
    }
}

void EditAddTradesDlg::setDateRange()
{
    const int n = list_.count();
    if (n == 0)
        return;
    // Checked before the dialog opens, so the replace question appears only when some trade
    // already has a date.
    const bool dated = tools::AnyTradeDated(list_.trades());
    const auto [start, end] = tools::DefaultDateRange(list_.trades(), OleDate::now());
    SetDateRangeDlg dlg(start, end, dateChoice_, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (dated &&
        ShowMessageBox(QString::fromLatin1(kCaption),
                       QStringLiteral("Replace current entry/exit dates with selected values?"),
                       MbOkCancel, MbIconQuestion) != IdOk)
        return;
    // Kept only when the dates are applied, so a cancelled dialog leaves the previous choice for
    // next time.
    dateChoice_ = dlg.choice();
    tools::SpreadDates(list_.trades(), dlg.startDate(), dlg.endDate(), dateChoice_);
    refreshGrid();
}

void EditAddTradesDlg::copyTable()
{
    // Always the whole list, whatever is selected.
    const auto rows = tools::WorkingListTable(list_);
    CopyTableToClipboard(QString::fromStdString(tools::TableAsText(rows)),
                         QString::fromStdString(tools::TableAsCsv(rows)),
                         QString::fromStdString(tools::TableAsHtml(rows)));
}

void EditAddTradesDlg::copyGrid(bool html)
{
    // The selected block (or the whole grid without a selection), as shown.
    int top = 0, bottom = list_.count() - 1, left = 0, right = tools::kEditorColumnCount - 1;
    const auto ranges = selectedRanges();
    if (ranges.size() == 1) {
        top = ranges[0].top;
        bottom = ranges[0].bottom;
        left = ranges[0].left;
        right = ranges[0].right;
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    for (int c = left; c <= right; ++c)
        header.emplace_back(tools::EditorColumnHeader(c));
    rows.push_back(header);
    for (int r = top; r <= bottom; ++r) {
        std::vector<std::string> cells;
        for (int c = left; c <= right; ++c)
            cells.push_back(list_.CellText(r, c));
        rows.push_back(std::move(cells));
    }
    const QString text = QString::fromStdString(tools::TableAsText(rows));
    const QString csv = QString::fromStdString(tools::TableAsCsv(rows));
    // HTML puts the text form in the first slot and adds HTML. CSV uses the CSV form in both of
    // the first two slots and leaves the HTML empty.
    CopyTableToClipboard(html ? text : csv, csv,
                         html ? QString::fromStdString(tools::TableAsHtml(rows)) : QString());
}

QMenu* EditAddTradesDlg::buildContextMenu()
{
    auto* menu = new QMenu(this);
    const bool hasSelection = !selectedRanges().empty();
    const bool hasRows = list_.count() > 0;
    // CSV and HTML are enabled for zero or one range, the cases copyGrid handles as a block.
    const bool fewRanges = selectedRanges().size() < 2;
    const bool reports = static_cast<bool>(ReportHandler());
    auto add = [&](int id, const char* text, bool enabled, auto fn) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        // Each action is named "cmd" plus its id.
        a->setObjectName(QStringLiteral("cmd%1").arg(id));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, fn);
    };
    add(kCmdAddTrade, "&Add Trade", true, [this] { addTrade(); });
    add(kCmdCopyTrades, "&Copy Trade(s)", hasSelection, [this] { copyTrades(); });
    add(kCmdInsertTrades, "&Insert Trade(s)", !copied_.empty(), [this] { insertTrades(); });
    add(kCmdDelete, "&Delete", hasSelection, [this] { deleteSelection(); });
    menu->addSeparator();
    add(kCmdCopyTable, "Copy &Table", hasRows, [this] { copyTable(); });
    add(kCmdCopyCsv, "Copy to C&SV", fewRanges, [this] { copyGrid(false); });
    add(kCmdCopyHtml, "Copy to HT&ML", fewRanges, [this] { copyGrid(true); });
    menu->addSeparator();
    add(kCmdSaveToFile, "Save to &File...", hasRows && reports,
        [this] { ReportHandler()(this, title_, tools::WorkingListTable(list_), 0); });
    add(kCmdPrint, "&Print...", hasRows && reports,
        [this] { ReportHandler()(this, title_, tools::WorkingListTable(list_), 1); });
    menu->addSeparator();
    add(kCmdHelp, "&Help...", true, [this] { ShowWindowHelp(this); });
    return menu;
}

void EditAddTradesDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    // exec blocks until the menu closes; the menu is then deleted later, since it is owned by the
    // dialog.
    menu->exec(event->globalPos());
    menu->deleteLater();
}

void EditAddTradesDlg::accept()
{
    // Turned off before updateViews, so the refresh below goes ahead.
    doc_.suppressNextFrameRefresh(false);
    // Stores an open editor's text, so a value typed without Return still counts.
    static_cast<EditorGrid*>(grid_)->endEdit(true);
    MarketSystem& ms = doc_.system();
    // The callback shows the out-of-sequence message whenever the write-back calls it; the dialog
    // still closes.
    tools::WriteBackTrades(ms, list_, [] {
        ShowMessageBox(QString::fromLatin1(kCaption),
                       QString::fromLatin1(tools::kOutOfSequenceText), MbOk, MbIconProgram);
    });
    doc_.markModified();
    // Sets the document's refresh-panes flag to 1 before updateViews.
    doc_.refreshPanesFlag() = 1;
    doc_.updateViews();
    QDialog::accept();
}

void RunEditAddTradesDialog(MarketSystemDocument& doc, QWidget* parent)
{
    // Modal and on the stack: when exec returns, the destructor removes the event filter and the
    // working list goes with the dialog.
    EditAddTradesDlg dlg(doc, parent);
    dlg.exec();
}

} // namespace keq::ui
