/*
 * Builds the Analysis Setup sheet for a market-system document: four pages that all edit one
 * SetupValues loaded from the document's system. Each page's save reads its fields into a copy and
 * writes the copy back only when every field passes. A few handlers (vehicle, limit, locale,
 * margin requirement) write the shared values as soon as they are edited, so other pages see the
 * change on their next activate. applySettings saves the shown pages and passes values_ to
 * ApplySetupValues, which updates marks_. Cancel hands marks_ and the system backup taken at
 * construction to CancelSetup, then restores the chart's opening scale.
 */
#include "dialogs/setup_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/core/chart_format.h"
#include "dialogs/core/field_values.h"
#include "dialogs/field_exchange.h"
#include "dialogs/monte_carlo_page.h"
#include "dialogs/sheet_fields.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "platform/c_format.h"
#include "trades/locale_number.h"

namespace keq::ui {
namespace {

QString UnitWord(int vehicle)
{
    // Vehicle 0 is futures; any other value reads as shares. For example, 1 (Stocks/Forex) gives
    // "shares".
    return vehicle == 0 ? QStringLiteral("contracts") : QStringLiteral("shares");
}

// ---- Input Data ------------------------------------------------------------

class InputDataPage : public SheetPage {
public:
    explicit InputDataPage(dlg::SetupValues& v) : SheetPage(QStringLiteral("Input Data")), v_(v)
    {
        QLabel* vehicleLabel = MakeLabel(this, QStringLiteral("Trading Vehicle:"));
        vehicle_ = MakeList(this, {"Futures", "Stocks/Forex"}, 1512);
        pointLabel_ = MakeLabel(this, QStringLiteral("Static"), 1443);
        pointValue_ = MakeEdit(this, 1600);
        QLabel* required = MakeLabel(
            this,
            QStringLiteral("*Required when using price data to calculate profit/loss and risk."));
        QLabel* sourceLabel =
            MakeLabel(this, QStringLiteral("Calculate profit/loss and risk using:"));
        source_ = MakeList(this, {"Profit/loss and risk data", "Prices (entry/exit/stop)"}, 1523);
        QLabel* sizeNote = MakeLabel(
            this,
            QStringLiteral("Where trade size is not specified in input data, use the following "
                           "value for interpreting profit/loss and/or risk data:"));
        sizeNote->setWordWrap(true);
        QLabel* sizeLabel = MakeLabel(this, QStringLiteral("Default Trade Size:"));
        defaultSize_ = MakeEdit(this, 1499);
        sizeUnit_ = MakeLabel(this, QStringLiteral("Static"), 1383);
        percent_ = MakeCheck(
            this,
            QStringLiteral("Profit/loss and risk data are expressed as percentages of equity"),
            1484);
        costs_ = MakeCheck(
            this,
            QStringLiteral("Profit/loss data include trading costs (slippage, commissions, fees)"),
            1489);
        slippage_ = MakeCheck(this, QStringLiteral("Entry/exit prices include slippage"), 1493);
        reload_ = ReloadControls(this);

        auto* grid = new QGridLayout;
        grid->addWidget(vehicleLabel, 0, 0);
        grid->addWidget(vehicle_, 0, 1, Qt::AlignLeft);
        grid->addWidget(pointLabel_, 1, 0);
        grid->addWidget(pointValue_, 1, 1, Qt::AlignLeft);
        grid->setColumnStretch(2, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(required);
        layout->addSpacing(6);
        layout->addLayout(SheetRow({sourceLabel, source_}));
        layout->addSpacing(6);
        layout->addWidget(sizeNote);
        layout->addLayout(SheetRow({sizeLabel, defaultSize_, sizeUnit_}));
        layout->addSpacing(6);
        layout->addWidget(percent_);
        layout->addWidget(costs_);
        layout->addWidget(slippage_);
        layout->addSpacing(6);
        layout->addLayout(reload_.row());
        layout->addStretch(1);

        auto mark = [this] { setModified(true); };
        // The vehicle goes into the shared values at once rather than at save. The other pages'
        // activate then sees it before Apply, and refreshVehicle enables or disables the point
        // value to match.
        connect(vehicle_, &QComboBox::activated, this, [this](int index) {
            v_.vehicle = index;
            refreshVehicle();
            setModified(true);
        });
        connect(pointValue_, &QLineEdit::textEdited, this, mark);
        connect(source_, &QComboBox::activated, this, mark);
        connect(defaultSize_, &QLineEdit::textEdited, this, mark);
        for (QCheckBox* box : {percent_, costs_, slippage_})
            connect(box, &QCheckBox::clicked, this, mark);
    }

    void activate() override { refreshVehicle(); }

    bool save(FieldExchange& fx) override
    {
        // The copy is written back only at the end, so a refused field leaves v_ as it was, even
        // for fields read before the refusal.
        dlg::SetupValues v = v_;
        v.vehicle = vehicle_->currentIndex();
        if (!fx.saveDouble(pointValue_, v.pointValue))
            return false;
        v.plSource = source_->currentIndex();
        if (!fx.saveInt(defaultSize_, v.defaultSize, dlg::kPositiveInt))
            return false;
        v.plInPercent = percent_->isChecked();
        v.costsIncluded = costs_->isChecked();
        v.slippageIncluded = slippage_->isChecked();
        if (!reload_.save(fx, v.autoReload, v.reload))
            return false;
        v_ = v;
        return true;
    }

protected:
    void initialise() override
    {
        vehicle_->setCurrentIndex(v_.vehicle);
        LoadDoubleField(pointValue_, v_.pointValue);
        source_->setCurrentIndex(v_.plSource);
        LoadIntField(defaultSize_, v_.defaultSize);
        percent_->setChecked(v_.plInPercent != 0);
        costs_->setChecked(v_.costsIncluded != 0);
        slippage_->setChecked(v_.slippageIncluded != 0);
        reload_.load(v_.autoReload, v_.reload);
        // refreshVehicle is called here as well because a page's first showing runs initialise
        // instead of activate.
        refreshVehicle();
    }

private:
    void refreshVehicle()
    {
        // The symbol follows the account locale, which the Account Settings page can change. Since
        // refreshVehicle runs on every showing, such a change appears here when the user returns.
        pointLabel_->setText(QStringLiteral("Point Value (futures only, ") +
                             CurrencySymbolOf(v_.accountLcid) + QStringLiteral("):* "));
        sizeUnit_->setText(v_.vehicle == 0 ? QStringLiteral("contracts per trade")
                                           : QStringLiteral("shares per trade"));
        // The point value applies only to futures, so its label and field are greyed for any other
        // vehicle.
        pointLabel_->setEnabled(v_.vehicle == 0);
        pointValue_->setEnabled(v_.vehicle == 0);
    }

    dlg::SetupValues& v_;
    QComboBox* vehicle_;
    QLabel* pointLabel_;
    QLineEdit* pointValue_;
    QComboBox* source_;
    QLineEdit* defaultSize_;
    QLabel* sizeUnit_;
    QCheckBox *percent_, *costs_, *slippage_;
    ReloadControls reload_;
};

// ---- Account Settings -------------------------------------------------------

const QStringList kModeItems = {"Amount (Currency Units)", "Percent of Value"};
const QStringList kSidesItems = {"Deducted per Side", "Deducted per Round-Turn"};
const QStringList kBasisItems = {"Assessed per Trade", "Assessed per Share/Contract"};

class AccountPage : public SheetPage {
public:
    explicit AccountPage(dlg::SetupValues& v) : SheetPage(QStringLiteral("Account Settings")), v_(v)
    {
        startLabel_ = MakeLabel(this, QStringLiteral("Starting account size  ($A):"), 1534);
        starting_ = MakeEdit(this, 1051, 110);
        QLabel* limitLabel = MakeLabel(this, QStringLiteral("Trade size limit: "));
        limit_ = MakeEdit(this, 1315);
        limitUnit_ = MakeLabel(this, QStringLiteral("Static"), 1356);
        QLabel* localeLabel = MakeLabel(this, QStringLiteral("Account locale:"));
        locale_ = MakeList(this, {}, 1367);
        QLabel* costs = MakeTitle(this, QStringLiteral("Costs"), 1648);
        QLabel* commLabel = MakeLabel(this, QStringLiteral("Commissions & Fees:"), 1027);
        commission_ = MakeEdit(this, 1504);
        commMode_ = MakeList(this, kModeItems, 1351);
        commSides_ = MakeList(this, kSidesItems, 1350);
        commBasis_ = MakeList(this, kBasisItems, 1102);
        QLabel* slipLabel = MakeLabel(this, QStringLiteral("Slippage:"), 1026);
        slippage_ = MakeEdit(this, 1503);
        slipMode_ = MakeList(this, kModeItems, 1352);
        slipSides_ = MakeList(this, kSidesItems, 1353);
        slipBasis_ = MakeList(this, kBasisItems, 1104);
        QLabel* margin = MakeTitle(this, QStringLiteral("Margin"), 1649);
        marginLabel_ =
            MakeLabel(this, QStringLiteral("Futures: Initial margin per contract (A$):"), 1025);
        futuresMargin_ = MakeEdit(this, 1498);
        requirementLabel_ =
            MakeLabel(this, QStringLiteral("Stocks/Forex: Minimum margin requirement (%):"), 1376);
        // The list is editable, so the user may type a requirement that is not one of the seven
        // offered.
        requirement_ = MakeList(this, {"100", "80", "75", "50", "25", "10", "5"}, 1511);
        requirement_->setEditable(true);
        leverageLabel_ = MakeLabel(this, QStringLiteral("Leverage:"), 1380);
        leverage_ = MakeEdit(this, 1379);
        // Leverage is display only; the requirement handlers recompute it from
        // v_.marginRequirement.
        leverage_->setReadOnly(true);
        QLabel* withdrawals = MakeTitle(this, QStringLiteral("Withdrawals"), 1647);
        withdraw_ = MakeCheck(this, QStringLiteral("Withdraw"), 1584);
        amount_ = MakeEdit(this, 1313);
        auto* fixed = MakeRadio(this, QStringLiteral("fixed amount"), 1585);
        auto* percent = MakeRadio(this, QStringLiteral("% of equity"), 1011);
        // Button id 0 is the fixed amount and id 1 is the percent of equity; save and initialise
        // map withdrawalKind onto these ids.
        kind_ = new QButtonGroup(this);
        kind_->addButton(fixed, 0);
        kind_->addButton(percent, 1);
        QLabel* every = MakeLabel(this, QStringLiteral("every"));
        period_ = MakeList(this, {"week", "month", "quarter", "year"}, 1382);

        auto* top = new QGridLayout;
        top->addWidget(startLabel_, 0, 0);
        top->addWidget(starting_, 0, 1, Qt::AlignLeft);
        top->addWidget(limitLabel, 1, 0);
        top->addLayout(SheetRow({limit_, limitUnit_}), 1, 1);
        top->addWidget(localeLabel, 2, 0);
        top->addWidget(locale_, 2, 1);
        top->setColumnStretch(1, 1);
        auto* costGrid = new QGridLayout;
        costGrid->addWidget(commLabel, 0, 0);
        costGrid->addWidget(commission_, 1, 0);
        costGrid->addWidget(commMode_, 2, 0);
        costGrid->addWidget(commSides_, 3, 0);
        costGrid->addWidget(commBasis_, 4, 0);
        costGrid->addWidget(slipLabel, 0, 1);
        costGrid->addWidget(slippage_, 1, 1);
        costGrid->addWidget(slipMode_, 2, 1);
        costGrid->addWidget(slipSides_, 3, 1);
        costGrid->addWidget(slipBasis_, 4, 1);
        auto* marginGrid = new QGridLayout;
        marginGrid->addWidget(marginLabel_, 0, 0);
        marginGrid->addWidget(futuresMargin_, 0, 1);
        marginGrid->addWidget(requirementLabel_, 1, 0);
        marginGrid->addWidget(requirement_, 1, 1);
        marginGrid->addWidget(leverageLabel_, 1, 2);
        marginGrid->addWidget(leverage_, 1, 3);
        marginGrid->setColumnStretch(4, 1);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(costs);
        layout->addLayout(costGrid);
        layout->addWidget(margin);
        layout->addLayout(marginGrid);
        layout->addWidget(withdrawals);
        layout->addLayout(SheetRow({withdraw_, amount_, fixed, percent, every, period_}));
        layout->addStretch(1);

        auto mark = [this] { setModified(true); };
        for (QLineEdit* e : {starting_, commission_, slippage_, futuresMargin_})
            connect(e, &QLineEdit::textEdited, this, mark);
        for (QComboBox* c : {commMode_, commSides_, commBasis_, slipMode_, slipSides_, slipBasis_})
            connect(c, &QComboBox::activated, this, mark);
        // The limit belongs to the vehicle the field shows it for; a text
        // that is no valid limit yet waits for Apply or OK to be reported.
        connect(limit_, &QLineEdit::textEdited, this, [this](const QString& text) {
            int32_t value = 0;
            // A text that passes the positive-int check is stored at once under the vehicle the
            // field shows; for example, "250" sets that limit to 250. A text that fails leaves the
            // stored limit as it was but still marks the page modified.
            if (dlg::CheckInt(text.toStdString(), value, dlg::kPositiveInt).ok)
                v_.limitOf(limitVehicle_) = value;
            setModified(true);
        });
        connect(locale_, &QComboBox::activated, this, [this](int index) {
            // An index with no stored id leaves the account locale unchanged; the currency labels
            // are refreshed either way.
            if (index >= 0 && static_cast<std::size_t>(index) < localeIds_.size())
                v_.accountLcid = localeIds_[static_cast<std::size_t>(index)];
            refreshCurrency();
            setModified(true);
        });
        connect(requirement_, &QComboBox::textActivated, this, [this](const QString& text) {
            // Picking a listed value stores the requirement and the leverage follows. For example,
            // "50" gives 50 and "2.00:1".
            v_.marginRequirement = dlg::LeadingNumber(text.toStdString());
            leverage_->setText(LeverageText(v_.marginRequirement));
            setModified(true);
        });
        connect(requirement_->lineEdit(), &QLineEdit::textEdited, this,
                [this](const QString& text) {
                    // Typing into the editable list takes the same path as picking from it, so the
                    // leverage tracks each keystroke.
                    v_.marginRequirement = dlg::LeadingNumber(text.toStdString());
                    leverage_->setText(LeverageText(v_.marginRequirement));
                    setModified(true);
                });
        connect(withdraw_, &QCheckBox::clicked, this, mark);
        // Editing the amount, the kind or the period ticks Withdraw, so changing any withdrawal
        // detail turns withdrawals on.
        auto touch = [this] {
            withdraw_->setChecked(true);
            setModified(true);
        };
        connect(amount_, &QLineEdit::textEdited, this, touch);
        connect(kind_, &QButtonGroup::idClicked, this, touch);
        connect(period_, &QComboBox::activated, this, touch);
    }

