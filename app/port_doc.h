#pragma once
// The portfolio document (".keqport", older ".kqp"): a Portfolio with its
// chart format and summary metrics (the shared flags, commands and file
// frame are AnalysisDoc's). Its record loads the member documents.
#include <memory>
#include <vector>

#include "app/analysis_doc.h"
#include "charts/core/chart_format.h"
#include "engine/document_prompts.h"
#include "portfolio/portfolio.h"

namespace keq::app {

class PortDoc : public AnalysisDoc<ui::PortfolioDocument> {
    Q_OBJECT
public:
    explicit PortDoc(QObject* parent = nullptr);
    ~PortDoc() override;

    // Replaced as a whole when the document is emptied.
    std::unique_ptr<Portfolio> portfolio;
    PortChartFormat chartFormat;

    MarketSystem& combined() { return portfolio->combined; }
    const MarketSystem& combined() const { return portfolio->combined; }

    Portfolio& portfolioObject() override { return *portfolio; }
    PortChartFormat& chartFormatRecord() override { return chartFormat; }
    void postPortfolioChanged() override;

    void deleteContents() override;
    bool onOpenDocument(const QString& path) override;
    bool onSaveDocument(const QString& path) override;
    bool isBusy() const override { return portfolio->combined.busy.load() != 0; }
    bool workerRunning() const override;
    void stopMonteCarloRun() override;
    void showProperties() override;
    // Reads every member file again, keeping each member's order.
    void onPortfolioReload();
    // File > Export Analysis Report (210).
    void registerReportCommands();

private:
    void registerAnalysisCommands();

protected:
    int32_t serializeRecord(Archive& ar, const std::string& path) override;
    int32_t oldestVersion() const override;
    const char* versionRefusedText() const override;
    void readWithoutMetricList() override;
};

} // namespace keq::app
