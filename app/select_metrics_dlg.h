#pragma once
// "Change Summary Pane Metrics": which of the 105 statistics the summary
// pane shows, and in which order. MetricChooser holds the two lists and
// their moves; the dialog shows it.
#include <QDialog>
#include <QListWidget>
#include <cstdint>
#include <vector>

class QPushButton;

namespace keq::app {

class MetricChooser {
public:
    static constexpr int32_t kMetricCount = 105;

    explicit MetricChooser(const std::vector<int32_t>& current);

    const std::vector<int32_t>& available() const { return available_; }
    const std::vector<int32_t>& selected() const { return selected_; }

    // Moves the available metrics at `rows` (ascending) into the selected
    // list in front of `current` (append when current < 0), in their order.
    // Returns the available row to select afterwards (-1 none).
    int add(const std::vector<int>& rows, int current);
    // Moves the selected metrics at `rows` to the end of the available list,
    // in their order. Returns the selected row to select afterwards.
    int remove(const std::vector<int>& rows);
    // Moves each selected row one up (down); a row whose neighbour is a
    // selected row that cannot move stays, so a block at the edge keeps its
    // order. Returns the rows to select afterwards.
    std::vector<int> moveUp(const std::vector<int>& rows);
    std::vector<int> moveDown(const std::vector<int>& rows);

private:
    std::vector<int32_t> available_;
    std::vector<int32_t> selected_;
};

// A list that selects the item under a right click before the context
// menu, so the menu acts on what the user pointed at.
class QWListBox : public QListWidget {
    Q_OBJECT
public:
    explicit QWListBox(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class SelectMetricsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthDlu = 323;
    static constexpr int kHeightDlu = 226;

    explicit SelectMetricsDlg(const std::vector<int32_t>& current, QWidget* parent = nullptr);

    // The dialog's result after OK.
    const std::vector<int32_t>& selected() const { return chooser_.selected(); }

    void onAdd();
    void onRemove();
    void onMoveUp();
    void onMoveDown();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fillLists();
    static std::vector<int> selectedRows(const QListWidget* list);

    MetricChooser chooser_;
    QWListBox* availableList_;
    QWListBox* selectedList_;
};

} // namespace keq::app
