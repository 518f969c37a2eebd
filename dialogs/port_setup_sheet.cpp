#include "dialogs/port_setup_sheet.h"

#include <algorithm>
#include <set>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charts/core/chart_format.h"
#include "dialogs/core/member_file.h"
#include "dialogs/field_exchange.h"
#include "dialogs/monte_carlo_page.h"
#include "engine/document_prompts.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/file_dialogs.h"
#include "framework/file_filter.h"
#include "framework/message_box_qt.h"
#include "portfolio/portfolio.h"
#include "trades/locale_number.h"

namespace keq::ui {
namespace {

QHBoxLayout* Row(std::initializer_list<QWidget*> ws)
{
    auto* r = new QHBoxLayout;
    for (QWidget* w : ws)
        r->addWidget(w);
    r->addStretch(1);
    return r;
}

// ---- Market Systems ---------------------------------------------------------------

class MarketSystemsPage : public SheetPage {
public:
    MarketSystemsPage(dlg::PortSetupValues& v, std::function<void(const QString&)> openFile)
        : SheetPage(QStringLiteral("Market Systems")), v_(v), openFile_(std::move(openFile))
    {
        QLabel* note1 = MakeLabel(
            this, QStringLiteral("A portfolio is a collection of market-system (.keq) files."));
        QLabel* note2 = MakeLabel(
            this,
            QStringLiteral("Use the buttons below to add or remove market systems from the list."));
        QLabel* title = MakeTitle(this, QStringLiteral("Portfolio:"), 1650);
        QLabel* countLabel =
            MakeLabel(this, QStringLiteral("Number of Market Systems in Portfolio:"));
        count_ = MakeLabel(this, QStringLiteral("0"), 1502);
        add_ = new QPushButton(QStringLiteral("Add Market System(s)..."), this);
        SetControlId(add_, 1435);
        add_->setToolTip(QStringLiteral("Add existing market systems (.keq files) to portfolio"));
        remove_ = new QPushButton(QStringLiteral("Remove Market System(s)"), this);
        SetControlId(remove_, 1434);
        remove_->setToolTip(QStringLiteral("Delete selected market systems from portfolio"));
        open_ = new QPushButton(QStringLiteral("Open File(s)"), this);
        SetControlId(open_, 1477);
        open_->setToolTip(QStringLiteral("Open selected market system (.keq) files"));
        grid_ = new QTableWidget(0, 5, this);
        SetControlId(grid_, 1611);
        grid_->setHorizontalHeaderLabels(
            {QString(), "Include", "Market System", "Description", "File Location"});
        grid_->verticalHeader()->hide();
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        const int widths[5] = {25, 45, 100, 200, 200};
        for (int c = 0; c < 5; ++c)
            grid_->setColumnWidth(c, widths[c]);
        grid_->horizontalHeader()->setStretchLastSection(true);
        reload_ = MakeCheck(this, QStringLiteral("Automatically reload chart data every"), 1577);
        hours_ = MakeEdit(this, 1310, 60);
        QLabel* hrs = MakeLabel(this, QStringLiteral("hrs"));
        minutes_ = MakeEdit(this, 1316, 60);
        QLabel* min = MakeLabel(this, QStringLiteral("min"));
        seconds_ = MakeEdit(this, 1323, 60);
        QLabel* sec = MakeLabel(this, QStringLiteral("sec"));

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(note1);
        layout->addWidget(note2);
        layout->addWidget(title);
        layout->addLayout(Row({countLabel, count_}));
        layout->addLayout(Row({add_, remove_, open_}));
        layout->addWidget(grid_, 1);
        layout->addLayout(Row({reload_, hours_, hrs, minutes_, min, seconds_, sec}));

        connect(add_, &QPushButton::clicked, this, [this] { addFiles(); });
        connect(remove_, &QPushButton::clicked, this, [this] { removeFiles(); });
        connect(open_, &QPushButton::clicked, this, [this] { openFiles(); });
        connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
        connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { openFiles(); });
        connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            if (filling_ || item->column() != 1)
                return;
            // Flag and check mark change together; the entry is found by
            // the number in the row's first column.
            const int entry = grid_->item(item->row(), 0)->text().toInt() - 1;
            if (entry >= 0 && entry < static_cast<int>(v_.rows.size())) {
                const bool checked = item->checkState() == Qt::Checked;
                if (checked != (v_.rows[static_cast<std::size_t>(entry)].included != 0))
                    dlg::ToggleMemberIncluded(v_.rows, v_.includedCount, entry);
            }
            count_->setText(QString::number(v_.includedCount));
            setModified(true);
        });
        connect(reload_, &QCheckBox::clicked, this, [this] { setModified(true); });
        for (QLineEdit* e : {hours_, minutes_, seconds_})
            connect(e, &QLineEdit::textEdited, this, [this] {
                reload_->setChecked(true);
                setModified(true);
            });
    }

    void activate() override { updateButtons(); }

    bool save(FieldExchange& fx) override
    {
        dlg::ReloadFields f = v_.reload;
        if (!fx.saveInt(hours_, f.hours, dlg::kNonNegativeInt) ||
            !fx.saveInt(minutes_, f.minutes, dlg::kNonNegativeInt) ||
            !fx.saveInt(seconds_, f.seconds, dlg::kNonNegativeInt))
            return false;
        v_.reload = f;
        v_.autoReload = reload_->isChecked();
        return true;
    }

    QTableWidget* grid() const { return grid_; }

