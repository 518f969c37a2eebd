/*
 * Builds the "Replace, Append, Ignore?" dialog: a question label above a row of three buttons.
 * Each button ends the dialog with its own Result code, and Ask runs it modally and returns that
 * code.
 */
#include "app/replace_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"

namespace keq::app {

ReplaceDialog::ReplaceDialog(QWidget* parent) : QDialog(parent)
{
    using namespace ui;
    setWindowTitle(QStringLiteral("Replace, Append, Ignore?"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogBaseUnits base = BaseUnitsOf(font());

    auto* question = new QLabel(QStringLiteral("Read in trades from selected file?"), this);
    SetControlId(question, 1673);
    QFont questionFont = font();
    questionFont.setPixelSize(12);
    question->setFont(questionFont);

    auto* replace = new QPushButton(QStringLiteral("Yes. Replace existing trades"), this);
    SetControlId(replace, 1001);
    // Enter therefore gives kReplace.
    replace->setDefault(true);
    auto* append = new QPushButton(QStringLiteral("Yes. Append to existing trades"), this);
    SetControlId(append, 1000);
    auto* ignore = new QPushButton(QStringLiteral("No. Ignore trades in file"), this);
    SetControlId(ignore, 2);
    for (QPushButton* b : {replace, append, ignore})
        b->setMinimumSize(DluToPixels(113, 18, base));

    connect(replace, &QPushButton::clicked, this, [this] { done(kReplace); });
    connect(append, &QPushButton::clicked, this, [this] { done(kAppend); });
    connect(ignore, &QPushButton::clicked, this, [this] { done(kIgnore); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(replace);
    buttons->addWidget(append);
    buttons->addWidget(ignore);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addLayout(buttons);
    setTabOrder(replace, append);
    setTabOrder(append, ignore);
    // The fixed dialog-unit size is the floor; expandedTo grows either dimension when the layout's
    // size hint needs more.
    resize(DluToPixels(kWidthDlu, kHeightDlu, base).expandedTo(sizeHint()));
}

int ReplaceDialog::Ask(QWidget* parent)
{
    ReplaceDialog dialog(parent);
    // exec returns the value given to done(): 0, 1 or 2 as Result lists them.
    return dialog.exec();
}

} // namespace keq::app
