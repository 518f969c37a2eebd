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

namespace keq::ui {
namespace {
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
    selection_->addButton(all, 0);
    selection_->addButton(last, 1);
    lastN_ = new QLineEdit(this);
    SetControlId(lastN_, 1314);
    QLabel* trades = MakeLabel(this, QStringLiteral("trades."));
    QLabel* title2 = MakeTitle(this, QStringLiteral("Optional Monte Carlo Analyses"), 1646);
    atLeastOn_ = new QCheckBox(QStringLiteral("Calculate probability that "), this);
    SetControlId(atLeastOn_, 1261);
    atLeastMetric_ = new QComboBox(this);
    SetControlId(atLeastMetric_, 1630);
    QLabel* atLeastLabel = MakeLabel(this, QStringLiteral("will be at least"));
    atLeastValue_ = new QLineEdit(this);
    SetControlId(atLeastValue_, 1704);
    lessThanOn_ = new QCheckBox(QStringLiteral("Calculate probability that "), this);
    SetControlId(lessThanOn_, 1264);
    lessThanMetric_ = new QComboBox(this);
    SetControlId(lessThanMetric_, 1631);
    QLabel* lessThanLabel = MakeLabel(this, QStringLiteral("will be less than"));
    lessThanValue_ = new QLineEdit(this);
    SetControlId(lessThanValue_, 1705);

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
    auto* atLeastRow = new QHBoxLayout;
    atLeastRow->addWidget(atLeastOn_);
    atLeastRow->addWidget(atLeastMetric_, 1);
    atLeastRow->addWidget(atLeastLabel);
    atLeastRow->addWidget(atLeastValue_);
    auto* lessThanRow = new QHBoxLayout;
    lessThanRow->addWidget(lessThanOn_);
    lessThanRow->addWidget(lessThanMetric_, 1);
    lessThanRow->addWidget(lessThanLabel);
    lessThanRow->addWidget(lessThanValue_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title1);
    layout->addLayout(grid);
    layout->addWidget(all);
    layout->addLayout(lastRow);
    layout->addSpacing(8);
    layout->addWidget(title2);
    layout->addLayout(atLeastRow);
    layout->addLayout(lessThanRow);
    layout->addStretch(1);

    samples_->setMaximumWidth(90);
    lastN_->setMaximumWidth(60);
    atLeastValue_->setMaximumWidth(90);
    lessThanValue_->setMaximumWidth(90);

    connect(samples_, &QLineEdit::textEdited, this, &MonteCarloPage::changed);
    connect(confidence_, &QComboBox::activated, this, &MonteCarloPage::changed);
    connect(confidence_->lineEdit(), &QLineEdit::textEdited, this, &MonteCarloPage::changed);
    connect(selection_, &QButtonGroup::idClicked, this, &MonteCarloPage::changed);
    connect(lastN_, &QLineEdit::textEdited, this, [this] {
        selection_->button(1)->setChecked(true);
        changed();
    });
    connect(atLeastOn_, &QCheckBox::clicked, this, &MonteCarloPage::changed);
    connect(lessThanOn_, &QCheckBox::clicked, this, &MonteCarloPage::changed);
    connect(atLeastMetric_, &QComboBox::activated, this, [this] {
        atLeastOn_->setChecked(true);
        changed();
    });
    connect(lessThanMetric_, &QComboBox::activated, this, [this] {
        lessThanOn_->setChecked(true);
        changed();
    });
    connect(atLeastValue_, &QLineEdit::textEdited, this, [this] {
        atLeastOn_->setChecked(true);
        changed();
    });
    connect(lessThanValue_, &QLineEdit::textEdited, this, [this] {
        lessThanOn_->setChecked(true);
        changed();
    });
}

void MonteCarloPage::changed()
{
    if (gate_)
        setModified(true);
}

void MonteCarloPage::initialise()
{
    QStringList names;
    for (int m = 0; m < kMetricCount; ++m)
        names << QString::fromStdString(PerfStats::GetMetricName(m));
    atLeastMetric_->addItems(names);
    lessThanMetric_->addItems(names);
    LoadIntField(samples_, v_.samples);
    confidence_->setEditText(QString::asprintf("%.2f", v_.confidence));
    selection_->button(v_.selection == 1 ? 1 : 0)->setChecked(true);
    LoadIntField(lastN_, v_.lastN);
    atLeastOn_->setChecked(v_.atLeastOn != 0);
    lessThanOn_->setChecked(v_.lessThanOn != 0);
    atLeastMetric_->setCurrentIndex(std::clamp(v_.atLeastMetric, 0, kMetricCount - 1));
    lessThanMetric_->setCurrentIndex(std::clamp(v_.lessThanMetric, 0, kMetricCount - 1));
    LoadDoubleField(atLeastValue_, v_.atLeastValue);
    LoadDoubleField(lessThanValue_, v_.lessThanValue);
}

bool MonteCarloPage::save(FieldExchange& fx)
{
    dlg::MonteCarloValues v = v_;
    // The confidence picks the level among sorted samples; a value outside
    // 0..100 would pick outside them.
    if (!fx.saveInt(samples_, v.samples, dlg::kPositiveInt) ||
        !fx.saveDouble(confidence_->lineEdit(), v.confidence, dlg::kPercent100))
        return false;
    v.selection = selection_->checkedId() == 1 ? 1 : 0;
    if (!fx.saveInt(lastN_, v.lastN))
        return false;
    v.atLeastOn = atLeastOn_->isChecked();
    v.atLeastMetric = atLeastMetric_->currentIndex();
    if (!fx.saveDouble(atLeastValue_, v.atLeastValue))
        return false;
    v.lessThanOn = lessThanOn_->isChecked();
    v.lessThanMetric = lessThanMetric_->currentIndex();
    if (!fx.saveDouble(lessThanValue_, v.lessThanValue))
        return false;
    v_ = v;
    return true;
}

} // namespace keq::ui