protected:
    void initialise() override
    {
        reload_->setChecked(v_.autoReload != 0);
        LoadIntField(hours_, v_.reload.hours);
        LoadIntField(minutes_, v_.reload.minutes);
        LoadIntField(seconds_, v_.reload.seconds);
        for (PortFile& r : v_.rows)
            r.description = dlg::ReadMemberFileInfo(r.path).description;
        fill();
        v_.membersPageShown = true;
        updateButtons();
    }

private:
    void fill()
    {
        filling_ = true;
        grid_->setRowCount(static_cast<int>(v_.rows.size()));
        for (int k = 0; k < static_cast<int>(v_.rows.size()); ++k) {
            const PortFile& r = v_.rows[static_cast<std::size_t>(k)];
            auto* number = new QTableWidgetItem(QString::number(k + 1));
            auto* include = new QTableWidgetItem;
            include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            include->setCheckState(r.included ? Qt::Checked : Qt::Unchecked);
            grid_->setItem(k, 0, number);
            grid_->setItem(k, 1, include);
            grid_->setItem(k, 2,
                           new QTableWidgetItem(QString::fromStdString(dlg::FileNameOf(r.path))));
            grid_->setItem(k, 3, new QTableWidgetItem(QString::fromStdString(r.description)));
            grid_->setItem(k, 4,
                           new QTableWidgetItem(QString::fromStdString(dlg::FolderOf(r.path))));
        }
        count_->setText(QString::number(v_.includedCount));
        filling_ = false;
    }

    std::vector<int> selectedEntries() const
    {
        std::set<int> entries;
        for (const QModelIndex& index : grid_->selectionModel()->selectedRows())
            if (const QTableWidgetItem* item = grid_->item(index.row(), 0))
                entries.insert(item->text().toInt() - 1);
        return {entries.begin(), entries.end()};
    }

    void updateButtons()
    {
        const bool any = grid_->selectionModel() && grid_->selectionModel()->hasSelection();
        remove_->setEnabled(any);
        open_->setEnabled(any && static_cast<bool>(openFile_));
    }

    void addFiles()
    {
        const QStringList chosen = FileDialogs().openFiles(
            this, QStringLiteral("Select Market System(s)"),
            QtFileFilter("KEQ Files (*.keq)|*.keq|All Files (*.*)|*.*||"), QString(), true);
        std::vector<std::string> paths;
        for (const QString& p : chosen) {
            const std::string path = p.toStdString();
            if (!dlg::IsMemberFileName(path))
                continue;
            // A member is read as the document reader reads it: a file it
            // refuses is reported and stays out of the list.
            const dlg::MemberFileInfo info = dlg::ReadMemberFileInfo(path);
            if (info.status != dlg::MemberFileStatus::Read) {
                const char* text = info.status == dlg::MemberFileStatus::Refused
                    ? kDocumentVersionRefusedText
                    : kDocumentDamagedText;
                ShowMessageBox(QStringLiteral("KEQ"),
                               QString::fromStdString(dlg::FileNameOf(path)) +
                                   QStringLiteral("\n") + QString::fromUtf8(text),
                               MbOk, MbIconExclamation);
                continue;
            }
            paths.push_back(path);
            descriptions_.push_back(info.description);
        }
        const std::size_t before = v_.rows.size();
        if (dlg::AddMemberFiles(v_.rows, v_.includedCount, paths) == 0)
            return;
        for (std::size_t k = before; k < v_.rows.size(); ++k)
            v_.rows[k].description = descriptions_[k - before];
        descriptions_.clear();
        fill();
        setModified(true);
    }

    void removeFiles()
    {
        const std::vector<int> entries = selectedEntries();
        if (entries.empty())
            return;
        dlg::RemoveMemberFiles(v_.rows, v_.includedCount, entries);
        fill();
        setModified(true);
        updateButtons();
    }

    void openFiles()
    {
        if (!openFile_)
            return;
        for (int entry : selectedEntries())
            if (entry >= 0 && entry < static_cast<int>(v_.rows.size()))
                openFile_(QString::fromStdString(v_.rows[static_cast<std::size_t>(entry)].path));
    }

    dlg::PortSetupValues& v_;
    std::function<void(const QString&)> openFile_;
    std::vector<std::string> descriptions_;
    QLabel* count_;
    QPushButton *add_, *remove_, *open_;
    QTableWidget* grid_;
    QCheckBox* reload_;
    QLineEdit *hours_, *minutes_, *seconds_;
    bool filling_ = false;
};

