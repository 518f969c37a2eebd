#pragma once
// "Select data label:": the small list popup in which the user picks the
// label of a trade-file column. It knows nothing of labels or columns: it
// shows texts at a screen position and tells which one was chosen.
#include <QDialog>
#include <QPoint>
#include <QStringList>

class QListWidget;

namespace keq::ui {

class DataLabels : public QDialog {
    Q_OBJECT
public:
    static constexpr int kListId = 1345;

    // `labels` must not be empty; the first is selected.
    DataLabels(const QStringList& labels, const QPoint& topLeft, QWidget* parent = nullptr);

    // The chosen position, valid after the popup ended with Accepted.
    int selected() const { return selected_; }
    QListWidget* list() const { return list_; }

    void accept() override;

private:
    QListWidget* list_ = nullptr;
    int selected_ = 0;
};

} // namespace keq::ui
