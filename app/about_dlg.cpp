/*
 * Builds the About box and fills it the first time it is shown. The constructor creates the labels
 * and the OK button and lays them out in dialog units taken from the dialog's own font. showEvent
 * then calls OnInitDialog before Qt shows the box, which sets the edition, fonts, version text,
 * picture and palette, and ends by pushing edition into its label through UpdateData(false). Since
 * that set-up waits for the first show, backColor and textColor can be changed after construction
 * and still take effect; edition is overwritten there, and later shows skip the set-up.
 */
#include "app/about_dlg.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"
#include "resources/resources.h"
#include "trades/shared_functions.h"

namespace keq::ui {

namespace {

// The box's starting size in dialog units; the last step of the constructor turns it into pixels
// with the base units of the dialog's font.
constexpr int kWidthDlu = 272;
constexpr int kHeightDlu = 140;
// The value handed to FormatVersion to build the version label's text.
constexpr int32_t kProgramVersion = 40000;

// A font of the given pixel height and normal weight in the sans-serif face
// the dialog's font resolved to (the box names no face of its own).
QFont PixelFont(const QFont& like, int pixels)
{
    // QFontInfo reports the family the font actually resolved to, so the new font keeps that face
    // while its size and weight are reset.
    QFont font(QFontInfo(like).family());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    keq::res::InitResources();
    setWindowTitle(QStringLiteral("About KEQ"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    // Every margin, spacing and size below comes from these base units, so the dialog font must be
    // set first; a later font change would not rescale the layout.
    const DialogBaseUnits base = BaseUnitsOf(font());

    picture_ = new QLabel(this);
    SetControlId(picture_, 1633);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    product_ = new QLabel(QStringLiteral("Quorvane"), this);
    SetControlId(product_, 1621);
    version_ = new QLabel(QStringLiteral("Version x.x.x"), this);
    SetControlId(version_, 1622);
    edition_ = new QLabel(this);
    SetControlId(edition_, 1590);
    helpHint_ = new QLabel(QStringLiteral("For help using this program, press F1."), this);
    SetControlId(helpHint_, 1625);
    helpHint_->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    // As the default button, Enter activates it, and its click closes the box through accept.
    ok->setDefault(true);
    ok->setMinimumSize(DluToPixels(50, 14, base));
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(DluToPixelsY(4, base));
    texts->addWidget(product_);
    texts->addWidget(version_);
    texts->addWidget(edition_);
    texts->addSpacing(DluToPixelsY(10, base));
    texts->addWidget(helpHint_);
    // The stretch keeps the texts packed at the top when the box is taller than they need.
    texts->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(DluToPixelsX(12, base));
    top->addWidget(picture_, 0, Qt::AlignTop);
    // Stretch factor 1 gives all spare width to the texts, while the picture keeps its own size at
    // the top.
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DluToPixelsX(10, base), DluToPixelsY(10, base),
                               DluToPixelsX(10, base), DluToPixelsY(7, base));
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // Example: 272 by 140 dialog units, scaled by the font's base units, becomes the box's first
    // pixel size.
    resize(DluToPixels(kWidthDlu, kHeightDlu, base));
}

QString CAboutDlg::VersionText()
{
    return QStringLiteral("Version: ") + QString::fromStdString(FormatVersion(kProgramVersion));
}

void CAboutDlg::UpdateData(bool saveAndValidate)
{
    // true copies the label's text into edition; false shows edition in the label. Only the
    // edition label takes part in the exchange.
    if (saveAndValidate)
        edition = edition_->text();
    else
        edition_->setText(edition);
}

void CAboutDlg::OnInitDialog()
{
    // showEvent calls this on every show, so the flag limits the set-up to the first one.
    if (initialised_)
        return;
    initialised_ = true;

    // This replaces any value set before the first show, and it reaches the label only through the
    // UpdateData call at the end.
    edition = QStringLiteral("Windows 64-bit Edition");

    product_->setFont(PixelFont(font(), 16));
    // The product name gets 16 pixels and the other texts get 12. Each keeps the face the dialog
    // font resolved to.
    const QFont small = PixelFont(font(), 12);
    for (QLabel* label : {version_, edition_, helpHint_})
        label->setFont(small);

    version_->setText(VersionText());

    // The image is rendered at its own size for the widget's device pixel ratio.
    const QPixmap picture = keq::res::RenderImage(
        keq::res::kAboutBitmap, keq::res::ImageSize(keq::res::kAboutBitmap), devicePixelRatioF());
    picture_->setPixmap(picture);

    // Every control and the box itself take the two colours.
    QPalette colours = palette();
    // All three colour groups get the same pair, so the box looks the same whether it is active,
    // inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            colours.setColor(group, role, backColor);
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            colours.setColor(group, role, textColor);
    }
    setPalette(colours);
    // Without this, the box's background would not be painted from the Window colour set above.
    setAutoFillBackground(true);

    // This must come last, because edition is only set above.
    UpdateData(false);
}

void CAboutDlg::showEvent(QShowEvent* event)
{
    // This runs before the base class shows the box, so the first frame already has the final
    // texts and colours.
    OnInitDialog();
    QDialog::showEvent(event);
}

} // namespace keq::ui
