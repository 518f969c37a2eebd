/*
 * Edits each portfolio member's inputs for its next trade, one member at a time, against a
 * PortTradeSizeModel, and shows every member's sizing in a read-only grid with total rows below
 * the member rows. current_ picks the member. load copies that member's stored entry into the
 * controls. store reads the controls back into the model. updateLabels refreshes the titles and
 * enabled states from what the model now holds. Every change of member runs store, moves current_,
 * then runs load and updateLabels in that order. Calculate stores, has the model compute and
 * rebuilds the grid; Close stores and closes only when every field parsed.
 */
#include "dialogs/port_trade_size_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/tools/core/trade_working_list.h"
#include "dialogs/tools/tool_widgets.h"
#include "dialogs/tools_fields.h"
#include "framework/clipboard.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/help_window.h"
#include "portfolio/portfolio.h"

namespace keq::ui {

using tools_ui::IdEdit;
using tools_ui::IdLabel;
using tools_ui::Q;

// The model is built from the portfolio before any control, because the equity label's text
// already comes from it. After the controls are wired, load, updateLabels and fillGrid show member
// 0.
PortTradeSizeDlg::PortTradeSizeDlg(Portfolio& portfolio, QWidget* parent)
    : QDialog(parent), model_(portfolio)
{
    setWindowTitle(QStringLiteral("Trade Size"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    const QFont title = tools_ui::TitleFont(dialogFont);
    QLabel* equityLabel = IdLabel(this, Q(model_.EquityLabel()), kEquityLabel);
    equityLabel->setFont(title);
    equity_ = IdEdit(this, kEquity);
    // load never writes this field, so it keeps what the user typed across member changes; each
    // store copies it into the model's equity.
    equity_->setText(FieldText(0.0));
    QLabel* enterTitle = IdLabel(
        this, QStringLiteral("Enter data for next trade for market system (MS): "), kEnterTitle);
    enterTitle->setFont(title);
    memberTitle_ = IdLabel(this, QString(), kMemberTitle);
    memberTitle_->setFont(title);
    auto* prev = new QPushButton(QStringLiteral("<- Previous MS"), this);
    auto* next = new QPushButton(QStringLiteral("Next MS ->"), this);
    SetControlId(prev, kPrevious);
    SetControlId(next, kNext);
    // Only the Calculate button is the default, so Enter never steps to another member.
    for (QPushButton* b : {prev, next})
        b->setAutoDefault(false);
    exclude_ = new QCheckBox(QStringLiteral("No New Entry; Exclude MS"), this);
    SetControlId(exclude_, kExclude);
    openTrade_ = new QCheckBox(QStringLiteral("Open Trade. Positon Size:"), this);
    SetControlId(openTrade_, kOpenTrade);
    openSize_ = IdEdit(this, kOpenSize);
    riskRadio_ = new QRadioButton(QStringLiteral("Risk Value"), this);
    SetControlId(riskRadio_, kRiskValueRadio);
    riskLabel_ = IdLabel(this, QString(), kRiskLabel);
    riskValue_ = IdEdit(this, kRiskValue);
    stopRadio_ = new QRadioButton(QStringLiteral("Stop Price:"), this);
    SetControlId(stopRadio_, kStopRadio);
    stopPrice_ = IdEdit(this, kStopPrice);
    // The group makes the two radios exclusive; ids 0 and 1 match the riskMode values load and
    // store use (1 for the stop price).
    auto* group = new QButtonGroup(this);
    group->addButton(riskRadio_, 0);
    group->addButton(stopRadio_, 1);
    entryLabel_ = IdLabel(this, QStringLiteral("Entry/Market Price:"), kEntryLabel);
    entry_ = IdEdit(this, kEntry);
    atrLabel_ = IdLabel(this, QStringLiteral("Ave True Range (ATR):"), kAtrLabel);
    atr_ = IdEdit(this, kAtr);

    // Starts with no rows; fillGrid sets the row count from the model.
    grid_ = new QTableWidget(0, tools::kPortTradeSizeColumns, this);
    SetControlId(grid_, kGrid);
    QStringList headers;
    for (int c = 0; c < tools::kPortTradeSizeColumns; ++c)
        headers << QString::fromLatin1(tools::PortTradeSizeHeader(c));
    grid_->setHorizontalHeaderLabels(headers);
    // The template's widths, widened where this font's headers would not fit.
    const QFontMetrics hfm(grid_->horizontalHeader()->font());
    for (int c = 0; c < tools::kPortTradeSizeColumns; ++c)
        grid_->setColumnWidth(
            c,
            std::max(tools::PortTradeSizeColumnWidth(c), hfm.horizontalAdvance(headers[c]) + 16));
    // Cells are model output that fillGrid recreates, so they are never edited in place.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);

    auto* calc = new QPushButton(QStringLiteral("Calculate Position Sizes"), this);
    SetControlId(calc, kCalculate);
    calc->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(close, kClose);
    close->setAutoDefault(false);

    connect(prev, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { step(+1); });
    connect(calc, &QPushButton::clicked, this, &PortTradeSizeDlg::calculate);
    // When a field does not parse, store returns false and the dialog stays open; the fields
    // before the bad one were already kept.
    connect(close, &QPushButton::clicked, this, [this] {
        if (store())
            done(QDialog::Accepted);
    });
    // Typing a risk value selects its radio (and a stop price its own), so store records the mode
    // of the field last edited.
    connect(riskValue_, &QLineEdit::textEdited, this, [this] { riskRadio_->setChecked(true); });
    connect(stopPrice_, &QLineEdit::textEdited, this, [this] { stopRadio_->setChecked(true); });
    // store must come first: updateLabels takes the excluded state from the model's entry, not
    // from the checkbox.
    connect(exclude_, &QCheckBox::clicked, this, [this] {
        store();
        updateLabels();
    });
    connect(openTrade_, &QCheckBox::clicked, this, [this] {
        store();
        updateLabels();
    });
    // Each keystroke checks Open Trade and stores; store's result is not checked here, so a bad
    // size simply is not taken.
    connect(openSize_, &QLineEdit::textEdited, this, [this] {
        openTrade_->setChecked(true);
        store();
        updateLabels();
    });
    // Rows at or past the member count are totals and are ignored, as is the current member's own
    // row.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && row < model_.count() && row != current_)
            selectMember(row);
    });

    auto* inputs = new QGridLayout;
    int r = 0;
    inputs->addWidget(equityLabel, r, 0);
    inputs->addWidget(equity_, r++, 1);
    inputs->addWidget(enterTitle, r, 0, 1, 2);
    inputs->addWidget(memberTitle_, r, 2, 1, 2);
    auto* steps = new QHBoxLayout;
    steps->addWidget(prev);
    steps->addWidget(next);
    inputs->addLayout(steps, r++, 4, 1, 2);
    inputs->addWidget(exclude_, r, 0);
    inputs->addWidget(openTrade_, r, 2);
    inputs->addWidget(openSize_, r++, 3);
    inputs->addWidget(IdLabel(this, QStringLiteral("Trade Risk:")), r, 0);
    inputs->addWidget(riskRadio_, r, 1);
    inputs->addWidget(riskLabel_, r, 2);
    inputs->addWidget(riskValue_, r, 3);
    inputs->addWidget(stopRadio_, r, 4);
    inputs->addWidget(stopPrice_, r++, 5);
    inputs->addWidget(entryLabel_, r, 0);
    inputs->addWidget(entry_, r, 1);
    inputs->addWidget(atrLabel_, r, 2);
    inputs->addWidget(atr_, r++, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(calc);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(inputs);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    // Fifteen widgets, chained pairwise into fourteen setTabOrder calls.
    QWidget* order[] = {equity_,   prev,       next,       exclude_,   openTrade_,
                        openSize_, riskRadio_, riskValue_, stopRadio_, stopPrice_,
                        entry_,    atr_,       grid_,      calc,       close};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    load();
    updateLabels();
    fillGrid();
    // The template size in dialog units for this font, grown to the size hint when the contents
    // need more.
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)).expandedTo(sizeHint()));
}

