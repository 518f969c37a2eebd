#pragma once
// The "Chart Format" sheet: title, fonts and display options on "Fonts and
// Options"; colours, line widths and a colour scheme on "Lines and Colors".
// Apply and OK write the format and update the document's views (without
// a recalculation unless the moving-average length changed); Cancel after
// an Apply restores the format and the length as they were.
#include <QDialog>
#include <string>

#include "charts/core/chart_format.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace keq {
class Analysis;
}

namespace keq::ui {
class AnalysisDocument;
class MarketSystemDocument;
class PortfolioDocument;
} // namespace keq::ui

namespace keq::charts {

class ChartFormatSheet : public QDialog {
    Q_OBJECT
public:
    // `widthScale`: chart units per screen pixel of the view's own chart.
    ChartFormatSheet(ui::AnalysisDocument& doc, KEQ2ChartFormat& format, Analysis& analysis,
                     const std::string& title, double widthScale, int firstPage,
                     QWidget* parent = nullptr);

    // Reads the pages, writes the format, updates the views; false (nothing
    // written) when the moving-average length is not 0 to 100000, or while
    // a worker reads the document (OK and Cancel then leave the sheet open).
    bool applyFormat();
    int activePage = 0;

    void done(int result) override;

    // The pages' current values (tests read and set them through the
    // controls, found by their ids).
    int schemeIndex() const;
    void selectScheme(int index);

protected:
    // Escape while a worker reads the document stops a Monte Carlo run and
    // leaves a recalculation to end; the sheet stays open either way.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setColor(int which, ColorRef color);
    void refreshColorButton(int which);
    // A colour button's menu: "Automatic", the named colours, "Other".
    QMenu* colorMenu(int which);
    void selectMatchingScheme();
    void updateEnabled();
    void updateSamples();
    void chooseFont(bool title);

    ui::AnalysisDocument& doc_;
    KEQ2ChartFormat& format_;
    Analysis& analysis_;
    KEQ2ChartFormat savedFormat_;
    int savedMALength_ = 0;
    double widthScale_ = 1.0;
    bool applied_ = false;
    int lastRedrawOnly_ = 1;
    int previousScheme_ = 0;

    // Page values.
    std::string labelFace_, titleFace_;
    int labelPointSize_ = 9, titlePointSize_ = 9;
    ColorRef colors_[5] = {};    // equity, size, moving average, ideal, new highs
    ColorRef automatic_[5] = {}; // what each button's "Automatic" entry carries
    int widths_[3] = {};         // equity, moving average, ideal (chart units)

    QTabWidget* tabs_;
    QLineEdit* title_;
    QCheckBox *markers_, *grid_, *movingAverage_, *ideal_, *fillArea_, *newHighs_;
    QLineEdit* maLength_;
    QLabel *titleSample_, *labelSample_;
    QPushButton* colorButtons_[5];
    QComboBox *equityWidth_, *maWidth_, *idealWidth_, *scheme_;
    QPushButton* apply_;
};

// The sheet on a document, modal; true when it closed with OK (then the
// document's format page is remembered and it is marked modified).
bool RunChartFormatSheet(ui::MarketSystemDocument& doc, double widthScale, QWidget* parent);
bool RunChartFormatSheet(ui::PortfolioDocument& doc, double widthScale, QWidget* parent);

} // namespace keq::charts
