#pragma once
// Customize (command 32900): the buttons of each customisable toolbar,
// chosen from every item that can stand on one, added, removed, moved up
// and down, with separators, and reset to the toolbar's first order. The
// caller applies the arrangements when the dialog ends with OK.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <map>
#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace keq::ui {

// One item that can stand on a toolbar: a command, or a control that is a
// single widget and so stands on one toolbar at a time.
struct ToolbarItemInfo {
    int id = 0;
    QIcon icon;
    QString text;
    QString tip;
    bool control = false;
};

struct ToolbarArrangement {
    QString name;
    std::vector<int> items;    // 0 = separator
    std::vector<int> defaults; // the first order, for Reset
};

class ToolbarCustomizeDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        kToolbarBox = 2300,
        kCommandList = 2301,
        kButtonList = 2302,
        kAdd = 127,
        kRemove = 312,
        kMoveUp = 314,
        kMoveDown = 315,
        kSeparator = 2303,
        kReset = 2304,
    };

    ToolbarCustomizeDlg(std::vector<ToolbarItemInfo> pool, std::vector<ToolbarArrangement> bars,
                        QWidget* parent = nullptr);

    // The arrangements as edited, in the order given.
    std::vector<std::vector<int>> arrangements() const;

    void selectToolbar(int index);
    void onAdd();
    void onRemove();
    void onMove(int step);
    void onSeparator();
    void onReset();

private:
    std::vector<int>& items() { return bars_[static_cast<size_t>(current_)].items; }
    bool standsAnywhere(int id) const;
    void fill(int selectRow);
    void updateButtons();
    int buttonRow() const;
    int insertRow() const;

    std::vector<ToolbarItemInfo> pool_;
    std::map<int, size_t> byId_;
    std::vector<ToolbarArrangement> bars_;
    int current_ = 0;
    QComboBox* toolbarBox_;
    QTreeWidget* commands_;
    QTreeWidget* buttons_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* separator_;
};

} // namespace keq::ui
