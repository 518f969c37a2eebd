/*
 * Loads trade records from archives and names the trade types. Schema 20000 reads the full record.
 * Any other schema below 30000 reads only profit/loss and risk.
 */
#include "trades/trade.h"

#include <cmath>

#include "platform/archive.h"

namespace keq {

void Trade::Serialize(Archive& ar)
{
    const int version = ar.objectSchema();
    ar.setObjectSchema(version);
    // Storing writes nothing here, and schema 30000 or above reads nothing.
    if (ar.isStoring() || version >= 30000)
        return;
    if (version == 20000) {
        profitLoss = ar.readDouble();
        risk = ar.readDouble();
        entryPrice = ar.readDouble();
        exitPrice = ar.readDouble();
        stopPrice = ar.readDouble();
        size = ar.readInt32();
        direction = ar.readInt32();
        hasProfitLoss = ar.readInt32();
        hasRisk = ar.readInt32();
        hasEntryPrice = ar.readInt32();
        hasExitPrice = ar.readInt32();
        hasStopPrice = ar.readInt32();
        return;
    }
    profitLoss = ar.readDouble();
    risk = ar.readDouble();
    hasProfitLoss = 1;
    // Risk counts as present only when nonzero. For example 0.0 or -0.0 gives hasRisk 0.
    hasRisk = std::fabs(risk) > 0.0 ? 1 : 0;
}

std::string GetTradeTypeName(int32_t type)
{
    switch (type) {
        case TradeRegular:
            return "Regular";
        case TradeCostFee:
            return "Cost/Fee";
        case TradeAddWithAmount:
            return "Add/With Amt";
        case TradeAddWithPercent:
            return "Add/With Pct";
        default:
            // An unknown type gets the empty string.
            return {};
    }
}

} // namespace keq
