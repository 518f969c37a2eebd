/*
 * Writes the two sizing-rule records to an archive, reads them back, and compares them field by
 * field. Each Serialize passes every field in a fixed order through io overloads that write when
 * the archive is storing and read otherwise, so one function defines the layout in both
 * directions. Reordering, adding or removing a call changes that layout, and archives written
 * before the change would then be read into the wrong fields. Each operator== checks the same
 * fields that its Serialize streams.
 */
#include "engine/rule_settings.h"

#include "platform/archive.h"

namespace keq {

namespace {

// One function serves both directions, and the field's type picks the int32 or double overload. A
// field's declared type therefore fixes its width in the archive.
void io(Archive& ar, int32_t& v)
{
    if (ar.isStoring())
        ar.writeInt32(v);
    else
        v = ar.readInt32();
}

void io(Archive& ar, double& v)
{
    if (ar.isStoring())
        ar.writeDouble(v);
    else
        v = ar.readDouble();
}

} // namespace

// This call order is the on-disk order of the record; any change here must be matched in
// operator== and will make older archives be read into the wrong fields.
void DependRules::Serialize(Archive& ar)
{
    io(ar, type);
    io(ar, lossType);
    io(ar, skipWinCount);
    io(ar, skipWinTrades);
    io(ar, skipLossCount);
    io(ar, skipLossTrades);
    io(ar, unitsWinCount);
    io(ar, unitsWinDecrease);
    io(ar, unitsWinChange);
    io(ar, pctWinCount);
    io(ar, pctWinDecrease);
    io(ar, pctWinChange);
    io(ar, unitsLossCount);
    io(ar, unitsLossDecrease);
    io(ar, unitsLossChange);
    io(ar, pctLossCount);
    io(ar, pctLossDecrease);
    io(ar, pctLossChange);
    io(ar, addLossCount);
    io(ar, addLossUnits);
}

// Compares the same 20 fields that Serialize streams, each with plain ==. A field added to
// Serialize needs adding here too.
bool DependRules::operator==(const DependRules& o) const
{
    return type == o.type && lossType == o.lossType && skipWinCount == o.skipWinCount &&
        skipWinTrades == o.skipWinTrades && skipLossCount == o.skipLossCount &&
        skipLossTrades == o.skipLossTrades && unitsWinCount == o.unitsWinCount &&
        unitsWinDecrease == o.unitsWinDecrease && unitsWinChange == o.unitsWinChange &&
        pctWinCount == o.pctWinCount && pctWinDecrease == o.pctWinDecrease &&
        pctWinChange == o.pctWinChange && unitsLossCount == o.unitsLossCount &&
        unitsLossDecrease == o.unitsLossDecrease && unitsLossChange == o.unitsLossChange &&
        pctLossCount == o.pctLossCount && pctLossDecrease == o.pctLossDecrease &&
        pctLossChange == o.pctLossChange && addLossCount == o.addLossCount &&
        addLossUnits == o.addLossUnits;
}

// This call order is the archive layout for the profit and loss rules: the on/off and decrease
// flags first, then the period, the change settings and the thresholds.
void ProfitLossRules::Serialize(Archive& ar)
{
    io(ar, profitOn);
    io(ar, lossOn);
    io(ar, profitDecrease);
    io(ar, lossDecrease);
    io(ar, profitPeriod);
    io(ar, lossPeriod);
    io(ar, profitChangeIsPercent);
    io(ar, profitChangeUnits);
    io(ar, profitChangePercent);
    io(ar, lossChangeIsPercent);
    io(ar, lossChangeUnits);
    io(ar, lossChangePercent);
    io(ar, profitThresholdIsPercent);
    io(ar, profitThresholdAmount);
    io(ar, profitThresholdPercent);
    io(ar, lossThresholdIsPercent);
    io(ar, lossThresholdAmount);
    io(ar, lossThresholdPercent);
}

// Compares the same 18 fields that Serialize streams, each with plain ==, so the two lists must be
// edited together.
bool ProfitLossRules::operator==(const ProfitLossRules& o) const
{
    return profitOn == o.profitOn && lossOn == o.lossOn && profitDecrease == o.profitDecrease &&
        lossDecrease == o.lossDecrease && profitPeriod == o.profitPeriod &&
        lossPeriod == o.lossPeriod && profitChangeIsPercent == o.profitChangeIsPercent &&
        profitChangeUnits == o.profitChangeUnits && profitChangePercent == o.profitChangePercent &&
        lossChangeIsPercent == o.lossChangeIsPercent && lossChangeUnits == o.lossChangeUnits &&
        lossChangePercent == o.lossChangePercent &&
        profitThresholdIsPercent == o.profitThresholdIsPercent &&
        profitThresholdAmount == o.profitThresholdAmount &&
        profitThresholdPercent == o.profitThresholdPercent &&
        lossThresholdIsPercent == o.lossThresholdIsPercent &&
        lossThresholdAmount == o.lossThresholdAmount &&
        lossThresholdPercent == o.lossThresholdPercent;
}

} // namespace keq
