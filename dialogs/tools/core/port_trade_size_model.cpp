/*
 * Keeps one MemberTradeEntry per portfolio member, lets the dialog update it through Store, sizes
 * every member's next trade with one call to Portfolio::GetNextTradeSizes in Calculate, and
 * formats the entries and totals as grid strings in GridRows. The constructor seeds each entry's
 * risk and ATR from the member's last ordered trade. sizingRisk is always per share or contract.
 * riskValue is per lot when the member rounds to lots, which InUnits tells. Each member's amounts
 * use that member's account locale, and totals use the combined account's locale.
 */
#include "dialogs/tools/core/port_trade_size_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/tools/core/trade_size_calc.h"
#include "engine/market_system.h"
#include "engine/ps_method.h"
#include "portfolio/portfolio.h"
#include "trades/locale_number.h"
#include "platform/paths.h"

namespace keq::tools {

namespace {

// One grid column's header text and width.
struct Column {
    const char* header;
    int width;
};
constexpr Column kColumns[kPortTradeSizeColumns] = {
    {" ", 25},
    {"Market System", 130},
    {"Dep", 40},
    {"Cross", 40},
    {"Port Dep", 55},
    {"Port Cross", 60},
    {"New Size", 60},
    {"Pos Risk", 80},
    {"Pos Value", 95},
    {"Open Cost/Margin", 98},
    {"New Cost/Margin", 95},
    {"New Comm&Fees", 95},
};

bool InUnits(const AnalysisSettings& a)
{
    // The lotSize > 0 test also keeps Store from dividing by zero when it converts a per-lot risk.
    return a.roundLots != 0 && a.lotSize > 0;
}
double Factor(const AnalysisSettings& a)
{
    // Converts a price distance into money per share (factor 1 when vehicle is nonzero) or per
    // contract (the point value). Example: a stop 10 points away with point value 50 is 500 per
    // contract.
    return a.vehicle != 0 ? 1.0 : a.pointValue;
}

std::string Money(double v, Lcid lcid)
{
    return FormatLocaleNumber(v, true, true, lcid);
}

std::string RuleCell(int skip, double adjust)
{
    // The adjustment is truncated toward zero and gets a "+" only when it is positive. For
    // example, 2.7 gives "+2", -3.5 gives "-3" and 0 gives "0".
    if (skip)
        return "Skip";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d", adjust > 0 ? "+" : "", static_cast<int>(adjust));
    return buf;
}

} // namespace

const char* PortTradeSizeHeader(int c)
{
    return c >= 0 && c < kPortTradeSizeColumns ? kColumns[c].header : "";
}
int PortTradeSizeColumnWidth(int c)
{
    return c >= 0 && c < kPortTradeSizeColumns ? kColumns[c].width : 0;
}

PortTradeSizeModel::PortTradeSizeModel(Portfolio& portfolio) : portfolio_(portfolio)
{
    // Only members present both in the count and in the member vector get an entry.
    const int n = std::min<int>(portfolio.count, static_cast<int>(portfolio.members.size()));
    entries_.resize(std::max(n, 0));
    for (int i = 0; i < n; ++i) {
        MarketSystem& ms = portfolio.members[i];
        MemberTradeEntry& e = entries_[i];
        // The stored risk is the whole trade's in its own currency.
        e.sizingRisk = std::fabs(LastTradeRiskPerUnit(ms));
        e.riskGiven = 1;
        e.riskValue = e.sizingRisk * (InUnits(ms.analysis) ? ms.analysis.lotSize : 1);
        const Sequence& seq = ms.sequence;
        // The last trade in play order is order[orderLength - 1]. Both indexes are range-checked,
        // so an empty sequence leaves atr at 0. A currencyConv of 0 is treated as 1 so the ATR is
        // not zeroed.
        const int p = seq.orderLength - 1;
        if (p >= 0 && static_cast<std::size_t>(p) < seq.order.size()) {
            const int index = seq.order[p];
            if (index >= 0 && static_cast<std::size_t>(index) < seq.trades.size()) {
                const Trade& t = seq.trades[index];
                e.atr = std::fabs(t.atr * (t.currencyConv == 0.0 ? 1.0 : t.currencyConv));
            }
        }
    }
}

MarketSystem& PortTradeSizeModel::member(int i) const
{
    return portfolio_.members[i];
}

int PortTradeSizeModel::memberMethod(int i) const
{
    return portfolio_.settings.Member(i).method;
}

void PortTradeSizeModel::Store(int i, const MemberTradeEntry& typed, bool riskEnabled,
                               bool entryEnabled, bool atrEnabled)
{
    MemberTradeEntry& e = entries_[i];
    const AnalysisSettings& a = member(i).analysis;
    // This must be computed before e.excluded is overwritten, because it detects the change to
    // excluded.
    const bool newlyExcluded = typed.excluded && !e.excluded;
    e.excluded = typed.excluded;
    e.openTrade = typed.openTrade;
    if (typed.openTrade)
        e.openSize = typed.openSize;
    // A disabled risk field leaves riskGiven at 0. Calculate then shows no result for fixed-risk
    // and profit-risk members, and the position risk cell reads "NA".
    e.riskGiven = 0;
    if (riskEnabled) {
        e.riskMode = typed.riskMode;
        e.riskGiven = 1;
        // Mode 0 example: a risk of 500 per lot with lotSize 100 gives a sizingRisk of 5 per
        // share. Mode 1 uses the stop distance: entry 50 and stop 48 on shares give 2. riskValue
        // is not changed in mode 1.
        if (typed.riskMode == 0) {
            e.riskValue = typed.riskValue;
            e.sizingRisk = std::fabs(typed.riskValue);
            if (InUnits(a))
                e.sizingRisk /= a.lotSize;
        } else {
            e.sizingRisk = std::fabs(typed.stopPrice - typed.entryPrice) * Factor(a);
            e.stopPrice = typed.stopPrice;
        }
    }
    if (entryEnabled)
        e.entryPrice = typed.entryPrice;
    if (atrEnabled)
        e.atr = typed.atr;
    // Only a change to excluded clears the result, so storing an already excluded member again
    // leaves its fields as they are.
    if (newlyExcluded) {
        e.showResult = 0;
        e.newSize = 0;
        e.newCost = 0.0;
    }
}

double PortTradeSizeModel::openCost(int i) const
{
    const MemberTradeEntry& e = entries_[i];
    if (!e.openTrade)
        return 0.0;
    const AnalysisSettings& a = member(i).analysis;
    // For shares, the cost is a margin percent of the position value. Example: 30% x 50 x 200
    // shares = 3000. For contracts, it is the initial margin per contract.
    return a.vehicle != 0 ? a.minMarginPercent * 0.01 * e.entryPrice * e.openSize
                          : e.openSize * a.initialMargin;
}

double PortTradeSizeModel::totalOpenCost() const
{
    double t = 0.0;
    for (int i = 0; i < count(); ++i)
        t += openCost(i);
    return t;
}

void PortTradeSizeModel::Calculate()
{
    const int n = count();
    // Results are cleared first, so an early return leaves no stale sizes behind.
    for (MemberTradeEntry& e : entries_) {
        e.showResult = 0;
        e.newSize = 0;
        e.newCost = 0.0;
    }
    // The negated test also rejects a NaN equity.
    if (!(equity > 0.0) || n == 0)
        return;
    // These are parallel vectors indexed by member. The engine fills sizes, margins and the
    // portfolio skip and adjust vectors from the risk, entry, ATR and exclude inputs.
    std::vector<int32_t> sizes(n), exclude(n), pDepSkip(n), pCrossSkip(n);
    std::vector<double> risk(n), entry(n), atr(n), margins(n), pDepAdj(n), pCrossAdj(n);
    for (int i = 0; i < n; ++i) {
        risk[i] = entries_[i].sizingRisk;
        entry[i] = entries_[i].entryPrice;
        atr[i] = std::fabs(entries_[i].atr);
        exclude[i] = entries_[i].excluded;
    }
    portfolio_.GetNextTradeSizes(sizes, risk, equity, entry, atr, margins, exclude, pDepSkip,
                                 pCrossSkip, pDepAdj, pCrossAdj, totalOpenCost());
    for (int i = 0; i < n; ++i) {
        MemberTradeEntry& e = entries_[i];
        // A result is shown only for members that are not excluded and whose method, if it sizes
        // by risk, was given a risk.
        const int method = memberMethod(i);
        e.showResult =
            !e.excluded && !((method == kPSFixedRisk || method == kPSProfitRisk) && !e.riskGiven);
        if (e.excluded)
            continue;
        e.newSize = sizes[i];
        e.newCost = margins[i];
        // The member's own dependency and crossover outcomes are read from the member after the
        // engine call, not from the returned vectors.
        const MarketSystem& ms = member(i);
        e.dependencySkip = ms.dependencySkip;
        e.crossoverSkip = ms.crossoverStop;
        e.dependencyAdjust = ms.dependencyAdjustment;
        e.crossoverAdjust = ms.crossoverAdjustment;
        e.portDependencySkip = pDepSkip[i];
        e.portCrossoverSkip = pCrossSkip[i];
        e.portDependencyAdjust = pDepAdj[i];
        e.portCrossoverAdjust = pCrossAdj[i];
    }
}

std::string PortTradeSizeModel::MemberTitle(int i) const
{
    char buf[32];
    // Example: member 0 gets the prefix "(1) " followed by its file name.
    std::snprintf(buf, sizeof buf, "(%d) ", i + 1);
    std::string title(buf);
    title.append(PathFileName(portfolio_.settings.Member(i).path));
    return title;
}

std::string PortTradeSizeModel::RiskLabel(int i) const
{
    const AnalysisSettings& a = member(i).analysis;
    const std::string sym = GetLocaleCurrencySymbol(member(i).accountLcid);
    return "(" + sym +
        (InUnits(a)           ? " per unit):"
             : a.vehicle != 0 ? " per share):"
                              : " per contract):");
}

bool PortTradeSizeModel::AtrEnabled(int i) const
{
    // An ATR input is offered only to included members that size by percent volatility.
    return !entries_[i].excluded && memberMethod(i) == kPSPercentVolatility;
}

std::string PortTradeSizeModel::EquityLabel() const
{
    return "Current Equity (" + GetLocaleCurrencySymbol(portfolio_.combined.accountLcid) + "):";
}

// Builds one row per member, then blank separator rows (twelve empty cells) and the labelled total
// rows. The totals sum only members whose results are shown.
std::vector<std::vector<std::string>> PortTradeSizeModel::GridRows() const
{
    std::vector<std::vector<std::string>> rows;
    const Lcid total = portfolio_.combined.accountLcid;
    double newCost = 0, comm = 0, posRisk = 0, posValue = 0;
    bool anyResult = false, anyExcluded = false;
    for (int i = 0; i < count(); ++i) {
        const MemberTradeEntry& e = entries_[i];
        MarketSystem& ms = member(i);
        const Lcid lcid = ms.accountLcid;
        const AnalysisSettings& a = ms.analysis;
        std::vector<std::string> r(kPortTradeSizeColumns);
        r[0] = std::to_string(i + 1);
        r[1] = PathFileName(portfolio_.settings.Member(i).path);
        // Open cost does not depend on Calculate, so it is filled for every member.
        r[9] = Money(openCost(i), lcid);
        // An excluded member shows "NA" even when an earlier Calculate gave
        // it a row.
        if (e.excluded) {
            anyExcluded = true;
            for (int c : {2, 3, 4, 5, 6, 7, 8, 10, 11})
                r[c] = "NA";
        } else if (e.showResult) {
            anyResult = true;
            r[2] = RuleCell(e.dependencySkip, e.dependencyAdjust);
            r[3] = RuleCell(e.crossoverSkip, e.crossoverAdjust);
            r[4] = RuleCell(e.portDependencySkip, e.portDependencyAdjust);
            r[5] = RuleCell(e.portCrossoverSkip, e.portCrossoverAdjust);
            r[6] = FormatLocaleNumber(e.newSize, false, false, lcid);
            r[6].append(a.vehicle != 0 ? " shr" : " con");
            r[7] = e.riskGiven ? Money(e.newSize * e.sizingRisk, lcid) : "NA";
            const double value = Factor(a) * e.entryPrice * e.newSize;
            r[8] = Money(value, lcid);
            r[10] = Money(e.newCost, lcid);
            double slippage = 0, commission = 0;
            // Only the commission output is used. The profit NetTradeProfit returns is ignored,
            // and the slippage is discarded.
            ms.NetTradeProfit(std::max(ms.sequence.orderLength, 0), e.newSize, 0.0, 0, e.entryPrice,
                              1, slippage, commission);
            r[11] = Money(commission, lcid);
            newCost += e.newCost;
            comm += commission;
            if (e.riskGiven)
                posRisk += e.newSize * e.sizingRisk;
            posValue += value;
        } else {
            // These are members with no result yet, such as before the first Calculate or when a
            // risk-based method was given no risk.
            for (int c : {2, 3, 4, 5, 6, 7, 8, 10, 11})
                r[c].assign(1, '?');
        }
        rows.push_back(std::move(r));
    }
    // When no member has a result or is excluded, every total except the open cost reads "?".
    const bool unknown = !anyResult && !anyExcluded;
    auto value = [&](double v) { return unknown ? std::string("?") : Money(v, total); };
    auto row = [&](const char* label, int column, const std::string& text) {
        std::vector<std::string> r(kPortTradeSizeColumns);
        if (label) {
            r[1] = label;
            r[column] = text;
        }
        rows.push_back(std::move(r));
    };
    const double open = totalOpenCost();
    row(nullptr, 0, {});
    row("Total Open Cost/Margin:", 9, Money(open, total));
    row("Total New Cost/Margin:", 10, value(newCost));
    row("Total Cost/Margin:", 10, value(newCost + open));
    row(nullptr, 0, {});
    row("Total New Comm&Fees:", 11, value(comm));
    row(nullptr, 0, {});
    row("Total Position Risk:", 7, value(posRisk));
    row("Total Position Value:", 8, value(posValue));
    // Example: equity 100000, new cost 20000, open cost 5000 and commission 50 leave 74950.
    row("Available Equity:", 8, value(equity - (newCost + open) - comm));
    return rows;
}

} // namespace keq::tools
