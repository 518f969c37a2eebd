/*
 * Edits the position sizing of a portfolio's member market systems, with a crossover page
 * alongside. At construction the sheet backs up the whole portfolio and loads working copies: one
 * PortPSMember per member and the crossover values. The methods page holds references to those
 * copies and edits them through two modal dialogs. PortPSMethDlg changes one member and hands back
 * its result(). PSSetAllDialog gathers one choice that dlg::ApplySetAll spreads over every member.
 * writeValues applies the working copies to the document's portfolio. restoreValues copies the
 * backup back, restores the chart format and clears the results flags.
 */
#include "dialogs/port_ps_sheet.h"

#include <algorithm>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charts/core/chart_format.h"
#include "dialogs/core/port_setup_values.h"
#include "dialogs/core/results_flags.h"
#include "dialogs/crossover_page.h"
#include "dialogs/field_exchange.h"
#include "dialogs/sheet_fields.h"
#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"

namespace keq::ui {
namespace {

void AddOkCancel(QDialog* dlg, QVBoxLayout* layout, std::function<void()> ok)
{
    // OK runs the caller's handler, which validates and accepts; Cancel rejects directly. Their
    // control ids are 1 and 2.
    auto* okButton = new QPushButton(QStringLiteral("OK"), dlg);
    SetControlId(okButton, 1);
    okButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dlg);
    SetControlId(cancel, 2);
    QObject::connect(okButton, &QPushButton::clicked, dlg, std::move(ok));
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(okButton);
    row->addWidget(cancel);
    layout->addLayout(row);
}

// The method list of the member dialog. A member whose method is Undefined
// opens with no entry: taking the focus must not make the first entry
// (None) current, or OK would store None for a member the user never set.
class MethodList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // With a row already current the focus change is ordinary.
        if (currentRow() >= 0) {
            QListWidget::focusInEvent(event);
            return;
        }
        // Signals are blocked while the base class makes a row current, and that row is then
        // cleared. As a result currentRowChanged never reaches methodChosen.
        const QSignalBlocker quiet(this);
        QListWidget::focusInEvent(event);
        if (currentRow() >= 0)
            selectionModel()->clearCurrentIndex();
    }
};

} // namespace

// ---- member dialog ----------------------------------------------------------------

PortPSMethDlg::PortPSMethDlg(Portfolio& pf, int member, const dlg::PortPSMember& values,
                             QWidget* parent)
    : QDialog(parent), pf_(pf), member_(member), v_(values)
{
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    setWindowTitle(QStringLiteral("Position Sizing Method: ") +
                   QString::fromStdString(GetFileName(pf.settings.Member(member).path)));
    // stored_ holds the member's file values: three parameters for each of the 16 method slots.
    const MSSettings& e = pf.settings.Member(member);
    for (int k = 0; k < 3; ++k)
        for (int m = 0; m < 16; ++m)
            stored_[k][m] = e.parameters[k][static_cast<std::size_t>(m)];
    // The working values overlay the file values in the current method's slot, so returning to
    // that method under "User Selected" shows them again. Methods excluded here have their
    // parameters fixed or none at all.
    const int32_t given = values.method;
    if (IsValidPSMethod(given) && given != kPSNone && given != kPSKellyFormula &&
        given != kPSOptimalF && given != kPSMaxPossible && given != kPSUndefined)
        for (int k = 0; k < 3; ++k)
            stored_[k][given] = values.params[k];

    QLabel* select = MakeLabel(this, QStringLiteral("Select Method..."));
    list_ = new MethodList(this);
    SetControlId(list_, 1418);
    name_ = MakeTitle(this, QString(), 1419);
    QLabel* params = MakeTitle(this, QStringLiteral("Parameters:"), 1669);
    params_ = PSParamControls(this, QString());
    QLabel* sourceLabel = MakeLabel(this, QStringLiteral("Parameter source:"));
    // The list index is the source number used throughout: 0 user, 1 file, 2 optimisation.
    source_ =
        MakeList(this, {"User Selected", "Market System File", "Portfolio Optimization"}, 1514);
    QLabel* notesTitle = MakeTitle(this, QStringLiteral("Notes:"), 1670);
    notes_ = MakeLabel(this, QString(), 1420);
    notes_->setWordWrap(true);
    notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel* numberLabel = MakeLabel(this, QStringLiteral("Market System Number:"));
    QLabel* number = MakeLabel(this, QString::number(member + 1), 1605);

    auto* right = new QVBoxLayout;
    right->addWidget(name_);
    right->addWidget(params);
    right->addLayout(params_.grid());
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceLabel);
    sourceRow->addWidget(source_, 1);
    right->addLayout(sourceRow);
    right->addWidget(notesTitle);
    right->addWidget(notes_, 1);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(number);
    numberRow->addStretch(1);
    right->addLayout(numberRow);
    auto* left = new QVBoxLayout;
    left->addWidget(select);
    left->addWidget(list_, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    AddOkCancel(this, layout, [this] { pressOk(); });

    for (int pos = 0; pos < kPSListMarketSystemCount; ++pos)
        list_->addItem(QString::fromStdString(DescribePSMethod(pf.combined.analysis, pos, 1).name));
    // An out-of-range source in the working values is clamped to 0 to 2 for display.
    source_->setCurrentIndex(std::clamp(v_.source, 0, 2));
    const int position = PSListPositionOfMethod(v_.method);
    // A method whose list position is at or past the list's end opens with no row selected.
    list_->setCurrentRow(position < kPSListMarketSystemCount ? position : -1);
    // This is called once by hand, and the signals are connected only afterwards, so the setup
    // above does not run it twice.
    methodChosen();
    connect(list_, &QListWidget::currentRowChanged, this, [this] { methodChosen(); });
    // activated fires only on user choice; the source is stored first because methodChosen reads
    // it.
    connect(source_, &QComboBox::activated, this, [this](int index) {
        v_.source = index;
        methodChosen();
    });
    resize(DluToPixels(315, 199, BaseUnitsOf(font())).expandedTo(minimumSizeHint()));
}

