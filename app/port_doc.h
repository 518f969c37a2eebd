#pragma once
// The portfolio document (".keqport", older ".kqp"): a Portfolio with its
// chart format and summary metrics, and the flags shared with the views
// and the main frame.
//
// File: int32 version (40000 written), the portfolio record (which loads
// the member documents), the chart format, then (from 35001) int32 n and
// n metric numbers.
#include <memory>
#include <vector>

#include "charts/core/chart_format.h"
#include <QDialog>
#include <QPointer>

#include "framework/document.h"
#include "framework/document_interfaces.h"
#include "engine/document_prompts.h"
#include "portfolio/portfolio.h"

namespace keq::app {

class PortDoc : public ui::Document, public ui::PortfolioDocument {
    Q_OBJECT
public:
    explicit PortDoc(QObject* parent = nullptr);
    ~PortDoc() override;

    int setupPage = 0;
    int dependencyPage = 0;
    int formatPage = 0;
    int positionSizingPage = 0;
    int fileVersion = kCurrentDocumentVersion;
    // Replaced as a whole when the document is emptied.
    std::unique_ptr<Portfolio> portfolio;
    PortChartFormat chartFormat;
    std::vector<int32_t> summaryMetrics;
    int redrawOnly = 0;
    int reloadChanged = 0;
    int refreshPanes = 1;
    int showMonteCarloResults = 1;

    MarketSystem& combined() { return portfolio->combined; }
    const MarketSystem& combined() const { return portfolio->combined; }

    // The document as the charts, reports and dialogs see it.
    std::string documentTitle() const override { return title().toStdString(); }
    std::string documentPath() const override { return path().toStdString(); }
    void markModified() override { setModified(true); }
    void updateViews() override { updateAllViews(); }
    void postFrameRefresh() override;
    int& setupPageIndex() override { return setupPage; }
    int& dependencyPageIndex() override { return dependencyPage; }
    int& formatPageIndex() override { return formatPage; }
    int& positionSizingPageIndex() override { return positionSizingPage; }
    int& redrawOnlyFlag() override { return redrawOnly; }
    int& reloadChangedFlag() override { return reloadChanged; }
    int& refreshPanesFlag() override { return refreshPanes; }
    int& showMonteCarloResultsFlag() override { return showMonteCarloResults; }
    std::vector<int32_t>& summaryMetricList() override { return summaryMetrics; }
    Portfolio& portfolioObject() override { return *portfolio; }
    PortChartFormat& chartFormatRecord() override { return chartFormat; }
    void postPortfolioChanged() override;

    // The optimisation window of this document while it is open.
    QPointer<QDialog> optimisationDialog;

    void deleteContents() override;
    bool onOpenDocument(const QString& path) override;
    bool onSaveDocument(const QString& path) override;
    bool isBusy() const override { return portfolio->combined.busy.load() != 0; }
    void showProperties();
    // Reads every member file again, keeping each member's order.
    void onPortfolioReload();
    // File > Export Analysis Report (210).
    void registerReportCommands();

private:
    void registerAnalysisCommands();

protected:
    bool serializeToBytes(const QString& path, std::string& bytes, QString& error) override;
    bool serializeFromBytes(const std::string& bytes, const QString& path) override;
};

} // namespace keq::app
