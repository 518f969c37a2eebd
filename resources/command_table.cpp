/*
 * Holds the fixed texts of commands in one constexpr table, offered whole as a span or one entry
 * at a time by id. Each entry gives the id, then the menu text with & before its access letter.
 * Next comes a key sequence in the "Ctrl+Alt+E" form, or an empty string for none. Last comes a
 * description; in most entries a newline follows it, then a short name. The table is in no id
 * order, so lookup scans it, and enum ids without an entry give nullptr.
 */
#include "resources/command_table.h"

#include <algorithm>

#include "resources/command_ids.h"

namespace keq::cmd {

namespace {

// clang-format off
constexpr CommandText kTexts[] = {
    {kThemeOffice2013White, "White", "", "Office 2013 White Theme"},
    {kThemeOffice2013LightGray, "Light Gray", "", "Office 2013 Light Gray Theme"},
    {kThemeVs2012Black, "Visual Studio 2012 Black", "", "Visual Studio 2012 Black Theme"},
    {kThemeOffice2010Blue, "Blue", "", "Office 2010 Blue Theme"},
    {kThemeOffice2010Silver, "Silver", "", "Office 2010 Silver Theme"},
    {kThemeOffice2010DarkGray, "Dark Gray", "", "Office 2010 Dark Gray Theme"},
    {kThemeVs2010, "Visual Studio 2010", "", "Visual Studio 2010 (Dark Blue) Theme"},
    {kThemeCarbon, "Carbon", "", "Gray/Blue (Carbon) Theme"},
    {kThemeOffice2007Gray, "Office 2007 Gray", "", "Office 2007 Gray Theme"},
    {kThemeOffice2016White, "White", "", "Office 2016 White Theme"},
    {kThemeOffice2016Colorful, "Colorful", "", "Office 2016 Colorful Theme"},
    {kThemeOffice2016DarkGray, "Dark Gray", "", "Office 2016 Dark Gray Theme"},
    {kThemeOffice2016Black, "Black", "", "Office 2016 Black Theme"},

    {kToolbarSetup, "Setup", "", "Enter settings and options for analysis\nSetup"},
    {kToolbarPositionSizing, "Position Sizing", "", "Select position sizing method\nPosition Sizing"},
    {kToolbarOptimize, "Optimize Sizing", "", "Optimize position sizing parameters\nOptimize Sizing"},
    {kToolbarTradeSize, "Trade Size", "", "Get position size(s) for next (upcoming) trade(s)\nTrade Size"},
    {kToolbarMonteCarlo, "Monte Carlo", "", "Perform Monte Carlo analysis\nMonte Carlo"},

    {kTradesEditAdd, "&Edit/Add...", "Ctrl+Alt+E", "Edit or add trades\nEdit/Add Trades"},
    {kTradesCreateFromStatistics, "Create &Trades From Statistics...", "Ctrl+Alt+T", "Create trades from trade statistics\nCreate Trades"},
    {kTradesExport, "E&xport...", "Ctrl+Alt+X", "Export the trades to a file\nExport Trades"},
    {kTradesSpecifyRisks, "Specify Trade &Risks...", "Ctrl+Alt+R", "Specify the risk of each trade\nTrade Risks"},
    {kTradesClearAll, "&Clear All", "", "Delete all trades\nClear All"},
    {kTradesImport, "&Import...", "Ctrl+Alt+I", "Import trades from a file\nImport Trades"},
    {kTradesDataSource, "&Data Source...", "Ctrl+Alt+D", "Select the file of trades and its format\nData Source"},
    {kTradesReload, "Reload From &File", "Alt+R", "Read the trades again from their file\nReload"},

    {kViewEquityTable, "&Equity Table", "Alt+E", "Show or hide the equity table\nEquity Table"},
    {kRandomizeTradeOrder, "&Randomize Trade Order", "Ctrl+R", "Put the trades in random order\nRandomize"},
    {kRestoreOriginalOrder, "Restore &Original Order", "Ctrl+Shift+R", "Restore the original order of the trades\nRestore Order"},
    {kFormatChart, "&Format Chart...", "Ctrl+F", "Format the equity chart\nFormat Chart"},
    {kAnalysisSetup, "&Setup...", "F2", "Enter settings and options for analysis\nSetup"},
    {kViewPerformanceResults, "&Performance Results", "Alt+P", "Show or hide the performance results\nPerformance Results"},
    {kMonteCarloAnalysis, "&Monte Carlo Analysis", "F4", "Perform Monte Carlo analysis\nMonte Carlo"},
    {kMonteCarloResults, "&Monte Carlo Results", "Alt+M", "Show the Monte Carlo results\nMonte Carlo Results"},
    {kOptimizePositionSizing, "&Optimize Position Sizing...", "F7", "Optimize position sizing parameters\nOptimize Sizing"},
    {kAnalysisPositionSizing, "&Position Sizing...", "F3", "Select position sizing method\nPosition Sizing"},
    {kOptimizationResults, "Optimi&zation Results", "Alt+O", "Show the optimization results\nOptimization Results"},
    {kAnalysisDependencyRules, "&Dependency Rules...", "F9", "Enter rules that depend on prior trades\nDependency Rules"},
    {kExportAnalysisReport, "&Export Analysis Report...", "Ctrl+E", "Write every report of the analysis to a file\nExport Analysis Report"},
    {kAnalysisParameterStudies, "Pa&rameter Studies...", "F5", "Study the effect of a parameter on the results\nParameter Studies"},
    {kAnalysisTradeSize, "Trade Si&ze...", "F11", "Get position size(s) for next (upcoming) trade(s)\nTrade Size"},
    {kZoomIn, "Zoom &In", "Alt+Z", "Zoom in on part of the chart\nZoom In"},
    {kZoomOut, "Zoom O&ut", "Ctrl+Alt+Z", "Show the whole chart\nZoom Out"},
    {kViewGettingStarted, "&Getting Started Screen...", "Ctrl+G", "Display screen with help on getting started"},
    {kFileNewMarketSystem, "&New KEQ File", "Ctrl+N", "Create a new market-system file\nNew KEQ"},
    {kFileNewPortfolio, "New Port&folio", "Ctrl+Shift+N", "Create a new portfolio file\nNew KQP"},
    {kPortfolioReload, "&Reload", "Alt+R", "Read the market-system files again\nReload"},
    {kViewPortEquityTable, "&Equity Table", "Alt+E", "Show or hide the equity table\nEquity Table"},
    {kEquityCurveSelection, "Equity &Curve Selection...", "Ctrl+K", "Select the equity curves to chart\nEquity Curve Selection"},
    {kViewPortPerformanceResults, "&Performance Results", "Alt+P", "Show or hide the performance results\nPerformance Results"},
    {kNewFileSameType, "Open new file", "", "Open new file of same type as active document\nOpen new file"},

    {kChartRecalculate, "Recalculate", "", "Recalculate the trade/date range\nRecalculate"},
    {kChartPlotScale, "Plot Scale", "", "Select vertical plot scaling\nPlot Scale"},
    {kChartPlotType, "Plot Type", "", "Select type of plot\nPlot Type"},
    {kChartEquityType, "Equity Type", "", "Select type of equity\nEquity Type"},
    {kChartFirstTrade, "First Trade", "", "Select number of first trade to plot\nFirst Trade"},
    {kChartLastTrade, "Last Trade", "", "Select number of last trade to plot\nLast Trade"},
    {kChartStartDate, "Start Date", "", "Select first date to plot\nStart Date"},
    {kChartEndDate, "End Date", "", "Select last date to plot\nEnd Date"},

    {kSummaryViewFullResults, "View Full Results", "", "View full performance results"},
    {kSummarySelectMetrics, "Select Metrics...", "", "Select new metrics for Summary Pane"},

    {kPortfolioSetup, "&Setup...", "F2", "Enter settings and options for analysis\nSetup"},
    {kPortfolioPositionSizing, "&Position Sizing...", "F3", "Select position sizing method\nPosition Sizing"},
    {kPortfolioDependencyRules, "&Dependency Rules...", "F9", "Enter rules that depend on prior trades\nDependency Rules"},
    {kPortfolioMonteCarlo, "&Monte Carlo Analysis", "F4", "Perform Monte Carlo analysis\nMonte Carlo"},
    {kPortfolioOptimize, "&Optimize Position Sizing...", "F7", "Optimize position sizing parameters\nOptimize Sizing"},
    {kPortfolioTradeSize, "Trade Si&ze...", "F11", "Get position size(s) for next (upcoming) trade(s)\nTrade Size"},

    {kFileProperties, "Properties...", "", "Show the properties of the file\nProperties"},
    {kViewSummaryPane, "Summar&y Pane", "", "Show or hide the summary pane\nSummary Pane"},
    {kWindowNewHorzTabGroup, "New &Horizontal Tab Group", "", "Move the active window to a new horizontal tab group\nNew Horizontal Tab Group"},
    {kWindowNewVertTabGroup, "New &Vertical Tab Group", "", "Move the active window to a new vertical tab group\nNew Vertical Tab Group"},
    {kViewChartToolbar, "&Chart Toolbar", "", "Show or hide the chart toolbar\nToggle Chart Toolbar"},
    {kViewCustomize, "Customize...", "", "Choose the buttons of the toolbars\nCustomize"},

    {kFileNew, "&New", "", "Create a new document\nNew"},
    {kFileOpen, "&Open...", "Ctrl+O", "Open an existing document\nOpen"},
    {kFileClose, "&Close", "", "Close the active document\nClose"},
    {kFileSave, "&Save", "Ctrl+S", "Save the active document\nSave"},
    {kFileSaveAs, "Save &As...", "", "Save the active document with a new name\nSave As"},
    {kFilePrintSetup, "P&rint Setup...", "", "Change the printer and printing options\nPrint Setup"},
    {kFilePrint, "&Print...", "Ctrl+P", "Print the active document\nPrint"},
    {kFilePrintPreview, "Print Pre&view", "", "Display full pages\nPrint Preview"},
    {kEditCopy, "&Copy", "Ctrl+C", "Copy the selection and put it on the Clipboard\nCopy"},
    {kEditCut, "Cu&t", "Ctrl+X", "Cut the selection and put it on the Clipboard\nCut"},
    {kEditPaste, "&Paste", "Ctrl+V", "Insert Clipboard contents\nPaste"},
    {kWindowNew, "&New Window", "", "Open another window for the active document\nNew Window"},
    {kWindowSplit, "S&plit", "", "Split the active window into panes\nSplit"},
    {kWindowManager, "Windows...", "", "Manage the open windows\nWindows"},
    {kAppAbout, "&About KEQ...", "", "Display program information, version number and copyright\nAbout"},
    {kAppExit, "E&xit", "", "Quit the application; prompts to save documents\nExit"},
    {kHelpFinder, "&Help Topics", "", "List Help topics\nHelp Topics"},
    {kHelp, "Help", "F1", "Display help for current task or command\nHelp"},
    {kContextHelp, "Help", "Shift+F1", "Display help for clicked on buttons, menus and windows\nHelp"},
    {kViewToolbar, "&Toolbar", "", "Show or hide the toolbar\nToggle ToolBar"},
    {kViewStatusBar, "&Status Bar", "", "Show or hide the status bar\nToggle Status Bar"},
};
// clang-format on

} // namespace

// The span covers the whole static array, so it stays valid for the program's life and lists every
// entry in table order. Texts and keys are not unique across entries: "White" belongs to two theme
// ids, and "Help" to both kHelp and kContextHelp. F2, F3 and F9 each belong to a market-system and
// a portfolio command, and Alt+R to both reload commands. A caller that walks the span must
// therefore tell entries apart by id alone.
std::span<const CommandText> CommandTexts()
{
    // The array converts to the span with its size taken from the array's type, so adding an entry
    // to the table needs nothing else changed.
    return kTexts;
}

// Returns the first entry whose id matches. For example, FindCommandText(kHelp) gives the entry
// with "Help" and "F1", and kContextHelp gives the one with "Shift+F1". kThemeFirst gives the
// White theme entry, because it equals that entry's value 106. kFilePrintDirect, kDefaultHelp, the
// resource ids and the file-list range have no entry, so they give nullptr.
const CommandText* FindCommandText(int id)
{
    // A linear scan from the start of the table on every call; the order of entries decides which
    // one is found should two ever share an id.
    const auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                                 [id](const CommandText& t) { return t.id == id; });
    // The end iterator means no match and becomes nullptr. Otherwise the result points into the
    // static array: it stays valid for the program's life, and the caller must not free it.
    return it == std::end(kTexts) ? nullptr : &*it;
}

} // namespace keq::cmd