void PortPSMethDlg::methodChosen()
{
    const MarketSystem& ms = pf_.members[static_cast<std::size_t>(member_)];
    // The texts come from the member's own analysis, while the list names come from the combined
    // one.
    const MethodTexts t = DescribePSMethod(ms.analysis, list_->currentRow(), 0);
    // Under the user source, the parameters come from stored_ for the chosen method, with defaults
    // for a method outside the 16 slots. Other sources compute them from the file or the
    // optimisation.
    if (v_.source == 0)
        v_.params = IsValidPSMethod(t.method) && t.method < 16
            ? dlg::PSParams{stored_[0][t.method], stored_[1][t.method], stored_[2][t.method]}
            : dlg::PSParams{};
    else
        v_.params = dlg::MemberParamsForSource(pf_, member_, t.method, v_.source);
    v_.method = t.method;
    name_->setText(QString::fromStdString(t.name));
    notes_->setText(QString::fromStdString(t.notes));
    for (int k = 0; k < 3; ++k) {
        LoadDoubleField(params_.edits[k], v_.params[k]);
        // Values from a file or an optimisation are shown but not editable, nor is the first
        // parameter of Kelly Formula or Optimal f.
        params_.edits[k]->setReadOnly(
            v_.source == 1 || v_.source == 2 ||
            (k == 0 && (t.method == kPSKellyFormula || t.method == kPSOptimalF)));
    }
    params_.showTexts(t);
}

void PortPSMethDlg::pressOk()
{
    FieldExchange fx;
    // A bad field leaves the dialog open with nothing stored.
    if (!params_.save(fx, v_.params))
        return;
    v_.source = source_->currentIndex();
    accept();
}

// ---- Set All ------------------------------------------------------------------------

PSSetAllDialog::PSSetAllDialog(const Analysis& combined, const dlg::SetAllChoice& prefill,
                               QWidget* parent)
    : QDialog(parent), a_(combined), c_(prefill)
{
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    setWindowTitle(QStringLiteral("Set All Position Sizing"));
    QLabel* title1 = MakeTitle(this, QStringLiteral("Position Sizing Method"), 1675);
    setMethod_ = MakeCheck(
        this, QStringLiteral("Set position sizing method for all market systems to:"), 1439);
    method_ = MakeList(this, {}, 1418);
    for (int pos = 0; pos < kPSListMarketSystemCount; ++pos)
        method_->addItem(QString::fromStdString(DescribePSMethod(combined, pos, 1).name));
    QLabel* enter = MakeLabel(
        this, QStringLiteral("Enter parameter values for \"User Selections\" parameter source:"));
    params_ = PSParamControls(this, QString());
    QLabel* title2 = MakeTitle(this, QStringLiteral("Parameter Source"), 1676);
    setSource_ = MakeCheck(
        this,
        QStringLiteral("Use the same position sizing parameter source for all market systems:"),
        1491);
    source_ =
        MakeList(this, {"User Selections", "Market System Files", "Portfolio Optimization"}, 1525);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title1);
    layout->addWidget(setMethod_);
    layout->addWidget(method_);
    layout->addWidget(enter);
    layout->addLayout(params_.grid());
    layout->addSpacing(6);
    layout->addWidget(title2);
    layout->addWidget(setSource_);
    layout->addWidget(source_);
    layout->addStretch(1);
    AddOkCancel(this, layout, [this] { pressOk(); });

    setMethod_->setChecked(c_.setMethod);
    setSource_->setChecked(c_.setSource);
    // A position at or past the list's end opens with no method selected.
    method_->setCurrentIndex(c_.methodPosition < kPSListMarketSystemCount ? c_.methodPosition : -1);
    source_->setCurrentIndex(std::clamp(c_.source, 0, 2));
    for (int k = 0; k < 3; ++k)
        LoadDoubleField(params_.edits[k], c_.params[k]);
    updateMethodControls();

    // These are connected after the prefill. Choosing a method or typing a parameter ticks "set
    // method", and choosing a source ticks "set source".
    connect(method_, &QComboBox::activated, this, [this] {
        setMethod_->setChecked(true);
        updateMethodControls();
    });
    for (QLineEdit* e : params_.edits)
        connect(e, &QLineEdit::textEdited, this, [this] { setMethod_->setChecked(true); });
    connect(source_, &QComboBox::activated, this, [this] {
        setSource_->setChecked(true);
        updateMethodControls();
    });
    // Unticking "set method" lifts the source restrictions that the chosen method imposed.
    connect(setMethod_, &QCheckBox::clicked, this, [this] { updateMethodControls(); });
    resize(DluToPixels(269, 194, BaseUnitsOf(font())).expandedTo(minimumSizeHint()));
}

