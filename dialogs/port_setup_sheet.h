#pragma once
// "Portfolio Setup": the portfolio's member files, reload interval,
// combined settings and Monte Carlo values. Apply and OK write them into
// the document's portfolio through ApplyPortSetup; Cancel after an Apply
// restores the portfolio as it was when the sheet opened.
#include <QString>
#include <functional>
#include <memory>

#include "dialogs/core/port_setup_values.h"
#include "dialogs/settings_sheet.h"
#include "dialogs/setup_effects.h"

namespace keq {
class Portfolio;
}

namespace keq::ui {

class PortfolioDocument;

class PortSetupSheet : public SettingsSheet {
    Q_OBJECT
public:
    // `openFile` opens a member as a document (the "Open File(s)" button);
    // without one the button stays disabled.
    PortSetupSheet(PortfolioDocument& doc, std::function<void(const QString&)> openFile = {},
                   QWidget* parent = nullptr);
    ~PortSetupSheet() override;

    const dlg::PortSetupValues& values() const { return values_; }
    const dlg::PortSetupMarks& marks() const { return marks_; }

protected:
    bool applySettings() override;
    void onOk() override;
    void onCancel() override;
    void setCancelFlag() override;

private:
    void releaseBusy();

    PortfolioDocument& doc_;
    dlg::PortSetupValues values_;
    dlg::PortSetupMarks marks_;
    dlg::TradeRangeAtOpening range_;
    std::unique_ptr<Portfolio> backup_;
    ChartScale opening_;
    bool setBusy_ = false;
};

// Command 32872. `openFile` as above.
void RunPortfolioSetupSheet(PortfolioDocument& doc, QWidget* parent,
                            std::function<void(const QString&)> openFile = {});

} // namespace keq::ui
