/*
 * Builds the modeless search note: a text label beside a column of OK and Cancel, laid out in
 * dialog units of the 8-point dialog font. The dialog never closes or hides itself. accept and
 * reject only set the dismissed flag and emit a signal, which leaves the owner to hide the note or
 * stop the search. showNote places the note and paints it at once.
 */
#include "dialogs/trade_file_msg_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"
#include "framework/window_placement.h"

namespace keq::ui {

TradeFileMsgDlg::TradeFileMsgDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Trade File Search"));
    setModal(false);
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    const DialogBaseUnits base = BaseUnitsOf(dialogFont);

    text_ = new QLabel(QStringLiteral("Searching for file of trade data. Please wait..."), this);
    SetControlId(text_, kTextId);
    QFont noteFont = dialogFont;
    // The note's font is 12 pixels at 96 DPI, scaled by the vertical logical DPI; at 144 DPI, for
    // example, it becomes 18 pixels.
    noteFont.setPixelSize(qRound(12 * logicalDpiY() / 96.0));
    noteFont.setWeight(QFont::Normal);
    text_->setFont(noteFont);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok_, 1);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TradeFileMsgDlg::accept);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel_, 2);
    // Cancel must not take the default role when it gets focus, so Enter keeps meaning OK.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &TradeFileMsgDlg::reject);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(DluToPixelsY(4, base));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* row = new QHBoxLayout;
    row->addWidget(text_, 1, Qt::AlignTop);
    row->addSpacing(DluToPixelsX(7, base));
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DluToPixelsX(7, base), DluToPixelsY(7, base), DluToPixelsX(7, base),
                               DluToPixelsY(7, base));
    layout->addLayout(row);
    layout->addStretch(1);
    // The size in dialog units is only a floor; minimumSizeHint enlarges it when the text or
    // buttons need more room.
    resize(DluToPixels(kWidthDlu, kHeightDlu, base).expandedTo(minimumSizeHint()));
}

void TradeFileMsgDlg::showNote()
{
    PlaceInsideScreen(this, parentWidget() ? parentWidget()->window() : nullptr,
                      Placement::OverOwner);
    show();
    raise();
    // repaint paints immediately rather than on a later pass of the event loop, which the running
    // search may not reach.
    repaint();
}

void TradeFileMsgDlg::accept()
{
    // QDialog::accept is not called, so the note stays visible until the owner reacts to
    // closeRequested.
    dismissed_ = true;
    emit closeRequested();
}

void TradeFileMsgDlg::reject()
{
    // Escape and the close box mean Cancel; the note never ends a modal
    // loop of its own.
    dismissed_ = true;
    emit cancelRequested();
}

} // namespace keq::ui