void PSSetAllDialog::updateMethodControls()
{
    c_.methodPosition = method_->currentIndex();
    MethodTexts t = DescribePSMethod(a_, c_.methodPosition, 1);
    // Kelly Formula and Optimal f hide their first parameter.
    if (t.method == kPSKellyFormula || t.method == kPSOptimalF) {
        t.caption[0].clear();
        t.unit[0].clear();
        t.show[0] = 0;
    }
    params_.showTexts(t);
    bool enableSource = true;
    // These apply only while the method is being set. Kelly Formula or Optimal f forces source 1
    // ("Market System Files"), ticked and locked. None or the maximum method unticks the source
    // and locks it.
    if (setMethod_->isChecked()) {
        if (t.method == kPSKellyFormula || t.method == kPSOptimalF) {
            source_->setCurrentIndex(1);
            setSource_->setChecked(true);
            enableSource = false;
        } else if (t.method == kPSNone || t.method == kPSMaxPossible) {
            setSource_->setChecked(false);
            enableSource = false;
        }
    }
    setSource_->setEnabled(enableSource);
    source_->setEnabled(enableSource);
}

void PSSetAllDialog::pressOk()
{
    // A bad parameter keeps the dialog open; otherwise c_ takes every control's state and result()
    // returns it.
    FieldExchange fx;
    if (!params_.save(fx, c_.params))
        return;
    c_.setMethod = setMethod_->isChecked();
    c_.setSource = setSource_->isChecked();
    c_.methodPosition = method_->currentIndex();
    c_.source = source_->currentIndex();
    accept();
}

// ---- Position Sizing Methods page ---------------------------------------------------

