#pragma once
// The rows of the summary pane of a market-system document: a caption and
// three parallel lists (label, value, description). No markup.
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

class Analysis;
class MarketSystem;

// The summary pane's three lists, appended to a row at a time.
class SummaryRowWriter {
public:
    SummaryRowWriter(std::vector<std::string>& labels, std::vector<std::string>& values,
                     std::vector<std::string>& descriptions)
        : labels_(labels), values_(values), descriptions_(descriptions)
    {
    }
    void Row(std::string label, std::string value, std::string description);
    // "In Effect" for crossover rules and for dependency rules, when any is on.
    void RuleRows(const Analysis& a);
    void StartingEquityRow(double equity, Lcid lcid);
    // One row per metric of `metrics` of the all-trades statistics of `a`;
    // numbers outside 0..104 are skipped.
    void MetricRows(const Analysis& a, const std::vector<int>& metrics, Lcid lcid);

private:
    std::vector<std::string>& labels_;
    std::vector<std::string>& values_;
    std::vector<std::string>& descriptions_;
};

// Replaces the caption and appends the rows: the sizing method and its
// parameters, the options in force, the starting equity, then one row per
// metric of `metrics` (numbers outside 0..104 are skipped).
void BuildSummaryRows(const MarketSystem& system, const std::string& title,
                      const std::vector<int>& metrics, std::string& caption,
                      std::vector<std::string>& labels, std::vector<std::string>& values,
                      std::vector<std::string>& descriptions);

} // namespace keq
