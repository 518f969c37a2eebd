/*
 * Writes the market-system settings report as markup lines and supplies sentence writers that
 * other reports reuse. BuildSettingsReport clears its output, then appends sections in a fixed
 * order: title, account settings, input data, and position sizing with its rules, each started
 * after a \s line by a \h line. The helpers only append to the caller's vector, so the order of
 * calls is the order of lines. Numbers go through the report number texts in the system's account
 * locale, and outside text such as file names passes through EscapeMarkup.
 */
#include "reports/settings_report.h"

#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "reports/markup.h"
#include "reports/report_numbers.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

std::string Int(int64_t v)
{
    return std::to_string(v);
}

std::string Verb(int32_t decrease)
{
    // Any nonzero flag reads as a decrease.
    return decrease ? "decrease" : "increase";
}

std::string DependencySentence(int32_t type, const DependRules& d, const std::string& unit,
                               Lcid lcid)
{
    // Unit changes are written as whole numbers and percent changes as locale numbers; an unknown
    // type gives an empty sentence, which DescribeDependencyRules drops.
    switch (type) {
        case kDependPositive:
            return "Positive dependency. Skip trades after a loss until a win.";
        case kDependNegative:
            return "Negative dependency. Skip next trade after win; take next trade after loss.";
        case kDependSkipAfterWins:
            return "After " + Int(d.skipWinCount) + " wins in a row, skip next " +
                Int(d.skipWinTrades) + " trades.";
        case kDependSkipAfterLosses:
            return "After " + Int(d.skipLossCount) + " losses in a row, skip next " +
                Int(d.skipLossTrades) + " trades.";
        case kDependUnitsAfterWins:
            return "After " + Int(d.unitsWinCount) + " wins in a row, " + Verb(d.unitsWinDecrease) +
                " position size " + Int(d.unitsWinChange) + " " + unit + " on next trade.";
        case kDependPercentAfterWins:
            return "After " + Int(d.pctWinCount) + " wins in a row, " + Verb(d.pctWinDecrease) +
                " position size " + NumberText(d.pctWinChange, lcid) + "% on next trade.";
        case kDependUnitsAfterLosses:
            return "After " + Int(d.unitsLossCount) + " losses in a row, " +
                Verb(d.unitsLossDecrease) + " position size " + Int(d.unitsLossChange) + " " +
                unit + " on next trade.";
        case kDependPercentAfterLosses:
            return "After " + Int(d.pctLossCount) + " losses in a row, " + Verb(d.pctLossDecrease) +
                " position size " + NumberText(d.pctLossChange, lcid) + "% on next trade.";
        case kDependAddUnitsAfterLoss:
            return "After " + Int(d.addLossCount) + " losses in a row, add " + Int(d.addLossUnits) +
                " " + unit + " after each loss until a win.";
        default:
            return std::string();
    }
}

std::string PeriodWord(int32_t period)
{
    switch (period) {
        case kRulePeriodDay:
            return "day";
        case kRulePeriodWeek:
            return "week";
        case kRulePeriodMonth:
            return "month";
        case kRulePeriodQuarter:
            return "quarter";
        case kRulePeriodYear:
            return "year";
        default:
            // An unknown period is written as "NA" inside the sentence.
            return "NA";
    }
}

std::string PeriodRuleSentence(const char* start, int32_t period, int32_t thresholdIsPercent,
                               double thresholdPercent, double thresholdAmount, int32_t decrease,
                               int32_t changeIsPercent, double changePercent, int32_t changeUnits,
                               const std::string& unit, Lcid lcid)
{
    // Builds sentences such as "If loss for month exceeds 5.00% then decrease position size by 2
    // contracts.": percents use two fixed decimals whatever the locale, an amount uses the money
    // text, and units use the count text with the unit word.
    std::string s = start + PeriodWord(period) + " exceeds ";
    s += thresholdIsPercent ? FixedText(thresholdPercent, 2) + "%"
                            : MoneyText(thresholdAmount, lcid);
    s += " then ";
    s += decrease ? "decrease " : "increase ";
    s += "position size by ";
    s += changeIsPercent ? FixedText(changePercent, 2) + "%."
                         : CountText(changeUnits, lcid) + " " + unit + ".";
    return s;
}

} // namespace

