/*
 * Checks the position-sizing text helpers: method names, one-line summaries, labelled parameter
 * listings, the order of the sizing dialogs' method list, and method descriptions. Each test
 * builds an Analysis record with MakeRecord, sets its sizing method, size wording and optimisation
 * records, and compares the helpers' output with tables of expected strings. Listing and Describe
 * fill every output with "stale" before the call, so any output the helper leaves unwritten fails
 * the comparison. English US and German locales are both checked for digit grouping, the decimal
 * separator and where the currency symbol goes.
 */
#include "engine/ps_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "trades/locale_number.h"

namespace keq {
namespace {

// Locale ids passed to the formatting helpers; German output groups with '.', uses ',' for
// decimals and puts the currency after the amount.
constexpr Lcid kEn = kLcidEnglishUS;
constexpr Lcid kDe = kLcidGerman;
// The euro sign in UTF-8, which German currency output puts after the amount, separated by a
// space.
const std::string kEuro = "\u20AC";

using Lines = std::vector<std::string>;

// Size wording of a test record.
enum Wording { kUnits = 0, kShares = 1, kContracts = 2 };

// Builds a record from Reset(false), so every field not set here keeps its default. The "user"
// listings expect those defaults, e.g. fixed risk 2.000 and ratio delta $1,000.00. kUnits sets
// roundLots to 1 and vehicle to 0, kShares sets vehicle to 1 and roundLots to 0, and kContracts
// leaves both at 0.
Analysis MakeRecord(Wording wording, int method = kPSNone)
{
    Analysis a;
    a.Reset(false);
    // A nonzero vehicle gives the share wording, unless roundLots selects units.
    a.vehicle = wording == kShares ? 1 : 0;
    a.roundLots = wording == kUnits ? 1 : 0;
    a.psMethod = method;
    // Methods 6 and 7 compute their parameters from the trades; give them
    // values that tell the two apart.
    a.kellyF = 12.5;
    // The listings for methods 6 and 7 show these as "12.50" and "30.00".
    a.optimalF = 30.0;
    return a;
}

// The eight "stale" entries and the count of -1 prove that GetPSParamListing replaces the whole
// vector and reports its new size. Every expected result is a list of label and value pairs with
// 2, 4 or 6 entries.
Lines Listing(const Analysis& a, Lcid lcid = kEn)
{
    Lines lines = {"stale", "stale", "stale", "stale", "stale", "stale", "stale", "stale"};
    int32_t count = -1;
    GetPSParamListing(a, lines, count, lcid);
    EXPECT_EQ(count, static_cast<int32_t>(lines.size()));
    return lines;
}

// ---- names -----------------------------------------------------------------

struct NameCase {
    // Each array is indexed by a Wording value, so c.name[w] is the text expected for that
    // wording.
    int method;
    std::array<const char*, 3> name; // units, shares, contracts
    std::array<const char*, 3> column;
    std::array<const char*, 3> param;
    const char* shortName;
};

// Repeats one text for all three wordings, for methods whose names do not depend on the size
// wording.
std::array<const char*, 3> All(const char* s)
{
    return {s, s, s};
}

// Built once as a function-local static. Covers methods 0 to 16 plus the out-of-range values -1
// and 17, which both give "Unknown" texts.
const std::vector<NameCase>& NameCases()
{
    static const std::vector<NameCase> cases = {
        {0,
         {"Fixed Units", "Fixed Shares", "Fixed Contracts"},
         {"Fix Units", "Fix Share", "Fix Cntr"},
         {"Number of Units", "Number of Shares", "Number of Contracts"},
         "Fixed Size"},
        {1,
         {"Fixed Amount/Unit", "Fixed Amount/Share", "Fixed Amount/Contract"},
         {"Amnt/Unit", "Amnt/Share", "Amnt/Cntr"},
         {"Amount per Unit", "Amount per Share", "Amount per Contract"},
         "Fix Amount Per"},
        {2, All("Fixed Risk"), All("Fix Frac"), All("Fixed Fraction"), "Fixed Frac"},
        {3, All("Fixed Ratio"), All("Delta"), All("Delta"), "Fixed Ratio"},
        {4, All("Generalized Ratio"), All("Delta"), All("Delta"), "Gen Ratio"},
        {5, All("None"), All("No param"), All("NA"), "As Given"},
        {6, All("Kelly Formula"), All("f Value"), All("f Value"), "Kelly"},
        {7, All("Optimal f"), All("f Value"), All("f Value"), "Optimal f"},
        {8, All("Profit Risk"), All("% Profit"), All("Profit Risk"), "Profit Risk"},
        {9, All("Margin Target"), All("Margin %"), All("Margin Percentage"), "Margin Targ"},
        {10, All("Leverage Target"), All("Leverage"), All("Leverage"), "Leverage Targ"},
        {11, All("Percent Equity"), All("% Equity"), All("Percent of Equity"), "Percent Equity"},
        {12, All("Max Drawdown"), All("% DD"), All("Percent of Drawdown"), "Max DD"},
        {13, All("Max Possible"), All("No param"), All("Maximum"), "Maximum"},
        {14, All("Constant Value"), All("Pos Value"), All("Position Value"), "Constant Value"},
        {15, All("Percent Volatility"), All("% Vol"), All("Percent of Volatility"), "Percent Vol"},
        {16, All("Undefined"), All("No param"), All("NA"), "Undefined"},
        {-1, All("Unknown"), All("Unknown"), All("Unknown"), "Unknown"},
        {17, All("Unknown"), All("Unknown"), All("Unknown"), "Unknown"},
    };
    return cases;
}

TEST(PSMethodNames, EveryMethodInEveryWording)
{
    // The three record-based names are checked for every wording. The short name takes only the
    // method number, so it is checked once per case.
    for (const NameCase& c : NameCases()) {
        for (Wording w : {kUnits, kShares, kContracts}) {
            const Analysis a = MakeRecord(w, c.method);
            SCOPED_TRACE(testing::Message() << "method " << c.method << " wording " << w);
            EXPECT_EQ(GetPSMethodName(a), c.name[w]);
            EXPECT_EQ(GetPSMethodColumnName(a), c.column[w]);
            EXPECT_EQ(GetPSParamName(a), c.param[w]);
        }
        EXPECT_EQ(GetPSMethodShortName(c.method), c.shortName) << c.method;
    }
}

// With roundLots set, the unit wording wins for any vehicle, even -7. After roundLots is cleared,
// any nonzero vehicle gives shares and 0 gives contracts: vehicle -7 yields "Fixed Shares".
TEST(PSMethodNames, TradeInUnitsWinsOverTheVehicle)
{
    for (int vehicle : {0, 1, -7}) {
        Analysis a = MakeRecord(kUnits, kPSFixedSize);
        a.vehicle = vehicle;
        EXPECT_EQ(GetPSMethodName(a), "Fixed Units") << vehicle;
        a.roundLots = 0;
        EXPECT_EQ(GetPSMethodName(a), vehicle != 0 ? "Fixed Shares" : "Fixed Contracts") << vehicle;
    }
}

// ---- one-line summaries ----------------------------------------------------

struct SummaryCase {
    // p1, p2 and p3 go straight to GetPSSummaryText as the method's three parameters.
    int method;
    double p1, p2, p3;
    Wording wording;
    Lcid lcid;
    std::string text;
};

TEST(PSSummaryText, EveryMethod)
{
    // Numbers show four significant digits, so 2 gives "2.000", 25 gives "25.00", 150 gives
    // "150.0" and 0.123456 gives "0.1235". Sizes are rounded to whole numbers, so 1234.4 gives
    // "1,234". Method 3 shows p2 as the initial size, p1 as the delta and p3 as the fraction.
    // Method 8 shows p2 before p1. Methods 5, 13, 16 and any number out of range give "NA".
    const std::vector<SummaryCase> cases = {
        {0, 1234.4, 9, 9, kContracts, kEn, "Contracts = 1,234"},
        {0, 7, 0, 0, kShares, kEn, "Shares = 7"},
        {0, 7, 0, 0, kUnits, kEn, "Units = 7"},
        {1, 1234.5, 9, 9, kContracts, kEn, "Amount/Contract = $1,234.50"},
        {1, 500, 0, 0, kShares, kEn, "Amount/Share = $500.00"},
        {1, 500, 0, 0, kUnits, kEn, "Amount/Unit = $500.00"},
        {2, 2, 9, 9, kContracts, kEn, "ff = 2.000%"},
        {3, 1000, 1, 1, kContracts, kEn,
         "Initial = 1 contracts, Delta = $1,000.00, Delta Frac = 1.000"},
        {3, 2500, 3, 0.25, kShares, kEn,
         "Initial = 3 shares, Delta = $2,500.00, Delta Frac = 0.2500"},
        {3, 2500, 3, 0.25, kUnits, kEn,
         "Initial = 3 units, Delta = $2,500.00, Delta Frac = 0.2500"},
        {4, 1000, 0.5, 9, kContracts, kEn, "Delta = $1,000.00, Exp = 0.5000"},
        {5, 1, 2, 3, kContracts, kEn, "NA"},
        {6, 12.3456, 9, 9, kContracts, kEn, "Kelly f = 12.35%"},
        {7, 0.123456, 9, 9, kContracts, kEn, "Optimal f = 0.1235%"},
        {8, 5, 2, 9, kContracts, kEn, "Equity% = 2.000%, Profit% = 5.000%"},
        {9, 50, 9, 9, kContracts, kEn, "Margin = 50.00%"},
        {10, 2, 9, 9, kContracts, kEn, "Leverage = 2.000 to 1"},
        {11, 25, 9, 9, kContracts, kEn, "%Equity = 25.00%"},
        {12, 150, 9, 9, kContracts, kEn, "%Drawdown = 150.0%"},
        {13, 1, 2, 3, kContracts, kEn, "NA"},
        {14, 1000, 9, 9, kContracts, kEn, "Pos Value = $1,000.00"},
        {15, 1, 9, 9, kContracts, kEn, "%Volatility = 1.000%"},
        {16, 1, 2, 3, kContracts, kEn, "NA"},
        {99, 1, 2, 3, kContracts, kEn, "NA"},
        {-1, 1, 2, 3, kContracts, kEn, "NA"},
        // German: grouping, decimal comma and the trailing currency symbol.
        {3, 2500, 1234, 0.25, kContracts, kDe,
         "Initial = 1.234 contracts, Delta = 2.500,00 " + kEuro + ", Delta Frac = 0,2500"},
    };
    for (const SummaryCase& c : cases) {
        // The record's own method and parameters take no part.
        Analysis a = MakeRecord(c.wording, kPSFixedRatio);
        // If the summary read the record's fixed-ratio delta, the method 3 cases would show
        // "$77.00" instead of the given value.
        a.ratioDelta = 77;
        std::string text = "stale";
        // The out-parameter overload and the returning overload must produce the same text for
        // every case.
        GetPSSummaryText(a, text, c.method, c.p1, c.p2, c.p3, c.lcid);
        EXPECT_EQ(text, c.text) << "method " << c.method;
        EXPECT_EQ(GetPSSummaryText(a, c.method, c.p1, c.p2, c.p3, c.lcid), c.text)
            << "method " << c.method;
    }
}

TEST(PSSummaryText, ValuesAreShownAsGiven)
{
    // The caller's values keep their sign; only the listing takes absolute values.
    const Analysis a = MakeRecord(kContracts);
    EXPECT_EQ(GetPSSummaryText(a, kPSFixedRisk, -2.5, 0, 0, kEn), "ff = -2.500%");
}

// ---- labelled listings -----------------------------------------------------

const std::string kInSample = "Sliding Window, In-Sample";
// The listing shows these placeholder texts in place of a value when its source is a
// sliding-window record.
const std::string kWalkForward = "Sliding Window, Walk-forward";

// Each Lines value alternates label and value. All three are expected from contract-wording
// records built by MakeRecord.
struct ListingCase {
    int method;
    Lines user;     // the record's defaults
    Lines optimal;  // all-trades optimum 40, 4, 0.5
    Lines inSample; // walk-forward record with a result, in-sample
};

// Methods 2 and 8 drop "(%)" from the label of the parameter that is replaced in the
// sliding-window source. Method 3 takes its initial size 4 from secondParameter and its fraction
// 0.5 from thirdParameter in the optimum source. Method 4 takes its exponent 4.000 from
// secondParameter.
const std::vector<ListingCase>& ListingCases()
{
    // For methods 6 and 7 the optimum source shows "40.00" without "(Optimal)", and the in-sample
    // source keeps kellyF and optimalF. Methods 5, 13 and 16 show fixed text in every source.
    static const std::vector<ListingCase> cases = {
        {0,
         {"No. Contracts:", "1"},
         {"No. Contracts:", "40 (Optimal)"},
         {"No. Contracts:", kInSample}},
        {1,
         {"Amount/Contract:", "$1,000.00"},
         {"Amount/Contract:", "$40.00 (Optimal)"},
         {"Amount/Contract:", kInSample}},
        {2,
         {"Fixed Fraction (%):", "2.000"},
         {"Fixed Fraction (%):", "40.00 (Optimal)"},
         {"Fixed Fraction:", kInSample}},
        {3,
         {"Initial Contracts:", "1", "Delta:", "$1,000.00", "Delta Frac (decrease):", "1.000"},
         {"Initial Contracts:", "4", "Delta:", "$40.00 (Optimal)",
          "Delta Frac (decrease):", "0.5000"},
         {"Initial Contracts:", "1", "Delta:", kInSample, "Delta Frac (decrease):", "1.000"}},
        {4,
         {"Delta:", "$1,000.00", "Exponent:", "0.5000"},
         {"Delta:", "$40.00 (Optimal)", "Exponent:", "4.000"},
         {"Delta:", kInSample, "Exponent:", "0.5000"}},
        {5,
         {"No. Contracts:", "From input data"},
         {"No. Contracts:", "From input data"},
         {"No. Contracts:", "From input data"}},
        {6,
         {"Kelly f Value (%):", "12.50"},
         {"Kelly f Value (%):", "40.00"},
         {"Kelly f Value (%):", "12.50"}},
        {7,
         {"Optimal f Value (%):", "30.00"},
         {"Optimal f Value (%):", "40.00"},
         {"Optimal f Value (%):", "30.00"}},
        {8,
         {"Starting Equity Risk (%):", "2.000", "Profit Risk (%):", "5.000"},
         {"Starting Equity Risk (%):", "4.000", "Profit Risk (%):", "40.00 (Optimal)"},
         {"Starting Equity Risk (%):", "2.000", "Profit Risk:", kInSample}},
        {9, {"Margin %:", "50.00"}, {"Margin %:", "40.00 (Optimal)"}, {"Margin %:", kInSample}},
        {10,
         {"Leverage:", "2.000 to 1"},
         {"Leverage:", "40.00 to 1 (Optimal)"},
         {"Leverage:", kInSample}},
        {11,
         {"% of Equity:", "25.00"},
         {"% of Equity:", "40.00 (Optimal)"},
         {"% of Equity:", kInSample}},
        {12,
         {"% of Drawdown:", "150.0"},
         {"% of Drawdown:", "40.00 (Optimal)"},
         {"% of Drawdown:", kInSample}},
        {13,
         {"No. Contracts:", "Max Possible"},
         {"No. Contracts:", "Max Possible"},
         {"No. Contracts:", "Max Possible"}},
        {14,
         {"Pos Value:", "$1,000.00"},
         {"Pos Value:", "$40.00 (Optimal)"},
         {"Pos Value:", kInSample}},
        {15,
         {"% of Volatility:", "1.000"},
         {"% of Volatility:", "40.00 (Optimal)"},
         {"% of Volatility:", kInSample}},
        {16, {"Undefined:", "NA"}, {"Undefined:", "NA"}, {"Undefined:", "NA"}},
        {17, {"Unknown:", "Unknown"}, {"Unknown:", "Unknown"}, {"Unknown:", "Unknown"}},
        {-1, {"Unknown:", "Unknown"}, {"Unknown:", "Unknown"}, {"Unknown:", "Unknown"}},
    };
    return cases;
}

// Stores an all-trades optimisation result for one method, indexed by method number, with
// parameters 40, 4 and 0.5. Callers pass only methods that IsValidPSMethod accepts.
void GiveOptimum(Analysis& a, int method)
{
    OptimData& o = a.optimAllTrades[method];
    o.resultPresent = 1;
    o.optimalParameter = 40;
    o.secondParameter = 4;
    o.thirdParameter = 0.5;
}

// Stores a walk-forward result for one method. With withWindows false it stores zero windows and
// no window optima, and SourceChoice shows the listing then falls back to the optimum.
void GiveWalkForward(Analysis& a, int method, bool withWindows = true)
{
    OptimData& o = a.optimWalkForward[method];
    o.walkForward = 1;
    o.resultPresent = 1;
    o.walkForwardWindows = withWindows ? 2 : 0;
    o.windowOptima = withWindows ? std::vector<double>{3, 4} : std::vector<double>{};
}

TEST(PSParamListing, EveryMethodInEachSource)
{
    for (const ListingCase& c : ListingCases()) {
        SCOPED_TRACE(testing::Message() << "method " << c.method);
        // For 17 and -1 no optimisation record is written, so all three listings must stay
        // "Unknown".
        const bool valid = IsValidPSMethod(c.method);

        Analysis user = MakeRecord(kContracts, c.method);
        EXPECT_EQ(Listing(user), c.user);

        Analysis optimal = MakeRecord(kContracts, c.method);
        // useOptimum alone is not enough. The optimum is used only when the method's all-trades
        // record also has a result.
        optimal.useOptimum = 1;
        if (valid)
            GiveOptimum(optimal, c.method);
        EXPECT_EQ(Listing(optimal), c.optimal);

        Analysis inSample = MakeRecord(kContracts, c.method);
        // The in-sample text appears only when sliding windows are on and the method's
        // walk-forward record has a result with window optima.
        inSample.useSlidingWindow = 1;
        inSample.slidingInSample = 1;
        if (valid)
            GiveWalkForward(inSample, c.method);
        EXPECT_EQ(Listing(inSample), c.inSample);
    }
}

// The listing shows the absolute value of the user's parameters. A fixed risk of -3 set through
// SetPSParam gives "3.000", and a ratio delta of -2500 gives "$2,500.00".
TEST(PSParamListing, UserValuesAreShownWithoutSign)
{
    Analysis a = MakeRecord(kContracts, kPSFixedRisk);
    a.SetPSParam(-3);
    EXPECT_EQ(Listing(a), (Lines{"Fixed Fraction (%):", "3.000"}));
    a.psMethod = kPSFixedRatio;
    a.ratioDelta = -2500;
    a.ratioDecreaseFraction = -0.25;
    EXPECT_EQ(Listing(a),
              (Lines{"Initial Contracts:", "1", "Delta:", "$2,500.00",
                     "Delta Frac (decrease):", "0.2500"}));
}

// Fixed size, fixed amount and fixed ratio labels follow roundLots first and then vehicle. Methods
// None and Max Possible ignore roundLots and follow only the vehicle, so a unit record with
// vehicle 1 is labelled "No. Shares:".
TEST(PSParamListing, LabelsFollowTheWordingButNoneAndMaxPossibleOnlyTheVehicle)
{
    struct Case {
        int method;
        Wording wording;
        int vehicle; // overrides the wording's vehicle
        std::string label;
    };
    const std::vector<Case> cases = {
        {kPSFixedSize, kUnits, 1, "No. Units:"},
        {kPSFixedSize, kShares, 1, "No. Shares:"},
        {kPSFixedAmount, kUnits, 0, "Amount/Unit:"},
        {kPSFixedAmount, kShares, 1, "Amount/Share:"},
        {kPSFixedRatio, kUnits, 0, "Initial Units:"},
        {kPSFixedRatio, kShares, 1, "Initial Shares:"},
        {kPSNone, kUnits, 1, "No. Shares:"},
        {kPSNone, kUnits, 0, "No. Contracts:"},
        {kPSMaxPossible, kUnits, 1, "No. Shares:"},
        {kPSMaxPossible, kUnits, 0, "No. Contracts:"},
    };
    for (const Case& c : cases) {
        Analysis a = MakeRecord(c.wording, c.method);
        a.vehicle = c.vehicle;
        EXPECT_EQ(Listing(a).at(0), c.label) << "method " << c.method << " wording " << c.wording;
    }
    // Method None has no numeric parameter. Its value is always "From input data", whatever the
    // wording.
    Analysis none = MakeRecord(kUnits, kPSNone);
    none.vehicle = 1;
    EXPECT_EQ(Listing(none), (Lines{"No. Shares:", "From input data"}));
}

// Which source the listing takes, shown on method 2 (its label changes
// in the sliding-window sources) and method 10 (its optimal mark).
TEST(PSParamListing, SourceChoice)
{
    struct Case {
        const char* what;
        // Each field is a 0/1 switch: sliding windows on, walk-forward result stored, window
        // optima present, in-sample selected, optimum on, and all-trades result stored.
        int useSliding, walkResult, walkWindows, inSample, useOptimum, allResult;
        Lines risk;
        std::string leverage;
    };
    const Lines user = {"Fixed Fraction (%):", "2.000"};
    const Lines optimal = {"Fixed Fraction (%):", "40.00 (Optimal)"};
    // The listing takes the sliding-window source only if sliding windows are on, the walk-forward
    // record has a result and window optima exist; slidingInSample then picks the text. Otherwise
    // it takes the optimum if useOptimum is set and an all-trades result exists, and the user
    // values if not. For example, the case "sliding record without window optima" (1,1,0,1,1,1)
    // falls through to the optimum.
    const std::vector<Case> cases = {
        {"nothing set", 0, 0, 0, 1, 0, 0, user, "2.000 to 1"},
        {"optimum", 0, 0, 0, 1, 1, 1, optimal, "40.00 to 1 (Optimal)"},
        {"optimum without a result", 0, 0, 0, 1, 1, 0, user, "2.000 to 1"},
        {"a result but optimum off", 0, 0, 0, 1, 0, 1, user, "2.000 to 1"},
        {"in-sample", 1, 1, 1, 1, 0, 0, {"Fixed Fraction:", kInSample}, kInSample},
        {"walk-forward", 1, 1, 1, 0, 0, 0, {"Fixed Fraction:", kWalkForward}, kWalkForward},
        {"sliding window before optimum",
         1,
         1,
         1,
         1,
         1,
         1,
         {"Fixed Fraction:", kInSample},
         kInSample},
        {"sliding record without a result", 1, 0, 1, 1, 1, 1, optimal, "40.00 to 1 (Optimal)"},
        {"sliding record without a result or optimum", 1, 0, 1, 1, 0, 0, user, "2.000 to 1"},
        {"sliding record without window optima", 1, 1, 0, 1, 1, 1, optimal, "40.00 to 1 (Optimal)"},
        {"sliding result but sliding off", 0, 1, 1, 1, 0, 0, user, "2.000 to 1"},
    };
    for (const Case& c : cases) {
        for (int method : {kPSFixedRisk, kPSLeverageTarget}) {
            Analysis a = MakeRecord(kContracts, method);
            a.useSlidingWindow = c.useSliding;
            a.slidingInSample = c.inSample;
            a.useOptimum = c.useOptimum;
            if (c.walkResult)
                GiveWalkForward(a, method, c.walkWindows != 0);
            // Window optima stored without a result flag do not select the sliding source, so that
            // case lists the optimum.
            if (!c.walkResult && c.walkWindows)
                a.optimWalkForward[method].windowOptima = {3, 4};
            if (c.allResult)
                GiveOptimum(a, method);
            // Method 2 checks the whole listing, including its changed label. Method 10 checks
            // only the value with its "to 1" and optimal mark.
            if (method == kPSFixedRisk)
                EXPECT_EQ(Listing(a), c.risk) << c.what;
            else
                EXPECT_EQ(Listing(a), (Lines{"Leverage:", c.leverage})) << c.what;
        }
    }
}

// Records stored under another method's index do not count. A margin-target record with both
// sources switched on still lists its default 50.00.
TEST(PSParamListing, OtherMethodsRecordsAreIgnored)
{
    Analysis a = MakeRecord(kContracts, kPSMarginTarget);
    a.useOptimum = 1;
    a.useSlidingWindow = 1;
    GiveOptimum(a, kPSFixedRisk);
    GiveWalkForward(a, kPSFixedRisk);
    EXPECT_EQ(Listing(a), (Lines{"Margin %:", "50.00"}));
}

// The walk-forward source replaces only the delta. The initial size 3 and fraction 0.25 stay the
// user's values, even though useOptimum is set and the optimum holds 4 and 0.5.
TEST(PSParamListing, WalkForwardSourceKeepsTheOtherUserValues)
{
    Analysis a = MakeRecord(kShares, kPSFixedRatio);
    a.ratioInitialSize = 3;
    a.ratioDecreaseFraction = 0.25;
    a.useSlidingWindow = 1;
    a.slidingInSample = 0;
    a.useOptimum = 1;
    GiveOptimum(a, kPSFixedRatio); // must not leak into parameters 2 and 3
    GiveWalkForward(a, kPSFixedRatio);
    EXPECT_EQ(Listing(a),
              (Lines{"Initial Shares:", "3", "Delta:", kWalkForward,
                     "Delta Frac (decrease):", "0.2500"}));
}

// In German, 1234 becomes "1.234", 2500 becomes "2.500,00 €" and 0.25 becomes "0,2500".
TEST(PSParamListing, GermanNumbers)
{
    Analysis a = MakeRecord(kContracts, kPSFixedRatio);
    a.ratioDelta = 2500;
    a.ratioInitialSize = 1234;
    a.ratioDecreaseFraction = 0.25;
    EXPECT_EQ(Listing(a, kDe),
              (Lines{"Initial Contracts:", "1.234", "Delta:", "2.500,00 " + kEuro,
                     "Delta Frac (decrease):", "0,2500"}));
    Analysis lev = MakeRecord(kContracts, kPSLeverageTarget);
    lev.useOptimum = 1;
    GiveOptimum(lev, kPSLeverageTarget);
    // Changing 40 to 2.5 shows the decimal comma with four significant digits: "2,500 to 1".
    lev.optimAllTrades[kPSLeverageTarget].optimalParameter = 2.5;
    EXPECT_EQ(Listing(lev, kDe), (Lines{"Leverage:", "2,500 to 1 (Optimal)"}));
}

// ---- the sizing dialogs' method list ---------------------------------------

TEST(PSMethodList, PositionsAndMethodsAreInverse)
{
    // methodAt[p] is the method shown at list position p, and positionOf[m] is the position of
    // method m. For example, method 5 (None) is at position 0 and positionOf[5] is 0.
    const std::vector<int> methodAt = {5, 0, 14, 1, 15, 6, 2, 7, 8, 3, 4, 9, 10, 11, 12, 13, 16};
    const std::vector<int> positionOf = {1, 3, 6, 9, 10, 0, 5, 7, 8, 11, 12, 13, 14, 15, 2, 4, 16};
    for (int p = 0; p < kPSListPositionCount; ++p)
        EXPECT_EQ(PSMethodAtListPosition(p), methodAt[p]) << p;
    for (int m = 0; m < kPSMethodCount; ++m) {
        EXPECT_EQ(PSListPositionOfMethod(m), positionOf[m]) << m;
        // Mapping a method to its position and back must return the same method for every valid
        // method.
        EXPECT_EQ(PSMethodAtListPosition(PSListPositionOfMethod(m)), m) << m;
    }
    // Positions outside the list give kPSUndefined, and the out-of-range method 17 maps to
    // position 16, which holds method 16.
    EXPECT_EQ(PSMethodAtListPosition(-1), kPSUndefined);
    EXPECT_EQ(PSMethodAtListPosition(17), kPSUndefined);
    EXPECT_EQ(PSListPositionOfMethod(17), 16);
    // Only position 15 holds method 13 (Max Possible), so the market-system part of the list ends
    // at position 15.
    EXPECT_EQ(PSMethodAtListPosition(kPSListMarketSystemCount - 1), kPSMaxPossible);
}

// Holds all outputs of GetPSMethodDescription. The defaulted == compares every field, so one
// comparison checks a whole description; the -1 defaults are overwritten by Describe.
struct Description {
    int32_t method = -1;
    std::string name, caption1, unit1, caption2, unit2, caption3, unit3, notes;
    int32_t show1 = -1, show2 = -1, show3 = -1;
    bool operator==(const Description&) const = default;
};

// Lets gtest print both descriptions in full when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Description& d)
{
    return os << d.method << " [" << d.name << "] [" << d.caption1 << "|" << d.unit1 << "] ["
              << d.caption2 << "|" << d.unit2 << "] [" << d.caption3 << "|" << d.unit3 << "] "
              << d.show1 << d.show2 << d.show3 << " [" << d.notes << "]";
}

// Fills every text with "stale", so an output the helper leaves unwritten shows up. Stores the
// method the helper returns for the list position.
Description Describe(const Analysis& a, int position, int portfolio = 0)
{
    Description d;
    d.name = d.caption1 = d.unit1 = d.caption2 = d.unit2 = d.caption3 = d.unit3 = d.notes = "stale";
    d.method =
        GetPSMethodDescription(a, position, d.name, d.caption1, d.unit1, d.caption2, d.unit2,
                               d.caption3, d.unit3, d.notes, d.show1, d.show2, d.show3, portfolio);
    return d;
}

TEST(PSMethodDescription, EveryPosition)
{
    // The show flags say which of the three parameter fields the dialog shows: fixed ratio at
    // position 9 shows all three, and None and Maximum show none. Positions 17 and -1 give method
    // 16 named "None" with empty notes, unlike position 16, which is "Undefined".
    const std::vector<std::pair<int, Description>> cases = {
        {0,
         {5, "None", "", "", "", "", "", "",
          "Position size is taken directly from size specified in input data.", 0, 0, 0}},
        {1,
         {0, "Fixed size", "", "contracts per trade", "", "", "", "",
          "The specified size is used for each trade except where modified by other rules.", 1, 0,
          0}},
        {2,
         {14, "Constant Value", "Pos Value:     ", "", "", "", "", "",
          "Each trade is sized so position has specified value (e.g., $1000 per trade).", 1, 0, 0}},
        {3,
         {1, "Fixed amount of equity", "    Equity:", "per contract", "", "", "", "",
          "One share/contract/unit is taken for each specified amount of equity.", 1, 0, 0}},
        {4,
         {15, "Percent Volatility", "Volatility:     ", "% of equity", "", "", "", "",
          "Trade is sized so that volatility is specified % of account equity. Requires ATR value "
          "for each "
          "trade.",
          1, 0, 0}},
        {5,
         {6, "Kelly formula", "          f = ", "%", "", "", "", "",
          "Specialized form of fixed fractional where the fixed fraction is determined by the "
          "Kelly formula.",
          1, 0, 0}},
        {6,
         {2, "Fixed risk/fixed fractional", "         Risk", "% of equity per trade", "", "", "",
          "",
          "Specified percent of account equity is risked on each trade. Requires risk value for "
          "each trade.",
          1, 0, 0}},
        {7,
         {7, "Optimal f", "          f = ", "%", "", "", "", "",
          "Specialized form of fixed fractional where the fixed fraction maximizes the geometric "
          "rate of equity "
          "growth.",
          1, 0, 0}},
        {8,
         {8, "Profit risk method", "         Risk", "% of profits", "         Risk",
          "% initial equity", "", "",
          "Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk "
          "value for "
          "each trade.",
          1, 1, 0}},
        {9,
         {3, "Fixed ratio", "Delta:     ", "per contract", "Initial size:", "contracts",
          "Delta Frac: ", "(decreasing)",
          "The key parameter is the delta, which is the amount of profit per share/contract/unit "
          "to increase "
          "the position size by 1.",
          1, 1, 1}},
        {10,
         {4, "Generalized ratio", "Delta:     ", "per contract", "Exponent:", "(0 or greater)", "",
          "",
          "Generalized form of fixed ratio. The exponent is used to control the rate of change in "
          "position "
          "sizing.",
          1, 1, 0}},
        {11,
         {9, "Margin target", "", "% of equity", "", "", "", "",
          "Position size is chosen so that % of equity allocated to margin matches selected "
          "target.",
          1, 0, 0}},
        {12,
         {10, "Leverage target", "", "to 1 leverage", "", "", "", "",
          "Position size is chosen so that leverage matches selected target.", 1, 0, 0}},
        {13,
         {11, "Percent of equity", "", "%", "", "", "", "",
          "Primarily for stocks. Number of shares is chosen so that position value is equal to "
          "specified % of "
          "equity.",
          1, 0, 0}},
        {14,
         {12, "Max drawdown method", "", "% of drawdown", "", "", "", "",
          "First share/contract/unit requires margin plus specifed % of DD; additional ones "
          "require specified "
          "% of DD.",
          1, 0, 0}},
        {15,
         {13, "Maximum possible", "", "", "", "", "", "",
          "Trade as many shares/contracts as account equity and margin requirements will allow.", 0,
          0, 0}},
        {16,
         {16, "Undefined", "", "", "", "", "", "", "No position sizing method has been chosen.", 0,
          0, 0}},
        {17, {16, "None", "", "", "", "", "", "", "", 0, 0, 0}},
        {-1, {16, "None", "", "", "", "", "", "", "", 0, 0, 0}},
    };
    // The record's own method is fixed risk, but each description depends only on the position
    // asked for.
    const Analysis a = MakeRecord(kContracts, kPSFixedRisk);
    for (const auto& [position, expected] : cases)
        EXPECT_EQ(Describe(a, position), expected) << "position " << position;
}

// With portfolio 0 the unit texts follow the record's wording. Any nonzero portfolio value (1 or 2
// here) gives "shr/cntr" whatever the wording.
TEST(PSMethodDescription, SizeWording)
{
    struct Case {
        Wording wording;
        int portfolio;
        std::string perTrade, perUnit, word;
    };
    const std::vector<Case> cases = {
        {kUnits, 0, "units per trade", "per unit", "units"},
        {kShares, 0, "shares per trade", "per share", "shares"},
        {kContracts, 0, "contracts per trade", "per contract", "contracts"},
        {kUnits, 1, "shr/cntr per trade", "per shr/cntr", "shr/cntr"},
        {kContracts, 2, "shr/cntr per trade", "per shr/cntr", "shr/cntr"},
    };
    for (const Case& c : cases) {
        const Analysis a = MakeRecord(c.wording);
        SCOPED_TRACE(testing::Message() << "wording " << c.wording << " portfolio " << c.portfolio);
        // Positions 1, 3, 9 and 10 are fixed size, fixed amount, fixed ratio and generalized
        // ratio. These descriptions carry the per-trade, per-unit and plain size words.
        EXPECT_EQ(Describe(a, 1, c.portfolio).unit1, c.perTrade);
        EXPECT_EQ(Describe(a, 3, c.portfolio).unit1, c.perUnit);
        const Description ratio = Describe(a, 9, c.portfolio);
        EXPECT_EQ(ratio.unit1, c.perUnit);
        EXPECT_EQ(ratio.unit2, c.word);
        EXPECT_EQ(Describe(a, 10, c.portfolio).unit1, c.perUnit);
    }
}

} // namespace
} // namespace keq
