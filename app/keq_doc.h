#pragma once
// The market-system document (".keq"): a MarketSystem with its chart
// format and summary metrics, the flags through which the commands, the
// views and the main frame coordinate, and the rules that keep the linked
// file of trades in step with the document.
//
// File: int32 version (40000 written), the market-system record, the chart
// format, then (from 35001) int32 n and n metric numbers.
#include <QString>
#include <atomic>
#include <functional>
#include <cstdint>
#include <vector>

#include "charts/core/chart_format.h"
#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include <QDialog>
#include <QPointer>

#include "framework/document.h"
#include "framework/document_interfaces.h"
#include "platform/event.h"

namespace keq::app {

class KEQDoc : public ui::Document, public ui::MarketSystemDocument {
    Q_OBJECT
public:
    explicit KEQDoc(QObject* parent = nullptr);
    ~KEQDoc() override;

    // Last pages of the settings sheets.
    int setupPage = 0;
    int dependencyPage = 0;
    int formatPage = 0;
    int positionSizingPage = 0;
    int fileVersion = kCurrentDocumentVersion;
    MarketSystem marketSystem;
    KEQ2ChartFormat chartFormat;
    std::vector<int32_t> summaryMetrics;
    int redrawOnly = 0;
    int reloadChanged = 0;
    int refreshPanes = 1;
    int showMonteCarloResults = 1;
    Event drawnEvent{false, false};
    // The linked trade-file path came from a document file rather than from
    // the user in this session: it is confirmed before a file is created
    // there.
    bool tradesPathFromDocument = false;

    // The document as the charts, reports and dialogs see it.
    std::string documentTitle() const override { return title().toStdString(); }
    std::string documentPath() const override { return path().toStdString(); }
    void markModified() override { setModified(true); }
    void updateViews() override { updateAllViews(); }
    void postFrameRefresh() override;
    void suppressNextFrameRefresh(bool on) override;
    int& setupPageIndex() override { return setupPage; }
    int& dependencyPageIndex() override { return dependencyPage; }
    int& formatPageIndex() override { return formatPage; }
    int& positionSizingPageIndex() override { return positionSizingPage; }
    int& redrawOnlyFlag() override { return redrawOnly; }
    int& reloadChangedFlag() override { return reloadChanged; }
    int& refreshPanesFlag() override { return refreshPanes; }
    int& showMonteCarloResultsFlag() override { return showMonteCarloResults; }
    std::vector<int32_t>& summaryMetricList() override { return summaryMetrics; }
    MarketSystem& system() override { return marketSystem; }
    KEQ2ChartFormat& chartFormatRecord() override { return chartFormat; }

    // The optimisation window of this document while it is open.
    QPointer<QDialog> optimisationDialog;

    void deleteContents() override;
    bool onOpenDocument(const QString& path) override;
    bool onSaveDocument(const QString& path) override;
    bool isBusy() const override { return marketSystem.busy.load() != 0; }
    bool saveModifiedPrompt() override;

    // Save As with the keep-current-file question.
    bool fileSaveAs();
    void showProperties();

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
    bool serializeToBytes(const QString& path, std::string& bytes, QString& error) override;
    bool serializeFromBytes(const std::string& bytes, const QString& path) override;

private:
    // The linked file of trades is missing: true when it may be created
    // at its path (asked when the path came from a document file).
    bool confirmTradeFileCreation();
    void registerCommands();
    void registerTradeCommands();
    void registerAnalysisCommands();
    // File > Export Analysis Report (210) and Trades > Export (136).
    void registerReportCommands();
};

} // namespace keq::app