std::string MarketSystemTitleLine(const ReportDocumentInfo& doc)
{
    std::string line = "\\bMarket System";
    const std::string file = GetFileName(doc.path);
    // With file sys.mks and the user title Trend this gives "\bMarket System: sys.mks (Trend)";
    // with no file and an automatic title, just "\bMarket System".
    if (!file.empty()) {
        line += ": " + EscapeMarkup(file);
        if (!doc.autoTitle)
            line += " (" + EscapeMarkup(doc.title) + ")";
    } else if (!doc.autoTitle) {
        line += ": " + EscapeMarkup(doc.title);
    }
    return line;
}

void DescribeCrossoverRules(std::vector<std::string>& lines, Lcid lcid, int32_t maLength,
                            int32_t stopOn, int32_t stopBelow, int32_t increaseOn,
                            double increasePercent, int32_t increaseBelow, int32_t decreaseOn,
                            double decreasePercent, int32_t decreaseAbove)
{
    // Remembers the size on entry so the length line depends only on rules written by this call,
    // not on lines already present.
    const size_t before = lines.size();
    // Nonzero stopBelow and increaseBelow mean below, while for the decrease rule nonzero
    // decreaseAbove means above.
    if (stopOn)
        lines.push_back(std::string("Stop trading when equity crosses ") +
                        (stopBelow ? "below" : "above") + " moving average; resume on cross back.");
    if (increaseOn)
        lines.push_back("Increase position size " + NumberText(increasePercent, lcid) +
                        "% when equity crosses " + (increaseBelow ? "below" : "above") +
                        " moving average.");
    if (decreaseOn)
        lines.push_back("Decrease position size " + NumberText(decreasePercent, lcid) +
                        "% when equity crosses " + (decreaseAbove ? "above" : "below") +
                        " moving average.");
    if (lines.size() > before)
        lines.push_back("Length of moving average of equity curve: " + Int(maLength) + " trades.");
}

void DescribeCrossoverRules(std::vector<std::string>& lines, Lcid lcid, const Analysis& a)
{
    DescribeCrossoverRules(lines, lcid, a.maLength, a.stopRuleOn, a.stopBelow, a.increaseRuleOn,
                           a.increasePercent, a.increaseBelow, a.decreaseRuleOn, a.decreasePercent,
                           a.decreaseAbove);
}

CostSetting CommissionOf(const Analysis& a)
{
    // Field order follows CostSetting: sides, per trade, is percent, value.
    return {a.commissionSides, a.commissionPerTrade, a.commissionIsPercent, a.commission};
}

CostSetting SlippageOf(const Analysis& a)
{
    return {a.slippageSides, a.slippagePerTrade, a.slippageIsPercent, a.slippage};
}

void AppendVehicleAndCosts(std::vector<std::string>& lines, Lcid lcid, bool futures,
                           const std::string& stocks, double initialMargin, double minMarginPercent,
                           const CostSetting& commission, const CostSetting& slippage)
{
    if (futures) {
        lines.push_back("Trading Vehicle: Futures");
        lines.push_back("Initial Margin: " + MoneyText(initialMargin, lcid));
    } else {
        lines.push_back("Trading Vehicle: " + stocks);
        // Stock margin is a percent with four significant digits, futures margin a money amount.
        lines.push_back("Minimum Margin Requirement: " + RatioText(minMarginPercent, lcid) + "%");
    }
    const std::string unit = futures ? "contract" : "share";
    auto costLine = [&](const char* what, const CostSetting& c) {
        // Gives, for example, "Slippage per contract per round-turn: " followed by the amount;
        // sides equal to 2 reads as per side, any other value as per round-turn.
        std::string s = std::string(what) + (c.perTrade ? "per trade" : "per " + unit) + " " +
            (c.sides == 2 ? "per side" : "per round-turn") + ": ";
        // Percent costs use four significant digits of trade value; fixed costs use the money
        // text.
        s += c.isPercent ? RatioText(c.value, lcid) + "% of trade value" : MoneyText(c.value, lcid);
        lines.push_back(std::move(s));
    };
    costLine("Commissions and fees ", commission);
    costLine("Slippage ", slippage);
}

