/*
 * Shows the size of the next trade for a market system and lets the user recompute it. The
 * constructor takes an opening snapshot from tools::OpenTradeSize and uses it to fill four
 * editable inputs (equity, risk, price, ATR), eight settings lines and the unit word. Calculate
 * reads the inputs through exchange(), which updates the members only when all four fields read.
 * It then passes them with the snapshot to tools::CalculateTradeSize and writes the returned texts
 * into seven read-only boxes and two of the settings lines. RunTradeSizeDialog runs it modally and
 * reads nothing back from it.
 */
#include "dialogs/trade_size_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/tools/tool_widgets.h"
#include "dialogs/tools_fields.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"

namespace keq::ui {

using tools_ui::IdEdit;
using tools_ui::IdLabel;
using tools_ui::Q;

// system_ is declared before opening_, so the reference is bound before OpenTradeSize reads the
// system; the body then builds every control from opening_.
TradeSizeDlg::TradeSizeDlg(MarketSystem& system, QWidget* parent)
    : QDialog(parent), system_(system), opening_(tools::OpenTradeSize(system))
{
    setWindowTitle(QStringLiteral("Trade Size"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    const QFont title = tools_ui::TitleFont(dialogFont);

    // Only risk and ATR are taken from the snapshot; equity and price keep their 0.0 defaults, so
    // the first calculation starts from those unless the user types values.
    risk_ = opening_.risk;
    atr_ = opening_.atr;
    QLabel* enterTitle = IdLabel(this, QStringLiteral("Enter values for..."), kEnterTitle);
    enterTitle->setFont(title);
    equityEdit_ = IdEdit(this, kEquity);
    riskEdit_ = IdEdit(this, kRisk);
    priceEdit_ = IdEdit(this, kPrice);
    atrEdit_ = IdEdit(this, kAtr);
    equityEdit_->setText(FieldText(equity_));
    riskEdit_->setText(FieldText(risk_));
    priceEdit_->setText(FieldText(price_));
    atrEdit_->setText(FieldText(atr_));
    QLabel* atrLabel =
        IdLabel(this, QStringLiteral("Current Average True Range (ATR):"), kAtrLabel);
    // A disabled ATR field is still read by exchange(), so whatever it shows still goes into the
    // calculation.
    atrLabel->setEnabled(opening_.atrEnabled);
    atrEdit_->setEnabled(opening_.atrEnabled);

    // Three grid columns: the label in column 0, and an edit that spans columns 1 and 2; titles
    // and settings lines span all three.
    auto* g = new QGridLayout;
    int r = 0;
    g->addWidget(enterTitle, r++, 0, 1, 3);
    g->addWidget(IdLabel(this, Q(opening_.equityLabel), kEquityLabel), r, 0);
    g->addWidget(equityEdit_, r++, 1, 1, 2);
    g->addWidget(IdLabel(this, Q(opening_.riskLabel), kRiskLabel), r, 0);
    g->addWidget(riskEdit_, r++, 1, 1, 2);
    g->addWidget(IdLabel(this, QStringLiteral("Current Market Price/Expected Entry:"), kPriceLabel),
                 r, 0);
    g->addWidget(priceEdit_, r++, 1, 1, 2);
    g->addWidget(atrLabel, r, 0);
    g->addWidget(atrEdit_, r++, 1, 1, 2);
    QLabel* settingsTitle = IdLabel(this, QStringLiteral("Current Settings"), kSettingsTitle);
    settingsTitle->setFont(title);
    g->addWidget(settingsTitle, r++, 0, 1, 3);
    for (int i = 0; i < 8; ++i) {
        // Each settings line gets the id at the same position in kLineIds; calculate() later
        // rewrites only lines_[1] and lines_[2].
        lines_[i] = IdLabel(this, Q(opening_.lines[i]), kLineIds[i]);
        g->addWidget(lines_[i], r++, 0, 1, 3);
    }
    QLabel* resultsTitle = IdLabel(this, QStringLiteral("Results"), kResultsTitle);
    resultsTitle->setFont(title);
    g->addWidget(resultsTitle, r++, 0, 1, 3);
    // resultIds, resultLabels and the texts array in calculate() are matched by position, so all
    // three must keep the same order.
    const int resultIds[7] = {kSize,          kCost,     kCommissions, kPositionRisk,
                              kPositionValue, kLeverage, kAvailable};
    const char* resultLabels[7] = {"Position Size for Next Trade:",
                                   "Trade Cost/Required Margin:",
                                   "Commissions & Fees:",
                                   "Position Risk:",
                                   "Position Value:",
                                   "Account Leverage:",
                                   "Available Equity:"};
    for (int i = 0; i < 7; ++i) {
        results_[i] = new QLineEdit(this);
        results_[i]->setReadOnly(true);
        SetControlId(results_[i], resultIds[i]);
        g->addWidget(IdLabel(this, QString::fromUtf8(resultLabels[i])), r, 0);
        g->addWidget(results_[i], r, 1);
        if (i == 0)
            g->addWidget(IdLabel(this, Q(opening_.unitWord), kUnitWord), r, 2);
        ++r;
    }

    auto* calc = new QPushButton(QStringLiteral("Calculate"), this);
    SetControlId(calc, kCalculate);
    // Enter goes to the default button, and accept() also calculates, so Enter computes and never
    // closes; Close is kept from taking Enter when it has focus.
    calc->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(close, kClose);
    close->setAutoDefault(false);
    connect(calc, &QPushButton::clicked, this, &TradeSizeDlg::calculate);
    // Close takes the fields first; an unreadable one keeps the dialog open.
    connect(close, &QPushButton::clicked, this, [this] {
        if (exchange())
            done(QDialog::Accepted);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(calc);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(g);
    layout->addStretch();
    layout->addLayout(buttons);
    QWidget* order[] = {equityEdit_, riskEdit_, priceEdit_, atrEdit_, calc, close};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The DLU size is converted with the dialog font's base units, and it is never made smaller
    // than the layout's sizeHint.
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)).expandedTo(sizeHint()));
}

// Reads into locals so that a field failing partway leaves all four members unchanged; the ||
// chain stops at the first field that fails.
bool TradeSizeDlg::exchange()
{
    double equity = equity_, risk = risk_, price = price_, atr = atr_;
    if (!ExchangeDouble(equityEdit_, equity) || !ExchangeDouble(riskEdit_, risk) ||
        !ExchangeDouble(priceEdit_, price) || !ExchangeDouble(atrEdit_, atr))
        return false;
    equity_ = equity;
    risk_ = risk;
    price_ = price;
    atr_ = atr;
    return true;
}

void TradeSizeDlg::calculate()
{
    // An unreadable field leaves the result boxes showing the previous calculation.
    if (!exchange())
        return;
    const tools::TradeSizeResult r =
        tools::CalculateTradeSize(system_, opening_, equity_, risk_, price_, atr_);
    const std::string* texts[7] = {&r.sizeText,      &r.cost,     &r.commissions, &r.positionRisk,
                                   &r.positionValue, &r.leverage, &r.available};
    for (int i = 0; i < 7; ++i)
        results_[i]->setText(Q(*texts[i]));
    lines_[1]->setText(Q(r.dependencyLine));
    lines_[2]->setText(Q(r.crossoverLine));
}

// This override does not call QDialog::accept; only the Close lambda ends the dialog, and it does
// so through done().
void TradeSizeDlg::accept()
{
    calculate();
}

void RunTradeSizeDialog(MarketSystemDocument& doc, QWidget* parent)
{
    TradeSizeDlg dlg(doc.system(), parent);
    // The exec() result is ignored; the dialog has nothing to hand back.
    dlg.exec();
}

} // namespace keq::ui
