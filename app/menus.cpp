/*
 * Builds the menu bars for the program's three states (no document, a market system, a portfolio)
 * and the default button order of the main toolbar. Each function returns a fresh tree of
 * `MenuItem` values made from command ids, with shared pieces such as New, Theme, Window and Help
 * built by small helpers. Each call builds a new copy, so no state is shared between menus.
 */
#include "app/menus.h"

#include "resources/command_ids.h"

namespace keq::app {

namespace {

using ui::MenuItem;
using namespace keq::cmd;

// Short builders that keep the tables below readable: a command item by id, and a separator.
MenuItem C(int id)
{
    return MenuItem::command(id);
}

MenuItem Sep()
{
    return MenuItem::separator();
}

// Shared by every File menu, so either document kind can be created whether or not a document is
// open.
MenuItem NewSubmenu()
{
    return MenuItem::popup("&New", {C(kFileNewMarketSystem), C(kFileNewPortfolio)});
}

// Shared by every View menu; themes of one family are grouped in their own submenu.
MenuItem ThemeSubmenu()
{
    return MenuItem::popup(
        "Theme",
        {C(kThemeOffice2007Gray),
         MenuItem::popup(
             "Office 2010",
             {C(kThemeOffice2010Blue), C(kThemeOffice2010Silver), C(kThemeOffice2010DarkGray)}),
         C(kThemeVs2010), C(kThemeCarbon), C(kThemeVs2012Black),
         MenuItem::popup("Office 2013", {C(kThemeOffice2013White), C(kThemeOffice2013LightGray)}),
         MenuItem::popup("Office 2016",
                         {C(kThemeOffice2016White), C(kThemeOffice2016Colorful),
                          C(kThemeOffice2016DarkGray), C(kThemeOffice2016Black)})});
}

// Window Manager is added last and only when `document` is true; the no-document menu passes
// false.
MenuItem WindowMenu(bool document)
{
    std::vector<MenuItem> items = {C(kWindowNewHorzTabGroup), C(kWindowNewVertTabGroup),
                                   C(kWindowNew), C(kWindowSplit)};
    if (document)
        items.push_back(C(kWindowManager));
    return MenuItem::popup("&Window", items);
}

MenuItem HelpMenu()
{
    return MenuItem::popup("&Help", {C(kHelpFinder), Sep(), C(kAppAbout)});
}

// The File menu of both document kinds. Save, Save As, export, properties and printing appear here
// but not in the no-document File menu.
MenuItem DocumentFileMenu()
{
    return MenuItem::popup("&File",
                           {NewSubmenu(), C(kFileOpen), C(kFileClose), C(kFileSave), C(kFileSaveAs),
                            Sep(), C(kExportAnalysisReport), C(kFileProperties), Sep(),
                            C(kFilePrint), C(kFilePrintPreview), C(kFilePrintSetup), Sep(),
                            C(kFileMruFirst), Sep(), C(kAppExit)});
}

} // namespace

// Menu bar with no document open: File keeps only New, Open, Print Setup, the recent files, Close
// and Exit. View has none of the chart, table, summary-pane or Customize items.
std::vector<MenuItem> MainMenu()
{
    return {MenuItem::popup("&File",
                            {NewSubmenu(), C(kFileOpen), C(kFilePrintSetup), Sep(),
                             C(kFileMruFirst), Sep(), C(kFileClose), C(kAppExit)}),
            MenuItem::popup("&View",
                            {C(kViewToolbar), C(kViewChartToolbar), C(kViewStatusBar),
                             ThemeSubmenu(), Sep(), C(kViewGettingStarted)}),
            WindowMenu(false), HelpMenu()};
}

// Menu bar for a market system: Trades and Analysis between File and View. View opens this kind's
// equity table and performance results.
std::vector<MenuItem> MarketSystemMenu()
{
    return {DocumentFileMenu(),
            MenuItem::popup("&Trades",
                            {C(kTradesDataSource), C(kTradesEditAdd), C(kTradesImport),
                             C(kTradesExport), Sep(), C(kTradesCreateFromStatistics),
                             C(kTradesSpecifyRisks), Sep(), C(kTradesClearAll), C(kTradesReload)}),
            MenuItem::popup(
                "&Analysis",
                {C(kAnalysisSetup), C(kAnalysisPositionSizing), C(kAnalysisDependencyRules),
                 C(kAnalysisParameterStudies), C(kAnalysisTradeSize), Sep(), C(kMonteCarloAnalysis),
                 C(kMonteCarloResults), C(kOptimizePositionSizing), C(kOptimizationResults), Sep(),
                 C(kRandomizeTradeOrder), C(kRestoreOriginalOrder)}),
            MenuItem::popup("&View",
                            {C(kFormatChart), C(kZoomIn), C(kZoomOut), Sep(), C(kViewEquityTable),
                             C(kViewPerformanceResults), Sep(), C(kViewToolbar),
                             C(kViewChartToolbar), C(kViewStatusBar), C(kViewSummaryPane),
                             C(kViewCustomize), ThemeSubmenu(), Sep(), C(kViewGettingStarted)}),
            WindowMenu(true),
            HelpMenu()};
}

// Menu bar for a portfolio: a single Portfolio menu takes the place of Trades and Analysis. The
// Monte Carlo and optimization results and the trade-order commands use the same ids as the market
// system's. View uses the portfolio's own equity-table and results commands.
std::vector<MenuItem> PortfolioMenu()
{
    return {
        DocumentFileMenu(),
        // Alt+P is Performance Results: the title takes the T of the
        // market system's Trades, which stands in its place.
        MenuItem::popup(
            "Por&tfolio",
            {C(kPortfolioSetup), C(kPortfolioPositionSizing), C(kPortfolioDependencyRules),
             C(kPortfolioTradeSize), C(kPortfolioReload), Sep(), C(kPortfolioMonteCarlo),
             C(kMonteCarloResults), C(kPortfolioOptimize), C(kOptimizationResults), Sep(),
             C(kRandomizeTradeOrder), C(kRestoreOriginalOrder), C(kEquityCurveSelection)}),
        MenuItem::popup("&View",
                        {C(kFormatChart), C(kZoomIn), C(kZoomOut), Sep(), C(kViewPortEquityTable),
                         C(kViewPortPerformanceResults), Sep(), C(kViewToolbar),
                         C(kViewChartToolbar), C(kViewStatusBar), C(kViewSummaryPane),
                         C(kViewCustomize), ThemeSubmenu(), Sep(), C(kViewGettingStarted)}),
        WindowMenu(true), HelpMenu()};
}

// The main toolbar's buttons in order, where 0 stands for a separator. The resulting groups are:
// files, setup and analysis, trade order, zoom, and help.
std::vector<int> MainToolbarButtons()
{
    return {kNewFileSameType,
            kFileOpen,
            kFileSave,
            kEditCopy,
            kFilePrint,
            0,
            kToolbarSetup,
            kToolbarPositionSizing,
            kToolbarOptimize,
            kToolbarMonteCarlo,
            kToolbarTradeSize,
            0,
            kRandomizeTradeOrder,
            kRestoreOriginalOrder,
            0,
            kZoomIn,
            kZoomOut,
            0,
            kAppAbout,
            kContextHelp};
}

} // namespace keq::app
