#pragma once
// Performance statistics of one equity run of a market system: one value per
// metric of the fixed catalogue (QWMetric 0..104) plus the period tables.
//
// Units of the values: amounts in the account currency, percentages in
// percent (5 means 5 %), durations in days, dates as OLE date values (days
// since 30 December 1899), counts as doubles.
//
// The catalogue (name, description and display form of every metric) lives
// with the record because every reader addresses it by metric number.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "platform/ole_date.h"

namespace keq {

class Archive;

// Metric number, 0..104. Lists of metrics (summary pane, objectives) store
// these integers.
using QWMetric = int;
constexpr int kMetricCount = 105;

// One row of a period table. Net profit and return of a row are not stored:
// net profit = endEquity - addWith - previous row's endEquity (the starting
// equity of the run before the first row), return % = net profit * 100 /
// previous endEquity.
struct PeriodRes {
    double endEquity = 0.0;    // account equity at the end of the period
    double maxDD = 0.0;        // largest closed-trade drawdown in the period, currency
    double maxDDPct = 0.0;     // largest drawdown, percent of the in-period peak
    double trades = 0.0;       // taken trades in the period
    double winPct = 0.0;       // winners * 100 / trades; 0 when trades < 1
    double profitFactor = 0.0; // gross profit / |gross loss|; 100 with no loss, 0 with no profit
    double sharpe = 0.0;       // annual rows only: Sharpe ratio of the year's monthly returns
    OleDate periodEnd;         // end of the period (null after Reset)
    double addWith = 0.0;      // additions (+) and withdrawals (-) booked in the period

    void Reset() { *this = PeriodRes(); }
};

// Rows nothing in the system fills; kept so the record stays whole.
struct TradeTimeRes {
    double valueA = 0.0;
    double valueB = 0.0;
    OleDate tradeTime;
};

class PerfStats {
public:
    // Empty value array: the record is defined only after Reset, and
    // GetMetric throws until then.
    PerfStats() = default;

    // hasTrades 0; tables emptied; tags 240/208/260; 105 zero values;
    // extraA/extraB zero.
    void Reset();

    // Equal when, in this order: values (same count, each equal as doubles,
    // so a NaN never equals), hasTrades, annual rows (all fields), monthly,
    // weekly and daily rows (all but sharpe), tradeTimes, extraA/extraB.
    // The tags take no part.
    bool operator==(const PerfStats& o) const;
    bool operator!=(const PerfStats& o) const { return !(*this == o); }

    // Bounds-checked against the current value count; throw
    // std::invalid_argument outside it (also before the first Reset).
    double GetMetric(int id) const;
    void SetMetric(int id, double value);

    // Catalogue text; empty for ids outside 0..104.
    static std::string GetMetricName(int id);
    static std::string GetMetricDescription(int id);

    // Display text of `value` as metric `id` in locale `lcid`; ids outside
    // 0..104 are shown as money.
    static std::string FormatMetricValue(int id, double value, Lcid lcid);
    // FormatMetricValue of the stored value; throws as GetMetric.
    std::string GetMetricText(int id, Lcid lcid) const;

    // Writes nothing. Loading resets the record and, for documents of
    // version 10000 and 20000 only, reads the 48 stored doubles into
    // metrics 0-9, 11-46, 52 and 56.
    void Serialize(Archive& ar);

    std::vector<double> values;
    int32_t hasTrades = 0;
    std::vector<TradeTimeRes> tradeTimes;
    std::array<double, 7> extraA{};
    std::array<double, 7> extraB{};
    std::vector<PeriodRes> annual;
    std::vector<PeriodRes> monthly;
    int32_t monthlyTag = 0;
    std::vector<PeriodRes> weekly;
    int32_t weeklyTag = 0;
    std::vector<PeriodRes> daily;
    int32_t dailyTag = 0;
};

} // namespace keq
