/*
 * Builds the dependency rules property sheet for a market system or a portfolio's combined system.
 * It has four pages: basic rules, consecutive win rules, consecutive loss rules, and periodic
 * profit/loss rules. The pages edit sheet members initialised from the analysis: the option
 * choices decoded from the rule type codes, the dependency rule fields, and the profit/loss rule
 * fields. writeValues passes all three to TransferDependRules; restoreValues resets the analysis
 * from the backup. The basic choice and the streak choices exclude each other: a non-zero basic
 * choice sets both streak options to 0, and any streak option sets basic to 0.
 */
#include "dialogs/depend_sheet.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/core/results_flags.h"
#include "dialogs/field_exchange.h"
#include "dialogs/sheet_fields.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "portfolio/portfolio.h"

namespace keq::ui {
namespace {

// The unit word shown next to unit counts: "shr/con" for a portfolio; otherwise "units" with round
// lots, else "shares" when `vehicle` is non-zero and "contracts" when it is 0.
QString UnitWordOf(const Analysis& a, bool portfolio)
{
    if (portfolio)
        return QStringLiteral("shr/con");
    if (a.roundLots)
        return QStringLiteral("units");
    return a.vehicle != 0 ? QStringLiteral("shares") : QStringLiteral("contracts");
}

// ---- Basic Rules ------------------------------------------------------------

class BasicPage : public SheetPage {
public:
    // Radio ids 0, 1 and 2 are the values of o_.basic.
    explicit BasicPage(dlg::DependOptions& o) : SheetPage(QStringLiteral("Basic Rules")), o_(o)
    {
        QLabel* title = MakeTitle(this, QStringLiteral("Basic Dependency Rules"), 1666);
        group_ = new QButtonGroup(this);
        group_->addButton(MakeRadio(this, QStringLiteral("No dependency."), 1399), 0);
        group_->addButton(
            MakeRadio(this,
                      QStringLiteral("Positive dependency. Wins follow wins; losses follow losses. "
                                     "Skip trades after a loss until a skipped trade would have "
                                     "been a winner."),
                      1400),
            1);
        group_->addButton(
            MakeRadio(this,
                      QStringLiteral("Negative dependency. Wins follow losses; losses follow wins. "
                                     "Skip next trade after a win; take next trade after a loss."),
                      1401),
            2);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title);
        for (QAbstractButton* b : group_->buttons())
            layout->addWidget(b);
        layout->addStretch(1);
        // A non-zero basic choice turns off both streak options by setting them to 0; the page is
        // marked only when the value actually changed, so re-clicking the checked radio does
        // nothing.
        connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
            const bool changed = o_.basic != id;
            o_.basic = id;
            if (id != 0)
                o_.win = o_.loss = 0;
            if (changed)
                setModified(true);
        });
    }
    // Reloaded on each visit because the streak pages may have reset o_.basic to 0 meanwhile.
    void activate() override { load(); }

protected:
    void initialise() override { load(); }

private:
    // o_.basic is used directly as the button id, so it is expected to be 0, 1 or 2.
    void load() { group_->button(o_.basic)->setChecked(true); }
    dlg::DependOptions& o_;
    QButtonGroup* group_;
};

// ---- Win Rules and Loss Rules ---------------------------------------------------

struct StreakIds {
    // Control ids for one streak page, in the order the constructor creates the controls.
    int title, none, skipRadio, skipN, skipM, unitsRadio, unitsN, unitsInc, unitsDec, unitsU,
        unitsWord, pctRadio, pctN, pctInc, pctDec, pctP;
    int addRadio, addN, addU, addWord; // loss page only (0 on the win page)
};
// The four add ids are 0 on the win page because only the loss page builds the add row.
constexpr StreakIds kWinIds{1667, 1402, 1403, 1456, 1236, 1463, 1459, 1448, 1453, 1610,
                            1408, 1404, 1458, 1407, 1175, 1602, 0,    0,    0,    0};
constexpr StreakIds kLossIds{1668, 1455, 1405, 1457, 1238, 1292, 1460, 1450, 1454, 1614,
                             1409, 1464, 1241, 1449, 1177, 1613, 1406, 1461, 1462, 1410};

