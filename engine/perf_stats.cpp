/*
 * Implements the PerfStats record. Reset gives it 105 zero metric values, empty tables and its
 * default tags, and GetMetric and SetMetric check ids against whatever value array exists at the
 * time. The static name, description and format calls look each metric up in the catalogue through
 * FindMetricInfo and GetMetricForm. Serialize only ever loads: it resets first, then fills legacy
 * metrics for two document versions.
 */
#include "engine/perf_stats.h"

#include <cmath>
#include <stdexcept>

#include "engine/metric_catalogue.h"
#include "platform/archive.h"
#include "platform/date_text.h"
#include "trades/locale_number.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

constexpr int32_t kMonthlyTag = 240;
constexpr int32_t kWeeklyTag = 208;
constexpr int32_t kDailyTag = 260;

// Document versions whose market-system records still carried statistics,
// and the metrics their 48 stored values belong to, in stored order.
constexpr int kLegacyVersionA = 10000;
constexpr int kLegacyVersionB = 20000;
constexpr int kLegacyValueCount = 48;

// Ten ids 0-9, thirty-six ids 11-46, then 52 and 56 make exactly 48 entries, so every slot is
// filled and n ends at kLegacyValueCount.
constexpr std::array<int, kLegacyValueCount> LegacyMetricOrder()
{
    std::array<int, kLegacyValueCount> ids{};
    int n = 0;
    for (int id = 0; id <= 9; ++id)
        ids[n++] = id;
    for (int id = 11; id <= 46; ++id)
        ids[n++] = id;
    ids[n++] = 52;
    ids[n++] = 56;
    return ids;
}
constexpr std::array<int, kLegacyValueCount> kLegacyMetrics = LegacyMetricOrder();

// Doubles are compared with ==, so a NaN in any field makes two rows unequal. The sharpe field is
// skipped unless withSharpe is set, which only the annual table does.
bool SameRow(const PeriodRes& a, const PeriodRes& b, bool withSharpe)
{
    return a.endEquity == b.endEquity && a.maxDD == b.maxDD && a.maxDDPct == b.maxDDPct &&
        a.trades == b.trades && a.winPct == b.winPct && a.profitFactor == b.profitFactor &&
        (!withSharpe || a.sharpe == b.sharpe) && a.periodEnd == b.periodEnd &&
        a.addWith == b.addWith;
}

bool SameTable(const std::vector<PeriodRes>& a, const std::vector<PeriodRes>& b, bool withSharpe)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameRow(a[i], b[i], withSharpe))
            return false;
    return true;
}

// The negative test comes before the size_t cast, so an id of -1 is rejected rather than wrapping
// to a huge index. With the empty array of a default-built record, count is 0 and every id throws.
void CheckMetricIndex(int id, size_t count)
{
    if (id < 0 || static_cast<size_t>(id) >= count)
        throw std::invalid_argument("metric number " + std::to_string(id) + " out of range");
}

} // namespace

void PerfStats::Reset()
{
    hasTrades = 0;
    tradeTimes.clear();
    annual.clear();
    monthly.clear();
    monthlyTag = kMonthlyTag;
    weekly.clear();
    weeklyTag = kWeeklyTag;
    daily.clear();
    dailyTag = kDailyTag;
    // Sizing to kMetricCount is what makes ids 0..104 valid for GetMetric, SetMetric and the
    // legacy load below.
    values.assign(kMetricCount, 0.0);
    extraA.fill(0.0);
    extraB.fill(0.0);
}

bool PerfStats::operator==(const PerfStats& o) const
{
    if (values.size() != o.values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!(values[i] == o.values[i]))
            return false;
    if (hasTrades != o.hasTrades)
        return false;
    if (!SameTable(annual, o.annual, true) || !SameTable(monthly, o.monthly, false) ||
        !SameTable(weekly, o.weekly, false) || !SameTable(daily, o.daily, false))
        return false;
    if (tradeTimes.size() != o.tradeTimes.size())
        return false;
    for (size_t i = 0; i < tradeTimes.size(); ++i) {
        const TradeTimeRes& a = tradeTimes[i];
        const TradeTimeRes& b = o.tradeTimes[i];
        if (!(a.valueA == b.valueA && a.valueB == b.valueB && a.tradeTime == b.tradeTime))
            return false;
    }
    for (size_t i = 0; i < extraA.size(); ++i)
        if (!(extraA[i] == o.extraA[i]) || !(extraB[i] == o.extraB[i]))
            return false;
    return true;
}

double PerfStats::GetMetric(int id) const
{
    CheckMetricIndex(id, values.size());
    return values[static_cast<size_t>(id)];
}

void PerfStats::SetMetric(int id, double value)
{
    CheckMetricIndex(id, values.size());
    values[static_cast<size_t>(id)] = value;
}

std::string PerfStats::GetMetricName(int id)
{
    const MetricInfo* info = FindMetricInfo(id);
    return info ? std::string(info->name) : std::string();
}

std::string PerfStats::GetMetricDescription(int id)
{
    const MetricInfo* info = FindMetricInfo(id);
    return info ? std::string(info->description) : std::string();
}

std::string PerfStats::FormatMetricValue(int id, double value, Lcid lcid)
{
    // A fraction below the float epsilon (2^-23) counts as a whole number.
    constexpr double kWholeTolerance = 1.1920928955078125e-7;

    auto money = [&](double v) { return FormatLocaleNumber(v, true, true, lcid); };
    auto number = [&](double v) { return FormatSignificant(v, 4, lcid); };
    auto percent = [&](double v) { return FormatSignificant(v, 4, lcid) + "%"; };
    auto count = [&](double v) { return FormatLocaleNumber(v, false, false, lcid); };

    switch (GetMetricForm(id)) {
        case MetricForm::Money:
            return money(value);
        case MetricForm::NegativeMoney:
            // Money is always shown as a loss: 250 and -250 both display as -250.
            return money(-std::fabs(value));
        case MetricForm::Number:
            return number(value);
        case MetricForm::Percent:
            return percent(value);
        case MetricForm::AbsolutePercent:
            return percent(std::fabs(value));
        case MetricForm::Count:
            return count(value);
        case MetricForm::CountOrNumber:
            // For example, 3.0 leaves a fraction of 0 and shows as a count, while 3.25 leaves 0.25
            // and shows with four significant digits. A negative value leaves a fraction of zero
            // or below, so it always takes the count form.
            return value - std::trunc(value) < kWholeTolerance ? count(value) : number(value);
        case MetricForm::Duration:
            return FormatElapsedTime(std::fabs(value));
        case MetricForm::Date:
            return FormatDateText(OleDate(value), lcid, 0);
    }
    // Reached only when GetMetricForm returns a form none of the cases above handles.
    return money(value);
}

std::string PerfStats::GetMetricText(int id, Lcid lcid) const
{
    return FormatMetricValue(id, GetMetric(id), lcid);
}

void PerfStats::Serialize(Archive& ar)
{
    // Storing writes nothing, so a saved document carries no statistics from this record.
    if (ar.isStoring())
        return;
    Reset();
    const int version = ar.objectSchema();
    ar.setObjectSchema(version);
    // Any other version keeps the freshly reset record, with all 105 values at 0.
    if (version != kLegacyVersionA && version != kLegacyVersionB)
        return;
    // Reset has already sized values to 105, so the highest legacy id, 56, is in range. Metrics
    // not in the list, such as 10 and 47-51, stay 0.
    for (int id : kLegacyMetrics)
        values[static_cast<size_t>(id)] = ar.readDouble();
}

} // namespace keq
