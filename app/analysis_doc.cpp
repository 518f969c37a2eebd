/*
 * Implements the File commands and the file format shared by the market-system and portfolio
 * documents, compiled for both interfaces at the end. The constructor binds Save, Save As, Close
 * and Properties to their handlers and enable rules. Saving wraps the record a subclass writes
 * through serializeRecord: the version comes before it, and the chart format and summary metrics
 * come after it. Loading refuses versions outside oldestVersion and the current one, reads the
 * metric list only from version 35001 on, and calls the afterRead or readWithoutMetricList hook.
 * Any std::exception raised while reading counts as a damaged file.
 */
#include "app/analysis_doc.h"

#include <exception>

#include "app/app_globals.h"
#include "app/document_file.h"
#include "app/document_views.h"
#include "app/main_frame.h"
#include "charts/core/chart_format.h"
#include "engine/document_prompts.h"
#include "framework/message_box_qt.h"
#include "platform/archive.h"
#include "resources/command_ids.h"

namespace keq::app {

namespace {
// Files older than this end after the chart format, and readWithoutMetricList handles them.
constexpr int32_t kFirstMetricListVersion = 35001;
} // namespace

template <class Interface>
AnalysisDoc<Interface>::AnalysisDoc(QObject* parent)
    : ui::Document(parent), fileVersion(kCurrentDocumentVersion)
{
    // The shared enable rule keeps a command disabled while the document is busy.
    auto notBusy = [this](ui::CommandState& s) { s.enabled = !isBusy(); };
    onCommand(
        cmd::kFileSave, [this] { doFileSave(); },
        [this](ui::CommandState& s) { s.enabled = isModified() && !isBusy(); });
    onCommand(
        cmd::kFileSaveAs, [this] { fileSaveAs(); }, notBusy);
    onCommand(
        cmd::kFileClose, [this] { saveModifiedPrompt() ? onCloseDocument() : void(); }, notBusy);
    onCommand(
        cmd::kFileProperties, [this] { showProperties(); },
        [this](ui::CommandState& s) { s.enabled = !path().isEmpty(); });
}

template <class Interface>
void AnalysisDoc<Interface>::postFrameRefresh()
{
    PostActiveDocumentChanged();
}

template <class Interface>
void AnalysisDoc<Interface>::suppressNextFrameRefresh(bool on)
{
    // Nothing happens when there is no main frame.
    if (MainFrame* frame = MainFrame::instance())
        frame->rangeEdited = on;
}

template <class Interface>
void AnalysisDoc<Interface>::updateViewsNow()
{
    updateAllViews();
    RecalculateNow(this);
}

template <class Interface>
void AnalysisDoc<Interface>::onCloseDocument()
{
    // Its progress timer would read the system of a freed document, and
    // Optimize would start a run on it.
    closeOptimisationDialog();
    ui::Document::onCloseDocument();
}

template <class Interface>
void AnalysisDoc<Interface>::closeOptimisationDialog()
{
    // QPointer reads null once the window is gone, and deleting null has no effect, so repeated
    // calls or calls with no window open do nothing.
    delete optimisationDialog.data();
}

template <class Interface>
void AnalysisDoc<Interface>::resetSharedContents()
{
    // A new document reports the current version, goes back to the first page of each sheet, and
    // copies the user's default metric list.
    fileVersion = kCurrentDocumentVersion;
    setupPage = dependencyPage = formatPage = positionSizingPage = 0;
    redrawOnly = 0;
    refreshPanes = 1;
    showMonteCarloResults = 1;
    summaryMetrics = DefaultMetrics();
}

template <class Interface>
bool AnalysisDoc<Interface>::serializeToBytes(const QString& path, std::string& bytes,
                                              QString& error)
{
    Archive ar = Archive::forStoring();
    // fileVersion is updated so the document reports the version it now holds. The same number is
    // written first and becomes the schema for everything written after it.
    fileVersion = kCurrentDocumentVersion;
    ar.writeInt32(kCurrentDocumentVersion);
    ar.setObjectSchema(kCurrentDocumentVersion);
    error.clear();
    // The reason has been told: the save fails without a second message.
    if (serializeRecord(ar, path.toStdString()) != kDocumentRead)
        return false;
    // This order must match serializeFromBytes: record, chart format, metric list.
    this->chartFormatRecord().Serialize(ar);
    WriteSummaryMetrics(ar, summaryMetrics);
    bytes = ArchiveBytes(ar);
    return true;
}

template <class Interface>
bool AnalysisDoc<Interface>::serializeFromBytes(const std::string& bytes, const QString& path)
{
    Archive ar = Archive::forLoading(std::string_view(bytes));
    int32_t result = kDocumentDamaged;
    try {
        fileVersion = ar.readInt32();
        // A version below oldestVersion or above the current one is refused before the record is
        // touched.
        if (fileVersion < oldestVersion() || fileVersion > kCurrentDocumentVersion) {
            result = kDocumentRefused;
        } else {
            // The file's own version becomes the schema, so records from older files are read in
            // their old layout.
            ar.setObjectSchema(fileVersion);
            result = serializeRecord(ar, path.toStdString());
            // Any result other than kDocumentRead skips the rest. Results other than
            // kDocumentRefused are reported as damage below.
            if (result == kDocumentRead) {
                this->chartFormatRecord().Serialize(ar);
                if (fileVersion >= kFirstMetricListVersion)
                    ReadSummaryMetrics(ar, summaryMetrics);
                else
                    readWithoutMetricList();
            }
        }
    } catch (const std::exception&) {
        result = kDocumentDamaged;
    }
    if (result == kDocumentRead) {
        // afterRead runs only when the whole file has been read.
        afterRead();
        return true;
    }
    // Nothing stays bound to a file that was refused or half read: a later
    // save could otherwise overwrite it with what little was understood.
    ui::ShowMessageBox("KEQ",
                       result == kDocumentRefused ? versionRefusedText() : kDocumentDamagedText,
                       MbOk, MbIconExclamation);
    return false;
}

// Explicit instantiations for the two interfaces; the header declares them extern, so other files
// use these.
template class AnalysisDoc<ui::MarketSystemDocument>;
template class AnalysisDoc<ui::PortfolioDocument>;

} // namespace keq::app