// The rules' fields a page edits: the same options for wins and for losses.
struct StreakFields {
    // Pointers to members let one page class read and write either the win or the loss set of
    // DependRules fields through r.*f.
    int32_t DependRules::*skipCount;
    int32_t DependRules::*skipTrades;
    int32_t DependRules::*unitsCount;
    int32_t DependRules::*unitsChange;
    int32_t DependRules::*unitsDecrease;
    int32_t DependRules::*pctCount;
    double DependRules::*pctChange;
    int32_t DependRules::*pctDecrease;
};
constexpr StreakFields kWinFields{&DependRules::skipWinCount,     &DependRules::skipWinTrades,
                                  &DependRules::unitsWinCount,    &DependRules::unitsWinChange,
                                  &DependRules::unitsWinDecrease, &DependRules::pctWinCount,
                                  &DependRules::pctWinChange,     &DependRules::pctWinDecrease};
constexpr StreakFields kLossFields{&DependRules::skipLossCount,     &DependRules::skipLossTrades,
                                   &DependRules::unitsLossCount,    &DependRules::unitsLossChange,
                                   &DependRules::unitsLossDecrease, &DependRules::pctLossCount,
                                   &DependRules::pctLossChange,     &DependRules::pctLossDecrease};

class StreakPage : public SheetPage {
public:
    // `loss` picks the ids, texts and field set, and adds a fifth option, "add units after each
    // loss", with id 4 on the loss page.
    StreakPage(bool loss, dlg::DependOptions& o, DependRules& r, const QString& unitWord)
        : SheetPage(loss ? QStringLiteral("Loss Rules") : QStringLiteral("Win Rules")), loss_(loss),
          o_(o), r_(r)
    {
        const StreakIds& id = loss ? kLossIds : kWinIds;
        const QString kind = loss ? QStringLiteral("losses") : QStringLiteral("wins");
        QLabel* title = MakeTitle(this,
                                  loss ? QStringLiteral("Consecutive Loss Rules")
                                       : QStringLiteral("Consecutive Win Rules"),
                                  id.title);
        option_ = new QButtonGroup(this);
        QRadioButton* none = MakeRadio(this, QStringLiteral("No dependency."), id.none);
        QRadioButton* skip = MakeRadio(this, QStringLiteral("After"), id.skipRadio);
        skipN_ = MakeEdit(this, id.skipN, 60);
        QLabel* skipText = MakeLabel(this, kind + QStringLiteral(" in a row, skip the next"));
        skipM_ = MakeEdit(this, id.skipM, 60);
        QLabel* tradesText = MakeLabel(this, QStringLiteral("trades."));
        QRadioButton* units = MakeRadio(this, QStringLiteral("After"), id.unitsRadio);
        unitsN_ = MakeEdit(this, id.unitsN, 60);
        QLabel* unitsText = MakeLabel(this, kind + QStringLiteral(" in a row,"));
        QRadioButton* unitsInc = MakeRadio(this, QStringLiteral("increase"), id.unitsInc);
        QRadioButton* unitsDec = MakeRadio(this, QStringLiteral("decrease"), id.unitsDec);
        QLabel* unitsSize = MakeLabel(this, QStringLiteral("position size"));
        unitsU_ = MakeEdit(this, id.unitsU, 60);
        QLabel* unitsWord = MakeLabel(this, unitWord, id.unitsWord);
        QRadioButton* pct = MakeRadio(this, QStringLiteral("After"), id.pctRadio);
        pctN_ = MakeEdit(this, id.pctN, 60);
        QLabel* pctText = MakeLabel(this, kind + QStringLiteral(" in a row,"));
        QRadioButton* pctInc = MakeRadio(this, QStringLiteral("increase"), id.pctInc);
        QRadioButton* pctDec = MakeRadio(this, QStringLiteral("decrease"), id.pctDec);
        QLabel* pctSize = MakeLabel(this, QStringLiteral("position size"));
        pctP_ = MakeEdit(this, id.pctP, 60);
        QLabel* pctSign = MakeLabel(this, QStringLiteral("%."));
        // Ids 0 to 3 are the values stored in o_.win or o_.loss.
        option_->addButton(none, 0);
        option_->addButton(skip, 1);
        option_->addButton(units, 2);
        option_->addButton(pct, 3);
        unitsDir_ = new QButtonGroup(this);
        unitsDir_->addButton(unitsInc, 0);
        unitsDir_->addButton(unitsDec, 1);
        pctDir_ = new QButtonGroup(this);
        pctDir_->addButton(pctInc, 0);
        pctDir_->addButton(pctDec, 1);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title);
        layout->addWidget(none);
        layout->addLayout(SheetRow({skip, skipN_, skipText, skipM_, tradesText}));
        layout->addLayout(SheetRow(
            {units, unitsN_, unitsText, unitsInc, unitsDec, unitsSize, unitsU_, unitsWord}));
        layout->addLayout(SheetRow({pct, pctN_, pctText, pctInc, pctDec, pctSize, pctP_, pctSign}));
        if (loss) {
            QRadioButton* add = MakeRadio(this, QStringLiteral("After"), id.addRadio);
            addN_ = MakeEdit(this, id.addN, 60);
            QLabel* addText = MakeLabel(this, QStringLiteral("losses in a row, add"));
            addU_ = MakeEdit(this, id.addU, 60);
            QLabel* addWord = MakeLabel(this, unitWord, id.addWord);
            QLabel* addTail = MakeLabel(this, QStringLiteral("after each loss until a win."));
            QLabel* subtract = MakeLabel(
                this, QStringLiteral("Subtract after each win until a loss or back to baseline."));
            option_->addButton(add, 4);
            layout->addLayout(SheetRow({add, addN_, addText, addU_, addWord, addTail}));
            layout->addLayout(SheetRow({subtract}, 24));
            connect(addN_, &QLineEdit::textEdited, this, [this] { select(4); });
            connect(addU_, &QLineEdit::textEdited, this, [this] { select(4); });
        }
        layout->addStretch(1);

