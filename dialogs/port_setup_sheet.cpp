/*
 * Builds the modal "Portfolio Setup" sheet: a member-list page, a settings page and a Monte Carlo
 * page, all editing one PortSetupValues that the sheet loads from the document's portfolio. The
 * pages change that shared struct by reference, the member page as the user acts and the settings
 * page only when it saves. Apply first saves every page, then ApplyPortSetup writes the values
 * into the portfolio and reports its effects. OK stores the active page and the modified flag, and
 * Cancel uses the copy of the portfolio taken at construction. A busy mark raised by an Apply is
 * cleared on OK, on Cancel and in the destructor.
 */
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
#include "dialogs/sheet_fields.h"
#include "engine/document_prompts.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/file_dialogs.h"
#include "framework/message_box_qt.h"
#include "portfolio/portfolio.h"
#include "trades/locale_number.h"
#include "trades/shared_functions.h"

namespace keq::ui {
namespace {

// ---- Market Systems ---------------------------------------------------------------

class MarketSystemsPage : public SheetPage {
public:
    // With an empty openFile the Open button is never enabled and openFiles returns at once, so
    // the page works without a way to open documents.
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
        grid_ = MakeMemberGrid(
            this, 1611, {QString(), "Include", "Market System", "Description", "File Location"},
            {25, 45, 100, 200, 200}, QAbstractItemView::ExtendedSelection);
        reload_ = ReloadControls(this);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(note1);
        layout->addWidget(note2);
        layout->addWidget(title);
        layout->addLayout(SheetRow({countLabel, count_}));
        layout->addLayout(SheetRow({add_, remove_, open_}));
        layout->addWidget(grid_, 1);
        layout->addLayout(reload_.row());

        connect(add_, &QPushButton::clicked, this, [this] { addFiles(); });
        connect(remove_, &QPushButton::clicked, this, [this] { removeFiles(); });
        connect(open_, &QPushButton::clicked, this, [this] { openFiles(); });
        connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
        connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { openFiles(); });
        connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            // fill() raises filling_ because setItem and setCheckState emit itemChanged; without
            // the guard, rebuilding the grid would toggle members and mark the page modified. Only
            // column 1, the Include check box, is handled here.
            if (filling_ || item->column() != 1)
                return;
            // Flag and check mark change together; the entry is found by
            // the number in the row's first column.
            const int entry = grid_->item(item->row(), 0)->text().toInt() - 1;
            if (entry >= 0 && entry < static_cast<int>(v_.rows.size())) {
                const bool checked = item->checkState() == Qt::Checked;
                // The toggle runs only when the check state and the stored flag disagree, so
                // ToggleMemberIncluded keeps includedCount in step and a repeated signal with an
                // unchanged state changes nothing.
                if (checked != (v_.rows[static_cast<std::size_t>(entry)].included != 0))
                    dlg::ToggleMemberIncluded(v_.rows, v_.includedCount, entry);
            }
            count_->setText(QString::number(v_.includedCount));
            setModified(true);
        });
    }

    void activate() override { updateButtons(); }

    // Only the reload fields are copied here, because the member list is edited in place in v_ as
    // buttons are pressed.
    bool save(FieldExchange& fx) override { return reload_.save(fx, v_.autoReload, v_.reload); }

    QTableWidget* grid() const { return grid_; }

protected:
    // Each description is read again from its member file, so the grid shows what the files hold
    // now rather than the loaded values.
    void initialise() override
    {
        reload_.load(v_.autoReload, v_.reload);
        for (PortFile& r : v_.rows)
            r.description = dlg::ReadMemberFileInfo(r.path).description;
        fill();
        v_.membersPageShown = true;
    }

