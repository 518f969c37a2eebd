/*
 * Builds the Monte Carlo page over a reference to the caller's values. The constructor creates the
 * controls, lays them out and connects every user edit to changed(). initialise then fills the
 * metric lists and loads the values into the controls. save reads every field into a copy through
 * the FieldExchange and writes the referenced values back only when all fields pass. changed()
 * marks the page modified only when the gate was set at construction.
 */
#include "dialogs/monte_carlo_page.h"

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
#include <algorithm>
#include "engine/perf_stats.h"
#include "framework/dialog_units.h"
#include "platform/c_format.h"

namespace keq::ui {
namespace {
// Metric indices 0 to 104 are listed by name, and a loaded index is clamped into this range.
constexpr int kMetricCount = 105;
}

MonteCarloPage::MonteCarloPage(dlg::MonteCarloValues& values, bool chartShowsMonteCarlo,
                               QWidget* parent)
    : SheetPage(QStringLiteral("Monte Carlo Settings"), parent), v_(values),
      gate_(chartShowsMonteCarlo)
{
    // Created in the template's order, which is the tab order.
    QLabel* title1 = MakeTitle(this, QStringLiteral("Monte Carlo Analysis"), 1645);
    QLabel* samplesLabel = MakeLabel(this, QStringLiteral("Analysis samples:"));
    samples_ = new QLineEdit(this);
    SetControlId(samples_, 1053);
    QLabel* confLabel = MakeLabel(this, QStringLiteral("Confidence level:"));
    confidence_ = new QComboBox(this);
    confidence_->setEditable(true);
    confidence_->addItems({"90", "95", "98", "99", "99.5", "99.9", "100"});
    SetControlId(confidence_, 1161);
    QLabel* percent = MakeLabel(this, QStringLiteral("%"));
    auto* all = new QRadioButton(QStringLiteral("Include all trades in MC analysis."), this);
    SetControlId(all, 1591);
    auto* last = new QRadioButton(QStringLiteral("Predict equity curve over last"), this);
    SetControlId(last, 1011);
    selection_ = new QButtonGroup(this);
    // The group ids 0 and 1 are the values stored in selection.
    selection_->addButton(all, 0);
    selection_->addButton(last, 1);
    lastN_ = new QLineEdit(this);
    SetControlId(lastN_, 1314);
    QLabel* trades = MakeLabel(this, QStringLiteral("trades."));
    QLabel* title2 = MakeTitle(this, QStringLiteral("Optional Monte Carlo Analyses"), 1646);
    atLeast_ = makeProbability(1261, 1630, QStringLiteral("will be at least"), 1704);
    lessThan_ = makeProbability(1264, 1631, QStringLiteral("will be less than"), 1705);

    auto* grid = new QGridLayout;
    grid->addWidget(samplesLabel, 0, 0);
    grid->addWidget(samples_, 0, 1);
    grid->addWidget(confLabel, 1, 0);
    auto* confRow = new QHBoxLayout;
    confRow->addWidget(confidence_);
    confRow->addWidget(percent);
    confRow->addStretch(1);
    grid->addLayout(confRow, 1, 1);
    grid->setColumnStretch(2, 1);
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(last);
    lastRow->addWidget(lastN_);
    lastRow->addWidget(trades);
    lastRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title1);
    layout->addLayout(grid);
    layout->addWidget(all);
    layout->addLayout(lastRow);
    layout->addSpacing(8);
    layout->addWidget(title2);
    for (const Probability* p : {&atLeast_, &lessThan_}) {
        auto* row = new QHBoxLayout;
        row->addWidget(p->on);
        row->addWidget(p->metric, 1);
        row->addWidget(p->label);
        row->addWidget(p->value);
        layout->addLayout(row);
    }
    layout->addStretch(1);

    samples_->setMaximumWidth(90);
    lastN_->setMaximumWidth(60);
    // Wide enough for the loaded text with two decimals ("100.00"), not
    // just for the longest item of the list.
    confidence_->setMinimumContentsLength(6);
    confidence_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    connect(samples_, &QLineEdit::textEdited, this, &MonteCarloPage::changed);
    // activated and textEdited fire only on user actions, not on the programmatic loads in
    // initialise, so loading never marks the page modified.
    connect(confidence_, &QComboBox::activated, this, &MonteCarloPage::changed);
    connect(confidence_->lineEdit(), &QLineEdit::textEdited, this, &MonteCarloPage::changed);
    connect(selection_, &QButtonGroup::idClicked, this, &MonteCarloPage::changed);
    // Typing a trade count also selects the "last N trades" option that the count belongs to.
    connect(lastN_, &QLineEdit::textEdited, this, [this] {
        selection_->button(1)->setChecked(true);
        changed();
    });
}