    void activate() override
    {
        // The limit is reloaded because the vehicle may have changed on Input Data since the last
        // showing. A valid number typed before that was already stored under the earlier vehicle
        // by the textEdited handler.
        loadLimit();
        refreshVehicle();
    }

    bool save(FieldExchange& fx) override
    {
        dlg::SetupValues v = v_;
        // The vehicle may have changed on the Input Data page since this
        // page was shown: the field still holds the other vehicle's limit.
        if (!fx.saveDouble(starting_, v.startingEquity) ||
            !fx.saveInt(limit_, v.limitOf(limitVehicle_), dlg::kPositiveInt))
            return false;
        v.commissionMode = commMode_->currentIndex();
        v.commissionSides = commSides_->currentIndex();
        v.commissionBasis = commBasis_->currentIndex();
        v.slippageMode = slipMode_->currentIndex();
        v.slippageSides = slipSides_->currentIndex();
        v.slippageBasis = slipBasis_->currentIndex();
        if (!fx.saveDouble(commission_, v.commission) || !fx.saveDouble(slippage_, v.slippage) ||
            !fx.saveDouble(futuresMargin_, v.futuresMargin))
            return false;
        // The requirement is taken as the user picks or types it: the list
        // shows it to one decimal only, and reading that back would round it.
        v.withdraw = withdraw_->isChecked();
        if (!fx.saveDouble(amount_, v.withdrawalAmount))
            return false;
        // Any checked id other than 1, including -1 when no button is checked, saves as 0, the
        // fixed amount.
        v.withdrawalKind = kind_->checkedId() == 1 ? 1 : 0;
        v.withdrawalPeriod = period_->currentIndex();
        v_ = v;
        return true;
    }

protected:
    void initialise() override
    {
        // The locale list is filled only here. localeIds_ keeps the ids returned for it, which the
        // activation handler indexes by list position.
        localeIds_ = FillLocaleList(locale_, v_.accountLcid);
        refreshCurrency();
        // The edit text shows one decimal, so 33.333 appears as "33.3". The stored value is
        // changed only when the user picks or types.
        requirement_->setEditText(QString::fromStdString(CFormat("%.1f", v_.marginRequirement)));
        LoadDoubleField(starting_, v_.startingEquity);
        loadLimit();
        LoadDoubleField(commission_, v_.commission);
        commMode_->setCurrentIndex(v_.commissionMode);
        commSides_->setCurrentIndex(v_.commissionSides);
        commBasis_->setCurrentIndex(v_.commissionBasis);
        LoadDoubleField(slippage_, v_.slippage);
        slipMode_->setCurrentIndex(v_.slippageMode);
        slipSides_->setCurrentIndex(v_.slippageSides);
        slipBasis_->setCurrentIndex(v_.slippageBasis);
        LoadDoubleField(futuresMargin_, v_.futuresMargin);
        withdraw_->setChecked(v_.withdraw != 0);
        LoadDoubleField(amount_, v_.withdrawalAmount);
        kind_->button(v_.withdrawalKind == 1 ? 1 : 0)->setChecked(true);
        period_->setCurrentIndex(v_.withdrawalPeriod);
        // Leverage comes from the stored requirement, not from the rounded text. For example,
        // 33.333 gives 100 / 33.333, which prints as "3.00:1".
        leverage_->setText(LeverageText(v_.marginRequirement));
        refreshVehicle();
    }

private:
    void loadLimit()
    {
        // limitVehicle_ fixes which vehicle's limit the field edits. Save and the textEdited
        // handler both write to that vehicle, even if Input Data changes v_.vehicle meanwhile.
        limitVehicle_ = v_.vehicle;
        LoadIntField(limit_, v_.limitOf(limitVehicle_));
    }
    void refreshCurrency()
    {
        const QString sym = CurrencySymbolOf(v_.accountLcid);
        startLabel_->setText(QStringLiteral("Starting account size (") + sym +
                             QStringLiteral("):"));
        marginLabel_->setText(QStringLiteral("Futures: Initial margin per contract (") + sym +
                              QStringLiteral("):"));
    }
    void refreshVehicle()
    {
        const bool futures = v_.vehicle == 0;
        limitUnit_->setText(UnitWord(v_.vehicle));
        marginLabel_->setEnabled(futures);
        futuresMargin_->setEnabled(futures);
        // The stocks/forex margin controls are enabled exactly when the futures margin controls
        // are greyed.
        for (QWidget* w :
             {static_cast<QWidget*>(requirementLabel_), static_cast<QWidget*>(leverageLabel_),
              static_cast<QWidget*>(requirement_), static_cast<QWidget*>(leverage_)})
            w->setEnabled(!futures);
    }

