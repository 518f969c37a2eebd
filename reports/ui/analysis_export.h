#pragma once
// The File menu's exports of a document: Export Analysis Report writes
// every report section of the analysis into one file, Export Trades the
// trade data table. Each section is laid out with the export metrics (top
// 5, gap 5, left 10, width 600, fonts 10, no face) for a 500 x 400 area;
// the user picks the file and, by its extension, the form.
#include <string>
#include <vector>

class QWidget;

namespace keq {
class MarketSystem;
class Portfolio;
struct ReportDocumentInfo;
class KEQ2ChartFormat;
} // namespace keq

namespace keq::ui {

class AnalysisDocument;
class MarketSystemDocument;
class PortfolioDocument;

// The document's path and chart title as the reports' headings name it.
ReportDocumentInfo ReportInfoOf(AnalysisDocument& doc, const KEQ2ChartFormat& format);

// The markup of every section, in file order: settings, performance,
// period returns, equity table, then the Monte Carlo report when valid,
// the optimisation report of each method 0-15 with a stored result (as if
// that method were current; the current method is restored), dependency
// and significance when those tests ran.
std::vector<std::vector<std::string>> MarketSystemAnalysisSections(MarketSystem& system,
                                                                   const ReportDocumentInfo& info);
// Settings, performance, period returns, equity table, results by market
// system, then Monte Carlo, optimisation, dependency and significance of
// the combined system when present. No correlation tables.
std::vector<std::vector<std::string>> PortfolioAnalysisSections(Portfolio& portfolio,
                                                                const ReportDocumentInfo& info,
                                                                int documentVersion);

// The commands; 1 when the file was written. The per-trade caches the
// equity table filled are freed after a written export.
int ExportMarketSystemAnalysisReport(QWidget* parent, MarketSystemDocument& doc);
int ExportPortfolioAnalysisReport(QWidget* parent, PortfolioDocument& doc, int documentVersion);
int ExportTradeData(QWidget* parent, MarketSystemDocument& doc);

} // namespace keq::ui
