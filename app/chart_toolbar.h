#pragma once
// The chart toolbar: equity type, plot type and scale of the active
// document's chart, and its trade range as trade numbers or dates, applied
// with Recalculate. The main frame's refresh loads it from the active
// document; its handlers write the choices back into the document.
#include <QToolBar>
#include <map>
#include <vector>

class QComboBox;
class QWidgetAction;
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

    // The items of the toolbar in their first order, by id (0: separator):
    // the three combos, the "Trades:" label, first trade and start date,
    // the "to" label, last trade and end date, and Recalculate.
    static std::vector<int> DefaultItems();
    // The action that carries the control or label `id` onto a toolbar
    // (this one or another: the control keeps working wherever it stands);
    // nullptr for any other id.
    QWidgetAction* itemAction(int id) const;
    // The item's name in the customisation dialog.
    static QString itemText(int id);
    // The controls answer while a document window is active; elsewhere
    // than on this toolbar, which hides without one, they grey.
    void setControlsActive(bool active);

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

    void addItem(int id, QWidget* widget);

    ui::MdiMainWindow* frame_;
    std::map<int, QWidgetAction*> items_;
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
