#pragma once
// The area that shows one laid-out report of a window, with scroll bars
// that follow the report's own scroll state: each report keeps its offsets
// and positions, so switching between reports keeps each one's place.
#include <QAbstractScrollArea>
#include <vector>

namespace keq {
class Report;
}

namespace keq::ui {

class ReportView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    // Every report of the window (resizes reach them all) and the one shown.
    void setReports(std::vector<Report*> reports);
    void setCurrent(int index);
    int current() const { return current_; }
    Report* currentReport() const;
    // Whether to paint at all (a window without a document paints nothing).
    void setShowing(bool on);

    // After a layout: scroll pages from the present size, then repaint.
    void reportsChanged();
    // One line per plain wheel step, whatever its size.
    void scrollLines(int lines);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void syncBars();
    void onVertical(int value);
    void onHorizontal(int value);

    std::vector<Report*> reports_;
    int current_ = 0;
    bool showing_ = true;
    bool syncing_ = false;
};

} // namespace keq::ui
