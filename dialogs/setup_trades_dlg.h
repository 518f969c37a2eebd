#pragma once
// "Data Source: Setup File of Trade Data": shows the trade file a market
// system is linked to and lets the user pick another file or edit the
// file's column layout. The dialog changes nothing in the system: after OK
// the caller reads the results below and applies them; after Cancel it
// changes nothing.
#include <QDialog>
#include <string>

#include "platform/locale_info.h"
#include "trades/text_file_fmt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace keq {
class MarketSystem;
}

namespace keq::ui {

class SetupTradesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kPath = 1607,
        kSelectNewFile = 1478,
        kEditFileFormat = 1444,
        kTradeDataLabel = 1651,
    };
    static constexpr int kWidthDlu = 335;
    static constexpr int kHeightDlu = 119;

    // Shown in the path field while the system has no linked file.
    static constexpr const char* kNoFileHint =
        "Use Select New File button to select file of trade data";

    // The system is only read, except that choosing a file goes through its
    // ChooseTradesFile (whose side effects the dialog undoes).
    explicit SetupTradesDlg(MarketSystem& system, QWidget* parent = nullptr);

    // Results, meaningful after OK.
    bool linked() const { return linked_; }
    const std::string& path() const { return path_; }
    const TextFileFmt& layout() const { return layout_; }
    bool hasContent() const { return hasContent_; }
    bool formatChanged() const { return formatChanged_; }
    Lcid fileLcid() const { return fileLcid_; }

    // The button handlers, also called by tests.
    void selectNewFile();
    void editFileFormat();

private:
    void showPath();

    MarketSystem& system_;
    bool linked_ = false;
    std::string path_;
    TextFileFmt layout_;
    bool hasContent_ = false;
    bool formatChanged_ = false;
    Lcid fileLcid_;

    QLineEdit* pathEdit_ = nullptr;
    QPushButton* selectNewFile_ = nullptr;
    QPushButton* editFileFormat_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace keq::ui