// ---- Settings and Options -----------------------------------------------------------

class PortSettingsPage : public SheetPage {
public:
    explicit PortSettingsPage(dlg::PortSetupValues& v)
        : SheetPage(QStringLiteral("Settings and Options")), v_(v)
    {
        QLabel* title1 = MakeTitle(this, QStringLiteral("Account Setings"), 1654);
        startLabel_ = MakeLabel(this, QStringLiteral("Starting account size ($A):"), 1024);
        starting_ = MakeEdit(this, 1051, 110);
        QLabel* localeLabel = MakeLabel(this, QStringLiteral("Account locale:"));
        locale_ = MakeList(this, {}, 1535);
        QLabel* riskLabel =
            MakeLabel(this, QStringLiteral("Risk-free interest rate for Sharpe ratio:"));
        risk_ = MakeEdit(this, 1307);
        QLabel* monthly = MakeLabel(this, QStringLiteral("% monthly"));
        QLabel* title2 = MakeTitle(this, QStringLiteral("Trade Dependency"), 1643);
        runsOn_ = MakeCheck(this, QStringLiteral("Perform runs test over a sliding window"), 1239);
        window_ = MakeEdit(this, 1240);
        QLabel* inLength = MakeLabel(this, QStringLiteral("trades in length."));
        deactivate_ =
            MakeCheck(this,
                      QStringLiteral("Deactivate all dependency rules currently active in "
                                     "individual market system files."),
                      1438);
        QLabel* title3 = MakeTitle(this, QStringLiteral("Significance Test"), 1644);
        QLabel* rulesLabel = MakeLabel(
            this,
            QStringLiteral("Number of rules and/or restrictions in the trading system or method:"));
        rules_ = MakeEdit(this, 1249);
        QLabel* confLabel = MakeLabel(this, QStringLiteral("Confidence level:"));
        confidence_ =
            MakeList(this, {"50", "60", "75", "90", "95", "97.5", "99", "99.5", "99.95"}, 1250);
        QLabel* title4 = MakeTitle(this, QStringLiteral("Position Limits"), 1113);
        openOn_ = MakeCheck(this, QStringLiteral("Limit number of open postions to"), 1699);
        open_ = MakeEdit(this, 1122);
        marginOn_ = MakeCheck(
            this, QStringLiteral("Skip trade if total allocated margin would exceed"), 1039);
        margin_ = MakeEdit(this, 1125);
        QLabel* ofEquity = MakeLabel(this, QStringLiteral("% of equity."));

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title1);
        layout->addLayout(Row({startLabel_, starting_}));
        layout->addLayout(Row({localeLabel, locale_}));
        layout->addLayout(Row({riskLabel, risk_, monthly}));
        layout->addWidget(title2);
        layout->addLayout(Row({runsOn_, window_, inLength}));
        layout->addWidget(deactivate_);
        layout->addWidget(title3);
        layout->addLayout(Row({rulesLabel, rules_}));
        layout->addLayout(Row({confLabel, confidence_}));
        layout->addWidget(title4);
        layout->addLayout(Row({openOn_, open_}));
        layout->addLayout(Row({marginOn_, margin_, ofEquity}));
        layout->addStretch(1);

