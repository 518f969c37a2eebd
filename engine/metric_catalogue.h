#pragma once
// The fixed catalogue of the 105 performance metrics (QWMetric 0..104):
// short name, description and display form of each. The summary pane, the
// reports, the metric chooser, Monte Carlo analysis and the optimisation
// objectives all address it by metric number.
#include <string_view>

namespace keq {

// How a metric value is shown.
enum class MetricForm {
    Money,           // locale currency text with the locale's decimals
    NegativeMoney,   // money of -|v|: a drawdown always reads as a loss
    Number,          // four significant digits
    Percent,         // four significant digits followed by "%"
    AbsolutePercent, // percent of |v|
    Count,           // locale number text without decimals
    CountOrNumber,   // count when v - trunc(v) < 2^-23, else number
    Duration,        // elapsed-time text of |v| days
    Date,            // the value as a date-time in the locale's form
};

struct MetricInfo {
    std::string_view name;
    std::string_view description;
    MetricForm form;
};

constexpr int kMetricCatalogueSize = 105;

// The catalogue entry of metric `id`, or nullptr outside 0..104.
const MetricInfo* FindMetricInfo(int id);

// Display form of metric `id`; Money for ids outside the catalogue.
MetricForm GetMetricForm(int id);

} // namespace keq