private:
    void fill()
    {
        // Set before the rows are cleared, because removing and adding items also emits
        // itemChanged.
        filling_ = true;
        // The rows are rebuilt from nothing: a selection kept by row would
        // now stand on other entries.
        grid_->setRowCount(0);
        grid_->setRowCount(static_cast<int>(v_.rows.size()));
        for (int k = 0; k < static_cast<int>(v_.rows.size()); ++k) {
            const PortFile& r = v_.rows[static_cast<std::size_t>(k)];
            auto* number = new QTableWidgetItem(QString::number(k + 1));
            auto* include = new QTableWidgetItem;
            include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            include->setCheckState(r.included ? Qt::Checked : Qt::Unchecked);
            grid_->setItem(k, 0, number);
            grid_->setItem(k, 1, include);
            grid_->setItem(k, 2, new QTableWidgetItem(QString::fromStdString(GetFileName(r.path))));
            grid_->setItem(k, 3, new QTableWidgetItem(QString::fromStdString(r.description)));
            grid_->setItem(k, 4,
                           new QTableWidgetItem(QString::fromStdString(GetFolderPath(r.path))));
        }
        count_->setText(QString::number(v_.includedCount));
        filling_ = false;
        updateButtons();
    }

    // A std::set drops duplicates and sorts the entries ascending, whatever order selectedRows
    // returns them in; the entries come from the number column, not from row positions.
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
        // The selection model is tested first, because the buttons are updated from activate() as
        // well as from selection signals.
        const bool any = grid_->selectionModel() && grid_->selectionModel()->hasSelection();
        remove_->setEnabled(any);
        open_->setEnabled(any && static_cast<bool>(openFile_));
    }

    void addFiles()
    {
        const QStringList chosen = FileDialogs().openFiles(
            this, QStringLiteral("Select Market System(s)"),
            QStringLiteral("KEQ Files (*.keq)|*.keq|All Files (*.*)|*.*||"), QString(), true);
        std::vector<std::string> paths;
        for (const QString& p : chosen) {
            const std::string path = p.toStdString();
            // Names that are not member files are dropped without a message; only files that fail
            // to read are reported.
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
                               QString::fromStdString(GetFileName(path)) + QStringLiteral("\n") +
                                   QString::fromUtf8(text),
                               MbOk, MbIconExclamation);
                continue;
            }
            paths.push_back(path);
            // descriptions_ grows in step with paths, so description k belongs to path k.
            descriptions_.push_back(info.description);
        }
        const std::size_t before = v_.rows.size();
        // A return of zero means no row was added, and the grid and modified flag are left alone.
        if (dlg::AddMemberFiles(v_.rows, v_.includedCount, paths) == 0)
            return;
        // The new rows are taken to follow the old ones in the order of paths: with two rows
        // before and two paths added, rows 2 and 3 take descriptions 0 and 1.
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
        // RemoveMemberFiles gets the sorted entries and also keeps includedCount in step; fill()
        // then renumbers the rows from one.
        dlg::RemoveMemberFiles(v_.rows, v_.includedCount, entries);
        fill();
        setModified(true);
    }

    void openFiles()
    {
        if (!openFile_)
            return;
        // Each entry is range-checked on its own, and every selected member is passed to
        // openFile_, one call per member.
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
    ReloadControls reload_;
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
        runs_ = RunsTestControls(this);
        deactivate_ =
            MakeCheck(this,
                      QStringLiteral("Deactivate all dependency rules currently active in "
                                     "individual market system files."),
                      1438);
        significance_ = SignificanceControls(this);
        QLabel* title4 = MakeTitle(this, QStringLiteral("Position Limits"), 1113);
        limits_ = PositionLimitControls(this);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title1);
        layout->addLayout(SheetRow({startLabel_, starting_}));
        layout->addLayout(SheetRow({localeLabel, locale_}));
        layout->addLayout(SheetRow({riskLabel, risk_, monthly}));
        layout->addWidget(title2);
        layout->addLayout(runs_.row());
        layout->addWidget(deactivate_);
        significance_.addTo(layout);
        layout->addWidget(title4);
        limits_.addTo(layout);
        layout->addStretch(1);

        // Marks the page modified on each edit, so the sheet knows it has something to apply.
        auto mark = [this] { setModified(true); };
        connect(starting_, &QLineEdit::textEdited, this, mark);
        connect(deactivate_, &QCheckBox::clicked, this, mark);
        // The combo index maps into localeIds_, which FillLocaleList returned in the combo's
        // order; an index outside that list is ignored.
        connect(locale_, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || static_cast<std::size_t>(index) >= localeIds_.size())
                return;
            const Lcid id = localeIds_[static_cast<std::size_t>(index)];
            // Picking the locale already in use changes nothing and does not mark the page
            // modified.
            if (id != v_.accountLcid) {
                v_.accountLcid = id;
                updateCurrencyLabel();
                setModified(true);
            }
        });
    }

    bool save(FieldExchange& fx) override
    {
        // The page saves into a copy, so a field that fails validation leaves v_ untouched: if the
        // runs test fails, the starting equity read just before is discarded too.
        dlg::PortSetupValues v = v_;
        if (!fx.saveDouble(starting_, v.startingEquity) || !fx.saveDouble(risk_, v.riskFreeRate))
            return false;
        if (!runs_.save(fx, v))
            return false;
        v.deactivateDependency = deactivate_->isChecked();
        if (!significance_.save(fx, v) || !limits_.save(fx, v))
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
        // localeIds_ must be filled before any activated signal arrives, and the label is set from
        // the loaded locale before the fields.
        localeIds_ = FillLocaleList(locale_, v_.accountLcid);
        updateCurrencyLabel();
        LoadDoubleField(starting_, v_.startingEquity);
        LoadDoubleField(risk_, v_.riskFreeRate);
        runs_.load(v_);
        deactivate_->setChecked(v_.deactivateDependency != 0);
        significance_.load(v_);
        limits_.load(v_);
    }

