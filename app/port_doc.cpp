/*
 * Manages the portfolio document: an owned Portfolio plus its chart format, with the shared file
 * frame, flags and commands coming from AnalysisDoc. Loading and saving pass the whole record to
 * Portfolio::Serialize. Older files without a metric list get their chart choice copied into the
 * portfolio settings. The busy counter on the combined system gates saving, member reload and
 * report export, so none of them touches members that a worker is using.
 */
#include "app/port_doc.h"

#include "app/app_globals.h"
#include "app/document_file.h"
#include "app/document_views.h"
#include "framework/dialog_parent.h"
#include "framework/posted_messages.h"
#include "app/file_properties.h"
#include "engine/document_prompts.h"
#include "framework/message_box_qt.h"
#include "framework/settings.h"
#include "platform/archive.h"
#include "reports/ui/analysis_export.h"
#include "resources/command_ids.h"
#include "dialogs/core/results_flags.h"

namespace keq::app {

namespace {
// Handed to AnalysisDoc through oldestVersion() and versionRefusedText().
constexpr int32_t kOldestPortfolioDocument = 30000;
constexpr const char* kVersionRefusedText = "Data not read. Incompatible version.";
} // namespace

// The portfolio starts as an empty Portfolio, so the pointer is already set before the command
// handlers registered below can dereference it.
PortDoc::PortDoc(QObject* parent) : AnalysisDoc(parent), portfolio(std::make_unique<Portfolio>())
{
    registerAnalysisCommands();
    registerReportCommands();
}

PortDoc::~PortDoc()
{
    closeOptimisationDialog();
}

void PortDoc::postPortfolioChanged()
{
    // The portfolio view answers new settings by updating every view.
    ui::Post(this, [this] { updateAllViews(); });
}

// Shared contents are reset first; after that, any reference obtained earlier from
// portfolioObject() or combined() dangles, because the Portfolio is replaced.
void PortDoc::deleteContents()
{
    resetSharedContents();
    portfolio = std::make_unique<Portfolio>();
    chartFormat = PortChartFormat();
}

int32_t PortDoc::serializeRecord(Archive& ar, const std::string& path)
{
    return portfolio->Serialize(ar, path);
}

int32_t PortDoc::oldestVersion() const
{
    return kOldestPortfolioDocument;
}

const char* PortDoc::versionRefusedText() const
{
    return kVersionRefusedText;
}

void PortDoc::readWithoutMetricList()
{
    PortSettings& settings = portfolio->settings;
    settings.displayMode = chartFormat.plotPortfolio;
    // The plotted member of an old file names an included member only when
    // it lies among them.
    const int32_t shown = chartFormat.plottedSystem;
    // Example: plotPortfolio 0, plottedSystem 2 and 3 included members selects member 2 for the
    // chart; plottedSystem 3 or -1 selects nothing.
    if (chartFormat.plotPortfolio == 0 && shown >= 0 && shown < settings.IncludedCount())
        settings.SetChartSelected(shown, 1);
}

bool PortDoc::workerRunning() const
{
    return WorkerOwns(combined());
}

void PortDoc::stopMonteCarloRun()
{
    StopMonteCarloRun(combined());
}

bool PortDoc::onOpenDocument(const QString& path)
{
    if (!ui::Document::onOpenDocument(path))
        return false;
    // Member paths that changed while loading count as an unsaved edit, so they are written back
    // on the next save.
    if (portfolio->pathsChanged)
        setModified(true);
    return true;
}

bool PortDoc::onSaveDocument(const QString& path)
{
    // A save requested while busy returns false and nothing is written.
    if (isBusy())
        return false;
    return ui::Document::onSaveDocument(path);
}

void PortDoc::onPortfolioReload()
{
    // The reload timer may fire while workers use the members: the next
    // tick reloads.
    if (isBusy())
        return;
    Portfolio& p = *portfolio;
    std::string failed;
    // A zero result only adds a message naming the members that failed; the document is still
    // marked modified and refreshed below.
    if (p.ReloadMarketSystems(failed) == 0)
        ui::ShowMessageBox("KEQ", QString::fromStdString(MemberNotOpenedText(failed)), MbOk,
                           MbIconExclamation);
    setModified(true);
    refreshPanes = 1;
    dlg::ClearResultsFlags(p.combined.analysis);
    updateAllViews();
}

void PortDoc::showProperties()
{
    ShowFileProperties(path(), QString(), QStringLiteral("Portfolio"), fileVersion);
}

void PortDoc::registerReportCommands()
{
    onCommand(
        cmd::kExportAnalysisReport,
        [this] { ui::ExportPortfolioAnalysisReport(ui::DialogParent(), *this, fileVersion); },
        [this](ui::CommandState& s) {
            // Export is enabled only when no worker is busy and the combined sequence holds at
            // least one order entry.
            s.enabled = !isBusy() && combined().sequence.orderLength >= 1;
        });
}

} // namespace keq::app
