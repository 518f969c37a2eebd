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
#include "gui/sheet_fake_analysis_document.h"
#include "platform/message_box_recorder.h"
#include "support/market_system_fixtures.h"

namespace keq::ui::testing {

class FakeSystemDocument : public FakeAnalysisDocument<MarketSystemDocument> {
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
    MarketSystem& system() override { return ms; }
    KEQ2ChartFormat& chartFormatRecord() override { return chart; }

    MarketSystem ms;
    KEQ2ChartFormat chart;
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
