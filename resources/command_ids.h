/*
 * Declares, as one unscoped int enum in keq::cmd, the numeric ids of resources, themes, commands,
 * chart toolbar controls and the framework's standard commands. Unscoped names convert to int
 * without a cast, so code can compare them with plain ints, as the report menu does with kEditCopy
 * and kHelp. The groups are not in numeric order, and some ranges interleave.
 */
#pragma once
// Command, menu, toolbar, control and resource ids. The numbers are the
// ones the documents, menus and saved settings refer to, so they never
// change.
namespace keq::cmd {

enum CommandId : int {
    // Menu and accelerator resources
    kResMainFrame = 128,
    // The trade ids 130 and 131 fall between this and kResPortfolio 132, so no group owns an
    // unbroken range.
    kResMarketSystem = 129,
    kResPortfolio = 132,

    // Themes (View > Theme)
    kThemeFirst = 106,
    kThemeOffice2013White = 106,
    kThemeOffice2013LightGray = 107,
    kThemeVs2012Black = 108,
    kThemeOffice2010Blue = 109,
    kThemeOffice2010Silver = 110,
    kThemeOffice2010DarkGray = 111,
    kThemeVs2010 = 112,
    kThemeCarbon = 113,
    kThemeOffice2007Gray = 114,
    kThemeOffice2016White = 115,
    kThemeOffice2016Colorful = 116,
    kThemeOffice2016DarkGray = 117,
    kThemeOffice2016Black = 118,
    // kThemeFirst and kThemeLast repeat the first and last theme values, so 106..118 holds exactly
    // the 13 theme ids.
    kThemeLast = 118,

    // Main toolbar buttons that forward to the active document or view
    kToolbarSetup = 120,
    kToolbarPositionSizing = 121,
    kToolbarOptimize = 122,
    kToolbarTradeSize = 123,
    kToolbarMonteCarlo = 124,

    // Market-system trades
    kTradesEditAdd = 130,
    kTradesCreateFromStatistics = 131,
    kTradesExport = 136,
    kTradesSpecifyRisks = 137,
    kTradesClearAll = 138,
    kTradesImport = 277,
    kTradesDataSource = 278,
    kTradesReload = 280,

    // Results windows and views
    kViewEquityTable = 145,
    kRandomizeTradeOrder = 146,
    kRestoreOriginalOrder = 147,
    kFormatChart = 151,
    kAnalysisSetup = 157,
    kViewPerformanceResults = 159,
    kMonteCarloAnalysis = 160,
    kMonteCarloResults = 162,
    kOptimizePositionSizing = 167,
    kAnalysisPositionSizing = 170,
    kOptimizationResults = 172,
    kAnalysisDependencyRules = 174,
    kExportAnalysisReport = 210,
    kAnalysisParameterStudies = 213,
    kAnalysisTradeSize = 217,
    kZoomIn = 221,
    kZoomOut = 222,
    kViewGettingStarted = 236,
    kFileNewMarketSystem = 247,
    kFileNewPortfolio = 248,
    kPortfolioReload = 259,
    kViewPortEquityTable = 260,
    kEquityCurveSelection = 267,
    kViewPortPerformanceResults = 273,
    kNewFileSameType = 309,

    // Chart toolbar
    kChartRecalculate = 1471,
    kChartPlotScale = 1324,
    kChartPlotType = 1515,
    kChartEquityType = 1620,
    kChartFirstTrade = 1465,
    kChartLastTrade = 1608,
    kChartStartDate = 1529,
    kChartEndDate = 1530,
    // These two labels are numbered with the 32889 group, not with the other chart ids.
    kChartTradesLabel = 32889,
    kChartToLabel = 32890,

    // Summary pane
    kSummaryViewFullResults = 32827,
    kSummarySelectMetrics = 32904,

    // Portfolio
    kPortfolioSetup = 32872,
    kPortfolioPositionSizing = 32873,
    kPortfolioDependencyRules = 32874,
    kPortfolioMonteCarlo = 32875,
    kPortfolioOptimize = 32876,
    kPortfolioTradeSize = 32877,

    kFileProperties = 32883,
    kViewSummaryPane = 32892,
    kWindowNewHorzTabGroup = 32895,
    kWindowNewVertTabGroup = 32897,
    kViewChartToolbar = 32899,
    kViewCustomize = 32900,

    // Framework commands
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileClose = 57602,
    kFileSave = 57603,
    kFileSaveAs = 57604,
    kFilePrintSetup = 57606,
    kFilePrint = 57607,
    // This id has no entry in the command text table, so a text lookup for it gives nullptr.
    kFilePrintDirect = 57608,
    kFilePrintPreview = 57609,
    // The ids between First and Last have no names; they are reached only by offset, e.g. First +
    // 2 is 57618.
    kFileMruFirst = 57616,
    kFileMruLast = 57630, // 15 entries
    // The report menus use this id for Copy All.
    kEditCopy = 57634,
    kEditCut = 57635,
    kEditPaste = 57637,
    kWindowNew = 57648,
    kWindowSplit = 57653,
    kWindowManager = 57654,
    kAppAbout = 57664,
    kAppExit = 57665,
    kHelpFinder = 57667,
    kContextHelp = 57669,
    // The report menus use this id for Help, whose table key is F1.
    kHelp = 57670,
    kDefaultHelp = 57671,
    kViewToolbar = 59392,
    kViewStatusBar = 59393,
};

} // namespace keq::cmd