// Does nothing for an empty model. A riskMode of 1 checks the stop radio; any other value checks
// the risk radio.
void PortTradeSizeDlg::load()
{
    if (model_.count() == 0)
        return;
    const tools::MemberTradeEntry& e = model_.entry(current_);
    (e.riskMode == 1 ? stopRadio_ : riskRadio_)->setChecked(true);
    riskValue_->setText(FieldText(e.riskValue));
    stopPrice_->setText(FieldText(e.stopPrice));
    entry_->setText(FieldText(e.entryPrice));
    atr_->setText(FieldText(e.atr));
    exclude_->setChecked(e.excluded != 0);
    openTrade_->setChecked(e.openTrade != 0);
    openSize_->setText(FieldText(e.openSize));
}

// Works on a copy of the stored entry. The && chain stops at the first field that fails, so that
// field and every later one keep their stored values. The checkboxes and the radio are taken
// whatever happened. Returns true for an empty model.
bool PortTradeSizeDlg::store()
{
    if (model_.count() == 0)
        return true;
    tools::MemberTradeEntry typed = model_.entry(current_);
    double equity = model_.equity;
    // For example, a bad risk value keeps the equity and open size just read, but leaves the risk
    // value, stop, entry and ATR as stored.
    const bool ok = ExchangeDouble(equity_, equity) && ExchangeInt(openSize_, typed.openSize) &&
        ExchangeDouble(riskValue_, typed.riskValue) &&
        ExchangeDouble(stopPrice_, typed.stopPrice) && ExchangeDouble(entry_, typed.entryPrice) &&
        ExchangeDouble(atr_, typed.atr);
    // As the framework does, the values taken before a bad field are kept.
    model_.equity = equity;
    typed.excluded = exclude_->isChecked() ? 1 : 0;
    typed.openTrade = openTrade_->isChecked() ? 1 : 0;
    typed.riskMode = stopRadio_->isChecked() ? 1 : 0;
    const bool inputsOn = !typed.excluded;
    // For an excluded member, the first two flags are false; the third is also false whenever the
    // model reports ATR as disabled for the member.
    model_.Store(current_, typed, inputsOn, inputsOn, model_.AtrEnabled(current_) && inputsOn);
    return ok;
}

