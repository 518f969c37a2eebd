/*
 * Asks how the selected trade data files become documents: one document per file, or all combined,
 * with an optional portfolio. The dialog has only an OK button. choice() and createPortfolio() are
 * read after the dialog closes. Any ending other than OK yields separate documents and no
 * portfolio, whatever the controls show.
 */
#include "dialogs/open_text_files_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"

namespace keq::ui {

OpenTextFilesDlg::OpenTextFilesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("File Creation Options"));
    // Sizes and spacing below are dialog units, converted through the base units of this font.
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    const DialogBaseUnits base = BaseUnitsOf(dialogFont);

    auto* question = new QLabel(
        QStringLiteral("How do you want to process the selected files of trade data?"), this);
    question->setWordWrap(true);
    separate_ = new QRadioButton(QStringLiteral("Create a separate market-system (.keq) document "
                                                "for each file of trade data"),
                                 this);
    SetControlId(separate_, kSeparate);
    combine_ = new QRadioButton(QStringLiteral("Combine separate files of trade data into a single "
                                               "market-system (.keq) document"),
                                this);
    SetControlId(combine_, kCombine);
    auto* group = new QButtonGroup(this);
    group->addButton(separate_, kSeparateDocuments);
    group->addButton(combine_, kCombineDocuments);
    // Separate documents is preselected, which matches what choice() returns when the dialog is
    // not accepted.
    separate_->setChecked(true);
    portfolio_ = new QCheckBox(QStringLiteral("Create a portfolio (.keqport) document consisting "
                                              "of all created market-system files"),
                               this);
    SetControlId(portfolio_, kPortfolio);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Horizontal and vertical dialog units convert with different factors, so each margin uses its
    // own axis.
    const int margin = DluToPixelsX(7, base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, DluToPixelsY(7, base), margin, DluToPixelsY(7, base));
    layout->setSpacing(DluToPixelsY(5, base));
    layout->addWidget(question);
    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(DluToPixelsX(10, base), 0, 0, 0);
    choices->setSpacing(DluToPixelsY(4, base));
    choices->addWidget(separate_);
    choices->addWidget(combine_);
    layout->addLayout(choices);
    layout->addSpacing(DluToPixelsY(3, base));
    layout->addWidget(portfolio_);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    setTabOrder(separate_, combine_);
    setTabOrder(combine_, portfolio_);
    setTabOrder(portfolio_, ok);
    // The window starts at the template size, grown to the layout's minimum if the font needs more
    // room.
    resize(DluToPixels(kWidthDlu, kHeightDlu, base).expandedTo(minimumSizeHint()));
}

int OpenTextFilesDlg::choice() const
{
    // Escape or closing the window gives the same answer as choosing separate documents.
    if (result() != QDialog::Accepted)
        return kSeparateDocuments;
    return combine_->isChecked() ? kCombineDocuments : kSeparateDocuments;
}

bool OpenTextFilesDlg::createPortfolio() const
{
    // A portfolio is requested only when the dialog was accepted with the box checked.
    return result() == QDialog::Accepted && portfolio_->isChecked();
}

} // namespace keq::ui
