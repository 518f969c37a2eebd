#include "reports/trade_tables_report.h"

#include <algorithm>
#include <cmath>

#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "platform/date_text.h"
#include "reports/markup.h"
#include "reports/report_numbers.h"

namespace keq {

namespace {

double At(const std::vector<double>& series, int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(series.size()) ? series[i] : 0.0;
}

const Trade* Slot(const Sequence& seq, int64_t k, int64_t bound)
{
    if (k < 0 || k >= bound || k >= static_cast<int64_t>(seq.trades.size()))
        return nullptr;
    return &seq.trades[static_cast<size_t>(k)];
}

std::string DateCell(const Trade* t, bool entry, const OleDate& now, Lcid lcid)
{
    return FormatDateText(t == nullptr ? now : entry ? t->entryDate : t->exitDate, lcid, 0);
}

std::string OrBlank(std::string text)
{
    return text.empty() ? std::string(" ") : text;
}

} // namespace

void BuildEquityTable(MarketSystem& system, std::vector<std::string>& lines, const OleDate& now)
{
    lines.clear();
    const Analysis& a = system.analysis;
    const Sequence& seq = system.sequence;
    const Lcid lcid = system.accountLcid;
    const int32_t capacity = std::max(seq.tradeCount, seq.riskCount);
    const int32_t points = system.pointCount;
    const bool lots = a.roundLots != 0;
    const std::string unit = lots ? "Unit" : a.vehicle != 0 ? "Share" : "Cntr";
    const std::string units = lots ? "Units" : a.vehicle != 0 ? "Shares" : "Contracts";
    const bool noParameter = a.psMethod == kPSNone || a.psMethod == kPSMaxPossible;

    lines.push_back("\\hEquity Table");
    std::string header = "\\t\\bTrade\\fSymbol\\fType\\fEntry Date\\fEntry Price\\fExit Date\\f"
                         "Exit Price\\fPL/" +
        unit + "\\fRisk/" + unit + "\\f" + EscapeMarkup(GetPSMethodColumnName(a)) + "\\f" + units +
        "\\fCosts\\fPos PL\\fMargin\\fDrawdown\\fEquity\\f";
    const int32_t n = std::max(seq.orderLength, 0);
    if (n == 0)
        header += "\\e";
    lines.push_back(std::move(header));

    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = seq.GetOrderAt(i);
        const Trade* trade = Slot(seq, t, capacity);
        // The run placed this position in the time slot firstIndex + i.
        const Trade* slot = Slot(seq, static_cast<int64_t>(seq.firstIndex) + i, seq.tradeCount);
        const bool regular = trade == nullptr || trade->tradeType == TradeRegular;

        double profit = 0, risk = 0, profitPerUnit = 0, riskPerUnit = 0;
        int32_t dataUnits = 0, profitNA = 0, riskNA = 0, unitsNA = 0, fromPrices = 0,
                riskFromPrices = 0;
        system.ComputeTradeResult(i, i < points ? system.GetEquityAt(i) : 0.0, profit, risk,
                                  dataUnits, profitPerUnit, riskPerUnit, profitNA, riskNA, unitsNA,
                                  fromPrices, riskFromPrices);
        const double perLot = lots ? a.lotSize : 1.0;

        std::string row = i == 0 ? "\\n" : "";
        row += CountText(i + 1, lcid) + "\\f";
        row += (trade == nullptr || trade->symbol.empty() ? std::string("     ")
                                                          : EscapeMarkup(trade->symbol)) +
            "\\f";
        row += GetTradeTypeName(trade == nullptr ? TradeRegular : trade->tradeType) + "\\f";
        row += DateCell(slot, true, now, lcid) + "\\f";
        row += (trade != nullptr && trade->hasEntryPrice
                    ? SignificantText(trade->currencyConv * trade->entryPrice, 7, lcid)
                    : std::string()) +
            "\\f";
        row += DateCell(slot, false, now, lcid) + "\\f";
        row += (trade != nullptr && trade->hasExitPrice
                    ? SignificantText(trade->currencyConv * trade->exitPrice, 7, lcid)
                    : std::string()) +
            "\\f";
        row += (profitNA ? std::string("NA")
                         : NumberText(regular ? profitPerUnit * perLot : profit, lcid)) +
            "\\f";
        row +=
            (riskNA ? std::string("NA") : NumberText(regular ? riskPerUnit * perLot : risk, lcid)) +
            "\\f";
        row +=
            (noParameter ? std::string("NA")
                         : RatioText(i <= points ? At(system.tradePSParameters, i) : 0.0, lcid)) +
            "\\f";
        int32_t size = i <= points ? system.GetUnitsAt(i) : 0;
        if (lots && a.lotSize > 0)
            size /= a.lotSize;
        row += CountText(size, lcid) + "\\f";
        const double costs = profitNA || !regular
            ? 0.0
            : At(system.tradeCommissions, i) + At(system.tradeSlippages, i);
        row += NumberText(costs, lcid) + "\\f";
        row += NumberText(i <= points ? At(system.tradeNetProfits, i) : 0.0, lcid) + "\\f";
        row += NumberText(At(system.tradeMargins, i), lcid) + "\\f";
        const bool point = i + 1 < points;
        row += CountText(point ? system.GetDrawdown(i + 1) : 0.0, lcid) + " (" +
            SignificantText(point ? system.GetPercentDrawdown(i + 1) : 0.0, 3, lcid) + ")\\f";
        row += NumberText(point ? system.GetEquityAt(i + 1) : 0.0, lcid) + "\\f";
        if (i == n - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
}

void BuildTradeDataTable(const MarketSystem& system, std::vector<std::string>& lines,
                         const OleDate& now)
{
    lines.clear();
    const Sequence& seq = system.sequence;
    const Lcid lcid = system.accountLcid;
    const int32_t c = std::max({seq.tradeCount, seq.riskCount, 0});
    lines.push_back("\\hTrade Data");
    std::string header = "\\t\\bSymbol\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\f"
                         "Stop Price\\fLong/Short\\fProfit/Loss\\fRisk\\fSize\\fATR\\fConv "
                         "Currency\\fType\\f";
    if (c == 0)
        header += "\\e";
    lines.push_back(std::move(header));
    for (int32_t k = 0; k < c; ++k) {
        const Trade* t = Slot(seq, k, c);
        const Trade* dated = Slot(seq, k, seq.tradeCount);
        const Trade* risked = Slot(seq, k, seq.riskCount);
        const double conv = t != nullptr ? t->currencyConv : 0.0;
        auto price = [&](int32_t given, double value) {
            return SignificantText(t != nullptr && given ? conv * value : 0.0, 7, lcid);
        };
        std::vector<std::string> cells = {
            t != nullptr ? EscapeMarkup(t->symbol) : std::string(),
            DateCell(dated, true, now, lcid),
            price(t != nullptr && t->hasEntryPrice, t != nullptr ? t->entryPrice : 0.0),
            DateCell(dated, false, now, lcid),
            price(t != nullptr && t->hasExitPrice, t != nullptr ? t->exitPrice : 0.0),
            price(t != nullptr && t->hasStopPrice, t != nullptr ? t->stopPrice : 0.0),
            std::to_string(t != nullptr ? t->direction : 0),
            NumberText(dated != nullptr && dated->hasProfitLoss ? dated->profitLoss : 0.0, lcid),
            NumberText(risked != nullptr && risked->hasRisk ? risked->risk : 0.0, lcid),
            std::to_string(t != nullptr ? t->size : 0),
            SignificantText(t != nullptr ? conv * t->atr : 0.0, 7, lcid),
            SignificantText(t == nullptr                ? 0.0
                                : std::fabs(conv) > 0.0 ? conv
                                                        : 1.0,
                            7, lcid),
            std::to_string(t != nullptr ? t->tradeType : 0),
        };
        std::string row = k == 0 ? "\\n" : "";
        for (std::string& cell : cells)
            row += OrBlank(std::move(cell)) + "\\f";
        if (k == c - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
}

} // namespace keq
