#pragma once
// Position-sizing method numbers. Documents, dialogs and the portfolio's
// per-member settings store the plain int32; the enumerators name them.
#include <cstdint>

namespace keq {

enum PSMethod : int32_t {
    kPSFixedSize = 0,   // fixed number of units
    kPSFixedAmount = 1, // one unit per fixed amount of equity
    kPSFixedRisk = 2,   // risk a fixed percent of equity
    kPSFixedRatio = 3,
    kPSGeneralizedRatio = 4,
    kPSNone = 5, // sizes as given by the trades
    kPSKellyFormula = 6,
    kPSOptimalF = 7,
    kPSProfitRisk = 8,
    kPSMarginTarget = 9,
    kPSLeverageTarget = 10,
    kPSPercentEquity = 11,
    kPSMaxDrawdown = 12,
    kPSMaxPossible = 13,
    kPSConstantValue = 14,
    kPSPercentVolatility = 15,
    kPSUndefined = 16,
};

constexpr int kPSMethodCount = 17;

constexpr bool IsValidPSMethod(int method)
{
    return method >= 0 && method < kPSMethodCount;
}

// Short name of a method number ("Fixed Size" .. "Undefined"); empty for a
// number outside 0..16. The vehicle-dependent long names shown in reports
// are built by the settings record's text functions.
constexpr const char* PSMethodName(int method)
{
    constexpr const char* kNames[kPSMethodCount] = {
        "Fixed Size",        "Fixed Amount",  "Fixed Risk",      "Fixed Ratio",
        "Generalized Ratio", "None",          "Kelly Formula",   "Optimal f",
        "Profit Risk",       "Margin Target", "Leverage Target", "Percent Equity",
        "Max Drawdown",      "Max Possible",  "Constant Value",  "Percent Volatility",
        "Undefined",
    };
    return IsValidPSMethod(method) ? kNames[method] : "";
}

} // namespace keq
