#pragma once
// "Set Date Range": the first and last exit dates and, optionally, an
// average trade length for spreading the trade editor's dates.
#include <QDialog>

#include "dialogs/tools/core/trade_working_list.h"
#include "platform/ole_date.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace keq::ui {

class SetDateRangeDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kStartDate = 1431,
        kEndDate = 1432,
        kSpecifyLength = 1433,
        kLength = 1604,
        kUnit = 1516,
    };
    static constexpr int kWidthDlu = 273;
    static constexpr int kHeightDlu = 111;
    static constexpr const char* kIntro =
        "Set the date range for the list of trades by selecting the exit date of the first "
        "trade and the exit date of the last trade in the list. Optionally select the average "
        "length of trades in the list.";

    // The date controls open on start and end (the dates that apply when
    // they are left untouched).
    SetDateRangeDlg(const OleDate& start, const OleDate& end, const tools::DateRangeChoice& choice,
                    QWidget* parent = nullptr);

    OleDate startDate() const { return start_; }
    OleDate endDate() const { return end_; }
    tools::DateRangeChoice choice() const { return choice_; }

    void accept() override;

private:
    void enableLength();

    OleDate start_, end_;
    tools::DateRangeChoice choice_;
    QDateEdit* startEdit_ = nullptr;
    QDateEdit* endEdit_ = nullptr;
    QCheckBox* specify_ = nullptr;
    QLineEdit* length_ = nullptr;
    QComboBox* unit_ = nullptr;
};

} // namespace keq::ui
