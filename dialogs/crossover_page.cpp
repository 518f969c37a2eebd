/*
 * Builds the "Equity Curve Crossovers" page: three rules (stop, increase, decrease), each with a
 * check box and an above/below side, plus the moving-average length, type, show option and, on the
 * portfolio, the deactivate option. The page edits caller-owned CrossoverValues through `v_`.
 * initialise copies them into the controls. save reads the controls into a copy and writes it back
 * only when every numeric field passes FieldExchange. Box clicks and edits run the dlg crossover
 * rule functions over all three box states at once: boxes() reads them, the rule adjusts them, and
 * showBoxes() shows the result.
 */
#include "dialogs/crossover_page.h"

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

#include "dialogs/field_exchange.h"
#include "dialogs/sheet_fields.h"

namespace keq::ui {

// `portfolio` changes the wording of two labels and the show check, and adds the deactivate check;
// on a market system `deactivate_` stays nullptr, and later code tests it before use.
CrossoverPage::CrossoverPage(dlg::CrossoverValues& values, bool portfolio, QWidget* parent)
    : SheetPage(QStringLiteral("Equity Curve Crossovers"), parent), v_(values),
      portfolio_(portfolio)
{
    QLabel* title1 = MakeTitle(this, QStringLiteral("Select Crossover Method..."), 1671);
    stop_ = MakeCheck(this, QStringLiteral("Stop trading when equity crosses"), 1276);
    QRadioButton* stopAbove = MakeRadio(this, QStringLiteral("above"), 1277);
    QRadioButton* stopBelow = MakeRadio(this, QStringLiteral("below"), 1289);
    QLabel* resume1 =
        MakeLabel(this,
                  portfolio ? QStringLiteral("moving average; resume trading on crossover in")
                            : QStringLiteral("moving average; resume trading on"),
                  1284);
    QLabel* resume2 = MakeLabel(this,
                                portfolio ? QStringLiteral("opposite direction.")
                                          : QStringLiteral("crossover in opposite direction."),
                                1285);
    increase_ = MakeCheck(this, QStringLiteral("Increase position size"), 1278);
    increasePct_ = MakeEdit(this, 1279, 60);
    QLabel* incWhen = MakeLabel(this, QStringLiteral("%  when equity crosses"), 1286);
    QRadioButton* incAbove = MakeRadio(this, QStringLiteral("above"), 1288);
    QRadioButton* incBelow = MakeRadio(this, QStringLiteral("below"), 1011);
    QLabel* incMa = MakeLabel(this, QStringLiteral("moving average."), 1287);
    decrease_ = MakeCheck(this, QStringLiteral("Decrease position size"), 1280);
    decreasePct_ = MakeEdit(this, 1281, 60);
    QLabel* decWhen = MakeLabel(this, QStringLiteral("%  when equity crosses"), 1036);
    QRadioButton* decBelow = MakeRadio(this, QStringLiteral("below"), 1447);
    QRadioButton* decAbove = MakeRadio(this, QStringLiteral("above"), 1012);
    QLabel* decMa = MakeLabel(this, QStringLiteral("moving average."), 1291);
    QLabel* title2 = MakeTitle(this, QStringLiteral("Options"), 1663);
    QLabel* lengthLabel =
        MakeLabel(this, QStringLiteral("Length of moving average of equity curve:"));
    length_ = MakeEdit(this, 1282, 60);
    QLabel* trades = MakeLabel(this, QStringLiteral("trades"));
    QLabel* typeLabel = MakeLabel(this, QStringLiteral("Type of moving average:"));
    type_ = MakeList(this, {"Simple", "Exponential", "Weighted", "TRIX"}, 1369);
    show_ = MakeCheck(this,
                      portfolio ? QStringLiteral("Show moving average on chart.")
                                : QStringLiteral("Show moving average on chart"),
                      1283);
    if (portfolio)
        deactivate_ = MakeCheck(this,
                                QStringLiteral("Deactivate all crossover rules currently active in "
                                               "individual market system files."),
                                1437);

    // Button ids 0 and 1 are the values stored in the side fields; for the decrease rule "below"
    // has id 0, while in the other two groups "above" has id 0.
    stopSide_ = new QButtonGroup(this);
    stopSide_->addButton(stopAbove, 0);
    stopSide_->addButton(stopBelow, 1);
    increaseSide_ = new QButtonGroup(this);
    increaseSide_->addButton(incAbove, 0);
    increaseSide_->addButton(incBelow, 1);
    decreaseSide_ = new QButtonGroup(this);
    decreaseSide_->addButton(decBelow, 0);
    decreaseSide_->addButton(decAbove, 1);

    // Rows are built with SheetRow; the second line of the stop text gets its own row indented 20
    // pixels so it reads as a continuation.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title1);
    layout->addLayout(SheetRow({stop_, stopAbove, stopBelow, resume1}));
    auto* resumeRow = new QHBoxLayout;
    resumeRow->addSpacing(20);
    resumeRow->addWidget(resume2);
    resumeRow->addStretch(1);
    layout->addLayout(resumeRow);
    layout->addLayout(SheetRow({increase_, increasePct_, incWhen, incAbove, incBelow, incMa}));
    layout->addLayout(SheetRow({decrease_, decreasePct_, decWhen, decBelow, decAbove, decMa}));
    layout->addSpacing(6);
    layout->addWidget(title2);
    layout->addLayout(SheetRow({lengthLabel, length_, trades}));
    layout->addLayout(SheetRow({typeLabel, type_}));
    layout->addWidget(show_);
    if (deactivate_)
        layout->addWidget(deactivate_);
    layout->addStretch(1);

    // Show and deactivate always mark the page, unlike length and type, which go through
    // optionChanged.
    auto mark = [this] { setModified(true); };
    // Each of these runs its rule over the three boxes and marks the page.
    auto toggles = [this](void (*rule)(dlg::CrossoverBoxes&)) {
        // The rule pointer is captured by value, so each connection keeps its own rule after
        // `toggles` returns.
        return [this, rule] {
            dlg::CrossoverBoxes b = boxes();
            rule(b);
            showBoxes(b);
            setModified(true);
        };
    };
    connect(stop_, &QCheckBox::clicked, this, toggles(dlg::ClickStop));
    connect(stopSide_, &QButtonGroup::idClicked, this, toggles(dlg::ClickStopSide));
    connect(increase_, &QCheckBox::clicked, this, toggles(dlg::ClickIncrease));
    connect(decrease_, &QCheckBox::clicked, this, toggles(dlg::ClickDecrease));
    // One slot per rule is shared by its percent field and its side group, so typing a percentage
    // and picking a side both run the same Touch rule.
    const auto touchIncrease = toggles(dlg::TouchIncrease);
    const auto touchDecrease = toggles(dlg::TouchDecrease);
    connect(increasePct_, &QLineEdit::textEdited, this, touchIncrease);
    connect(increaseSide_, &QButtonGroup::idClicked, this, touchIncrease);
    connect(decreasePct_, &QLineEdit::textEdited, this, touchDecrease);
    connect(decreaseSide_, &QButtonGroup::idClicked, this, touchDecrease);
    // Length and type use optionChanged instead of `mark`, so on a market system they mark the
    // page only when some rule or the chart uses the average.
    connect(length_, &QLineEdit::textEdited, this, &CrossoverPage::optionChanged);
    connect(type_, &QComboBox::activated, this, &CrossoverPage::optionChanged);
    connect(show_, &QCheckBox::clicked, this, mark);
    if (deactivate_)
        connect(deactivate_, &QCheckBox::clicked, this, mark);
}

dlg::CrossoverBoxes CrossoverPage::boxes() const
{
    return {stop_->isChecked(), increase_->isChecked(), decrease_->isChecked()};
}

void CrossoverPage::showBoxes(const dlg::CrossoverBoxes& b)
{
    stop_->setChecked(b.stop);
    increase_->setChecked(b.increase);
    decrease_->setChecked(b.decrease);
}

void CrossoverPage::optionChanged()
{
    // On a market system the average matters to the document only while a
    // rule uses it or the chart shows it.
    const dlg::CrossoverBoxes b = boxes();
    // A portfolio page is always marked; a market system page is marked only when one of the three
    // boxes or Show is checked.
    if (portfolio_ || b.stop || b.increase || b.decrease || show_->isChecked())
        setModified(true);
}

void CrossoverPage::initialise()
{
    // Any stored side other than 1 shows as button 0; for example, stopSide 2 checks "above".
    stopSide_->button(v_.stopSide == 1 ? 1 : 0)->setChecked(true);
    LoadDoubleField(increasePct_, v_.increasePercent);
    increaseSide_->button(v_.increaseSide == 1 ? 1 : 0)->setChecked(true);
    LoadDoubleField(decreasePct_, v_.decreasePercent);
    decreaseSide_->button(v_.decreaseSide == 1 ? 1 : 0)->setChecked(true);
    LoadIntField(length_, v_.maLength);
    // Clamped to the four list entries; for example, a stored 7 selects index 3 ("TRIX") and -1
    // selects "Simple".
    type_->setCurrentIndex(std::clamp(v_.maType, 0, 3));
    show_->setChecked(v_.showMovingAverage != 0);
    if (deactivate_)
        deactivate_->setChecked(v_.deactivateMemberRules != 0);
    // Taken from the stored flags, not from the boxes InitialCrossoverBoxes returns, so Apply
    // depends on what was saved.
    const bool anyRule = v_.stopOn || v_.increaseOn || v_.decreaseOn;
    showBoxes(dlg::InitialCrossoverBoxes(v_.stopOn, v_.increaseOn, v_.decreaseOn));
    // The portfolio's page opens with Apply enabled when a rule is on.
    setModified(portfolio_ && anyRule);
}

bool CrossoverPage::save(FieldExchange& fx)
{
    // Fields are written into a copy; if a later field fails, `v_` keeps its old values even
    // though earlier fields passed.
    dlg::CrossoverValues v = v_;
    v.stopOn = stop_->isChecked();
    v.stopSide = stopSide_->checkedId() == 1 ? 1 : 0;
    v.increaseOn = increase_->isChecked();
    // Checked in order: increase percent (limit dlg::kPercent10000), decrease percent
    // (dlg::kPercent100), then length (dlg::kCount100000); the first bad field ends save with
    // false.
    if (!fx.saveDouble(increasePct_, v.increasePercent, dlg::kPercent10000))
        return false;
    v.increaseSide = increaseSide_->checkedId() == 1 ? 1 : 0;
    v.decreaseOn = decrease_->isChecked();
    if (!fx.saveDouble(decreasePct_, v.decreasePercent, dlg::kPercent100))
        return false;
    v.decreaseSide = decreaseSide_->checkedId() == 1 ? 1 : 0;
    if (!fx.saveInt(length_, v.maLength, dlg::kCount100000))
        return false;
    // currentIndex is always 0..3 here because the list has four fixed entries.
    v.maType = type_->currentIndex();
    v.showMovingAverage = show_->isChecked();
    if (deactivate_)
        v.deactivateMemberRules = deactivate_->isChecked();
    // The single write to the caller's values, reached only after every check passed.
    v_ = v;
    return true;
}

} // namespace keq::ui