private:
    void updateCurrencyLabel()
    {
        // The label shows the currency symbol of the account locale, so it follows each change of
        // locale.
        startLabel_->setText(QStringLiteral("Starting account size (") +
                             CurrencySymbolOf(v_.accountLcid) + QStringLiteral("):"));
    }

    dlg::PortSetupValues& v_;
    std::vector<Lcid> localeIds_;
    QLabel* startLabel_;
    QLineEdit *starting_, *risk_;
    QComboBox* locale_;
    QCheckBox* deactivate_;
    RunsTestControls runs_;
    SignificanceControls significance_;
    PositionLimitControls limits_;
};

} // namespace

PortSetupSheet::PortSetupSheet(PortfolioDocument& doc, std::function<void(const QString&)> openFile,
                               QWidget* parent)
    : SettingsSheet(QStringLiteral("Portfolio Setup"), EscapeBehaviour::SetCancelFlag, doc, parent),
      doc_(doc), values_(dlg::LoadPortSetupValues(doc.portfolioObject())),
      backup_(std::make_unique<Portfolio>()), opening_(doc.chartFormatRecord())
{
    // The backup is a full copy taken before any Apply, so Cancel can bring back the portfolio
    // exactly as it was when the sheet opened.
    Portfolio& pf = doc.portfolioObject();
    backup_->CopyFrom(pf);
    const Sequence& s = pf.combined.sequence;
    // The chart's trade range is the combined system's range.
    const bool haveRange = s.GetOrderLength() > 0;
    range_ = dlg::CaptureTradeRange(pf.combined, s.firstIndex + 1, haveRange, s.lastIndex + 1,
                                    haveRange, OleDate::now());
    const KEQ2ChartFormat& chart = doc.chartFormatRecord();
    addPage(new MarketSystemsPage(values_, std::move(openFile)));
    addPage(new PortSettingsPage(values_));
    // The Monte Carlo page is told whether the chart currently shows Monte Carlo equity.
    addPage(new MonteCarloPage(values_.monteCarlo, chart.equityType == kEquityMonteCarlo));
    const DialogBaseUnits base = BaseUnitsOf(font());
    // 345 by 314 dialog units, converted with the font's base units and never smaller than the
    // minimum size hint the pages need.
    resize(DluToPixels(345, 274 + 40, base).expandedTo(minimumSizeHint()));
    // The sheet opens on the page remembered in the document; onOk writes the active page back
    // there.
    startAt(doc.setupPageIndex());
}

PortSetupSheet::~PortSetupSheet()
{
    // The destructor clears the mark too, so closing the sheet any way leaves no busy portfolio
    // behind.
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
    // If any page refuses its fields, nothing is written to the portfolio and Apply reports
    // failure.
    if (!savePages())
        return false;
    const KEQ2ChartFormat& chart = doc_.chartFormatRecord();
    const dlg::PortApplyEffects fx = dlg::ApplyPortSetup(
        values_, doc_.portfolioObject(), marks_, range_, chart.equityType == kEquityMonteCarlo);
    // Combined with ||, so a later Apply that raises no busy mark keeps the one an earlier Apply
    // raised until the sheet releases it.
    setBusy_ = setBusy_ || fx.setBusy;
    RaiseSetupFlags(doc_, fx.restartReloadTimer, fx.recalculationNeeded);
    // Only the first member that could not be opened is named in the message.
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
    // marks_ gathers the effects of every Apply, so OK marks the document modified if any Apply
    // changed it, even when the last one did not.
    if (marks_.changed)
        doc_.markModified();
    releaseBusy();
}

void PortSetupSheet::onCancel()
{
    // CancelPortSetup uses marks_ and range_ to undo what the Applies did, copying back from the
    // backup.
    const dlg::PortCancelEffects fx =
        dlg::CancelPortSetup(marks_, *backup_, doc_.portfolioObject(), range_);
    // The restored backup carries no busy mark of this sheet's.
    setBusy_ = false;
    FinishSetupCancel(doc_, doc_.chartFormatRecord(), opening_, fx);
}

void PortSetupSheet::setCancelFlag()
{
    // The sheet is built with EscapeBehaviour::SetCancelFlag; this sets the cancel field of the
    // combined system.
    doc_.portfolioObject().combined.cancel = 1;
}

void RunPortfolioSetupSheet(PortfolioDocument& doc, QWidget* parent,
                            std::function<void(const QString&)> openFile)
{
    // The sheet lives on the stack and exec() runs it modally; its destructor runs after exec()
    // returns, so the busy mark is always released by the end of this call.
    PortSetupSheet sheet(doc, std::move(openFile), parent);
    sheet.exec();
}

} // namespace keq::ui
