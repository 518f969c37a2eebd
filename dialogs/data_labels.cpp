/*
 * Shows the given texts in a list inside a small dialog placed at a screen position.
 * Double-clicking a row or pressing Apply Label accepts; Cancel rejects. accept() records the
 * current row, which the caller reads with selected().
 */
#include "dialogs/data_labels.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"

namespace keq::ui {

DataLabels::DataLabels(const QStringList& labels, const QPoint& topLeft, QWidget* parent)
    : QDialog(parent)
{
    // The first row is made current below, so an empty list would leave nothing selected.
    Q_ASSERT(!labels.isEmpty());
    setWindowTitle(QStringLiteral("Select data label:"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    const DialogBaseUnits base = BaseUnitsOf(dialogFont);

    list_ = new QListWidget(this);
    SetControlId(list_, kListId);
    list_->addItems(labels);
    list_->setCurrentRow(0);
    connect(list_, &QListWidget::itemDoubleClicked, this, &DataLabels::accept);

    auto* apply = new QPushButton(QStringLiteral("Apply Label"), this);
    SetControlId(apply, 1);
    apply->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    connect(apply, &QPushButton::clicked, this, &DataLabels::accept);
    connect(cancel, &QPushButton::clicked, this, &DataLabels::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // 110 by 170 dialog units in the dialog font, grown to the minimum size hint if that is
    // larger, so the list and both buttons fit.
    resize(DluToPixels(110, 170, base).expandedTo(minimumSizeHint()));
    move(topLeft);
}

void DataLabels::accept()
{
    // Read before QDialog::accept so selected() is set by the time exec() returns Accepted.
    selected_ = list_->currentRow();
    QDialog::accept();
}

} // namespace keq::ui