        // Any streak option other than 0 clears the basic choice; the page is marked only on a
        // real change.
        connect(option_, &QButtonGroup::idClicked, this, [this](int k) {
            const bool changed = option() != k;
            option() = k;
            if (k != 0)
                o_.basic = 0;
            if (changed)
                setModified(true);
        });
        // Typing in any number of an option, or choosing its direction, selects that option
        // through select().
        for (QLineEdit* e : {skipN_, skipM_})
            connect(e, &QLineEdit::textEdited, this, [this] { select(1); });
        for (QLineEdit* e : {unitsN_, unitsU_})
            connect(e, &QLineEdit::textEdited, this, [this] { select(2); });
        connect(unitsDir_, &QButtonGroup::idClicked, this, [this] { select(2); });
        for (QLineEdit* e : {pctN_, pctP_})
            connect(e, &QLineEdit::textEdited, this, [this] { select(3); });
        connect(pctDir_, &QButtonGroup::idClicked, this, [this] { select(3); });
    }

    void activate() override { load(); }

    // Both streak pages share one DependRules, so each save copies the current r_ and keeps the
    // other page's fields. Checked in order: skip count, skip trades, units count, units change,
    // percent count, percent change, then the loss page's add fields. Counts are limited to
    // dlg::kCount100000; the change fields are saved without a limit argument.
    bool save(FieldExchange& fx) override
    {
        DependRules r = r_;
        const StreakFields& f = fields();
        const auto count = dlg::kCount100000;
        if (!fx.saveInt(skipN_, r.*f.skipCount, count) ||
            !fx.saveInt(skipM_, r.*f.skipTrades, count) ||
            !fx.saveInt(unitsN_, r.*f.unitsCount, count) ||
            !fx.saveInt(unitsU_, r.*f.unitsChange) || !fx.saveInt(pctN_, r.*f.pctCount, count) ||
            !fx.saveDouble(pctP_, r.*f.pctChange))
            return false;
        if (loss_ &&
            (!fx.saveInt(addN_, r.addLossCount, count) || !fx.saveInt(addU_, r.addLossUnits)))
            return false;
        // Button id 1 means decrease, for both the units and the percent direction.
        r.*f.unitsDecrease = unitsDir_->checkedId() == 1;
        r.*f.pctDecrease = pctDir_->checkedId() == 1;
        r_ = r;
        return true;
    }

protected:
    // Numbers and directions are loaded once here; load() sets the option radio, which activate()
    // refreshes on later visits.
    void initialise() override
    {
        const StreakFields& f = fields();
        LoadIntField(skipN_, r_.*f.skipCount);
        LoadIntField(skipM_, r_.*f.skipTrades);
        LoadIntField(unitsN_, r_.*f.unitsCount);
        LoadIntField(unitsU_, r_.*f.unitsChange);
        LoadIntField(pctN_, r_.*f.pctCount);
        LoadDoubleField(pctP_, r_.*f.pctChange);
        if (loss_) {
            LoadIntField(addN_, r_.addLossCount);
            LoadIntField(addU_, r_.addLossUnits);
        }
        unitsDir_->button(r_.*f.unitsDecrease ? 1 : 0)->setChecked(true);
        pctDir_->button(r_.*f.pctDecrease ? 1 : 0)->setChecked(true);
        load();
    }

