#pragma once
// Documents for the settings-sheet tests: the interfaces the sheets use,
// over a market system built in memory, counting what the sheets ask of
// the document.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <memory>

#include "charts/core/chart_format.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "platform/message_box_recorder.h"
#include "support/market_system_fixtures.h"

namespace keq::ui::testing {

class FakeSystemDocument : public MarketSystemDocument {
public:
    FakeSystemDocument()
    {
        test::LoadDatedFuturesTrades(ms, 200, -600);
        ms.accountLcid = kLcidEnglishUS;
        ms.fileLcid = kLcidEnglishUS;
        ms.name = "ES";
    }
    std::string documentTitle() const override { return "ES.keq"; }
    std::string documentPath() const override { return "/tmp/ES.keq"; }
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
    MarketSystem& system() override { return ms; }
    KEQ2ChartFormat& chartFormatRecord() override { return chart; }

    MarketSystem ms;
    KEQ2ChartFormat chart;
    int modifiedMarks = 0;
    int viewUpdates = 0;
    int setupPage = 0, dependencyPage = 0, formatPage = 0, sizingPage = 0;
    int redrawOnly = 0, reloadChanged = 0, refreshPanes = 0, showMonteCarlo = 0;
    std::vector<int32_t> metrics;
};

// Installs a message-box recorder for the life of a test.
class RecordedBoxes {
public:
    RecordedBoxes() : rec_(std::make_shared<MessageBoxRecorder>())
    {
        prev_ = SetMessageBoxService(rec_);
    }
    ~RecordedBoxes() { SetMessageBoxService(prev_); }
    MessageBoxRecorder& operator*() { return *rec_; }
    MessageBoxRecorder* operator->() { return rec_.get(); }

private:
    std::shared_ptr<MessageBoxRecorder> rec_;
    std::shared_ptr<MessageBoxService> prev_;
};

// The control with `id` on page `page` of a sheet.
template <class W>
W* PageControl(QTabWidget* tabs, int page, int id)
{
    tabs->setCurrentIndex(page);
    return tabs->widget(page)->findChild<W*>(ControlName(id));
}

// Types into a line edit as the user does (textEdited fires).
inline void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->del();
    edit->insert(text);
}

} // namespace keq::ui::testing
