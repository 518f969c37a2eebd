#pragma once
// The market-system document (".keq"): a MarketSystem with its chart
// format and summary metrics (the shared flags, commands and file frame
// are AnalysisDoc's), and the rules that keep the linked file of trades in
// step with the document.
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/analysis_doc.h"
#include "charts/core/chart_format.h"
#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "platform/event.h"

namespace keq::app {

class KEQDoc : public AnalysisDoc<ui::MarketSystemDocument> {
    Q_OBJECT
public:
    explicit KEQDoc(QObject* parent = nullptr);
    ~KEQDoc() override;

    MarketSystem marketSystem;
    KEQ2ChartFormat chartFormat;
    Event drawnEvent{false, false};
    // The linked trade-file path came from a document file rather than from
    // the user in this session: it is confirmed before a file is created
    // there.
    bool tradesPathFromDocument = false;

    MarketSystem& system() override { return marketSystem; }
    KEQ2ChartFormat& chartFormatRecord() override { return chartFormat; }

    void deleteContents() override;
    bool onOpenDocument(const QString& path) override;
    bool onSaveDocument(const QString& path) override;
    bool isBusy() const override { return marketSystem.busy.load() != 0; }
    bool workerRunning() const override;
    void stopMonteCarloRun() override;
    bool saveModifiedPrompt() override;

    // Save As with the keep-current-file question.
    bool fileSaveAs() override;
    void showProperties() override;

    // Reads a document file into this object without a view (portfolio
    // loader, setup sheet). False after the user was told why.
    bool readFile(const QString& path);

    // ---- trade commands ---------------------------------------------------
    // The document has trades: a trade or a risk entry.
    bool hasTrades() const;
    // What follows new trades: modified (when asked), panes refreshed,
    // tradesUnsaved set to `unsaved` (unless -1), every result that rests on
    // the old trades cleared, views updated. `clearEquityType` puts the
    // chart back on the current sequence first.
    void resetResults(bool markModified, int unsaved, bool clearEquityType = false);
    // Replace (0), append (1) or ignore (2) trades read into a document that
    // has trades; a document without trades replaces without a question.
    int askReplace();
    void onTradesDataSource();
    void onTradesImport();
    void onTradesClearAll();
    void onTradesReload();
    // The reload timer's tick: the trade file is read again only while the
    // trades hold nothing it lacks, so an edit not yet saved is never
    // replaced behind the user's back; the first tick after the save reads
    // the file again.
    void onReloadTimer();
    // The outcome of the Data Source dialog, applied as its OK does.
    struct DataSourceChoice {
        bool linked = false;
        std::string path;
        TextFileFmt layout;
        bool hasContent = true;
        bool formatChanged = false;
        Lcid fileLcid;
    };
    void applyDataSource(const DataSourceChoice& choice);

protected:
    int32_t serializeRecord(Archive& ar, const std::string& path) override;
    int32_t oldestVersion() const override { return kOldestDocumentVersion; }
    const char* versionRefusedText() const override { return kDocumentVersionRefusedText; }
    void afterRead() override;

private:
    // What a save may change of the trades' file (and the version the file
    // on disk has): a save that fails puts it back, so that the document
    // keeps its trades and its earlier link.
    struct TradeFileState {
        int32_t linked = 0;
        std::string path;
        TextFileFmt layout;
        int32_t unsaved = 0;
        bool pathFromDocument = false;
        int32_t fileVersion = 0;
        // Linked to the same file in the same layout.
        bool sameLink(const TradeFileState& other) const
        {
            return linked == other.linked && path == other.path && layout.SameLayout(other.layout);
        }
    };
    TradeFileState tradeFileState() const;
    void restoreTradeFileState(const TradeFileState& state);
    // The linked file of trades is missing: true when it may be created
    // at its path (asked when the path came from a document file).
    bool confirmTradeFileCreation();
    void registerTradeCommands();
    void registerAnalysisCommands();
    // File > Export Analysis Report (210) and Trades > Export (136).
    void registerReportCommands();
};

} // namespace keq::app