    dlg::SetupValues& v_;
    int32_t limitVehicle_ = 0; // whose limit the field shows
    std::vector<Lcid> localeIds_;
    QLabel *startLabel_, *limitUnit_, *marginLabel_, *requirementLabel_, *leverageLabel_;
    QLineEdit *starting_, *limit_, *commission_, *slippage_, *futuresMargin_, *leverage_, *amount_;
    QComboBox *locale_, *commMode_, *commSides_, *commBasis_, *slipMode_, *slipSides_, *slipBasis_;
    QComboBox *requirement_, *period_;
    QCheckBox* withdraw_;
    QButtonGroup* kind_;
};

// ---- Options ----------------------------------------------------------------

class OptionsPage : public SheetPage {
public:
    explicit OptionsPage(dlg::SetupValues& v) : SheetPage(QStringLiteral("Options")), v_(v)
    {
        QLabel* title1 = MakeTitle(this, QStringLiteral("Position Sizing Options"), 1641);
        minOn_ = MakeCheck(this, QStringLiteral("No skipped trades. Trade a minimum of"), 1062);
        min_ = MakeEdit(this, 1470);
        unit1_ = MakeLabel(this, QStringLiteral("Static"), 1356);
        QLabel* perTrade = MakeLabel(this, QStringLiteral("per trade."));
        fixedOn_ = MakeCheck(this, QStringLiteral("Trade"), 1063);
        size_ = MakeEdit(this, 1071);
        unit2_ = MakeLabel(this, QStringLiteral("Static"), 1357);
        QLabel* until = MakeLabel(this, QStringLiteral("per trade until equity reaches"));
        currency_ = MakeLabel(this, QStringLiteral("(A$)"), 1024);
        level_ = MakeEdit(this, 1064, 110);
        unitsOn_ = MakeCheck(this, QStringLiteral("Trade in units of"), 1485);
        unitSize_ = MakeEdit(this, 1506);
        unit3_ = MakeLabel(this, QStringLiteral("Static"), 1398);
        limits_ = PositionLimitControls(this);
        QLabel* title2 = MakeTitle(this, QStringLiteral("Dependency Analysis"), 1643);
        runs_ = RunsTestControls(this);
        significance_ = SignificanceControls(this);
        QLabel* riskLabel =
            MakeLabel(this, QStringLiteral("Risk-free interest rate for Sharpe ratio:"));
        risk_ = MakeEdit(this, 1505);
        QLabel* monthly = MakeLabel(this, QStringLiteral("% monthly"));

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title1);
        layout->addLayout(SheetRow({minOn_, min_, unit1_, perTrade}));
        layout->addLayout(SheetRow({fixedOn_, size_, unit2_, until, currency_, level_}));
        layout->addLayout(SheetRow({unitsOn_, unitSize_, unit3_}));
        limits_.addTo(layout);
        layout->addWidget(title2);
        layout->addLayout(runs_.row());
        significance_.addTo(layout);
        layout->addLayout(SheetRow({riskLabel, risk_, monthly}));
        layout->addStretch(1);