        auto mark = [this] { setModified(true); };
        connect(starting_, &QLineEdit::textEdited, this, mark);
        for (QCheckBox* b : {deactivate_, openOn_, marginOn_})
            connect(b, &QCheckBox::clicked, this, mark);
        connect(window_, &QLineEdit::textEdited, this, [this] { runsOn_->setChecked(true); });
        connect(open_, &QLineEdit::textEdited, this, [this] {
            openOn_->setChecked(true);
            setModified(true);
        });
        connect(margin_, &QLineEdit::textEdited, this, [this] {
            marginOn_->setChecked(true);
            setModified(true);
        });
        connect(locale_, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || static_cast<std::size_t>(index) >= localeIds_.size())
                return;
            const Lcid id = localeIds_[static_cast<std::size_t>(index)];
            if (id != v_.accountLcid) {
                v_.accountLcid = id;
                updateCurrencyLabel();
                setModified(true);
            }
        });
    }

    bool save(FieldExchange& fx) override
    {
        dlg::PortSetupValues v = v_;
        if (!fx.saveDouble(starting_, v.startingEquity) || !fx.saveDouble(risk_, v.riskFreeRate))
            return false;
        v.runsTestOn = runsOn_->isChecked();
        if (!fx.saveInt(window_, v.runsTestWindow, dlg::kCount100000))
            return false;
        v.deactivateDependency = deactivate_->isChecked();
        if (!fx.saveInt(rules_, v.rules, dlg::kCount100000))
            return false;
        v.confidenceIndex = confidence_->currentIndex();
        v.openLimitOn = openOn_->isChecked();
        if (!fx.saveInt(open_, v.openPositions, dlg::kNonNegativeInt))
            return false;
        v.marginLimitOn = marginOn_->isChecked();
        if (!fx.saveDouble(margin_, v.marginLimit))
            return false;
        // Only this page's fields: the member list may have changed meanwhile.
        v_.startingEquity = v.startingEquity;
        v_.riskFreeRate = v.riskFreeRate;
        v_.runsTestOn = v.runsTestOn;
        v_.runsTestWindow = v.runsTestWindow;
        v_.deactivateDependency = v.deactivateDependency;
        v_.rules = v.rules;
        v_.confidenceIndex = v.confidenceIndex;
        v_.openLimitOn = v.openLimitOn;
        v_.openPositions = v.openPositions;
        v_.marginLimitOn = v.marginLimitOn;
        v_.marginLimit = v.marginLimit;
        return true;
    }

protected:
    void initialise() override
    {
        EnumInstalledLocales();
        std::vector<std::string> names;
        GetLocaleNames(names);
        localeIds_ = LocaleIdList;
        for (const std::string& n : names)
            locale_->addItem(QString::fromStdString(n));
        const auto it = std::find(localeIds_.begin(), localeIds_.end(), v_.accountLcid);
        locale_->setCurrentIndex(
            it == localeIds_.end() ? 0 : static_cast<int>(it - localeIds_.begin()));
        updateCurrencyLabel();
        LoadDoubleField(starting_, v_.startingEquity);
        LoadDoubleField(risk_, v_.riskFreeRate);
        runsOn_->setChecked(v_.runsTestOn != 0);
        LoadIntField(window_, v_.runsTestWindow);
        deactivate_->setChecked(v_.deactivateDependency != 0);
        LoadIntField(rules_, v_.rules);
        confidence_->setCurrentIndex(std::clamp(v_.confidenceIndex, 0, 8));
        openOn_->setChecked(v_.openLimitOn != 0);
        LoadIntField(open_, v_.openPositions);
        marginOn_->setChecked(v_.marginLimitOn != 0);
        LoadDoubleField(margin_, v_.marginLimit);
    }

private:
    void updateCurrencyLabel()
    {
        startLabel_->setText(QStringLiteral("Starting account size (") +
                             CurrencySymbolOf(v_.accountLcid) + QStringLiteral("):"));
    }

    dlg::PortSetupValues& v_;
    std::vector<Lcid> localeIds_;
    QLabel* startLabel_;
    QLineEdit *starting_, *risk_, *window_, *rules_, *open_, *margin_;
    QComboBox *locale_, *confidence_;
    QCheckBox *runsOn_, *deactivate_, *openOn_, *marginOn_;
};

} // namespace