MonteCarloPage::Probability MonteCarloPage::makeProbability(int onId, int metricId,
                                                            const QString& text, int valueId)
{
    Probability p;
    p.on = new QCheckBox(QStringLiteral("Calculate probability that "), this);
    SetControlId(p.on, onId);
    p.metric = new QComboBox(this);
    SetControlId(p.metric, metricId);
    p.label = MakeLabel(this, text);
    p.value = new QLineEdit(this);
    SetControlId(p.value, valueId);
    p.value->setMaximumWidth(90);
    // clicked, unlike toggled, is not emitted by the setChecked call in loadProbability.
    connect(p.on, &QCheckBox::clicked, this, &MonteCarloPage::changed);
    // The checkbox pointer is captured by value, because p is a local that is returned as a copy.
    auto check = [this, on = p.on] {
        on->setChecked(true);
        changed();
    };
    connect(p.metric, &QComboBox::activated, this, check);
    connect(p.value, &QLineEdit::textEdited, this, check);
    return p;
}

void MonteCarloPage::loadProbability(const Probability& p, int32_t on, int32_t metric, double value)
{
    p.on->setChecked(on != 0);
    // An out-of-range stored index is pulled into the list. For example, 200 becomes 104 and -3
    // becomes 0.
    p.metric->setCurrentIndex(std::clamp(metric, 0, kMetricCount - 1));
    LoadDoubleField(p.value, value);
}

bool MonteCarloPage::saveProbability(FieldExchange& fx, const Probability& p, int32_t& on,
                                     int32_t& metric, double& value)
{
    // on and metric are written before the value is checked. The caller passes its working copy,
    // so a failed value discards them as well.
    on = p.on->isChecked();
    metric = p.metric->currentIndex();
    return fx.saveDouble(p.value, value);
}

void MonteCarloPage::changed()
{
    if (gate_)
        setModified(true);
}

void MonteCarloPage::initialise()
{
    QStringList names;
    // The names must be added before loadProbability sets the indices.
    for (int m = 0; m < kMetricCount; ++m)
        names << QString::fromStdString(PerfStats::GetMetricName(m));
    atLeast_.metric->addItems(names);
    lessThan_.metric->addItems(names);
    LoadIntField(samples_, v_.samples);
    // The confidence is shown with two decimals, so 95 appears as "95.00" rather than matching the
    // list item "95" as text.
    confidence_->setEditText(QString::fromStdString(CFormat("%.2f", v_.confidence)));
    // Any stored selection other than 1 shows as "include all trades".
    selection_->button(v_.selection == 1 ? 1 : 0)->setChecked(true);
    LoadIntField(lastN_, v_.lastN);
    loadProbability(atLeast_, v_.atLeastOn, v_.atLeastMetric, v_.atLeastValue);
    loadProbability(lessThan_, v_.lessThanOn, v_.lessThanMetric, v_.lessThanValue);
}

bool MonteCarloPage::save(FieldExchange& fx)
{
    // Only this copy is written until every field has passed, so a failed save leaves the
    // referenced values untouched.
    dlg::MonteCarloValues v = v_;
    // The confidence picks the level among sorted samples; a value outside
    // 0..100 would pick outside them.
    if (!fx.saveInt(samples_, v.samples, dlg::kPositiveInt) ||
        !fx.saveDouble(confidence_->lineEdit(), v.confidence, dlg::kPercent100))
        return false;
    v.selection = selection_->checkedId() == 1 ? 1 : 0;
    // The trade count is read without a range.
    if (!fx.saveInt(lastN_, v.lastN))
        return false;
    if (!saveProbability(fx, atLeast_, v.atLeastOn, v.atLeastMetric, v.atLeastValue) ||
        !saveProbability(fx, lessThan_, v.lessThanOn, v.lessThanMetric, v.lessThanValue))
        return false;
    v_ = v;
    return true;
}

} // namespace keq::ui