// The risk, stop and entry inputs follow the stored excluded state. The ATR pair follows only the
// model's AtrEnabled, and the open-trade controls stay enabled.
void PortTradeSizeDlg::updateLabels()
{
    if (model_.count() == 0)
        return;
    memberTitle_->setText(Q(model_.MemberTitle(current_)));
    riskLabel_->setText(Q(model_.RiskLabel(current_)));
    const bool on = !model_.entry(current_).excluded;
    for (QWidget* w : std::initializer_list<QWidget*>{riskValue_, stopPrice_, riskRadio_,
                                                      stopRadio_, riskLabel_, entry_, entryLabel_})
        w->setEnabled(on);
    const bool atr = model_.AtrEnabled(current_);
    atr_->setEnabled(atr);
    atrLabel_->setEnabled(atr);
}

void PortTradeSizeDlg::fillGrid()
{
    const auto rows = model_.GridRows();
    // Without the blocker, rebuilding the rows would emit currentCellChanged and select a member
    // mid-fill.
    QSignalBlocker block(grid_);
    // No row stays current: a click on the row of the member chosen before
    // must choose it again.
    grid_->selectionModel()->clear();
    grid_->clearSpans();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < tools::kPortTradeSizeColumns; ++c) {
            auto* item = new QTableWidgetItem(Q(rows[r][c]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Columns 0 and 1 stay left-aligned; the numeric columns from 2 on align right.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(r, c, item);
        }
    // A total's label runs over the member columns left of the totals.
    for (int r = model_.count(); r < static_cast<int>(rows.size()); ++r)
        if (!rows[r][1].empty())
            grid_->setSpan(r, 1, 1, 6);
}

void PortTradeSizeDlg::step(int delta)
{
    const int n = model_.count();
    if (n == 0)
        return;
    store();
    fillGrid();
    // Wraps both ways even though C++ % keeps the sign. With n = 4, current 0 and delta -1, the
    // result is (-1 + 4) % 4 = 3; with current 3 and delta +1, it is (4 + 4) % 4 = 0.
    current_ = ((current_ + delta) % n + n) % n;
    load();
    updateLabels();
}

// Totals rows and the current member are rejected. Unlike step, the grid is not rebuilt, so the
// clicked row stays current in it.
void PortTradeSizeDlg::selectMember(int member)
{
    if (member < 0 || member >= model_.count() || member == current_)
        return;
    store();
    current_ = member;
    load();
    updateLabels();
}

void PortTradeSizeDlg::calculate()
{
    // store's result is not checked: the model calculates with whatever fields were taken.
    store();
    model_.Calculate();
    fillGrid();
}

// Replaces QDialog's closing on Enter with a calculation; Close ends the dialog through done
// instead.
void PortTradeSizeDlg::accept()
{
    calculate();
}

void PortTradeSizeDlg::copyGrid(bool html)
{
    // Without exactly one selected range (none, or several), the whole grid is copied.
    int top = 0, bottom = grid_->rowCount() - 1, left = 0, right = grid_->columnCount() - 1;
    const auto ranges = grid_->selectedRanges();
    if (ranges.size() == 1) {
        top = ranges[0].topRow();
        bottom = ranges[0].bottomRow();
        left = ranges[0].leftColumn();
        right = ranges[0].rightColumn();
    }
    // The column titles lead, as the HTML form takes its first row for them.
    std::vector<std::vector<std::string>> rows(1);
    for (int c = left; c <= right; ++c) {
        const QTableWidgetItem* title = grid_->horizontalHeaderItem(c);
        rows[0].push_back(title ? title->text().toStdString() : "");
    }
    for (int r = top; r <= bottom; ++r) {
        std::vector<std::string> cells;
        for (int c = left; c <= right; ++c)
            cells.push_back(grid_->item(r, c) ? grid_->item(r, c)->text().toStdString() : "");
        rows.push_back(std::move(cells));
    }
    const QString text = Q(tools::TableAsText(rows));
    const QString csv = Q(tools::TableAsCsv(rows));
    // For HTML, the plain-text form, the CSV and the HTML are passed. Otherwise the CSV stands in
    // as the plain text and no HTML is given.
    CopyTableToClipboard(html ? text : csv, csv, html ? Q(tools::TableAsHtml(rows)) : QString());
}

void PortTradeSizeDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // Copying is offered with no selection or one range, the cases copyGrid handles as a whole
    // grid or one block.
    const bool few = grid_->selectedRanges().size() < 2;
    QAction* csv = menu.addAction(QStringLiteral("Copy to C&SV"));
    QAction* html = menu.addAction(QStringLiteral("Copy to HT&ML"));
    csv->setEnabled(few);
    html->setEnabled(few);
    menu.addSeparator();
    QAction* help = menu.addAction(QStringLiteral("&Help..."));
    // A dismissed menu returns null, which matches none of the actions.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == csv)
        copyGrid(false);
    else if (chosen == html)
        copyGrid(true);
    else if (chosen == help)
        ShowWindowHelp(this);
}

// Shows nothing for a portfolio without members; the dialog's result is not used.
void RunPortfolioTradeSize(PortfolioDocument& doc, QWidget* parent)
{
    Portfolio& pf = doc.portfolioObject();
    if (pf.count < 1)
        return;
    PortTradeSizeDlg dlg(pf, parent);
    dlg.exec();
}

} // namespace keq::ui
