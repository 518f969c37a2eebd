#include "dialogs/setup_trades_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "trades/shared_functions.h"

namespace keq::ui {

namespace {

// The length of a file that can be opened for reading; nothing otherwise.
std::optional<std::uintmax_t> ReadableFileSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    return size;
}

bool IsXml(const std::string& path)
{
    return GetFileExtension(path) == "xml";
}

} // namespace

SetupTradesDlg::SetupTradesDlg(MarketSystem& system, QWidget* parent)
    : QDialog(parent), system_(system), linked_(system.tradesFromFile != 0),
      path_(linked_ ? system.tradesFilePath : std::string(kNoFileHint)), fileLcid_(system.fileLcid)
{
    if (linked_)
        layout_ = system.tradesFileFormat;
    layout_.Clamp();

    setWindowTitle(QStringLiteral("Data Source: Setup File of Trade Data"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    const DialogBaseUnits base = BaseUnitsOf(dialogFont);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok_, 1);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel_, 2);
    auto* storedIn = new QLabel(QStringLiteral("Trades are stored in and retrieved from:"), this);
    pathEdit_ = new QLineEdit(this);
    SetControlId(pathEdit_, kPath);
    pathEdit_->setReadOnly(true);
    storedIn->setBuddy(pathEdit_);
    selectNewFile_ = new QPushButton(QStringLiteral("Select New File..."), this);
    SetControlId(selectNewFile_, kSelectNewFile);
    selectNewFile_->setToolTip(QStringLiteral("Select a new file of trade data"));
    editFileFormat_ = new QPushButton(QStringLiteral("Edit File Format..."), this);
    SetControlId(editFileFormat_, kEditFileFormat);
    editFileFormat_->setToolTip(QStringLiteral("Open Trades File Format window to select or modify "
                                               "the format for reading file of trades"));
    for (QPushButton* button : {selectNewFile_, editFileFormat_, cancel_})
        button->setAutoDefault(false);

    auto* tradeData = new QLabel(QStringLiteral("Trade Data"), this);
    SetControlId(tradeData, kTradeDataLabel);
    QFont labelFont = dialogFont;
    labelFont.setPixelSize(qRound(12 * logicalDpiY() / 96.0));
    labelFont.setWeight(QFont::Normal);
    tradeData->setFont(labelFont);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    const int margin = DluToPixelsX(7, base);
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(margin, DluToPixelsY(6, base), margin, DluToPixelsY(6, base));
    inFrame->setSpacing(DluToPixelsY(3, base));
    inFrame->addWidget(storedIn);
    // The path sits in a plain frame drawn in the text colour: a field's
    // own outline is too faint on the dark themes to show where it begins
    // and ends.
    pathEdit_->setFrame(false);
    auto* pathBox = new QFrame(frame);
    pathBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* inBox = new QHBoxLayout(pathBox);
    inBox->setContentsMargins(2, 2, 2, 2);
    inBox->addWidget(pathEdit_);
    inFrame->addWidget(pathBox);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(selectNewFile_);
    fileButtons->addWidget(editFileFormat_);
    fileButtons->addStretch(1);
    inFrame->addLayout(fileButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, DluToPixelsY(5, base), margin, DluToPixelsY(7, base));
    layout->setSpacing(DluToPixelsY(3, base));
    layout->addWidget(tradeData);
    layout->addWidget(frame);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(ok_, cancel_);
    setTabOrder(cancel_, pathEdit_);
    setTabOrder(pathEdit_, selectNewFile_);
    setTabOrder(selectNewFile_, editFileFormat_);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectNewFile_, &QPushButton::clicked, this, &SetupTradesDlg::selectNewFile);
    connect(editFileFormat_, &QPushButton::clicked, this, &SetupTradesDlg::editFileFormat);

    // What the linked file allows: an empty file has no columns to describe,
    // and an XML list has a fixed form. A file that cannot be opened now may
    // be readable later, so it keeps the button.
    if (linked_) {
        hasContent_ = true;
        if (const std::optional<std::uintmax_t> size = ReadableFileSize(path_)) {
            if (*size == 0) {
                editFileFormat_->setEnabled(false);
                hasContent_ = false;
            }
            if (IsXml(path_))
                editFileFormat_->setEnabled(false);
        }
    } else {
        editFileFormat_->setEnabled(false);
        ok_->setEnabled(false);
    }
    showPath();
    resize(DluToPixels(kWidthDlu, kHeightDlu, base).expandedTo(minimumSizeHint()));
}

void SetupTradesDlg::showPath()
{
    const QString path = QString::fromStdString(path_);
    pathEdit_->setText(path);
    pathEdit_->setCursorPosition(0);
    pathEdit_->setToolTip(path);
    // The field shows the whole path as far as the screen allows: the
    // dialog grows with it, never beyond four fifths of the screen.
    const QFontMetrics fm = pathEdit_->fontMetrics();
    int wanted = fm.horizontalAdvance(path) + 2 * fm.averageCharWidth() + 8;
    if (const QScreen* s = screen())
        wanted = std::min(wanted, s->availableGeometry().width() * 4 / 5);
    pathEdit_->setMinimumWidth(wanted);
    resize(size().expandedTo(minimumSizeHint()));
}

void SetupTradesDlg::selectNewFile()
{
    // ChooseTradesFile works on the system: it stores the locale of its
    // layout dialog there and may reset the layout it is given before it
    // refuses a file. The dialog keeps both to itself until OK, so that
    // Cancel, or a refused file, leaves the system and the dialog as they
    // were.
    const Lcid systemLcid = system_.fileLcid;
    system_.fileLcid = fileLcid_;
    std::string chosen;
    TextFileFmt layout = layout_;
    int32_t hasContent = hasContent_ ? 1 : 0;
    const int32_t ok = system_.ChooseTradesFile(chosen, layout, linked_ ? 1 : 0, 0, hasContent);
    const Lcid chosenLcid = system_.fileLcid;
    system_.fileLcid = systemLcid;
    if (!ok)
        return;

    linked_ = true;
    path_ = chosen;
    layout_ = layout;
    hasContent_ = hasContent != 0;
    fileLcid_ = chosenLcid;
    editFileFormat_->setEnabled(hasContent_ && !IsXml(path_));
    ok_->setEnabled(true);
    showPath();
}

void SetupTradesDlg::editFileFormat()
{
    TextFileFmt layout = layout_;
    Lcid lcid = fileLcid_;
    if (!GetDocumentPrompts()->editTradesFileLayout(system_, path_, layout, 1, lcid))
        return;
    layout_ = layout;
    fileLcid_ = lcid;
    formatChanged_ = true;
}

} // namespace keq::ui