PortSetupSheet::PortSetupSheet(PortfolioDocument& doc, std::function<void(const QString&)> openFile,
                               QWidget* parent)
    : SettingsSheet(QStringLiteral("Portfolio Setup"), EscapeBehaviour::SetCancelFlag, parent),
      doc_(doc), values_(dlg::LoadPortSetupValues(doc.portfolioObject())),
      backup_(std::make_unique<Portfolio>())
{
    Portfolio& pf = doc.portfolioObject();
    backup_->CopyFrom(pf);
    const Sequence& s = pf.combined.sequence;
    // The chart's trade range is the combined system's range.
    const bool haveRange = s.GetOrderLength() > 0;
    range_ = dlg::CaptureTradeRange(pf.combined, s.firstIndex + 1, haveRange, s.lastIndex + 1,
                                    haveRange, OleDate::now());
    const KEQ2ChartFormat& chart = doc.chartFormatRecord();
    savedLogScale_ = chart.logScale;
    savedPlotType_ = chart.plotType;
    addPage(new MarketSystemsPage(values_, std::move(openFile)));
    addPage(new PortSettingsPage(values_));
    addPage(new MonteCarloPage(values_.monteCarlo, chart.equityType == kEquityMonteCarlo));
    const DialogBaseUnits base = BaseUnitsOf(font());
    resize(DluToPixels(345, 274 + 40, base).expandedTo(minimumSizeHint()));
    startAt(doc.setupPageIndex());
}

PortSetupSheet::~PortSetupSheet()
{
    releaseBusy();
}

void PortSetupSheet::releaseBusy()
{
    // The busy mark stands for the Monte Carlo re-run the chart starts after
    // the recalculation; whatever happened to that, the sheet must not
    // leave it behind, or every command of the portfolio stays disabled.
    if (setBusy_) {
        doc_.portfolioObject().combined.busy = 0;
        setBusy_ = false;
    }
}

bool PortSetupSheet::applySettings()
{
    if (!savePages())
        return false;
    const KEQ2ChartFormat& chart = doc_.chartFormatRecord();
    const dlg::PortApplyEffects fx = dlg::ApplyPortSetup(
        values_, doc_.portfolioObject(), marks_, range_, chart.equityType == kEquityMonteCarlo);
    setBusy_ = setBusy_ || fx.setBusy;
    if (fx.restartReloadTimer)
        doc_.reloadChangedFlag() = 1;
    if (fx.recalculationNeeded)
        doc_.refreshPanesFlag() = 1;
    if (!fx.firstFailedPath.empty())
        ShowMessageBox(QStringLiteral("KEQ"),
                       QString::fromStdString(MemberNotOpenedText(fx.firstFailedPath)), MbOk,
                       MbIconExclamation);
    if (fx.post)
        doc_.postPortfolioChanged();
    return true;
}

void PortSetupSheet::onOk()
{
    doc_.setupPageIndex() = activePage();
    if (marks_.changed)
        doc_.markModified();
    releaseBusy();
}

void PortSetupSheet::onCancel()
{
    const dlg::PortCancelEffects fx =
        dlg::CancelPortSetup(marks_, *backup_, doc_.portfolioObject(), range_);
    if (fx.restoreChartSettings) {
        KEQ2ChartFormat& chart = doc_.chartFormatRecord();
        chart.logScale = savedLogScale_;
        chart.plotType = savedPlotType_;
    }
    if (fx.restartReloadTimer)
        doc_.reloadChangedFlag() = 1;
    if (fx.recalculationNeeded)
        doc_.refreshPanesFlag() = 1;
    // The restored backup carries no busy mark of this sheet's.
    setBusy_ = false;
    if (fx.updateViews)
        doc_.updateViews();
}

void PortSetupSheet::setCancelFlag()
{
    doc_.portfolioObject().combined.cancel = 1;
}

void RunPortfolioSetupSheet(PortfolioDocument& doc, QWidget* parent,
                            std::function<void(const QString&)> openFile)
{
    PortSetupSheet sheet(doc, std::move(openFile), parent);
    sheet.exec();
}

} // namespace keq::ui