class PortPSMethodsPage : public SheetPage {
public:
    // m_ refers to the sheet's members_, so the page's edits are the sheet's working copy.
    PortPSMethodsPage(Portfolio& pf, std::vector<dlg::PortPSMember>& members)
        : SheetPage(QStringLiteral("Position Sizing Methods")), pf_(pf), m_(members)
    {
        grid_ = MakeMemberGrid(
            this, 1612,
            {QString(), "Market System", "PS Method", "Parameter Source", "Parameter Values"},
            {20, 120, 110, 120, 150}, QAbstractItemView::SingleSelection);
        edit_ = new QPushButton(QStringLiteral("Edit Selection..."), this);
        SetControlId(edit_, 1476);
        setAll_ = new QPushButton(QStringLiteral("Set All..."), this);
        SetControlId(setAll_, 1436);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(edit_);
        buttons->addWidget(setAll_);
        buttons->addStretch(1);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(grid_, 1);
        layout->addLayout(buttons);

        connect(edit_, &QPushButton::clicked, this, [this] { editSelection(); });
        connect(setAll_, &QPushButton::clicked, this, [this] { setAll(); });
        // Edit is enabled only while a row is current.
        connect(grid_, &QTableWidget::currentCellChanged, this,
                [this](int row) { edit_->setEnabled(row >= 0); });
        // The dialog opens once the grid has finished with the click.
        connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] {
            // Queued, so the modal dialog opens only after the grid has handled the double click.
            QMetaObject::invokeMethod(
                this, [this] { editSelection(); }, Qt::QueuedConnection);
        });
    }

    // Edit starts disabled each time until a cell becomes current.
    void activate() override { edit_->setEnabled(false); }
    QTableWidget* grid() const { return grid_; }

    // The member of the current row, by the number in its first cell.
    int currentMember() const
    {
        // The first cell holds a 1-based number: "3" gives member 2. A missing cell, a non-number
        // or an out-of-range number gives -1.
        const int row = grid_->currentRow();
        if (row < 0 || !grid_->item(row, 0))
            return -1;
        bool ok = false;
        const int member = grid_->item(row, 0)->text().toInt(&ok) - 1;
        return ok && member >= 0 && member < static_cast<int>(m_.size()) ? member : -1;
    }

    void editSelection()
    {
        const int member = currentMember();
        if (member < 0)
            return;
        PortPSMethDlg dlg(pf_, member, m_[static_cast<std::size_t>(member)], this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // Method and source are always taken, but parameters only under the user source. Values
        // shown from a file or an optimisation are therefore never stored as user values.
        dlg::PortPSMember& m = m_[static_cast<std::size_t>(member)];
        m.method = dlg.result().method;
        m.source = dlg.result().source;
        if (m.source == 0)
            m.params = dlg.result().params;
        // The rows are rebuilt from the working copy, and the sheet is marked modified so Apply
        // writes them.
        fill();
        setModified(true);
    }

    void setAll()
    {
        // The dialog is prefilled from the current members; the grid is refilled even when nothing
        // changed.
        PSSetAllDialog dlg(pf_.combined.analysis, dlg::SetAllPrefill(m_), this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const bool changed = dlg::ApplySetAll(dlg.result(), m_);
        fill();
        if (changed)
            setModified(true);
    }

protected:
    void initialise() override
    {
        fill();
        // Set All needs at least one member.
        setAll_->setEnabled(!m_.empty());
        edit_->setEnabled(false);
    }

private:
    void fill()
    {
        // Every row is rebuilt from scratch; setItem replaces any item already in a cell.
        grid_->setRowCount(static_cast<int>(m_.size()));
        for (int i = 0; i < static_cast<int>(m_.size()); ++i) {
            const dlg::PortPSRow r = dlg::PortPSRowText(pf_, i, m_[static_cast<std::size_t>(i)]);
            const std::string cells[5] = {r.number, r.fileName, r.methodName, r.sourceText,
                                          r.summary};
            for (int c = 0; c < 5; ++c)
                grid_->setItem(i, c, new QTableWidgetItem(QString::fromStdString(cells[c])));
        }
    }

    Portfolio& pf_;
    std::vector<dlg::PortPSMember>& m_;
    QTableWidget* grid_;
    QPushButton *edit_, *setAll_;
};

// ---- the sheet -------------------------------------------------------------------------

PortPSSheet::PortPSSheet(PortfolioDocument& doc, QWidget* parent)
    : RecalculatingSheet(QStringLiteral("Position Sizing"), doc,
                         &AnalysisDocument::positionSizingPageIndex, parent),
      doc_(doc), backup_(std::make_unique<Portfolio>()), opening_(doc.chartFormatRecord())
{
    Portfolio& pf = doc.portfolioObject();
    // The full copy taken before any edit is what restoreValues puts back.
    backup_->CopyFrom(pf);
    members_ = dlg::LoadPortPSMembers(pf);
    const KEQ2ChartFormat& chart = doc.chartFormatRecord();
    // The crossover values are loaded with the chart's moving-average setting, plus the
    // portfolio's flag for deactivating member rules.
    crossover_ = dlg::LoadCrossoverValues(pf.combined.analysis, chart.showMovingAverage);
    crossover_.deactivateMemberRules = pf.deactivateMemberCrossover;
    // Both pages edit the sheet's members_ and crossover_ by reference, so the sheet must outlive
    // them.
    methodsPage_ = new PortPSMethodsPage(pf, members_);
    addPage(methodsPage_);
    addPage(new CrossoverPage(crossover_, true));
    resize(DluToPixels(378, 166 + 40, BaseUnitsOf(font())).expandedTo(minimumSizeHint()));
    startAt(doc.positionSizingPageIndex());
}

PortPSSheet::~PortPSSheet() = default;

void PortPSSheet::writeValues()
{
    // The applier is told whether the methods page was ever initialised.
    dlg::ApplyPortPositionSizing(members_, methodsPage_->initialised(), crossover_,
                                 doc_.portfolioObject());
    opening_.keepOnApply(doc_.chartFormatRecord(), crossover_.showMovingAverage);
}

void PortPSSheet::restoreValues()
{
    Portfolio& pf = doc_.portfolioObject();
    // Undoes every change by copying the backup over the document's portfolio, then restores the
    // chart format record saved at opening.
    pf.CopyFrom(*backup_);
    opening_.restore(doc_.chartFormatRecord());
    dlg::ClearResultsFlags(pf.combined.analysis);
}

void RunPortfolioPositionSizingSheet(PortfolioDocument& doc, QWidget* parent)
{
    // This runs modally; the sheet and its backup live only for this call.
    PortPSSheet sheet(doc, parent);
    sheet.exec();
}

} // namespace keq::ui