        auto mark = [this] { setModified(true); };
        for (QCheckBox* b : {minOn_, fixedOn_, unitsOn_})
            connect(b, &QCheckBox::clicked, this, mark);
        // Typing in a size field ticks the checkbox of its option; the equity level also belongs
        // to the fixed-size option.
        auto checks = [this](QLineEdit* e, QCheckBox* box) {
            connect(e, &QLineEdit::textEdited, this, [this, box] {
                box->setChecked(true);
                setModified(true);
            });
        };
        checks(min_, minOn_);
        checks(size_, fixedOn_);
        checks(level_, fixedOn_);
        checks(unitSize_, unitsOn_);
        connect(risk_, &QLineEdit::textEdited, this, mark);
    }

    // Unit words and the currency symbol are refreshed on each showing because the vehicle and the
    // locale are set on other pages.
    void activate() override { refreshWords(); }

    bool save(FieldExchange& fx) override
    {
        dlg::SetupValues v = v_;
        v.minSizeOn = minOn_->isChecked();
        if (!fx.saveInt(min_, v.minSize, dlg::kPositiveInt))
            return false;
        v.fixedSizeOn = fixedOn_->isChecked();
        if (!fx.saveInt(size_, v.sizePerTrade, dlg::kPositiveInt) ||
            !fx.saveDouble(level_, v.equityLevel))
            return false;
        v.unitsOn = unitsOn_->isChecked();
        // The unit size is read without the positive-int rule that the minimum and per-trade sizes
        // use.
        if (!fx.saveInt(unitSize_, v.unitSize))
            return false;
        // The || chain stops at the first group that refuses, and the groups after it are not
        // read.
        if (!limits_.save(fx, v) || !runs_.save(fx, v) || !significance_.save(fx, v) ||
            !fx.saveDouble(risk_, v.riskFreeRate))
            return false;
        v_ = v;
        return true;
    }

protected:
    void initialise() override
    {
        minOn_->setChecked(v_.minSizeOn != 0);
        LoadIntField(min_, v_.minSize);
        fixedOn_->setChecked(v_.fixedSizeOn != 0);
        LoadIntField(size_, v_.sizePerTrade);
        LoadDoubleField(level_, v_.equityLevel);
        unitsOn_->setChecked(v_.unitsOn != 0);
        LoadIntField(unitSize_, v_.unitSize);
        limits_.load(v_);
        runs_.load(v_);
        significance_.load(v_);
        LoadDoubleField(risk_, v_.riskFreeRate);
        refreshWords();
    }

private:
    void refreshWords()
    {
        currency_->setText(QStringLiteral("(") + CurrencySymbolOf(v_.accountLcid) +
                           QStringLiteral(")"));
        for (QLabel* l : {unit1_, unit2_, unit3_})
            l->setText(UnitWord(v_.vehicle));
    }

