#pragma once
// "Trades File Format": the modal dialog in which the user describes the
// columns of a trade text file while looking at it. The grid shows the file
// split by the current delimiters; a click on a column heading gives the
// column its label. Presets fill the whole layout; layouts can be saved
// under a name and picked again. OK gives the layout and the file's locale.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/trades_file_format_state.h"
#include "trades/trade_file_layouts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace keq {
class MarketSystem;
}

namespace keq::ui {

class PreviewTableModel;

class TradesFileFormatDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kSkipFirst = 1342,
        kSkipCount = 1469, // the number box; its up-down arrows (1480) are part of it
        kSkipCountSpin = 1480,
        kLinesText = 1344,
        kMergeLines = 1479,
        kTab = 1487,
        kComma = 1492,
        kSpace = 1495,
        kSemicolon = 1496,
        kPresetList = 1517,
        kLocaleList = 1536,
        kGrid = 1340,
        kSaveFormat = 1635,
        kClearFormat = 1628,
    };
    static constexpr int kWidthDlu = 477;
    static constexpr int kHeightDlu = 237;

    // Picks a label among `names` with the popup at `globalPos`; the chosen
    // position, or nothing when cancelled.
    using LabelChooser =
        std::function<std::optional<int>(const QStringList& names, const QPoint& globalPos)>;

    // `system` gives the account locale of the line numbers. `useGiven`:
    // start from `given` instead of guessing from the extension. `lcid`: the
    // file's locale. Saved layouts come from `documentsFolder` (the user's
    // documents folder when empty).
    TradesFileFormatDlg(const MarketSystem& system, const std::string& path,
                        const TextFileFmt& given, int32_t useGiven, Lcid lcid,
                        QWidget* parent = nullptr, const std::string& documentsFolder = {});
    ~TradesFileFormatDlg() override;

    // After OK: the layout and the locale the user chose.
    const TextFileFmt& resultLayout() const { return state_.Result(); }
    Lcid localeId() const { return state_.ChosenLcid(); }

    const TradesFileFormatState& state() const { return state_; }
    QTableView* grid() const { return grid_; }

    // Replace the label popup and the save-file question (tests script them).
    void setLabelChooser(LabelChooser chooser) { chooseLabel_ = std::move(chooser); }
    void setSaveFileAsker(AskSaveFileName ask) { askSaveFile_ = std::move(ask); }

    // A click on the heading of grid column `column`.
    void clickHeading(int column);

public slots:
    void accept() override;

private:
    void buildControls(const QFont& dialogFont);
    void fillLocales();
    void fillPresets();
    void readControls();
    void loadControls();
    void rebuildPreview();
    void presetChosen(int item);
    void clearFormat();
    void saveFormat();

    TradesFileFormatState state_;
    TradeFileLayouts layouts_;
    LabelChooser chooseLabel_;
    AskSaveFileName askSaveFile_;
    PreviewTableModel* model_ = nullptr;
    bool previewShown_ = false;

    QCheckBox* skipFirst_ = nullptr;
    QSpinBox* skipCount_ = nullptr;
    QLabel* linesText_ = nullptr;
    QCheckBox* merge_ = nullptr;
    QCheckBox* tab_ = nullptr;
    QCheckBox* comma_ = nullptr;
    QCheckBox* space_ = nullptr;
    QCheckBox* semicolon_ = nullptr;
    QComboBox* presets_ = nullptr;
    QComboBox* locales_ = nullptr;
    QTableView* grid_ = nullptr;
    QPushButton* saveFormat_ = nullptr;
    QPushButton* clearFormat_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

} // namespace keq::ui