private:
    const StreakFields& fields() const { return loss_ ? kLossFields : kWinFields; }
    // A reference to o_.win or o_.loss, so the caller can both read and assign it.
    int& option() { return loss_ ? o_.loss : o_.win; }
    void load()
    {
        // An option value without a button, for example 4 on the win page, leaves the current
        // radio checked.
        if (QAbstractButton* b = option_->button(option()))
            b->setChecked(true);
    }
    // Typing into a field of an option (or choosing its direction) makes
    // that option the chosen one; the number is checked at Apply or OK.
    void select(int k)
    {
        option() = k;
        o_.basic = 0;
        option_->button(k)->setChecked(true);
        setModified(true);
    }

    bool loss_;
    dlg::DependOptions& o_;
    DependRules& r_;
    QButtonGroup *option_, *unitsDir_, *pctDir_;
    QLineEdit *skipN_, *skipM_, *unitsN_, *unitsU_, *pctN_, *pctP_;
    QLineEdit *addN_ = nullptr, *addU_ = nullptr;
};

// ---- Profit/Loss Rules --------------------------------------------------------

struct PeriodicIds {
    int title, on, period, kindAmount, kindPercent, amount, currency, percent, increase, decrease,
        changeUnits, changePercent, units, unitWord, pct;
    const char* titleText;
    const char* onText;
};
// Values follow PeriodicIds' order: the fifteen control ids, then the title text and the check-box
// text.
constexpr PeriodicIds kProfitIds{
    1696,           1684, 1652, 1685, 1686, 1687, 1640, 1688,
    1689,           1690, 1691, 1692, 1121, 1693, 1124, "Periodic Profit Rule",
    "If profit for"};
constexpr PeriodicIds kLossRuleIds{
    1108,         1038, 1119, 1106, 1003, 1110, 1115, 1112,
    1290,         1015, 1034, 1694, 1127, 1695, 1129, "Periodic Loss Rule",
    "If loss for"};

struct PeriodicControls {
    QCheckBox* on;
    QComboBox* period;
    QButtonGroup* kind;
    QLineEdit *amount, *percent, *units, *pct;
    QButtonGroup* direction;
    QButtonGroup* change;
};

// The fields of one periodic rule: the profit and the loss rule have the
// same ones under their own names.
struct PeriodicFields {
    // References into one ProfitLossRules; save binds them to a local copy, so failed writes never
    // reach r_.
    int32_t& on;
    int32_t& period;
    int32_t& thresholdIsPercent;
    double& amount;
    double& percent;
    int32_t& decrease;
    int32_t& changeIsPercent;
    int32_t& units;
    double& pct;
};

PeriodicFields ProfitFields(ProfitLossRules& r)
{
    return {r.profitOn,
            r.profitPeriod,
            r.profitThresholdIsPercent,
            r.profitThresholdAmount,
            r.profitThresholdPercent,
            r.profitDecrease,
            r.profitChangeIsPercent,
            r.profitChangeUnits,
            r.profitChangePercent};
}

PeriodicFields LossFields(ProfitLossRules& r)
{
    return {r.lossOn,
            r.lossPeriod,
            r.lossThresholdIsPercent,
            r.lossThresholdAmount,
            r.lossThresholdPercent,
            r.lossDecrease,
            r.lossChangeIsPercent,
            r.lossChangeUnits,
            r.lossChangePercent};
}

class ProfitLossPage : public SheetPage {
public:
    ProfitLossPage(ProfitLossRules& r, Lcid lcid, const QString& unitWord)
        : SheetPage(QStringLiteral("Profit/Loss Rules")), r_(r)
    {
        auto* layout = new QVBoxLayout(this);
        // The account's currency symbol in parentheses, shown after the amount field of both
        // rules.
        const QString currency = QStringLiteral("(") + CurrencySymbolOf(lcid) + QStringLiteral(")");
        build(profit_, kProfitIds, currency, unitWord, layout);
        layout->addSpacing(8);
        build(loss_, kLossRuleIds, currency, unitWord, layout);
        layout->addStretch(1);
    }

