#pragma once
// "Parameter Studies": a metric of a market system against the main
// parameter of one position-sizing method, computed on a private copy of
// the system on a worker thread; the curve grows point by point and the
// study can be cancelled, keeping the points computed so far.
#include <QDialog>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "dialogs/tools/core/parameter_study.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace keq {
class MarketSystem;
}

namespace keq::ui {

class MarketSystemDocument;

// The study's line chart, drawn with QPainter in the current theme's chart
// colours: title, axis titles, labels in the given formats, a line with
// round markers.
class StudyChart : public QWidget {
    Q_OBJECT
public:
    explicit StudyChart(QWidget* parent = nullptr);
    void clear();
    void setXAxis(const tools::StudyAxis& axis);
    void setYFormat(const char* format);
    void addPoint(const tools::StudyPoint& p);
    const std::vector<tools::StudyPoint>& points() const { return points_; }
    tools::StudyAxis xAxis() const { return xAxis_; }
    QSize minimumSizeHint() const override { return {300, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<tools::StudyPoint> points_;
    tools::StudyAxis xAxis_;
    bool axisSet_ = false;
    const char* yFormat_ = "%.0f";
};

class ParameterStudiesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kChart = 1697,
        kMetric = 1296,
        kVariable = 1297,
        kMinX = 1298,
        kMaxX = 1299,
        kCurrentSequence = 1300,
        kMonteCarlo = 1011,
        kPoints = 1301,
        kPlot = 1302,
        kCancelStudy = 1003,
    };
    static constexpr int kWidthDlu = 485;
    static constexpr int kHeightDlu = 345;

    // Works on `copy` (the command's private copy of the document's system).
    explicit ParameterStudiesDlg(std::unique_ptr<MarketSystem> copy, QWidget* parent = nullptr);
    ~ParameterStudiesDlg() override;

    void plot();
    void cancelStudy();
    bool running() const { return worker_.joinable(); }
    StudyChart* chart() const { return chart_; }

signals:
    void studyFinished(int points);

protected:
    void reject() override;

private:
    void variableChanged();
    void setInputsEnabled(bool enabled);
    void pointReady(int i, tools::StudyPoint p);
    void finished();

    std::unique_ptr<MarketSystem> system_;
    StudyChart* chart_ = nullptr;
    QComboBox* metric_ = nullptr;
    QComboBox* variable_ = nullptr;
    QLineEdit* minX_ = nullptr;
    QLineEdit* maxX_ = nullptr;
    QButtonGroup* simulation_ = nullptr;
    QLineEdit* points_ = nullptr;
    QPushButton* plot_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QList<QWidget*> inputs_;
    std::thread worker_;
    std::atomic<int> cancelFlag_{0};
};

// Command "Parameter Studies...": runs the dialog modally on a copy of the
// document's market system, which the study never changes.
void RunParameterStudies(MarketSystemDocument& doc, QWidget* parent);

} // namespace keq::ui
