/*
 * Builds the Position Sizing sheet of a market system from a method page and a crossover page.
 * Both pages edit method_ and crossover_ by reference. The constructor loads those values from the
 * analysis and chart format, and keeps a copy of the analysis and the opening chart settings.
 * RecalculatingSheet calls writeValues on each Apply to put the values into the analysis. It calls
 * restoreValues on a Cancel after an Apply to put the copies back.
 */
#include "dialogs/pos_size_sheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "charts/core/chart_format.h"
#include "dialogs/core/results_flags.h"
#include "dialogs/crossover_page.h"
#include "dialogs/field_exchange.h"
#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"

namespace keq::ui {

// "Position Sizing Method" (template 194).
class PSMethodPage : public SheetPage {
public:
    // Edits v_ in place: the method chosen in the list, its parameter source and its three
    // parameters, as texts read from the market system's analysis describe them.
    PSMethodPage(dlg::PSMethodValues& v, const MarketSystem& ms)
        : SheetPage(QStringLiteral("Position Sizing Method")), v_(v), ms_(ms)
    {
        QLabel* select = MakeLabel(this, QStringLiteral("Select Method..."));
        list_ = new QListWidget(this);
        SetControlId(list_, 1418);
        name_ = MakeTitle(this, QStringLiteral("Static"), 1419);
        QLabel* params = MakeTitle(this, QStringLiteral("Parameters:"), 1669);
        QLabel* sourceLabel = MakeLabel(this, QStringLiteral("Source:"));
        source_ = MakeList(this,
                           {"User Entries (below)", "Optimization, All Trades",
                            "Sliding Window Opt, In-Sample", "Sliding Window Opt, Out-of-Sample"},
                           1514);
        params_ = PSParamControls(this, QStringLiteral("Static"));
        QLabel* notesTitle = MakeTitle(this, QStringLiteral("Notes:"), 1670);
        notes_ = MakeLabel(this, QStringLiteral("Static"), 1420);
        notes_->setWordWrap(true);
        notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        auto* right = new QVBoxLayout;
        right->addWidget(name_);
        right->addSpacing(4);
        right->addWidget(params);
        auto* sourceRow = new QHBoxLayout;
        sourceRow->addWidget(sourceLabel);
        sourceRow->addWidget(source_, 1);
        right->addLayout(sourceRow);
        right->addLayout(params_.grid());
        right->addSpacing(4);
        right->addWidget(notesTitle);
        right->addWidget(notes_, 1);
        auto* left = new QVBoxLayout;
        left->addWidget(select);
        left->addWidget(list_, 1);
        auto* layout = new QHBoxLayout(this);
        layout->addLayout(left, 2);
        layout->addLayout(right, 3);

        connect(list_, &QListWidget::currentRowChanged, this, [this] { selectionChanged(); });
        // The source is written to v_ before selectionChanged, because that method reads v_.source
        // to reload the parameters and set which fields are read-only.
        connect(source_, &QComboBox::activated, this, [this](int index) {
            v_.source = index;
            selectionChanged();
        });
        for (QLineEdit* e : params_.edits)
            connect(e, &QLineEdit::textEdited, this, [this] { setModified(true); });
    }