    bool save(FieldExchange& fx) override
    {
        ProfitLossRules r = r_;
        // The profit rule is saved before the loss rule; short-circuiting stops at the first bad
        // field and r_ is left as it was.
        if (!save(fx, profit_, ProfitFields(r)) || !save(fx, loss_, LossFields(r)))
            return false;
        r_ = r;
        return true;
    }

protected:
    void initialise() override
    {
        load(profit_, ProfitFields(r_));
        load(loss_, LossFields(r_));
    }

private:
    static void load(PeriodicControls& c, const PeriodicFields& f)
    {
        c.on->setChecked(f.on != 0);
        // Clamped to the five period entries; for example, a stored 9 shows "year".
        c.period->setCurrentIndex(std::clamp(f.period, 0, 4));
        c.kind->button(f.thresholdIsPercent ? 1 : 0)->setChecked(true);
        LoadDoubleField(c.amount, f.amount);
        LoadDoubleField(c.percent, f.percent);
        c.direction->button(f.decrease ? 1 : 0)->setChecked(true);
        c.change->button(f.changeIsPercent ? 1 : 0)->setChecked(true);
        LoadIntField(c.units, f.units);
        LoadDoubleField(c.pct, f.pct);
    }

    // False at the first bad field; the rule's fields may then be half
    // written, so the caller reads into a copy.
    static bool save(FieldExchange& fx, const PeriodicControls& c, const PeriodicFields& f)
    {
        f.on = c.on->isChecked();
        f.period = c.period->currentIndex();
        f.thresholdIsPercent = c.kind->checkedId() == 1;
        // Fields are checked in order amount, percent, units, pct; the on, period and kind values
        // are already written to the copy by then.
        if (!fx.saveDouble(c.amount, f.amount) || !fx.saveDouble(c.percent, f.percent))
            return false;
        f.decrease = c.direction->checkedId() == 1;
        f.changeIsPercent = c.change->checkedId() == 1;
        return fx.saveInt(c.units, f.units) && fx.saveDouble(c.pct, f.pct);
    }

    void build(PeriodicControls& c, const PeriodicIds& id, const QString& currency,
               const QString& unitWord, QVBoxLayout* layout)
    {
        QLabel* title = MakeTitle(this, QString::fromUtf8(id.titleText), id.title);
        c.on = MakeCheck(this, QString::fromUtf8(id.onText), id.on);
        c.period = MakeList(this, {"day", "week", "month", "quarter", "year"}, id.period);
        QLabel* exceeds = MakeLabel(this, QStringLiteral("exceeds"));
        QRadioButton* kindAmount = MakeRadio(this, QString(), id.kindAmount);
        c.amount = MakeEdit(this, id.amount, 80);
        QLabel* cur = MakeLabel(this, currency, id.currency);
        QRadioButton* kindPercent = MakeRadio(this, QString(), id.kindPercent);
        c.percent = MakeEdit(this, id.percent, 60);
        QLabel* pct1 = MakeLabel(this, QStringLiteral("%"));
        QLabel* then = MakeLabel(this, QStringLiteral("then"));
        QRadioButton* inc = MakeRadio(this, QStringLiteral("increase"), id.increase);
        QRadioButton* dec = MakeRadio(this, QStringLiteral("decrease"), id.decrease);
        QLabel* by = MakeLabel(this, QStringLiteral("position size by"));
        QRadioButton* changeUnits = MakeRadio(this, QString(), id.changeUnits);
        c.units = MakeEdit(this, id.units, 60);
        QLabel* word = MakeLabel(this, unitWord, id.unitWord);
        QRadioButton* changePercent = MakeRadio(this, QString(), id.changePercent);
        c.pct = MakeEdit(this, id.pct, 60);
        // Only the profit rule's set, recognised by its pct id 1124, gives its second "%" label an
        // id (1117); the loss rule's label gets 0.
        QLabel* pct2 = MakeLabel(this, QStringLiteral("%"), id.pct == 1124 ? 1117 : 0);
        c.kind = new QButtonGroup(this);
        c.kind->addButton(kindAmount, 0);
        c.kind->addButton(kindPercent, 1);
        c.direction = new QButtonGroup(this);
        c.direction->addButton(inc, 0);
        c.direction->addButton(dec, 1);
        c.change = new QButtonGroup(this);
        c.change->addButton(changeUnits, 0);
        c.change->addButton(changePercent, 1);

        layout->addWidget(title);
        layout->addLayout(SheetRow(
            {c.on, c.period, exceeds, kindAmount, c.amount, cur, kindPercent, c.percent, pct1}));
        layout->addLayout(SheetRow(
            {then, inc, dec, by, changeUnits, c.units, word, changePercent, c.pct, pct2}, 20));

        // Changing any control of a rule also checks that rule's on box; typing into a number also
        // selects the radio beside that number, so the typed value is the one in use.
        QCheckBox* on = c.on;
        auto touch = [this, on] {
            on->setChecked(true);
            setModified(true);
        };
        auto touchSelect = [this, on](QRadioButton* radio) {
            return [this, on, radio] {
                on->setChecked(true);
                radio->setChecked(true);
                setModified(true);
            };
        };
        // Clicking the on box itself only marks the page, so it can still be unchecked.
        connect(c.on, &QCheckBox::clicked, this, [this] { setModified(true); });
        connect(c.period, &QComboBox::activated, this, touch);
        connect(c.kind, &QButtonGroup::idClicked, this, touch);
        connect(c.direction, &QButtonGroup::idClicked, this, touch);
        connect(c.change, &QButtonGroup::idClicked, this, touch);
        connect(c.amount, &QLineEdit::textEdited, this, touchSelect(kindAmount));
        connect(c.percent, &QLineEdit::textEdited, this, touchSelect(kindPercent));
        connect(c.units, &QLineEdit::textEdited, this, touchSelect(changeUnits));
        connect(c.pct, &QLineEdit::textEdited, this, touchSelect(changePercent));
    }

