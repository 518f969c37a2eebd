/*
 * Runs the Trade Risks dialog. The user picks how a per-unit risk is drawn from the system's loss
 * statistics (largest loss, average loss, average minus N standard deviations, or a typed value)
 * and whether it goes to all trades or only to trades with no risk. The four choices are button
 * ids 0 to 3 in group_, and editing N or the typed value checks the matching radio. Calculate and
 * OK both read the fields through exchange. RunTradeRisksDialog then applies riskPerUnit with the
 * chosen mode and marks the document changed.
 */
#include "dialogs/trade_risks_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/tools_fields.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "trades/locale_number.h"

namespace keq::ui {

namespace {

QString Money(double v, Lcid lcid)
{
    // Amounts are formatted with the given locale id, which is the account's locale when the
    // dialog is opened by RunTradeRisksDialog.
    return QString::fromStdString(FormatLocaleNumber(v, true, true, lcid));
}

} // namespace

TradeRisksDlg::TradeRisksDlg(const tools::LossStatistics& stats, Lcid lcid, QWidget* parent)
    : QDialog(parent), stats_(stats), lcid_(lcid), computed_(stats.average)
{
    setWindowTitle(QStringLiteral("Trade Risks"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    QFont title = dialogFont;
    title.setPixelSize(12);
    title.setWeight(QFont::Normal);

    // With an order length below 1 there are no trades to take statistics from, so the shown
    // fields stay empty.
    const bool haveTrades = stats.orderLength >= 1;
    auto label = [&](int id, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        SetControlId(l, id);
        return l;
    };
    auto shown = [&](int id, const QString& text) {
        auto* e = new QLineEdit(haveTrades ? text : QString(), this);
        e->setReadOnly(true);
        SetControlId(e, id);
        return e;
    };
    auto radio = [&](int id, const char* text) {
        auto* b = new QRadioButton(QString::fromUtf8(text), this);
        SetControlId(b, id);
        return b;
    };

    QLabel* selectTitle = label(kSelectTitle, "Select Risk:");
    selectTitle->setFont(title);
    QRadioButton* rLargest = radio(kLargestRadio, "Use the largest historical loss: ");
    QLineEdit* largest = shown(kLargestText, Money(stats.largest, lcid));
    QRadioButton* rAverage = radio(kAverageRadio, "Use the average historical loss:");
    QLineEdit* average = shown(kAverageText, Money(stats.average, lcid));
    QRadioButton* rStd = radio(kStdDevRadio, "Use the average loss minus N standard deviations.");
    QLabel* avgLabel = label(kAverageLabel, "Average Loss:");
    QLineEdit* average2 = shown(kAverageText2, Money(stats.average, lcid));
    QLabel* sdLabel = label(kStdDevLabel, "Standard Deviation:");
    QLineEdit* sd = shown(kStdDevText, Money(stats.stdDev, lcid));
    QLabel* countLabel = label(kCountLabel, "Number of Standard Deviations, N:");
    // Both N and the typed value start at zero.
    count_ = new QLineEdit(FieldText(0.0), this);
    SetControlId(count_, kCount);
    auto* calc = new QPushButton(QStringLiteral("Calculate"), this);
    // Calculate must not become the default button when it has focus, so Enter still means OK.
    calc->setAutoDefault(false);
    SetControlId(calc, kCalculate);
    QLabel* riskLabel = label(kRiskLabel, "Risk:");
    risk_ = shown(kRiskText, Money(computed_, lcid));
    QRadioButton* rTyped = radio(kTypedRadio, "Use the following value:");
    typedEdit_ = new QLineEdit(FieldText(0.0), this);
    SetControlId(typedEdit_, kTypedValue);
    QLabel* applyTitle = label(kApplyTitle, "Apply Risk:");
    applyTitle->setFont(title);
    modeBox_ = new QComboBox(this);
    modeBox_->addItems(
        {QStringLiteral("to all trades"), QStringLiteral("to only trades with no risk")});
    SetControlId(modeBox_, kApplyMode);

    group_ = new QButtonGroup(this);
    group_->addButton(rLargest, 0);
    group_->addButton(rAverage, 1);
    group_->addButton(rStd, 2);
    group_->addButton(rTyped, 3);
    rLargest->setChecked(true);

    // textEdited fires only on the user's edits and not on setText, so only typing switches the
    // radio.
    connect(count_, &QLineEdit::textEdited, this, [this] { selectChoice(2); });
    connect(typedEdit_, &QLineEdit::textEdited, this, [this] { selectChoice(3); });
    connect(calc, &QPushButton::clicked, this, &TradeRisksDlg::calculate);

    auto* g = new QGridLayout;
    g->addWidget(selectTitle, 0, 0, 1, 3);
    g->addWidget(rLargest, 1, 0, 1, 2);
    g->addWidget(largest, 1, 2);
    g->addWidget(rAverage, 2, 0, 1, 2);
    g->addWidget(average, 2, 2);
    g->addWidget(rStd, 3, 0, 1, 3);
    g->addWidget(avgLabel, 4, 1);
    g->addWidget(average2, 4, 2);
    g->addWidget(sdLabel, 5, 1);
    g->addWidget(sd, 5, 2);
    g->addWidget(countLabel, 6, 1);
    g->addWidget(count_, 6, 2);
    g->addWidget(calc, 7, 1);
    auto* riskRow = new QHBoxLayout;
    riskRow->addWidget(riskLabel);
    riskRow->addWidget(risk_);
    g->addLayout(riskRow, 7, 2);
    g->addWidget(rTyped, 8, 0, 1, 2);
    g->addWidget(typedEdit_, 8, 2);
    g->addWidget(applyTitle, 9, 0, 1, 3);
    g->addWidget(modeBox_, 10, 0, 1, 3);
    // Column 0 is kept at least 16 pixels wide so the labels of the standard-deviation option sit
    // indented under its radio.
    g->setColumnMinimumWidth(0, 16);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(g);
    layout->addStretch();
    layout->addWidget(buttons);

    // Tab order runs through the rows from top to bottom; the labels and titles are left out of
    // it.
    QWidget* order[] = {rLargest, largest, rAverage, average, rStd,       average2, sd,
                        count_,   calc,    risk_,    rTyped,  typedEdit_, modeBox_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Without trades, everything tied to the statistics is disabled and the typed-value option is
    // checked; the typed field and the mode box stay usable.
    if (!haveTrades) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 rLargest, rAverage, rStd, largest, average, average2, sd, count_, calc, risk_,
                 avgLabel, sdLabel, countLabel, riskLabel}) {
            w->setEnabled(false);
        }
        selectChoice(3);
    }
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)).expandedTo(sizeHint()));
}

