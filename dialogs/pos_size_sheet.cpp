#include "dialogs/pos_size_sheet.h"

#include <QComboBox>
#include <QGridLayout>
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
        const int labelIds[3] = {1421, 1423, 1426};
        const int editIds[3] = {1194, 1195, 1196};
        const int unitIds[3] = {1422, 1424, 1428};
        for (int k = 0; k < 3; ++k) {
            labels_[k] = MakeLabel(this, QStringLiteral("Static"), labelIds[k]);
            edits_[k] = MakeEdit(this, editIds[k], 100);
            units_[k] = MakeLabel(this, QStringLiteral("Static"), unitIds[k]);
        }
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
        auto* grid = new QGridLayout;
        for (int k = 0; k < 3; ++k) {
            grid->addWidget(labels_[k], k, 0);
            grid->addWidget(edits_[k], k, 1);
            grid->addWidget(units_[k], k, 2);
        }
        grid->setColumnStretch(2, 1);
        right->addLayout(grid);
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
        connect(source_, &QComboBox::activated, this, [this](int index) {
            v_.source = index;
            selectionChanged();
        });
        for (QLineEdit* e : edits_)
            connect(e, &QLineEdit::textEdited, this, [this] { setModified(true); });
    }

    bool save(FieldExchange& fx) override
    {
        dlg::PSParams p = v_.params;
        for (int k = 0; k < 3; ++k)
            if (!edits_[k]->isHidden() && !fx.saveDouble(edits_[k], p[k]))
                return false;
        v_.params = p;
        v_.source = source_->currentIndex();
        return true;
    }

protected:
    void initialise() override
    {
        v_.initialised = true;
        std::string name, c1, u1, c2, u2, c3, u3, notes;
        int32_t s1, s2, s3;
        for (int pos = 0; pos < kPSListMarketSystemCount; ++pos) {
            GetPSMethodDescription(ms_.analysis, pos, name, c1, u1, c2, u2, c3, u3, notes, s1, s2,
                                   s3, 0);
            list_->addItem(QString::fromStdString(name));
        }
        source_->setCurrentIndex(v_.source);
        const int position = PSListPositionOfMethod(v_.method);
        {
            const QSignalBlocker block(list_);
            list_->setCurrentRow(position < kPSListMarketSystemCount ? position : -1);
        }
        selectionChanged();
        setModified(false);
    }

private:
    void selectionChanged()
    {
        const int position = list_->currentRow();
        std::string name, c[3], u[3], notes;
        int32_t show[3];
        const int32_t m =
            GetPSMethodDescription(ms_.analysis, position, name, c[0], u[0], c[1], u[1], c[2], u[2],
                                   notes, show[0], show[1], show[2], 0);
        v_.params = dlg::PSParamsForSource(ms_.analysis, ms_.sequence, m, v_.source);
        v_.method = m;
        name_->setText(QString::fromStdString(name));
        notes_->setText(QString::fromStdString(notes));
        for (int k = 0; k < 3; ++k) {
            LoadDoubleField(edits_[k], v_.params[k]);
            labels_[k]->setText(QString::fromStdString(c[k]));
            units_[k]->setText(QString::fromStdString(u[k]));
            const bool readOnly =
                v_.source > 0 || (k == 0 && (m == kPSKellyFormula || m == kPSOptimalF));
            edits_[k]->setReadOnly(readOnly);
            edits_[k]->setVisible(show[k] == 1);
        }
        setModified(true);
    }

    dlg::PSMethodValues& v_;
    const MarketSystem& ms_;
    QListWidget* list_;
    QLabel *name_, *notes_;
    QComboBox* source_;
    QLabel* labels_[3];
    QLineEdit* edits_[3];
    QLabel* units_[3];
};

PosSizeSheet::PosSizeSheet(MarketSystemDocument& doc, QWidget* parent)
    : SettingsSheet(QStringLiteral("Position Sizing"), EscapeBehaviour::CloseAsCancel, parent),
      doc_(doc), backup_(doc.system().analysis)
{
    const Analysis& a = doc.system().analysis;
    const KEQ2ChartFormat& chart = doc.chartFormatRecord();
    method_.method = a.psMethod;
    method_.source = dlg::PSSourceFromFlags(a);
    method_.params = dlg::PSParamsForSource(a, doc.system().sequence, a.psMethod, method_.source);
    crossover_ = dlg::LoadCrossoverValues(a, chart.showMovingAverage);
    savedShowMa_ = chart.showMovingAverage;
    savedGrid_ = chart.showGrid;
    savedMarkers_ = chart.showMarkers;
    savedIdeal_ = chart.showIdeal;
    savedArea_ = chart.fillArea;
    savedLog_ = chart.logScale;
    savedPlot_ = chart.plotType;
    methodPage_ = new PSMethodPage(method_, doc.system());
    addPage(methodPage_);
    addPage(new CrossoverPage(crossover_, false));
    const DialogBaseUnits base = BaseUnitsOf(font());
    resize(DluToPixels(323, 172 + 40, base).expandedTo(minimumSizeHint()));
    startAt(doc.positionSizingPageIndex());
}

PosSizeSheet::~PosSizeSheet() = default;

bool PosSizeSheet::applySettings()
{
    if (!savePages())
        return false;
    Analysis& a = doc_.system().analysis;
    dlg::ApplyPositionSizing(method_, crossover_, a);
    KEQ2ChartFormat& chart = doc_.chartFormatRecord();
    chart.showMovingAverage = crossover_.showMovingAverage;
    chart.showGrid = savedGrid_;
    chart.showMarkers = savedMarkers_;
    chart.showIdeal = savedIdeal_;
    chart.fillArea = savedArea_;
    applied_ = true;
    doc_.refreshPanesFlag() = 1;
    doc_.updateViews();
    return true;
}

void PosSizeSheet::onOk()
{
    doc_.positionSizingPageIndex() = activePage();
    doc_.markModified();
}

void PosSizeSheet::onCancel()
{
    if (!applied_)
        return;
    Analysis& a = doc_.system().analysis;
    a = backup_;
    KEQ2ChartFormat& chart = doc_.chartFormatRecord();
    chart.showMarkers = savedMarkers_;
    chart.showMovingAverage = savedShowMa_;
    chart.showIdeal = savedIdeal_;
    chart.showGrid = savedGrid_;
    chart.fillArea = savedArea_;
    chart.plotType = savedPlot_;
    chart.logScale = savedLog_;
    doc_.refreshPanesFlag() = 1;
    dlg::ClearResultsFlags(a);
    doc_.updateViews();
}

void RunPositionSizingSheet(MarketSystemDocument& doc, QWidget* parent)
{
    PosSizeSheet sheet(doc, parent);
    sheet.exec();
}

} // namespace keq::ui