std::string FixedSizeUntilLine(const std::string& size, double equity, Lcid lcid)
{
    return "Trade " + size + " until equity reaches " + MoneyText(equity, lcid) + ".";
}

void AppendPositionLimits(std::vector<std::string>& lines, bool openLimitOn, int64_t openLimit,
                          bool marginLimitOn, double marginLimitPercent)
{
    // Each limit line appears only when its switch is on; the margin percent uses two fixed
    // decimals.
    if (openLimitOn)
        lines.push_back("Limit number of open postions to " + Int(openLimit) + ".");
    if (marginLimitOn)
        lines.push_back("Skip trade if total allocated margin would exceed " +
                        FixedText(marginLimitPercent, 2) + "% of equity.");
}

std::string TradeInUnitsLine(double lotSize, bool futures, Lcid lcid)
{
    // The lot size is written as a count, without decimals.
    return "Trade in units of " + CountText(lotSize, lcid) + (futures ? " contracts." : " shares.");
}

void AppendPSParameterLines(std::vector<std::string>& lines, const Analysis& a, Lcid lcid)
{
    std::vector<std::string> listing;
    int32_t count = 0;
    // The call fills `listing` and sets `count`; entry() returns an empty text for an index past
    // the listing, so a count larger than the listing cannot read out of range.
    GetPSParamListing(a, listing, count, lcid);
    auto entry = [&](int32_t i) {
        return i < static_cast<int32_t>(listing.size()) ? listing[i] : std::string();
    };
    // At most four entries are written, paired two per line; with a count of 0 or 1 the first line
    // is the first entry alone, possibly empty.
    lines.push_back(count > 1 ? entry(0) + " " + entry(1) : entry(0));
    if (count > 2)
        lines.push_back(count > 3 ? entry(2) + " " + entry(3) : entry(2));
    // Vehicle 0 is passed as futures, so the unit line names contracts for it.
    if (a.roundLots)
        lines.push_back(TradeInUnitsLine(a.lotSize, a.vehicle == 0, lcid));
}

void DescribeDependencyRules(std::vector<std::string>& lines, const MarketSystem& system,
                             const DependRules& depend, const ProfitLossRules& pl,
                             int32_t unitsFlag)
{
    const Lcid lcid = system.accountLcid;
    // Precedence: combined system first, then the units flag, then the vehicle, where nonzero
    // means shares.
    std::string unit = system.isCombined ? "shrs/cntrs"
        : unitsFlag                      ? "units"
        : system.analysis.vehicle        ? "shares"
                                         : "contracts";
    std::string first = DependencySentence(depend.type, depend, unit, lcid);
    std::string second;
    // Only loss-side types give a second sentence, so a win-side type in lossType writes nothing
    // extra.
    switch (depend.lossType) {
        case kDependSkipAfterLosses:
        case kDependUnitsAfterLosses:
        case kDependPercentAfterLosses:
        case kDependAddUnitsAfterLoss:
            second = DependencySentence(depend.lossType, depend, unit, lcid);
            break;
        default:
            break;
    }
    std::string profit, loss;
    if (pl.profitOn)
        profit = PeriodRuleSentence("If profit for ", pl.profitPeriod, pl.profitThresholdIsPercent,
                                    pl.profitThresholdPercent, pl.profitThresholdAmount,
                                    pl.profitDecrease, pl.profitChangeIsPercent,
                                    pl.profitChangePercent, pl.profitChangeUnits, unit, lcid);
    if (pl.lossOn)
        loss = PeriodRuleSentence("If loss for ", pl.lossPeriod, pl.lossThresholdIsPercent,
                                  pl.lossThresholdPercent, pl.lossThresholdAmount, pl.lossDecrease,
                                  pl.lossChangeIsPercent, pl.lossChangePercent, pl.lossChangeUnits,
                                  unit, lcid);
    // Sentences are appended in the order dependency, loss dependency, periodic profit, periodic
    // loss, and empty ones are skipped.
    for (std::string* s : {&first, &second, &profit, &loss})
        if (!s->empty())
            lines.push_back(std::move(*s));
}

void BuildSettingsReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                         std::vector<std::string>& lines)
{
    // The vector is emptied first, so the report never carries lines from a previous build.
    lines.clear();
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    // Vehicle 0 is futures, so the unit word is contract; otherwise share.
    const std::string unit = a.vehicle == 0 ? "contract" : "share";
    const std::string units = unit + "s";

    lines.push_back(MarketSystemTitleLine(doc));
    lines.push_back("\\s");
    lines.push_back("\\hAccount Settings");
    // Account settings start with the starting equity as money; the vehicle and cost lines follow
    // through the shared helper.
    lines.push_back("\\nStarting Equity: " + MoneyText(a.startingEquity, lcid));
    AppendVehicleAndCosts(lines, lcid, a.vehicle == 0, "Stocks/Forex", a.initialMargin,
                          a.minMarginPercent, CommissionOf(a), SlippageOf(a));
    if (a.withdrawalsOn) {
        std::string s = a.withdrawalIsAmount
            ? "Withdraw " + MoneyText(a.withdrawalAmount, lcid) + " every "
            : "Withdraw " + NumberText(a.withdrawalAmount, lcid) + "% of equity every ";
        // Period codes 0, 1 and 2 give week, month and quarter; any other value reads as year.
        s += a.withdrawalPeriod == 0  ? "week"
            : a.withdrawalPeriod == 1 ? "month"
            : a.withdrawalPeriod == 2 ? "quarter"
                                      : "year";
        lines.push_back(std::move(s));
    }

    lines.push_back("\\s");
    lines.push_back("\\hInput Data Settings");
    lines.push_back(a.plFromPrices
                        ? "\\nProfit/loss and risk calculated from price data inputs."
                        : "\\nProfit/loss and risk calculated from P/L and risk inputs.");
    if (a.plIncludesCosts)
        lines.push_back("Profit/loss input data include slippage/commissions/fees.");
    if (a.pricesIncludeSlippage)
        lines.push_back("Entry and exit prices include slippage.");
    // The trades path is outside text, so it is escaped before it enters the markup.
    lines.push_back("Trades File: " + EscapeMarkup(system.tradesFilePath));

    lines.push_back("\\s");
    lines.push_back("\\hPosition Sizing Settings & Rules");
    lines.push_back("\\nPosition Sizing Method: " + GetPSMethodName(a));
    AppendPSParameterLines(lines, a, lcid);
    // The fixed size is a count followed by the plural unit, giving "Trade 100 shares until equity
    // reaches" and then the money text.
    if (a.fixedSizeBelowEquityOn)
        lines.push_back(FixedSizeUntilLine(CountText(a.fixedSizeBelowEquity, lcid) + " " + units,
                                           a.fixedSizeEquityLevel, lcid));
    // Written in the same plural unit as the fixed-size line.
    if (a.minSizeOn)
        lines.push_back("No skipped trades. Trade at least " + CountText(a.minSize, lcid) + " " +
                        units + " per trade.");
    AppendPositionLimits(lines, a.openPositionLimitOn, a.maxOpenPositions, a.marginLimitOn,
                         a.marginLimitPercent);
    DescribeCrossoverRules(lines, lcid, a);
    // roundLots serves as the units flag, so a system trading in lots names its unit "units".
    DescribeDependencyRules(lines, system, a.dependRules, a.profitLossRules, a.roundLots);
    lines.push_back("\\s");
}

} // namespace keq
