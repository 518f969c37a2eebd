#pragma once
// What both fake documents of the settings-sheet tests share: the flags,
// remembered pages and update calls of an analysis document, counting what
// the sheets ask of it. `Interface` is the document kind the sheet takes.
#include <cstdint>
#include <vector>

#include "framework/document_interfaces.h"

namespace keq::ui::testing {

template <class Interface>
class FakeAnalysisDocument : public Interface {
public:
    void markModified() override { ++modifiedMarks; }
    void updateViews() override { ++viewUpdates; }
    void postFrameRefresh() override { }
    int& setupPageIndex() override { return setupPage; }
    int& dependencyPageIndex() override { return dependencyPage; }
    int& formatPageIndex() override { return formatPage; }
    int& positionSizingPageIndex() override { return sizingPage; }
    int& redrawOnlyFlag() override { return redrawOnly; }
    int& reloadChangedFlag() override { return reloadChanged; }
    int& refreshPanesFlag() override { return refreshPanes; }
    int& showMonteCarloResultsFlag() override { return showMonteCarlo; }
    std::vector<int32_t>& summaryMetricList() override { return metrics; }

    int modifiedMarks = 0;
    int viewUpdates = 0;
    int setupPage = 0, dependencyPage = 0, formatPage = 0, sizingPage = 0;
    int redrawOnly = 0, reloadChanged = 0, refreshPanes = 0, showMonteCarlo = 0;
    std::vector<int32_t> metrics;
};

} // namespace keq::ui::testing
