/*
 * Builds the getting-started screen on a background picture scaled to the window. Three buttons
 * open help topics through the replaceable openHelpTopic, and a check box carries
 * dontShowAtStartup. The value goes into the check box on first show (showEvent, OnInitDialog,
 * UpdateData(false)). It comes back only through accept, which the Close button runs. All sizes
 * are dialog units of the dialog font.
 */
#include "app/intro_help_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/dialog_units.h"
#include "framework/help_window.h"
#include "resources/resources.h"

namespace keq::ui {

namespace {

constexpr int kIntroWidthDlu = 331;
constexpr int kIntroHeightDlu = 196;
// The banner across the top of the background picture, left clear of
// controls.
constexpr int kBannerDlu = 44;

QLabel* WrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

IntroHelpDlg::IntroHelpDlg(QWidget* parent) : QDialog(parent)
{
    keq::res::InitResources();
    setWindowTitle(QStringLiteral("Welcome"));
    setFont(DialogFont(QStringLiteral("Microsoft Sans Serif"), 8));
    const DialogBaseUnits base = BaseUnitsOf(font());
    // The texts stand on the light background picture, whatever the theme.
    QPalette onPicture = palette();
    // Set on the dialog's palette, so the labels, the check box and the buttons created below
    // inherit these colours.
    onPicture.setColor(QPalette::WindowText, QColor(0x1E, 0x29, 0x3B));
    onPicture.setColor(QPalette::Text, QColor(0x1E, 0x29, 0x3B));
    onPicture.setColor(QPalette::Base, QColor(Qt::white));
    setPalette(onPicture);

    auto* quickStart = new QPushButton(QStringLiteral("Quick Start"), this);
    SetControlId(quickStart, 1474);
    auto* dataInput = new QPushButton(QStringLiteral("Data Input"), this);
    SetControlId(dataInput, 1416);
    auto* examples = new QPushButton(QStringLiteral("Examples"), this);
    SetControlId(examples, 1417);
    startupCheck_ = new QCheckBox(this);
    SetControlId(startupCheck_, 1347);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(close, 1);
    close->setDefault(true);

    // The three topic buttons share one minimum size, so they line up in their column.
    const QSize buttonSize = DluToPixels(64, 16, base);
    for (QPushButton* button : {quickStart, dataInput, examples})
        button->setMinimumSize(buttonSize);
    close->setMinimumSize(DluToPixels(50, 14, base));

    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(DluToPixelsX(10, base));
    steps->setVerticalSpacing(DluToPixelsY(9, base));
    steps->addWidget(quickStart, 0, 0);
    steps->addWidget(
        WrappedText(QStringLiteral("Follow these steps to get started quickly with Quorvane"),
                    this),
        0, 1);
    steps->addWidget(dataInput, 1, 0);
    steps->addWidget(WrappedText(QStringLiteral("Learn how to get your trade data into KEQ"), this),
                     1, 1);
    steps->addWidget(examples, 2, 0);
    steps->addWidget(
        WrappedText(
            QStringLiteral("Learn how to use KEQ from the sample files included with the program"),
            this),
        2, 1);
    // The description column takes the spare width, so its text wraps there instead of widening
    // the window.
    steps->setColumnStretch(1, 1);

    auto* hint = WrappedText(QStringLiteral("To view this screen at any time, select \"Getting "
                                            "Started Screen\" from the View menu"),
                             this);

    auto* startupLabel = new QLabel(QStringLiteral("Don't display this window at startup"), this);
    // The check box has no text of its own; this label beside it carries the text.
    startupLabel->setBuddy(startupCheck_);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(DluToPixelsX(3, base));
    bottom->addWidget(startupCheck_);
    bottom->addWidget(startupLabel);
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DluToPixelsX(14, base), DluToPixelsY(kBannerDlu, base),
                               DluToPixelsX(14, base), DluToPixelsY(7, base));
    layout->addLayout(steps);
    layout->addSpacing(DluToPixelsY(12, base));
    layout->addWidget(hint);
    layout->addStretch(1);
    layout->addLayout(bottom);

    setTabOrder(quickStart, dataInput);
    setTabOrder(dataInput, examples);
    setTabOrder(examples, startupCheck_);
    setTabOrder(startupCheck_, close);

    connect(quickStart, &QPushButton::clicked, this, &IntroHelpDlg::OnQuickStart);
    connect(dataInput, &QPushButton::clicked, this, &IntroHelpDlg::OnDataInput);
    connect(examples, &QPushButton::clicked, this, &IntroHelpDlg::OnExamples);
    connect(close, &QPushButton::clicked, this, &IntroHelpDlg::accept);

    // The default goes through the help window. A test may replace it, and an empty function makes
    // the buttons do nothing, because OpenTopic checks it first.
    openHelpTopic = [](const QString& topic) { ShowHelpTopic(topic); };
    // expandedTo lets a larger font grow the window past the template size instead of cropping it.
    resize(DluToPixels(kIntroWidthDlu, kIntroHeightDlu, base).expandedTo(minimumSizeHint()));
}

void IntroHelpDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate)
        dontShowAtStartup = startupCheck_->isChecked() ? 1 : 0;
    else
        startupCheck_->setChecked(dontShowAtStartup != 0);
}

void IntroHelpDlg::OnInitDialog()
{
    if (initialised_)
        return;
    initialised_ = true;
    UpdateData(false);
    // Schedules a repaint, in which paintEvent renders the background at the shown size.
    update();
}

void IntroHelpDlg::accept()
{
    UpdateData(true);
    QDialog::accept();
}

void IntroHelpDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void IntroHelpDlg::paintEvent(QPaintEvent* event)
{
    // The picture follows the client size, drawn again when it changes.
    const qreal ratio = devicePixelRatioF();
    // The device pixel ratio counts too: moving the window from a screen of ratio 1 to one of
    // ratio 2 renders the picture again at the new sharpness.
    if (background_.isNull() || background_.deviceIndependentSize().toSize() != size() ||
        background_.devicePixelRatio() != ratio)
        background_ = keq::res::RenderImage(keq::res::kGettingStartedBitmap, size(), ratio);
    QPainter painter(this);
    // When rendering gives a null pixmap, the window paints without a picture.
    if (!background_.isNull())
        painter.drawPixmap(0, 0, background_);
    // The base paint comes after the picture, so anything it draws lands on top.
    QDialog::paintEvent(event);
}

void IntroHelpDlg::OnQuickStart()
{
    OpenTopic(QStringLiteral("quick_steps.htm"));
}

void IntroHelpDlg::OnDataInput()
{
    OpenTopic(QStringLiteral("data_importing.htm"));
}

void IntroHelpDlg::OnExamples()
{
    OpenTopic(QStringLiteral("start_sample.htm"));
}

void IntroHelpDlg::OpenTopic(const QString& topic)
{
    if (openHelpTopic)
        openHelpTopic(topic);
}

} // namespace keq::ui