void TradeRisksDlg::selectChoice(int choice)
{
    if (QAbstractButton* b = group_->button(choice))
        b->setChecked(true);
}

bool TradeRisksDlg::exchange()
{
    // Values are read into locals first, so a failing field leaves n_ and typed_ as they were. N
    // is read only while its field is enabled and must lie within 0 to 999, while the typed value
    // has no range. choice_ and mode_ are stored only after both numbers pass.
    double n = n_, typed = typed_;
    if (count_->isEnabled() && !ExchangeDouble(count_, n, std::make_pair(0.0, 999.0)))
        return false;
    if (!ExchangeDouble(typedEdit_, typed))
        return false;
    n_ = n;
    typed_ = typed;
    choice_ = group_->checkedId();
    mode_ = modeBox_->currentIndex();
    return true;
}

void TradeRisksDlg::calculate()
{
    // Pressing Calculate selects the N-deviations option before reading, so the risk it computes
    // is the one OK will apply.
    selectChoice(2);
    if (!exchange())
        return;
    computed_ = tools::ComputedRisk(stats_, n_);
    risk_->setText(Money(computed_, lcid_));
}

double TradeRisksDlg::riskPerUnit() const
{
    // choice_ is the button id checked at the last successful exchange: 0 largest, 1 average, 2
    // computed, 3 typed.
    return tools::RiskForChoice(choice_, stats_, computed_, typed_);
}

void TradeRisksDlg::accept()
{
    // A bad field keeps the dialog open, with its message shown and the field selected.
    if (!exchange())
        return;
    QDialog::accept();
}

void RunTradeRisksDialog(MarketSystemDocument& doc, QWidget* parent)
{
    MarketSystem& ms = doc.system();
    // The statistics are computed once, before the dialog opens, from the system's current trades.
    const tools::LossStatistics stats = tools::ComputeLossStatistics(ms);
    TradeRisksDlg dlg(stats, ms.accountLcid, parent);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The system changes only after OK; it is then flagged modified, the panes are flagged for
    // refresh and the views are updated.
    tools::ApplyRisk(ms, dlg.riskPerUnit(), dlg.applyMode());
    tools::MarkRisksChanged(ms);
    doc.markModified();
    doc.refreshPanesFlag() = 1;
    doc.updateViews();
}

} // namespace keq::ui
