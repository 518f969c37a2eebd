#pragma once
// "Analysis Setup": the sheet of a market system's account, input, options
// and Monte Carlo settings. Its pages edit a SetupValues; Apply and OK
// write it into the system through ApplySetupValues, and Cancel after an
// Apply takes back what the Applies changed.
#include "dialogs/core/setup_values.h"
#include "dialogs/settings_sheet.h"
#include "dialogs/setup_effects.h"
#include "engine/market_system.h"

namespace keq::ui {

class MarketSystemDocument;

class SetupSheet : public SettingsSheet {
    Q_OBJECT
public:
    enum Page { kInputDataPage = 0, kAccountPage = 1, kOptionsPage = 2, kMonteCarloPage = 3 };

    // Opens at the document's remembered page.
    SetupSheet(MarketSystemDocument& doc, QWidget* parent = nullptr);
    ~SetupSheet() override;

    const dlg::SetupValues& values() const { return values_; }
    const dlg::SetupMarks& marks() const { return marks_; }

protected:
    bool applySettings() override;
    void onOk() override;
    void onCancel() override;
    void setCancelFlag() override;

private:
    MarketSystemDocument& doc_;
    dlg::SetupValues values_;
    dlg::SetupMarks marks_;
    MarketSystem backup_;
    ChartScale opening_;
};

// Command 157: the sheet over the document, modal. The document remembers
// the page that was active when the sheet closed with OK.
void RunAnalysisSetupSheet(MarketSystemDocument& doc, QWidget* parent);

} // namespace keq::ui