    dlg::SetupValues& v_;
    QCheckBox *minOn_, *fixedOn_, *unitsOn_;
    QLineEdit *min_, *size_, *level_, *unitSize_, *risk_;
    QLabel *unit1_, *unit2_, *unit3_, *currency_;
    PositionLimitControls limits_;
    RunsTestControls runs_;
    SignificanceControls significance_;
};

} // namespace

// values_ holds the editable copy, backup_ holds the system as it was for Cancel, and opening_
// holds the chart's scale at opening.
SetupSheet::SetupSheet(MarketSystemDocument& doc, QWidget* parent)
    : SettingsSheet(QStringLiteral("Analysis Setup"), EscapeBehaviour::SetCancelFlag, doc, parent),
      doc_(doc), values_(dlg::LoadSetupValues(doc.system())), backup_(doc.system()),
      opening_(doc.chartFormatRecord())
{
    const KEQ2ChartFormat& chart = doc.chartFormatRecord();
    addPage(new InputDataPage(values_));
    addPage(new AccountPage(values_));
    addPage(new OptionsPage(values_));
    // The Monte Carlo page edits its own part of values_ and is told whether the chart currently
    // shows Monte Carlo equity.
    addPage(new MonteCarloPage(values_.monteCarlo, chart.equityType == kEquityMonteCarlo));
    const DialogBaseUnits base = BaseUnitsOf(font());
    // The dialog-unit size is converted with the sheet font's base units, then grown to at least
    // minimumSizeHint so the pages are not clipped.
    resize(DluToPixels(345, 242 + 40, base).expandedTo(minimumSizeHint()));
    // startAt runs after all four pages are added, so the remembered index is clamped against the
    // full set.
    startAt(doc.setupPageIndex());
}

SetupSheet::~SetupSheet() = default;

bool SetupSheet::applySettings()
{
    // If any shown page refuses a field, nothing reaches the system and no flag is raised.
    if (!savePages())
        return false;
    // ApplySetupValues writes into the system and records in marks_. The effects it returns decide
    // the reload and refresh flags and whether the views update.
    const dlg::SetupApplyEffects fx = dlg::ApplySetupValues(values_, doc_.system(), marks_);
    RaiseSetupFlags(doc_, fx.restartReloadTimer, fx.recalculationNeeded);
    if (fx.updateViews)
        doc_.updateViews();
    return true;
}

void SetupSheet::onOk()
{
    // The remembered page is stored only on OK; Cancel leaves the earlier index in place.
    doc_.setupPageIndex() = activePage();
    // The document is marked modified only when marks_ records an apply, so an OK with nothing
    // applied leaves it unmarked.
    if (marks_.applied)
        doc_.markModified();
}

void SetupSheet::onCancel()
{
    // CancelSetup works from marks_ and the backup taken at construction. Its effects then restore
    // the opening chart scale and drive the flags and the view update.
    const dlg::SetupCancelEffects fx = dlg::CancelSetup(marks_, backup_, doc_.system());
    FinishSetupCancel(doc_, doc_.chartFormatRecord(), opening_, fx);
}

void SetupSheet::setCancelFlag()
{
    // Escape reaches this only when EscapeWhileWorkerRuns did not take the key. The sheet stays
    // open, and only the system's cancel field is set to 1.
    doc_.system().cancel = 1;
}

void RunAnalysisSetupSheet(MarketSystemDocument& doc, QWidget* parent)
{
    // The sheet is modal and lives on the stack, so it and its pages are destroyed when exec
    // returns.
    SetupSheet sheet(doc, parent);
    sheet.exec();
}

} // namespace keq::ui