    // The parameters are read first; when one fails, v_.params stays unchanged, the source is not
    // read and false is returned.
    bool save(FieldExchange& fx) override
    {
        if (!params_.save(fx, v_.params))
            return false;
        v_.source = source_->currentIndex();
        return true;
    }

protected:
    void initialise() override
    {
        v_.initialised = true;
        // The list holds kPSListMarketSystemCount names, described with portfolio 0.
        for (int pos = 0; pos < kPSListMarketSystemCount; ++pos)
            list_->addItem(QString::fromStdString(DescribePSMethod(ms_.analysis, pos, 0).name));
        source_->setCurrentIndex(v_.source);
        const int position = PSListPositionOfMethod(v_.method);
        {
            // The blocker keeps setCurrentRow from running selectionChanged before the source is
            // set; it then runs once explicitly. A method not in the list leaves no row selected.
            const QSignalBlocker block(list_);
            list_->setCurrentRow(position < kPSListMarketSystemCount ? position : -1);
        }
        selectionChanged();
        // Clears the modified state that selectionChanged set, so opening the page alone counts as
        // no change.
        setModified(false);
    }

private:
    // Reloads the parameters for the chosen method from v_.source, which overwrites any typed
    // values. Fields are read-only for any source past the user entries, and the first parameter
    // is also read-only for the Kelly formula and optimal f. For example, source 0 with Kelly
    // leaves fields 1 and 2 editable.
    void selectionChanged()
    {
        const MethodTexts t = DescribePSMethod(ms_.analysis, list_->currentRow(), 0);
        const int32_t m = t.method;
        v_.params = dlg::PSParamsForSource(ms_.analysis, ms_.sequence, m, v_.source);
        v_.method = m;
        name_->setText(QString::fromStdString(t.name));
        notes_->setText(QString::fromStdString(t.notes));
        for (int k = 0; k < 3; ++k) {
            LoadDoubleField(params_.edits[k], v_.params[k]);
            params_.edits[k]->setReadOnly(v_.source > 0 ||
                                          (k == 0 && (m == kPSKellyFormula || m == kPSOptimalF)));
        }
        params_.showTexts(t);
        setModified(true);
    }

    dlg::PSMethodValues& v_;
    const MarketSystem& ms_;
    QListWidget* list_;
    QLabel *name_, *notes_;
    QComboBox* source_;
    PSParamControls params_;
};

// backup_ and opening_ copy the analysis and chart settings at opening for restoreValues. The
// source comes from the analysis flags and selects which parameters method_ starts with.
PosSizeSheet::PosSizeSheet(MarketSystemDocument& doc, QWidget* parent)
    : RecalculatingSheet(QStringLiteral("Position Sizing"), doc,
                         &AnalysisDocument::positionSizingPageIndex, parent),
      doc_(doc), backup_(doc.system().analysis), opening_(doc.chartFormatRecord())
{
    const Analysis& a = doc.system().analysis;
    const KEQ2ChartFormat& chart = doc.chartFormatRecord();
    method_.method = a.psMethod;
    method_.source = dlg::PSSourceFromFlags(a);
    method_.params = dlg::PSParamsForSource(a, doc.system().sequence, a.psMethod, method_.source);
    crossover_ = dlg::LoadCrossoverValues(a, chart.showMovingAverage);
    methodPage_ = new PSMethodPage(method_, doc.system());
    addPage(methodPage_);
    addPage(new CrossoverPage(crossover_, false));
    const DialogBaseUnits base = BaseUnitsOf(font());
    // 323 by 212 dialog units, grown to the minimum size hint when the pages need more.
    resize(DluToPixels(323, 172 + 40, base).expandedTo(minimumSizeHint()));
    startAt(doc.positionSizingPageIndex());
}

PosSizeSheet::~PosSizeSheet() = default;

// The chart's moving average follows the crossover page, while the grid, markers, ideal curve and
// area are set back to their opening values.
void PosSizeSheet::writeValues()
{
    dlg::ApplyPositionSizing(method_, crossover_, doc_.system().analysis);
    opening_.keepOnApply(doc_.chartFormatRecord(), crossover_.showMovingAverage);
}

// The whole analysis is replaced by the copy, the chart settings return (log scale and plot type
// included), and then the restored analysis's results flags are cleared.
void PosSizeSheet::restoreValues()
{
    Analysis& a = doc_.system().analysis;
    a = backup_;
    opening_.restore(doc_.chartFormatRecord());
    dlg::ClearResultsFlags(a);
}

void RunPositionSizingSheet(MarketSystemDocument& doc, QWidget* parent)
{
    PosSizeSheet sheet(doc, parent);
    sheet.exec();
}

} // namespace keq::ui
