#pragma once
// The significance-test (t-test of the average trade) and dependency
// (runs test) reports of a market system, from the results stored in its
// analysis. Numbers use fixed printf forms, not the account locale.
#include <string>
#include <vector>

namespace keq {

class Analysis;

void BuildSignificanceTestReport(const Analysis& analysis, std::vector<std::string>& lines);
// The sliding-window table reads at most windowCount entries of each
// window array (and never past their size); a table without rows still
// gets its closing code.
void BuildDependencyReport(const Analysis& analysis, std::vector<std::string>& lines);

} // namespace keq