    ProfitLossRules& r_;
    PeriodicControls profit_{};
    PeriodicControls loss_{};
};

} // namespace

// The portfolio flag sets the title and the unit word. The option choices are decoded from the
// type and lossType codes, and the sheet opens on the document's dependency page index.
DependSheet::DependSheet(AnalysisDocument& doc, Analysis& analysis, Lcid accountLcid,
                         bool portfolio, QWidget* parent)
    : RecalculatingSheet(portfolio ? QStringLiteral("Portfolio Dependency Rules")
                                   : QStringLiteral("Dependency Rules"),
                         doc, &AnalysisDocument::dependencyPageIndex, parent),
      analysis_(analysis), backup_(analysis),
      options_(dlg::DecodeDependRules({analysis.dependRules.type, analysis.dependRules.lossType})),
      fields_(analysis.dependRules), periodic_(analysis.profitLossRules)
{
    const QString word = UnitWordOf(analysis, portfolio);
    addPage(new BasicPage(options_));
    addPage(new StreakPage(false, options_, fields_, word));
    addPage(new StreakPage(true, options_, fields_, word));
    addPage(new ProfitLossPage(periodic_, accountLcid, word));
    const DialogBaseUnits base = BaseUnitsOf(font());
    // 309 by 194 dialog units, 40 more than the pages' 154 so the sheet's own buttons fit, grown
    // to the minimum size hint if larger.
    resize(DluToPixels(309, 154 + 40, base).expandedTo(minimumSizeHint()));
    startAt(doc.dependencyPageIndex());
}

DependSheet::~DependSheet() = default;

void DependSheet::writeValues()
{
    // Combines the option choices and both edited rule sets into the analysis in one call.
    dlg::TransferDependRules(options_, fields_, periodic_, analysis_);
}

void DependSheet::restoreValues()
{
    // Reset from the backup; the results flags are cleared again after the copy.
    analysis_ = backup_;
    dlg::ClearResultsFlags(analysis_);
}

void RunDependencyRulesSheet(MarketSystemDocument& doc, QWidget* parent)
{
    MarketSystem& ms = doc.system();
    // The market system's own analysis and account locale, with the market-system wording.
    DependSheet sheet(doc, ms.analysis, ms.accountLcid, false, parent);
    sheet.exec();
}

void RunPortfolioDependencyRulesSheet(PortfolioDocument& doc, QWidget* parent)
{
    // The portfolio edits the combined MarketSystem's analysis, with portfolio wording and
    // "shr/con" as the unit word.
    MarketSystem& combined = doc.portfolioObject().combined;
    DependSheet sheet(doc, combined.analysis, combined.accountLcid, true, parent);
    sheet.exec();
}

} // namespace keq::ui
