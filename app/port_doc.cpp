#include "app/port_doc.h"

#include <QApplication>

#include "app/app_globals.h"
#include "app/document_file.h"
#include "app/document_views.h"
#include "framework/posted_messages.h"
#include "app/file_properties.h"
#include "engine/document_prompts.h"
#include "framework/message_box_qt.h"
#include "framework/settings.h"
#include "platform/archive.h"
#include "reports/ui/analysis_export.h"
#include "resources/command_ids.h"

namespace keq::app {

namespace {
constexpr int32_t kOldestPortfolioDocument = 30000;
constexpr int32_t kFirstMetricListVersion = 35001;
constexpr const char* kVersionRefusedText = "Data not read. Incompatible version.";
} // namespace

PortDoc::PortDoc(QObject* parent) : ui::Document(parent), portfolio(std::make_unique<Portfolio>())
{
    registerAnalysisCommands();
    auto notBusy = [this](ui::CommandState& s) { s.enabled = !isBusy(); };
    onCommand(
        cmd::kFileSave, [this] { doFileSave(); },
        [this](ui::CommandState& s) { s.enabled = isModified() && !isBusy(); });
    onCommand(
        cmd::kFileSaveAs, [this] { doSave(QString()); }, notBusy);
    onCommand(
        cmd::kFileClose, [this] { saveModifiedPrompt() ? onCloseDocument() : void(); }, notBusy);
    onCommand(
        cmd::kFileProperties, [this] { showProperties(); },
        [this](ui::CommandState& s) { s.enabled = !path().isEmpty(); });
    registerReportCommands();
}

PortDoc::~PortDoc() = default;

void PortDoc::postFrameRefresh()
{
    PostActiveDocumentChanged();
}

void PortDoc::postPortfolioChanged()
{
    // The portfolio view answers new settings by updating every view.
    ui::Post(this, [this] { updateAllViews(); });
}

void PortDoc::deleteContents()
{
    setupPage = dependencyPage = formatPage = positionSizingPage = 0;
    redrawOnly = 0;
    refreshPanes = 1;
    showMonteCarloResults = 1;
    fileVersion = kCurrentDocumentVersion;
    portfolio = std::make_unique<Portfolio>();
    chartFormat = PortChartFormat();
    summaryMetrics = DefaultMetrics();
}

bool PortDoc::serializeFromBytes(const std::string& bytes, const QString& path)
{
    Archive ar = Archive::forLoading(std::string_view(bytes));
    int32_t result = kDocumentDamaged;
    try {
        fileVersion = ar.readInt32();
        if (fileVersion < kOldestPortfolioDocument || fileVersion > kCurrentDocumentVersion) {
            result = kDocumentRefused;
        } else {
            ar.setObjectSchema(fileVersion);
            result = portfolio->Serialize(ar, path.toStdString());
            if (result == kDocumentRead) {
                chartFormat.Serialize(ar);
                PortSettings& settings = portfolio->settings;
                if (fileVersion < kFirstMetricListVersion) {
                    settings.displayMode = chartFormat.plotPortfolio;
                    // The plotted member of an old file names an included
                    // member only when it lies among them.
                    const int32_t shown = chartFormat.plottedSystem;
                    if (chartFormat.plotPortfolio == 0 && shown >= 0 &&
                        shown < settings.IncludedCount())
                        settings.SetChartSelected(shown, 1);
                } else {
                    ReadSummaryMetrics(ar, summaryMetrics);
                }
            }
        }
    } catch (const std::exception&) {
        result = kDocumentDamaged;
    }
    if (result == kDocumentRead)
        return true;
    ui::ShowMessageBox("KEQ",
                       result == kDocumentRefused ? kVersionRefusedText : kDocumentDamagedText,
                       MbOk, MbIconExclamation);
    return false;
}

bool PortDoc::onOpenDocument(const QString& path)
{
    if (!ui::Document::onOpenDocument(path))
        return false;
    if (portfolio->pathsChanged)
        setModified(true);
    return true;
}

bool PortDoc::serializeToBytes(const QString& path, std::string& bytes, QString& error)
{
    Archive ar = Archive::forStoring();
    fileVersion = kCurrentDocumentVersion;
    ar.writeInt32(kCurrentDocumentVersion);
    ar.setObjectSchema(kCurrentDocumentVersion);
    portfolio->Serialize(ar, path.toStdString());
    chartFormat.Serialize(ar);
    WriteSummaryMetrics(ar, summaryMetrics);
    bytes = ArchiveBytes(ar);
    error.clear();
    return true;
}

bool PortDoc::onSaveDocument(const QString& path)
{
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
    p.combined.sequence.tradeCount = 0;
    std::vector<SavedMemberOrder> saved;
    saved.reserve(p.members.size());
    for (const MarketSystem& m : p.members) {
        const Sequence& seq = m.sequence;
        SavedMemberOrder s;
        s.tradeCount = seq.tradeCount;
        s.orderLength = seq.orderLength;
        s.first = seq.firstIndex;
        s.last = seq.lastIndex;
        s.orderChanged = seq.orderChanged;
        const size_t n =
            std::min(static_cast<size_t>(std::max(seq.orderLength, 0)), seq.order.size());
        s.order.assign(seq.order.begin(), seq.order.begin() + static_cast<std::ptrdiff_t>(n));
        saved.push_back(std::move(s));
    }
    std::string failed;
    if (p.LoadMarketSystems(saved, failed) == 0)
        ui::ShowMessageBox("KEQ", QString::fromStdString(MemberNotOpenedText(failed)), MbOk,
                           MbIconExclamation);
    setModified(true);
    refreshPanes = 1;
    p.combined.analysis.monteCarloValid = 0;
    p.combined.analysis.runsTestDone = 0;
    p.combined.analysis.tTestDone = 0;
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
        [this] {
            ui::ExportPortfolioAnalysisReport(QApplication::activeWindow(), *this, fileVersion);
        },
        [this](ui::CommandState& s) {
            s.enabled = !isBusy() && combined().sequence.orderLength >= 1;
        });
}

} // namespace keq::app
