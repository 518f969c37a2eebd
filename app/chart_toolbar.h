#pragma once
// The chart toolbar: equity type, plot type and scale of the active
// document's chart, and its trade range as trade numbers or dates, applied
// with Recalculate. The main frame's refresh loads it from the active
// document; its handlers write the choices back into the document.
#include <QToolBar>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QToolButton;

namespace keq {
class Sequence;
}

namespace keq::ui {
class Document;
class MdiMainWindow;
} // namespace keq::ui

namespace keq::app {

class ChartToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit ChartToolbar(ui::MdiMainWindow* frame);

    // The refresh from the active document (range, dates and combos).
    void loadFrom(ui::Document* doc);
    void setBusy(bool busy) { setEnabled(!busy); }

    int firstTradeNumber = 0;
    int lastTradeNumber = 0;

    // The handlers (the controls' signals call them; tests may too).
    void onTradeNumberChanged(bool last);
    void onTradeNumberEntered(bool last);
    void onDateChanged(bool end);
    void onRecalculate();
    void onPlotScaleChanged();
    void onPlotTypeChanged();
    void onEquityTypeChanged();

    QComboBox* equityTypeCombo() const { return equityType_; }
    QComboBox* plotTypeCombo() const { return plotType_; }
    QComboBox* plotScaleCombo() const { return plotScale_; }
    QLineEdit* firstEdit() const { return firstEdit_; }
    QLineEdit* lastEdit() const { return lastEdit_; }
    QDateTimeEdit* startDate() const { return startDate_; }
    QDateTimeEdit* endDate() const { return endDate_; }
    QToolButton* recalculateButton() const { return recalculate_; }

private:
    ui::Document* activeDocument() const;
    const Sequence* activeSequence() const;
    void setComboQuietly(QComboBox* combo, int index);
    void setDateQuietly(QDateTimeEdit* edit, double oleDate);
    // The main frame's flag: the range or dates were edited and not yet
    // applied.
    void setRangeEdited(bool edited);

    ui::MdiMainWindow* frame_;
    QComboBox* equityType_;
    QComboBox* plotType_;
    QComboBox* plotScale_;
    QLineEdit* firstEdit_;
    QLineEdit* lastEdit_;
    QDateTimeEdit* startDate_;
    QDateTimeEdit* endDate_;
    QToolButton* recalculate_;
};

} // namespace keq::app
