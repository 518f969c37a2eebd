#include "app/keq_doc.h"

#include <QFile>
#include <QFileInfo>

#include "app/app_globals.h"
#include "app/document_file.h"
#include "app/document_views.h"
#include "app/file_properties.h"
#include "engine/document_prompts.h"
#include "framework/dialog_parent.h"
#include "framework/message_box_qt.h"
#include "framework/settings.h"
#include "platform/archive.h"
#include "reports/ui/analysis_export.h"
#include "resources/command_ids.h"

namespace keq::app {

namespace {

bool TradeFileMissing(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return !info.exists() || !info.isFile();
}

bool TradeFileEmpty(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() && info.isFile() && info.size() == 0;
}

} // namespace

KEQDoc::KEQDoc(QObject* parent) : AnalysisDoc(parent)
{
    registerTradeCommands();
    registerAnalysisCommands();
    registerReportCommands();
}

KEQDoc::~KEQDoc()
{
    closeOptimisationDialog();
}

void KEQDoc::deleteContents()
{
    resetSharedContents();
    marketSystem.Reset(1, 0, 0, 1, 0, 0);
    chartFormat = KEQ2ChartFormat();
    tradesPathFromDocument = false;
    // A view waiting to recalculate must not wait for a paint of the old
    // content.
    drawnEvent.set();
}

int32_t KEQDoc::serializeRecord(Archive& ar, const std::string& path)
{
    return marketSystem.Serialize(ar, path);
}

void KEQDoc::afterRead()
{
    tradesPathFromDocument = marketSystem.tradesFromFile != 0;
}

bool KEQDoc::workerRunning() const
{
    return WorkerOwns(marketSystem);
}

void KEQDoc::stopMonteCarloRun()
{
    StopMonteCarloRun(marketSystem);
}

bool KEQDoc::readFile(const QString& path)
{
    return ui::Document::onOpenDocument(path);
}

bool KEQDoc::onOpenDocument(const QString& path)
{
    if (!ui::Document::onOpenDocument(path))
        return false;
    if (marketSystem.changedOnLoad)
        setModified(true);
    return true;
}

bool KEQDoc::confirmTradeFileCreation()
{
    if (!tradesPathFromDocument)
        return true;
    const QString text =
        QStringLiteral("The file of trades %1 was not found. Create it there with the trades of "
                       "this document?\nClick 'No' to save the trades to another file.")
            .arg(QString::fromStdString(marketSystem.tradesFilePath));
    if (ui::ShowMessageBox("KEQ", text, MbYesNo, MbIconQuestion) == IdYes) {
        tradesPathFromDocument = false;
        return true;
    }
    return false;
}

KEQDoc::TradeFileState KEQDoc::tradeFileState() const
{
    const MarketSystem& ms = marketSystem;
    return {ms.tradesFromFile, ms.tradesFilePath,      ms.tradesFileFormat,
            ms.tradesUnsaved,  tradesPathFromDocument, fileVersion};
}

void KEQDoc::restoreTradeFileState(const TradeFileState& state)
{
    MarketSystem& ms = marketSystem;
    ms.tradesFromFile = state.linked;
    ms.tradesFilePath = state.path;
    ms.tradesFileFormat = state.layout;
    ms.tradesUnsaved = state.unsaved;
    tradesPathFromDocument = state.pathFromDocument;
    fileVersion = state.fileVersion;
}

bool KEQDoc::onSaveDocument(const QString& path)
{
    if (isBusy())
        return false;
    MarketSystem& ms = marketSystem;
    const TradeFileState before = tradeFileState();
    if (ms.sequence.tradeCount > 0 && ms.tradesFromFile && TradeFileMissing(ms.tradesFilePath) &&
        !confirmTradeFileCreation()) {
        // Unlinked, the save asks for a new file of trades.
        ms.tradesFromFile = 0;
        ms.tradesUnsaved = 1;
    }
    if (!ui::Document::onSaveDocument(path)) {
        // Trades written to a new file before the document failed stay in
        // that file, but the document keeps the link it can reopen with.
        restoreTradeFileState(before);
        return false;
    }
    if (ms.tradesFromFile)
        tradesPathFromDocument = false;
    if (ms.tradesUnsaved)
        setModified(true);
    return true;
}

bool KEQDoc::fileSaveAs()
{
    const TradeFileState before = tradeFileState();
    marketSystem.tradesUnsaved = 1;
    if (marketSystem.tradesFromFile) {
        const int answer = ui::ShowMessageBox(
            "File Save As", "Keep current file of trades? Click 'No' to save trades to a new file.",
            MbYesNo, MbIconQuestion);
        // Kept, the file gets the trades only where they changed since it
        // was written: edits the file lacks must not be dropped by the save.
        if (answer == IdYes)
            marketSystem.tradesUnsaved = before.unsaved;
        else
            marketSystem.tradesFromFile = 0;
    }
    // Cancelled or failed, the document stays as it was.
    if (doSave(QString()))
        return true;
    restoreTradeFileState(before);
    return false;
}

bool KEQDoc::saveModifiedPrompt()
{
    if (isBusy())
        return false;
    MarketSystem& ms = marketSystem;
    // An unmodified document whose linked file of trades is gone or empty
    // writes its trades back, so the file and the document agree again.
    // Only a linked document does: an unlinked one has no file to keep.
    if (!isModified() && ms.tradesFromFile && ms.sequence.tradeCount > 0) {
        const std::string& file = ms.tradesFilePath;
        const bool missing = TradeFileMissing(file);
        const bool rewrite =
            TradeFileEmpty(file) || (missing && fileVersion != 20000 && fileVersion != 10000);
        if (rewrite) {
            if (!missing || confirmTradeFileCreation()) {
                // Trades that could not be written live only in memory, and
                // trades written to another file (a new data source for an
                // XML list, a back-up copy) are found through the document
                // only once it stores the new link: either way the save
                // question follows, as for any change.
                const TradeFileState before = tradeFileState();
                const bool written = ms.SaveTradesFile(
                    path().isEmpty() ? std::string()
                                     : QFileInfo(path()).absolutePath().toStdString());
                if (!written || !tradeFileState().sameLink(before))
                    setModified(true);
            } else {
                // The trades live only in memory now: the save question
                // follows, and its save asks for another file of trades.
                ms.tradesFromFile = 0;
                ms.tradesUnsaved = 1;
                setModified(true);
            }
        }
    }
    return ui::Document::saveModifiedPrompt();
}

void KEQDoc::showProperties()
{
    ShowFileProperties(path(), QString::fromStdString(marketSystem.tradesFilePath),
                       QStringLiteral("Market System"), fileVersion);
}

void KEQDoc::registerReportCommands()
{
    // The export reads the trades, which a running analysis may be
    // reordering, so both wait for it to end.
    onCommand(
        cmd::kExportAnalysisReport,
        [this] { ui::ExportMarketSystemAnalysisReport(ui::DialogParent(), *this); },
        [this](ui::CommandState& s) {
            s.enabled = !isBusy() && marketSystem.sequence.orderLength >= 1;
        });
    onCommand(
        cmd::kTradesExport, [this] { ui::ExportTradeData(ui::DialogParent(), *this); },
        [this](ui::CommandState& s) { s.enabled = !isBusy() && hasTrades(); });
}

} // namespace keq::app
