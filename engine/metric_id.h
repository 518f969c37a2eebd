#pragma once
// The metric numbers of the fixed catalogue (engine/metric_catalogue.cpp
// gives each its name, description and display form). The statistics
// records, documents, metric lists and objectives address a metric by its
// number; code names it by these ids. The comment after each id is the
// metric's name in the catalogue.

namespace keq {

enum MetricId : int {
    kNetProfit = 0,               // Net Profit
    kGrossProfit = 1,             // Gross Profit
    kGrossLoss = 2,               // Gross Loss
    kProfitFactor = 3,            // Prof Fact
    kEquityHigh = 4,              // Equity High
    kEquityLow = 5,               // Equity Low
    kFinalEquity = 6,             // Final Equity
    kAccountReturn = 7,           // Account Return
    kWins = 8,                    // Wins
    kLosses = 9,                  // Losses
    kTotalTrades = 10,            // Total Trades
    kPctWins = 11,                // Pct Wins
    kMaxWin = 12,                 // Max $ Win
    kMaxWinPctOfEquity = 13,      // Max $ Win (% of Equity)
    kMaxPctWin = 14,              // Max % Win
    kMaxPctWinAmount = 15,        // Max % Win ($)
    kAveWin = 16,                 // Ave $ Win
    kAvePctWin = 17,              // Ave % Win
    kMaxLoss = 18,                // Max $ Loss
    kMaxLossPctOfEquity = 19,     // Max $ Loss (% of Equity)
    kMaxPctLoss = 20,             // Max % Loss
    kMaxPctLossAmount = 21,       // Max % Loss ($)
    kAveLoss = 22,                // Ave $ Loss
    kAvePctLoss = 23,             // Ave % Loss
    kMaxConsecLosses = 24,        // Max Consec Losses
    kMaxConsecWins = 25,          // Max Consec Wins
    kWinLossRatio = 26,           // $ Win/Loss Ratio
    kPctWinLossRatio = 27,        // % Win/Loss Ratio
    kAveTrade = 28,               // Ave $ Trade
    kAvePctTrade = 29,            // Ave % Trade
    kTradeStdDev = 30,            // $ Trade Std Dev
    kPctTradeStdDev = 31,         // % Trade Std Dev
    kMaxShares = 32,              // Max Shares
    kMinShares = 33,              // Min Shares
    kAveShares = 34,              // Ave Shares
    kMaxDrawdown = 35,            // Max $ Drawdown
    kMaxPctDrawdown = 36,         // Max % Drawdown
    kMaxDrawdownPct = 37,         // Max $ Drawdown (% of Equity)
    kMaxPctDrawdownAmount = 38,   // Max % Drawdown ($)
    kAveDrawdown = 39,            // Ave $ Drawdown
    kAvePctDrawdown = 40,         // Ave % Drawdown
    kTotalDrawdowns = 41,         // Total Drawdowns
    kTradeAtMaxDrawdown = 42,     // Trade at Max $ DD
    kTradeAtMaxPctDrawdown = 43,  // Trade at Max % DD
    kTradesInMaxDrawdown = 44,    // Trades in Max $ DD
    kTradesInMaxPctDrawdown = 45, // Trades in Max % DD
    kAveTradesInDrawdowns = 46,   // Ave Trades in Drawdowns
    kAveTimeInDrawdowns = 47,     // Ave Time in Drawdowns
    kDateMaxDrawdown = 48,        // Date, Max $ Drawdown
    kLengthMaxDrawdown = 49,      // Length of Max $ Drawdown
    kDateMaxPctDrawdown = 50,     // Date, Max % Drawdown
    kLengthMaxPctDrawdown = 51,   // Length of Max % Drawdown
    kRetDDRatio = 52,             // Ret/DD Ratio
    kPLDDRatio = 53,              // PL/DD Ratio
    kSortinoRatio = 54,           // Sortino Ratio
    kMARRatio = 55,               // MAR Ratio
    kModSharpeRatio = 56,         // Mod Sharpe Ratio
    kSharpeRatio = 57,            // Sharpe Ratio
    kAveAnnualPL = 58,            // Ave Annual PL
    kAveAnnualReturn = 59,        // Ave Annual Return
    kAveMonthlyPL = 60,           // Ave Monthly PL
    kAveMonthlyReturn = 61,       // Ave Monthly Return
    kAveWeeklyPL = 62,            // Ave Weekly PL
    kAveWeeklyReturn = 63,        // Ave Weekly Return
    kAveDailyPL = 64,             // Ave Daily PL
    kAveDailyReturn = 65,         // Ave Daily Return
    kAveMargin = 66,              // Ave Margin Req ($)
    kAveMarginPct = 67,           // Ave Margin Req (%)
    kMaxMarginPct = 68,           // Max % Margin Req
    kMaxMarginPctAmount = 69,     // Max % Margin Req ($)
    kDateMaxMarginPct = 70,       // Date, Max % Margin Req
    kAveWinLength = 71,           // Ave Length of Wins
    kAveLossLength = 72,          // Ave Length of Losses
    kTotalTradingPeriod = 73,     // Total Trading Period
    kYearsInPeriod = 74,          // Years in Trading Period
    kMonthsInPeriod = 75,         // Months in Trading Period
    kWeeksInPeriod = 76,          // Weeks in Trading Period
    kDaysInPeriod = 77,           // Days in Trading Period
    kLongestDrawdownLength = 78,  // Longest Drawdown, Length
    kLongestDrawdownStart = 79,   // Longest Drawdown, Start
    kLongestDrawdownEnd = 80,     // Longest Drawdown, End
    kLongestDrawdownPct = 81,     // Longest Drawdown, % of Equity
    kTotalAdditions = 82,         // Total Additions
    kTotalWithdrawals = 83,       // Total Withdrawals
    kRiskOfRuin = 84,             // Risk of Ruin
    kPessimisticReturnRatio = 85, // Pessimistic Return Ratio
    kAveRMultWins = 86,           // Ave R-Mult, Wins
    kAveRMultLosses = 87,         // Ave R-Mult, Losses
    kAveRMult = 88,               // Ave R-Mult
    kRMultStdDev = 89,            // R-Mult Std Dev
    kTotalRMult = 90,             // Total R-Mult
    kVanTharpSQN = 91,            // Van Tharp SQN
    kAveRisk = 92,                // Ave Risk ($)
    kAveRiskPct = 93,             // Ave Risk (%)
    kMaxRiskPct = 94,             // Max % Risk
    kMaxRiskPctAmount = 95,       // Max % Risk ($)
    kDateMaxRiskPct = 96,         // Date, Max % Risk
    kAveLeverage = 97,            // Ave Leverage
    kMaxLeverage = 98,            // Max Leverage
    kDateMaxLeverage = 99,        // Date, Max Leverage
    kTotalCommission = 100,       // Total Comm&Fees
    kTotalSlippage = 101,         // Total Slippage
    kTotalShares = 102,           // Total Shares
    kAveOpenPositions = 103,      // Ave Open Positions
    kMaxOpenPositions = 104,      // Max Open Positions
};

} // namespace keq
