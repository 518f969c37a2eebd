/*
 * Zeroes the three results flags that a settings change makes stale.
 */
#include "dialogs/core/results_flags.h"

#include "engine/analysis.h"

namespace keq::dlg {

void ClearResultsFlags(Analysis& a)
{
    a.runsTestDone = 0;
    a.tTestDone = 0;
    a.monteCarloValid = 0;
}

} // namespace keq::dlg
