#pragma once
// The results an analysis keeps until its settings change: every settings
// sheet that writes new settings clears their flags.

namespace keq {
class Analysis;
}

namespace keq::dlg {

// Clears the Monte Carlo, significance-test and runs-test results flags.
void ClearResultsFlags(Analysis& a);

} // namespace keq::dlg
