/*
 * Fills the Trade Size calculator of a market system from its analysis settings and last trade,
 * and formats each Calculate in the account's locale. OpenTradeSize builds the labels, the eight
 * settings lines, and the opening risk and ATR. The dialog hands that opening back to
 * CalculateTradeSize, which asks the engine for the next size and falls back to the opening lines
 * for the rule texts. The opening multiplies the risk by the lot size and CalculateTradeSize
 * divides it back, so both sides depend on the same TradesInUnits test.
 */
#include "dialogs/tools/core/trade_size_calc.h"

#include <cmath>

#include "engine/market_system.h"
#include "engine/ps_method.h"
#include "engine/ps_texts.h"
#include "platform/c_format.h"
#include "trades/locale_number.h"

namespace keq::tools {

namespace {

std::string Money(double v, Lcid lcid)
{
    return FormatLocaleNumber(v, true, true, lcid);
}

// Lots apply only with rounding on and a positive lot size; this also keeps the divisions and
// multiplications by lotSize away from zero.
bool TradesInUnits(const AnalysisSettings& a)
{
    return a.roundLots != 0 && a.lotSize > 0;
}

// Any dependency type, or either profit/loss rule switch, counts as dependency rules being on.
bool DependencyRulesOn(const AnalysisSettings& a)
{
    return a.dependRules.type != 0 || a.profitLossRules.profitOn != 0 ||
        a.profitLossRules.lossOn != 0;
}

bool CrossoverRulesOn(const AnalysisSettings& a)
{
    return a.stopRuleOn || a.increaseRuleOn || a.decreaseRuleOn;
}

// The adjustment is truncated toward zero and only positives get a "+": 2.7 gives "+2 contracts",
// -1.5 gives "-1 contracts", and 0 gives "0 contracts".
std::string RuleLine(const char* prefix, double adjustment, const std::string& unitWord)
{
    return std::string(prefix) +
        CFormat("%s%d %s", adjustment > 0 ? "+" : "", static_cast<int>(adjustment),
                unitWord.c_str());
}

} // namespace

// The last trade is the one at the final order position; a bad position, bad index or missing risk
// returns 0.
double LastTradeRiskPerUnit(MarketSystem& system)
{
    const Sequence& seq = system.sequence;
    const int p = seq.orderLength - 1;
    if (p < 0 || static_cast<std::size_t>(p) >= seq.order.size())
        return 0.0;
    const int index = seq.order[p];
    if (index < 0 || static_cast<std::size_t>(index) >= seq.trades.size())
        return 0.0;
    const Trade& t = seq.trades[index];
    // A stored risk counts only when its flag is set and its index lies below riskCount, the range
    // the risk entries cover.
    if (!t.hasRisk || index >= seq.riskCount)
        return 0.0;
    double profit, risk, ppu, rpu;
    int32_t units, pU, rU, uU, pP, rP;
    system.ComputeTradeResult(p, 0.0, profit, risk, units, ppu, rpu, pU, rU, uU, pP, rP);
    // Risk 500 over 4 units with factor 1.5 gives 125 × 1.5 = 187.5. When units are undefined or
    // not positive, the whole-trade risk is used as it stands.
    const double perUnit = units > 0 && !uU ? t.risk / units : t.risk;
    return perUnit * (t.currencyConv == 0.0 ? 1.0 : t.currencyConv);
}

TradeSizeOpening OpenTradeSize(MarketSystem& system)
{
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    const std::string sym = GetLocaleCurrencySymbol(lcid);
    TradeSizeOpening o;
    // A non-zero vehicle is worded as shares, zero as contracts; lot trading takes precedence over
    // both in the risk label.
    const bool stocks = a.vehicle != 0;
    const bool units = TradesInUnits(a);
    o.riskLabel = std::string(units        ? "Trade Risk per Unit ("
                                  : stocks ? "Trade Risk per Share ("
                                           : "Trade Risk per Contract (") +
        sym + "):";
    o.unitWord = stocks ? "shares" : "contracts";
    o.equityLabel = "Current Account Equity (" + sym + "):";
    o.dependencyRules = DependencyRulesOn(a);
    o.crossoverRules = CrossoverRulesOn(a);
    o.lines.fill(" ");
    o.lines[0] = "Position Sizing Method: " + GetPSMethodName(a);
    o.lines[1] = o.dependencyRules ? kDependencyPrefix : kNoDependencyRulesText;
    o.lines[2] = o.crossoverRules ? kCrossoverPrefix : kNoCrossoverRulesText;
    if (a.fixedSizeBelowEquityOn) {
        o.lines[3] =
            CFormat("Trade %d %s until equity is %s.", a.fixedSizeBelowEquity, o.unitWord.c_str(),
                    FormatLocaleNumber(a.fixedSizeEquityLevel, true, false, lcid).c_str());
    }
    if (a.minSizeOn)
        o.lines[4] = CFormat("Trade at least %d %s per trade.", a.minSize, o.unitWord.c_str());
    if (units)
        o.lines[5] =
            CFormat(stocks ? "Trade in units of %s shares." : "Trade in units of %s contracts.",
                    FormatLocaleNumber(a.lotSize, false, false, lcid).c_str());
    if (a.openPositionLimitOn)
        o.lines[6] = CFormat("Limit number of open postions to %d.", a.maxOpenPositions);
    if (a.marginLimitOn)
        o.lines[7] =
            CFormat("Skip if total margin would exceed %.2f%% of equity.", a.marginLimitPercent);
    o.risk = LastTradeRiskPerUnit(system);
    // With lot trading, the field shows the risk per lot: 2 per unit with lots of 100 shows 200,
    // and CalculateTradeSize divides it back to 2.
    if (units)
        o.risk *= a.lotSize;
    // The ATR field is filled only for the percent-volatility method and otherwise stays at 0.
    o.atrEnabled = a.psMethod == kPSPercentVolatility;
    if (o.atrEnabled) {
        const Sequence& seq = system.sequence;
        const int p = seq.orderLength - 1;
        if (p >= 0 && static_cast<std::size_t>(p) < seq.order.size()) {
            const int index = seq.order[p];
            if (index >= 0 && static_cast<std::size_t>(index) < seq.trades.size()) {
                const Trade& t = seq.trades[index];
                // The ATR is converted to the account currency with the same rule as the risk,
                // where a factor of 0 counts as 1.
                o.atr = t.atr * (t.currencyConv == 0.0 ? 1.0 : t.currencyConv);
            }
        }
    }
    return o;
}

TradeSizeResult CalculateTradeSize(MarketSystem& system, const TradeSizeOpening& opening,
                                   double equity, double risk, double price, double atr)
{
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    TradeSizeResult r;
    // The sign of the typed risk is ignored; a per-lot value is brought back to a per-unit value.
    double perUnitRisk = std::fabs(risk);
    if (TradesInUnits(a))
        perUnitRisk /= a.lotSize;
    double cost = 0.0;
    // An equity at or below 0 skips the engine, so size and cost stay 0.
    const bool asked = equity > 0.0;
    if (asked)
        r.size = system.GetNextTradeSize(perUnitRisk, equity, price, std::fabs(atr), cost);
    r.sizeText = FormatLocaleNumber(r.size, false, false, lcid);
    r.cost = Money(cost, lcid);
    double slippage = 0.0, commission = 0.0;
    // Asks the engine for the costs of a trade of r.size at the next order position (clamped to
    // 0); only the commission is used.
    system.NetTradeProfit(std::max(system.sequence.orderLength, 0), r.size, 0.0, 0, price, 1,
                          slippage, commission);
    r.commissions = Money(commission, lcid);
    r.positionRisk = Money(r.size * perUnitRisk, lcid);
    // Shares count at face value, futures at their point value: 3 contracts at 1200 with a point
    // value of 50 come to 180000.
    const double factor = a.vehicle != 0 ? 1.0 : a.pointValue;
    const double value = r.size * price * factor;
    r.positionValue = Money(value, lcid);
    // Against an equity of 90000 that gives "2.000 : 1"; without equity the leverage shows 0.
    r.leverage = CFormat("%.3f : 1", equity > 0.0 ? value / equity : 0.0);
    // Equity less cost and commission; it is not floored, so it can show a negative amount.
    r.available = Money(equity - cost - commission, lcid);

    r.dependencyLine = opening.lines[1];
    r.crossoverLine = opening.lines[2];
    // A skip from the engine replaces the adjustment text. These lines are rebuilt only after the
    // engine was asked, so an earlier result cannot linger.
    if (asked && opening.dependencyRules)
        r.dependencyLine = system.dependencySkip
            ? "Dependency rule: Skip next trade"
            : RuleLine(kDependencyPrefix, system.dependencyAdjustment, opening.unitWord);
    if (asked && opening.crossoverRules)
        r.crossoverLine = system.crossoverStop
            ? "Equity crossover rule: Skip next trade"
            : RuleLine(kCrossoverPrefix, system.crossoverAdjustment, opening.unitWord);
    return r;
}

} // namespace keq::tools
