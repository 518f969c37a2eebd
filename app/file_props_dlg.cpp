/*
 * Builds the Properties window of a document file from sizes in dialog units, which are scaled by
 * the dialog font, so the layout grows with the font. The constructor makes the controls and
 * layouts only. The texts reach the controls when the window is first shown, through showEvent,
 * OnInitDialog and UpdateData(false). That step also sets the caption and the smaller font, and
 * the file type decides the icon and whether the trades-file row shows. Accept copies the control
 * texts back into the public fields.
 */
#include "app/file_props_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"
#include "resources/resources.h"

namespace keq::ui {

namespace {

constexpr int kWidthDlu = 347;
constexpr int kHeightDlu = 133;
constexpr int kIconDlu = 20;
const QString kMarketSystemType = QStringLiteral("Market System");

QLineEdit* ReadOnlyEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFrame(true);
    return edit;
}

} // namespace

FilePropsDlg::FilePropsDlg(QWidget* parent) : QDialog(parent)
{
    keq::res::InitResources();
    setWindowTitle(QStringLiteral("Properties"));
    setFont(DialogFont(QStringLiteral("Microsoft Sans Serif"), 10));
    const DialogBaseUnits base = BaseUnitsOf(font());

    auto label = [this](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        SetControlId(l, id);
        return l;
    };

    icon_ = new QLabel(this);
    SetControlId(icon_, 1626);
    icon_->setFixedSize(DluToPixels(kIconDlu, kIconDlu, base));
    icon_->setAlignment(Qt::AlignCenter);
    pathEdit_ = ReadOnlyEdit(this);
    SetControlId(pathEdit_, 1311);

    QLabel* typeLabel = label(1655, QStringLiteral("Type of File: "));
    fileTypeText_ = label(1616, QString());
    QLabel* versionLabel = label(1656, QStringLiteral("KEQ File Version:"));
    versionText_ = label(1361, QStringLiteral("x.x.x"));
    QLabel* sizeLabel = label(1657, QStringLiteral("File Size (Bytes):"));
    sizeText_ = label(1579, QString());
    QLabel* createdLabel = label(1658, QStringLiteral("Created: "));
    createdText_ = label(1365, QString());
    QLabel* modifiedLabel = label(1659, QStringLiteral("Last Modified:"));
    modifiedText_ = label(1578, QString());
    tradesLabel_ = label(1660, QStringLiteral("Trades File:"));
    tradesEdit_ = ReadOnlyEdit(this);
    SetControlId(tradesEdit_, 1318);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    ok->setMinimumSize(DluToPixels(50, 14, base));
    connect(ok, &QPushButton::clicked, this, &FilePropsDlg::accept);

    // Labels start 33 units in, values 98: the label column is 65 units.
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(DluToPixelsX(4, base));
    rows->setVerticalSpacing(DluToPixelsY(3, base));
    // The 4 taken off is the horizontal spacing, so the label column and the gap after it add up
    // to the 65 units.
    rows->setColumnMinimumWidth(0, DluToPixelsX(65 - 4, base));
    const QList<QPair<QLabel*, QWidget*>> pairs = {
        {typeLabel, fileTypeText_},   {versionLabel, versionText_},   {sizeLabel, sizeText_},
        {createdLabel, createdText_}, {modifiedLabel, modifiedText_}, {tradesLabel_, tradesEdit_},
    };
    for (int row = 0; row < pairs.size(); ++row) {
        rows->addWidget(pairs[row].first, row, 0);
        rows->addWidget(pairs[row].second, row, 1);
    }
    rows->setColumnStretch(1, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(DluToPixelsY(10, base));
    right->addWidget(pathEdit_);
    right->addLayout(rows);

    auto* top = new QHBoxLayout;
    top->setSpacing(DluToPixelsX(6, base));
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DluToPixelsX(7, base), DluToPixelsY(7, base), DluToPixelsX(7, base),
                               DluToPixelsY(7, base));
    layout->addLayout(top);
    // Extra height goes between the rows and the OK button, so OK stays at the bottom.
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Tab order of the template: the two edits, then OK.
    setTabOrder(pathEdit_, tradesEdit_);
    setTabOrder(tradesEdit_, ok);

    // Labels and values get the smaller font in OnInitDialog; the path edit and OK keep the dialog
    // font.
    smallFontControls_ = {typeLabel,     versionLabel, sizeLabel,     createdLabel,
                          modifiedLabel, tradesLabel_, fileTypeText_, versionText_,
                          sizeText_,     createdText_, modifiedText_, tradesEdit_};

    // The market-system icon is the default; OnInitDialog swaps it for the portfolio icon for any
    // other file type.
    icon_->setPixmap(keq::res::Icon(keq::res::kMarketSystemIcon).pixmap(icon_->size()));
    // expandedTo keeps the template size unless the layout needs more, so a larger font never
    // crops the rows.
    resize(DluToPixels(kWidthDlu, kHeightDlu, base).expandedTo(minimumSizeHint()));
}

QString FilePropsDlg::CaptionFor(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Properties");
    // Whichever separator comes later wins, so "C:/a\b.keq" gives "b.keq". With neither separator,
    // lastIndexOf gives -1 and mid(0) keeps the whole path. A path that ends in a separator leaves
    // only "Properties: ".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return QStringLiteral("Properties: ") + path.mid(cut + 1);
}

void FilePropsDlg::UpdateData(bool saveAndValidate)
{
    // Every control is read-only to the user, so reading back returns the texts that were written
    // in.
    if (saveAndValidate) {
        path = pathEdit_->text();
        tradesFile = tradesEdit_->text();
        fileType = fileTypeText_->text();
        version = versionText_->text();
        created = createdText_->text();
        modified = modifiedText_->text();
        size = sizeText_->text();
    } else {
        pathEdit_->setText(path);
        tradesEdit_->setText(tradesFile);
        fileTypeText_->setText(fileType);
        versionText_->setText(version);
        createdText_->setText(created);
        modifiedText_->setText(modified);
        sizeText_->setText(size);
        // Long paths show their beginning, as a fresh edit does.
        pathEdit_->setCursorPosition(0);
        tradesEdit_->setCursorPosition(0);
    }
}

void FilePropsDlg::OnInitDialog()
{
    // showEvent calls this on every show. The flag stops a second show from overwriting the
    // controls, so fields changed after the first show reach the controls only through
    // UpdateData(false).
    if (initialised_)
        return;
    initialised_ = true;
    UpdateData(false);
    setWindowTitle(CaptionFor(path));

    QFont small(font());
    small.setPixelSize(12);
    small.setWeight(QFont::Normal);
    small.setStyleHint(QFont::SansSerif);
    for (QWidget* control : smallFontControls_)
        control->setFont(small);

    // Any type other than the exact text "Market System", an empty one included, is treated as a
    // portfolio: the trades-file row is hidden and the portfolio icon is shown.
    if (fileType != kMarketSystemType) {
        tradesEdit_->hide();
        tradesLabel_->hide();
        icon_->setPixmap(keq::res::Icon(keq::res::kPortfolioIcon).pixmap(icon_->size()));
    }
}

void FilePropsDlg::accept()
{
    // Copies the controls back before closing; Esc and the window's close button reject the dialog
    // and skip this step.
    UpdateData(true);
    QDialog::accept();
}

void FilePropsDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

} // namespace keq::ui
