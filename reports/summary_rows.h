#pragma once
// The rows of the summary pane of a market-system document: a caption and
// three parallel lists (label, value, description). No markup.
#include <string>
#include <vector>

namespace keq {

class MarketSystem;

// Replaces the caption and appends the rows: the sizing method and its
// parameters, the options in force, the starting equity, then one row per
// metric of `metrics` (numbers outside 0..104 are skipped).
void BuildSummaryRows(const MarketSystem& system, const std::string& title,
                      const std::vector<int>& metrics, std::string& caption,
                      std::vector<std::string>& labels, std::vector<std::string>& values,
                      std::vector<std::string>& descriptions);

} // namespace keq
