/*
 * Builds the display texts for the position-sizing methods from constant tables indexed by method
 * number and by a three-way size wording taken from the record. The name lookups go through
 * NameText, which picks one field of a NameRow by member pointer and then one of its three
 * wordings. Summaries and listings format the parameter values with the locale helpers N0, M and
 * S4 and splice them into templates with Fill. Before formatting, the listing asks ChooseSource
 * whether its values come from the record, the all-trades optimum or the walk-forward data. The
 * dialog list maps positions to methods through two tables that are inverses of each other.
 */
#include "engine/ps_texts.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "engine/analysis.h"
#include "engine/ps_method.h"
#include "trades/locale_number.h"

namespace keq {
namespace {

// Index of the size wording into the three-way text tables below.
enum SizeWording { kWordUnits = 0, kWordShares = 1, kWordContracts = 2 };

// Round lots win over the vehicle: a record with roundLots non-zero is worded in units whatever
// its vehicle. With roundLots 0 and vehicle 0 the result is kWordContracts, index 2 in every
// Variants table.
SizeWording WordingOf(const Analysis& record)
{
    if (record.roundLots != 0)
        return kWordUnits;
    return record.vehicle != 0 ? kWordShares : kWordContracts;
}

using Variants = std::array<const char*, 3>; // units, shares, contracts

// Used for methods whose text does not change with the size wording, so one string fills all three
// slots.
constexpr Variants Same(const char* text)
{
    return {text, text, text};
}

// Three kinds of text for one method, each in the three size wordings. The rows are indexed by
// method number, so their order must follow PSMethod.
struct NameRow {
    Variants name;
    Variants column;
    Variants param;
};

// Row i belongs to method i, so exactly kPSMethodCount rows are needed. For example,
// kNameRows[0].column[kWordContracts] is "Fix Cntr".
constexpr std::array<NameRow, kPSMethodCount> kNameRows = {{
    {{"Fixed Units", "Fixed Shares", "Fixed Contracts"},
     {"Fix Units", "Fix Share", "Fix Cntr"},
     {"Number of Units", "Number of Shares", "Number of Contracts"}},
    {{"Fixed Amount/Unit", "Fixed Amount/Share", "Fixed Amount/Contract"},
     {"Amnt/Unit", "Amnt/Share", "Amnt/Cntr"},
     {"Amount per Unit", "Amount per Share", "Amount per Contract"}},
    {Same("Fixed Risk"), Same("Fix Frac"), Same("Fixed Fraction")},
    {Same("Fixed Ratio"), Same("Delta"), Same("Delta")},
    {Same("Generalized Ratio"), Same("Delta"), Same("Delta")},
    {Same("None"), Same("No param"), Same("NA")},
    {Same("Kelly Formula"), Same("f Value"), Same("f Value")},
    {Same("Optimal f"), Same("f Value"), Same("f Value")},
    {Same("Profit Risk"), Same("% Profit"), Same("Profit Risk")},
    {Same("Margin Target"), Same("Margin %"), Same("Margin Percentage")},
    {Same("Leverage Target"), Same("Leverage"), Same("Leverage")},
    {Same("Percent Equity"), Same("% Equity"), Same("Percent of Equity")},
    {Same("Max Drawdown"), Same("% DD"), Same("Percent of Drawdown")},
    {Same("Max Possible"), Same("No param"), Same("Maximum")},
    {Same("Constant Value"), Same("Pos Value"), Same("Position Value")},
    {Same("Percent Volatility"), Same("% Vol"), Same("Percent of Volatility")},
    {Same("Undefined"), Same("No param"), Same("NA")},
}};

// Size-neutral short names, indexed by method number. These differ from PSMethodName in places,
// e.g. method 5 reads "As Given" here.
constexpr std::array<const char*, kPSMethodCount> kShortNames = {
    "Fixed Size",    "Fix Amount Per", "Fixed Frac", "Fixed Ratio", "Gen Ratio",
    "As Given",      "Kelly",          "Optimal f",  "Profit Risk", "Margin Targ",
    "Leverage Targ", "Percent Equity", "Max DD",     "Maximum",     "Constant Value",
    "Percent Vol",   "Undefined",
};

// Returned by every name lookup for a method number outside 0..16.
constexpr const char* kUnknown = "Unknown";

// Indexed by SizeWording. Used as the plural in the Fixed Ratio summary and as the unit word of
// the dialog boxes.
constexpr Variants kUnitWords = {"units", "shares", "contracts"};

// List position to method. kPositionOfMethod below is its inverse, so an edit to one table needs
// the matching edit to the other. For example, position 2 holds method 14, and
// kPositionOfMethod[14] is 2.
constexpr std::array<int, kPSListPositionCount> kMethodAtPosition = {5, 0, 14, 1,  15, 6,  2,  7, 8,
                                                                     3, 4, 9,  10, 11, 12, 13, 16};
// Method to list position, the inverse of kMethodAtPosition; e.g. method 5 (None) sits at position
// 0.
constexpr std::array<int, kPSMethodCount> kPositionOfMethod = {1,  3,  6,  9,  10, 0, 5, 7, 8,
                                                               11, 12, 13, 14, 15, 2, 4, 16};

// printf-style fill for the templates of this file: each %s takes the next
// argument verbatim, %% writes one percent sign.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args = {})
{
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A '%' as the last character, or followed by anything other than '%' or 's', is copied as
        // an ordinary character. For example, Fill("ff = %s%%", {"2.5"}) gives "ff = 2.5%".
        if (c == '%' && i + 1 < pattern.size()) {
            const char d = pattern[i + 1];
            if (d == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (d == 's') {
                // A %s with no argument left writes nothing, and surplus arguments are ignored.
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// N0, M and S4 of the header comment.
std::string N0(double x, Lcid lcid)
{
    // Whole number with no decimals, as N0 in the header describes.
    return FormatLocaleNumber(x, false, false, lcid);
}
std::string M(double x, Lcid lcid)
{
    // Money format using the locale defaults.
    return FormatLocaleNumber(x, true, true, lcid);
}
std::string S4(double x, Lcid lcid)
{
    // Four significant digits.
    return FormatSignificant(x, 4, lcid);
}

// The member pointer picks name, column or param. The range check must come before indexing,
// because kNameRows has exactly 17 rows.
const char* NameText(const Analysis& record, Variants NameRow::*column)
{
    const int method = record.psMethod;
    if (!IsValidPSMethod(method))
        return kUnknown;
    return (kNameRows[method].*column)[WordingOf(record)];
}

enum class ParamSource { User, Optimal, InSample, WalkForward };

// Precedence is sliding window, then optimum, then user values. The invalid-method check must come
// first, because both optimisation arrays are indexed by method.
ParamSource ChooseSource(const Analysis& record, int method)
{
    if (!IsValidPSMethod(method))
        return ParamSource::User;
    const OptimData& walk = record.optimWalkForward[method];
    // A walk-forward result counts only when it also carries window optima. slidingInSample then
    // chooses between the in-sample and walk-forward labels.
    if (record.useSlidingWindow != 0 && walk.resultPresent != 0 && !walk.windowOptima.empty())
        return record.slidingInSample != 0 ? ParamSource::InSample : ParamSource::WalkForward;
    // Reached when the sliding window is off or has no usable result; the all-trades optimum is
    // then used if useOptimum is set and a result is present.
    if (record.useOptimum != 0 && record.optimAllTrades[method].resultPresent != 0)
        return ParamSource::Optimal;
    return ParamSource::User;
}

} // namespace

std::string GetPSMethodName(const Analysis& record)
{
    return NameText(record, &NameRow::name);
}

std::string GetPSMethodColumnName(const Analysis& record)
{
    return NameText(record, &NameRow::column);
}

std::string GetPSParamName(const Analysis& record)
{
    return NameText(record, &NameRow::param);
}

std::string GetPSMethodShortName(int method)
{
    return IsValidPSMethod(method) ? kShortNames[method] : kUnknown;
}

// Formats the given method and values exactly as passed, with no fabs and no optimum lookup; only
// the size wording is read from the record. For example, Fixed Ratio with p2 = 1 on a futures
// record starts "Initial = 1 contracts".
void GetPSSummaryText(const Analysis& record, std::string& text, int method, double p1, double p2,
                      double p3, Lcid lcid)
{
    const SizeWording w = WordingOf(record);
    switch (method) {
        case kPSFixedSize: {
            constexpr Variants kLabel = {"Units = ", "Shares = ", "Contracts = "};
            text = kLabel[w] + N0(p1, lcid);
            break;
        }
        case kPSFixedAmount: {
            constexpr Variants kLabel = {"Amount/Unit = ", "Amount/Share = ", "Amount/Contract = "};
            text = kLabel[w] + M(p1, lcid);
            break;
        }
        case kPSFixedRisk:
            text = Fill("ff = %s%%", {S4(p1, lcid)});
            break;
        case kPSFixedRatio:
            text = Fill("Initial = %s %s", {N0(p2, lcid), kUnitWords[w]}) + ", " +
                Fill("Delta = %s", {M(p1, lcid)}) + ", " + Fill("Delta Frac = %s", {S4(p3, lcid)});
            break;
        case kPSGeneralizedRatio:
            text = Fill("Delta = %s", {M(p1, lcid)}) + ", " + Fill("Exp = %s", {S4(p2, lcid)});
            break;
        case kPSKellyFormula:
            text = Fill("Kelly f = %s%%", {S4(p1, lcid)});
            break;
        case kPSOptimalF:
            text = Fill("Optimal f = %s%%", {S4(p1, lcid)});
            break;
        case kPSProfitRisk:
            // Equity percent p2 is printed before profit percent p1, the reverse of the parameter
            // order.
            text = Fill("Equity%% = %s%%", {S4(p2, lcid)}) + ", " +
                Fill("Profit%% = %s%%", {S4(p1, lcid)});
            break;
        case kPSMarginTarget:
            text = Fill("Margin = %s%%", {S4(p1, lcid)});
            break;
        case kPSLeverageTarget:
            text = Fill("Leverage = %s to 1", {S4(p1, lcid)});
            break;
        case kPSPercentEquity:
            text = Fill("%%Equity = %s%%", {S4(p1, lcid)});
            break;
        case kPSMaxDrawdown:
            text = Fill("%%Drawdown = %s%%", {S4(p1, lcid)});
            break;
        case kPSConstantValue:
            text = Fill("Pos Value = %s", {M(p1, lcid)});
            break;
        case kPSPercentVolatility:
            text = Fill("%%Volatility = %s%%", {S4(p1, lcid)});
            break;
        // Covers None, Max Possible, Undefined and any number outside the enum.
        default:
            text = "NA";
            break; // 5, 13, 16 and unknown numbers
    }
}

// Convenience overload that returns the text instead of filling an out parameter.
std::string GetPSSummaryText(const Analysis& record, int method, double p1, double p2, double p3,
                             Lcid lcid)
{
    std::string text;
    GetPSSummaryText(record, text, method, p1, p2, p3, lcid);
    return text;
}

// Uses the record's own method and the parameter source chosen by ChooseSource. Only the optimised
// parameter passes through the optimised() lambda; the secondary ones, such as the Fixed Ratio
// initial size and Delta Frac, are always printed as plain numbers.
void GetPSParamListing(const Analysis& record, std::vector<std::string>& lines, int32_t& count,
                       Lcid lcid)
{
    const int method = record.psMethod;
    const SizeWording w = WordingOf(record);
    const ParamSource source = ChooseSource(record, method);
    const bool sliding = source == ParamSource::InSample || source == ParamSource::WalkForward;

    // User values are shown as absolute values. The optimum values that replace them below are
    // taken as stored, with no fabs.
    double p1 = std::fabs(record.GetPSParam(method, 1));
    double p2 = std::fabs(record.GetPSParam(method, 2));
    double p3 = std::fabs(record.GetPSParam(method, 3));
    // Only the Optimal source replaces the numbers. For the sliding sources the record's values
    // stay loaded, but optimised() hides them.
    if (source == ParamSource::Optimal) {
        const OptimData& optimum = record.optimAllTrades[method];
        p1 = optimum.optimalParameter;
        p2 = optimum.secondParameter;
        p3 = optimum.thirdParameter;
    }

    // Value text of the optimised parameter in the chosen source.
    const auto optimised = [source](const std::string& value) -> std::string {
        // Optimal appends a mark to the number. The sliding sources replace the number with a
        // fixed phrase, and User leaves it unchanged.
        switch (source) {
            case ParamSource::Optimal:
                return Fill("%s (Optimal)", {value});
            case ParamSource::InSample:
                return "Sliding Window, In-Sample";
            case ParamSource::WalkForward:
                return "Sliding Window, Walk-forward";
            case ParamSource::User:
                break;
        }
        return value;
    };
    // Methods 5 and 13 name sizes by the vehicle alone.
    const char* vehicleLabel = record.vehicle != 0 ? "No. Shares:" : "No. Contracts:";

    switch (method) {
        case kPSFixedSize: {
            constexpr Variants kLabel = {"No. Units:", "No. Shares:", "No. Contracts:"};
            lines = {kLabel[w], optimised(N0(p1, lcid))};
            break;
        }
        case kPSFixedAmount: {
            constexpr Variants kLabel = {"Amount/Unit:", "Amount/Share:", "Amount/Contract:"};
            lines = {kLabel[w], optimised(M(p1, lcid))};
            break;
        }
        case kPSFixedRisk:
            // With a sliding source the value is a phrase rather than a number, so the "(%)" is
            // dropped from the label. Profit Risk below does the same.
            lines = {sliding ? "Fixed Fraction:" : "Fixed Fraction (%):", optimised(S4(p1, lcid))};
            break;
        case kPSFixedRatio: {
            constexpr Variants kLabel = {"Initial Units:", "Initial Shares:", "Initial Contracts:"};
            lines = {kLabel[w],
                     N0(p2, lcid),
                     "Delta:",
                     optimised(M(p1, lcid)),
                     "Delta Frac (decrease):",
                     S4(p3, lcid)};
            break;
        }
        case kPSGeneralizedRatio:
            lines = {"Delta:", optimised(M(p1, lcid)), "Exponent:", S4(p2, lcid)};
            break;
        case kPSNone:
            lines = {vehicleLabel, "From input data"};
            break;
        case kPSKellyFormula:
            // Kelly and Optimal f skip optimised(), so under the Optimal source they show the
            // optimum's p1 without the "(Optimal)" mark.
            lines = {"Kelly f Value (%):", S4(p1, lcid)};
            break;
        case kPSOptimalF:
            lines = {"Optimal f Value (%):", S4(p1, lcid)};
            break;
        case kPSProfitRisk:
            lines = {"Starting Equity Risk (%):", S4(p2, lcid),
                     sliding ? "Profit Risk:" : "Profit Risk (%):", optimised(S4(p1, lcid))};
            break;
        case kPSMarginTarget:
            lines = {"Margin %:", optimised(S4(p1, lcid))};
            break;
        case kPSLeverageTarget: {
            // The optimal mark follows the whole "to 1" phrase.
            const std::string value = S4(p1, lcid);
            // For example, value "2.000" reads "2.000 to 1 (Optimal)" for the Optimal source and
            // "2.000 to 1" for User. A sliding source gets only the sliding phrase, with no "to
            // 1".
            lines = {"Leverage:",
                     source == ParamSource::Optimal ? Fill("%s to 1 (Optimal)", {value})
                         : sliding                  ? optimised(value)
                                                    : Fill("%s to 1", {value})};
            break;
        }
        case kPSPercentEquity:
            lines = {"% of Equity:", optimised(S4(p1, lcid))};
            break;
        case kPSMaxDrawdown:
            lines = {"% of Drawdown:", optimised(S4(p1, lcid))};
            break;
        case kPSMaxPossible:
            lines = {vehicleLabel, "Max Possible"};
            break;
        case kPSConstantValue:
            lines = {"Pos Value:", optimised(M(p1, lcid))};
            break;
        case kPSPercentVolatility:
            lines = {"% of Volatility:", optimised(S4(p1, lcid))};
            break;
        case kPSUndefined:
            lines = {"Undefined:", "NA"};
            break;
        default:
            lines = {"Unknown:", "Unknown"};
            break;
    }
    // Fixed Ratio gives 6 lines, Generalized Ratio and Profit Risk give 4, and every other case
    // gives 2.
    count = static_cast<int32_t>(lines.size());
}

int PSMethodAtListPosition(int position)
{
    // Out-of-range positions fall back to Undefined rather than to an index error.
    return position >= 0 && position < kPSListPositionCount ? kMethodAtPosition[position]
                                                            : kPSUndefined;
}

int PSListPositionOfMethod(int method)
{
    // Out-of-range methods map to the last position, which is where Undefined sits.
    return IsValidPSMethod(method) ? kPositionOfMethod[method] : kPSListPositionCount - 1;
}

int32_t GetPSMethodDescription(const Analysis& record, int position, std::string& name,
                               std::string& caption1, std::string& unit1, std::string& caption2,
                               std::string& unit2, std::string& caption3, std::string& unit3,
                               std::string& notes, int32_t& show1, int32_t& show2, int32_t& show3,
                               int portfolio)
{
    // Every output is reset first, so a case that sets only some texts leaves no text from an
    // earlier call. Only box 1 is shown by default.
    name.clear();
    caption1.clear();
    unit1.clear();
    caption2.clear();
    unit2.clear();
    caption3.clear();
    unit3.clear();
    notes.clear();
    show1 = 1;
    show2 = 0;
    show3 = 0;

    std::string unitWord;
    std::string perUnit;
    // In portfolio mode the record's size wording is ignored, because members may mix vehicles.
    if (portfolio != 0) {
        unitWord = "shr/cntr";
        perUnit = "per shr/cntr";
    } else {
        constexpr Variants kPerUnit = {"per unit", "per share", "per contract"};
        const SizeWording w = WordingOf(record);
        unitWord = kUnitWords[w];
        perUnit = kPerUnit[w];
    }

    // The case numbers are list positions, not method numbers, and each case must describe the
    // method kMethodAtPosition puts there. For example, case 2 is Constant Value, method 14.
    switch (position) {
        case 0:
            name = "None";
            show1 = 0;
            notes = "Position size is taken directly from size specified in input data.";
            break;
        case 1:
            name = "Fixed size";
            unit1 = unitWord + " per trade";
            notes =
                "The specified size is used for each trade except where modified by other rules.";
            break;
        case 2:
            name = "Constant Value";
            caption1 = "Pos Value:     ";
            notes = "Each trade is sized so position has specified value (e.g., $1000 per trade).";
            break;
        case 3:
            name = "Fixed amount of equity";
            caption1 = "    Equity:";
            unit1 = perUnit;
            notes = "One share/contract/unit is taken for each specified amount of equity.";
            break;
        case 4:
            name = "Percent Volatility";
            caption1 = "Volatility:     ";
            unit1 = "% of equity";
            notes = "Trade is sized so that volatility is specified % of account equity. Requires "
                    "ATR value for "
                    "each trade.";
            break;
        case 5:
            name = "Kelly formula";
            caption1 = "          f = ";
            unit1 = "%";
            notes = "Specialized form of fixed fractional where the fixed fraction is determined "
                    "by the Kelly "
                    "formula.";
            break;
        case 6:
            name = "Fixed risk/fixed fractional";
            caption1 = "         Risk";
            unit1 = "% of equity per trade";
            notes = "Specified percent of account equity is risked on each trade. Requires risk "
                    "value for each "
                    "trade.";
            break;
        case 7:
            name = "Optimal f";
            caption1 = "          f = ";
            unit1 = "%";
            notes = "Specialized form of fixed fractional where the fixed fraction maximizes the "
                    "geometric rate "
                    "of equity growth.";
            break;
        case 8:
            name = "Profit risk method";
            caption1 = "         Risk";
            unit1 = "% of profits";
            caption2 = "         Risk";
            unit2 = "% initial equity";
            show2 = 1;
            notes = "Similar to fixed fractional. Risks % of initial equity plus % of profits. "
                    "Requires risk "
                    "value for each trade.";
            break;
        case 9:
            name = "Fixed ratio";
            caption1 = "Delta:     ";
            unit1 = perUnit;
            // Fixed Ratio is the only entry that shows all three boxes; box 2 holds the initial
            // size in the unit word.
            caption2 = "Initial size:";
            unit2 = unitWord;
            caption3 = "Delta Frac: ";
            unit3 = "(decreasing)";
            show2 = 1;
            show3 = 1;
            notes = "The key parameter is the delta, which is the amount of profit per "
                    "share/contract/unit to "
                    "increase the position size by 1.";
            break;
        case 10:
            name = "Generalized ratio";
            caption1 = "Delta:     ";
            unit1 = perUnit;
            caption2 = "Exponent:";
            unit2 = "(0 or greater)";
            show2 = 1;
            notes = "Generalized form of fixed ratio. The exponent is used to control the rate of "
                    "change in "
                    "position sizing.";
            break;
        case 11:
            name = "Margin target";
            unit1 = "% of equity";
            notes = "Position size is chosen so that % of equity allocated to margin matches "
                    "selected target.";
            break;
        case 12:
            name = "Leverage target";
            unit1 = "to 1 leverage";
            notes = "Position size is chosen so that leverage matches selected target.";
            break;
        case 13:
            name = "Percent of equity";
            unit1 = "%";
            notes = "Primarily for stocks. Number of shares is chosen so that position value is "
                    "equal to "
                    "specified % of equity.";
            break;
        case 14:
            name = "Max drawdown method";
            unit1 = "% of drawdown";
            notes = "First share/contract/unit requires margin plus specifed % of DD; additional "
                    "ones require "
                    "specified % of DD.";
            break;
        case 15:
            name = "Maximum possible";
            show1 = 0;
            notes = "Trade as many shares/contracts as account equity and margin requirements will "
                    "allow.";
            break;
        case 16:
            name = "Undefined";
            show1 = 0;
            notes = "No position sizing method has been chosen.";
            break;
        default:
            name = "None";
            show1 = 0;
            break;
    }
    // The method comes from the table rather than the switch. A position outside 0..16 therefore
    // returns 16 while the default case names it "None".
    return PSMethodAtListPosition(position);
}

} // namespace keq
