/*
 * A two-page dialog edits a chart's format record together with the moving-average length held in
 * its analysis. The constructor copies fonts, colours and widths into working members and builds
 * both pages. Checkboxes, the title and the length stay in their widgets until applied, and any
 * edit enables Apply. applyFormat writes everything into the record and the analysis, then asks
 * the document to refresh its views, with a redraw only when the length is unchanged. done applies
 * on OK; on Cancel after an Apply it restores the copies taken at opening, and it refuses to close
 * while the document's worker runs.
 */
#include "charts/chart_format_sheet.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <array>
#include <iterator>

#include "charts/core/chart_format_sheet.h"
#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/message_box_qt.h"
#include "framework/page_focus.h"
#include "framework/worker_wait.h"
#include "portfolio/portfolio.h"

namespace keq::charts {

namespace {

// Index i here, in kColorTexts, colors_, automatic_ and colorButtons_ is the same curve: 0 equity,
// 1 trade size, 2 moving average, 3 ideal, 4 new highs. The constructor, selectScheme and
// applyFormat all rely on this order.
constexpr int kColorIds[5] = {1513, 1520, 1518, 1519, 1522};
constexpr const char* kColorTexts[5] = {"Equity Curve", "Trade Size", "Moving Ave", "Ideal Equity",
                                        "New Highs"};

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The named colours a colour button offers, in rows of 14.
struct NamedColour {
    const char* name;
    ColorRef colour;
};
// Entry k goes to row k / 14, column k % 14. The 28 entries make two rows, and Aqua (k = 14) opens
// the second.
constexpr int kPaletteColumns = 14;
constexpr NamedColour kPalette[] = {
    {"Black", MakeColorRef(0, 0, 0)},
    {"Maroon", MakeColorRef(128, 0, 0)},
    {"Green", MakeColorRef(0, 128, 0)},
    {"Olive", MakeColorRef(128, 128, 0)},
    {"Navy", MakeColorRef(0, 0, 128)},
    {"Purple", MakeColorRef(128, 0, 128)},
    {"Teal", MakeColorRef(0, 128, 128)},
    {"Gray", MakeColorRef(128, 128, 128)},
    {"Silver", MakeColorRef(192, 192, 192)},
    {"Red", MakeColorRef(255, 0, 0)},
    {"Lime", MakeColorRef(0, 255, 0)},
    {"Yellow", MakeColorRef(255, 255, 0)},
    {"Blue", MakeColorRef(0, 0, 255)},
    {"Fuchsia", MakeColorRef(255, 0, 255)},
    {"Aqua", MakeColorRef(0, 255, 255)},
    {"White", MakeColorRef(255, 255, 255)},
    {"Orange", MakeColorRef(255, 165, 0)},
    {"Brown", MakeColorRef(165, 42, 42)},
    {"Dark Green", MakeColorRef(0, 100, 0)},
    {"Dark Blue", MakeColorRef(0, 0, 139)},
    {"Indigo", MakeColorRef(75, 0, 130)},
    {"Gold", MakeColorRef(255, 215, 0)},
    {"Pink", MakeColorRef(255, 192, 203)},
    {"Sky Blue", MakeColorRef(135, 206, 235)},
    {"Light Green", MakeColorRef(144, 238, 144)},
    {"Light Yellow", MakeColorRef(255, 255, 224)},
    {"Turquoise", MakeColorRef(64, 224, 208)},
    {"Lavender", MakeColorRef(230, 230, 250)},
};

// A swatch of `colour` edged in `edge`, so that a colour like the
// background behind it still shows.
QIcon Swatch(const QColor& colour, const QColor& edge, QSize size, qreal ratio)
{
    // The pixmap is made in device pixels and then tagged with the ratio, so it lays out at the
    // logical size. For size 14 and ratio 2 it is 28×28. The pen of width 0 is cosmetic, one
    // device pixel wide, and the rectangle stops one device pixel short so that its right and
    // bottom edges fall inside the pixmap.
    QPixmap swatch(size * ratio);
    swatch.setDevicePixelRatio(ratio);
    swatch.fill(colour);
    QPainter painter(&swatch);
    painter.setPen(QPen(edge, 0));
    painter.drawRect(QRectF(0, 0, size.width() - 1.0 / ratio, size.height() - 1.0 / ratio));
    painter.end();
    return QIcon(swatch);
}

// The current entry is the one WidthEntryIndex finds for the stored width under the scale. The
// stored width itself is kept in widths_ and changes only through the activated handler in the
// constructor.
QComboBox* WidthCombo(int id, int width, double scale, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    ui::SetControlId(combo, id);
    for (int i = 0; i < kWidthEntryCount; ++i)
        combo->addItem(QString::fromStdString(WidthEntryText(i)));
    combo->setCurrentIndex(WidthEntryIndex(width, scale));
    return combo;
}

} // namespace

// A scale of zero or less becomes 1, so width conversions never run with it. savedFormat_ and
// savedMALength_ are what a Cancel after an Apply puts back.
ChartFormatSheet::ChartFormatSheet(ui::AnalysisDocument& doc, KEQ2ChartFormat& format,
                                   Analysis& analysis, const std::string& title, double widthScale,
                                   int firstPage, QWidget* parent)
    : QDialog(parent), doc_(doc), format_(format), analysis_(analysis), savedFormat_(format),
      savedMALength_(analysis.maLength), widthScale_(widthScale > 0.0 ? widthScale : 1.0)
{
    setWindowTitle(QStringLiteral("Chart Format"));
    // These working copies let the font dialog and the colour menus change nothing in the record
    // until applyFormat.
    labelFace_ = format.labelFace;
    titleFace_ = format.titleFace;
    labelPointSize_ = format.labelPointSize;
    titlePointSize_ = format.titlePointSize;
    colors_[0] = format.equityColor;
    colors_[1] = format.sizeColor;
    colors_[2] = format.maColor;
    colors_[3] = format.idealColor;
    colors_[4] = format.newHighColor;
    // The widths_ slots follow the order of widthCombos further down: equity, moving average,
    // ideal.
    widths_[0] = format.equityWidth;
    widths_[1] = format.maWidth;
    widths_[2] = format.idealWidth;

    tabs_ = new QTabWidget(this);
    // ---- Fonts and Options ----
    auto* p1 = new QWidget;
    auto* v1 = new QVBoxLayout(p1);
    auto* titleBox = new QGroupBox(QStringLiteral("Title"), p1);
    ui::SetControlId(titleBox, 1661);
    auto* tg = new QGridLayout(titleBox);
    tg->addWidget(new QLabel(QStringLiteral("Chart Title:")), 0, 0, 1, 2);
    title_ = new QLineEdit(Text(title), titleBox);
    ui::SetControlId(title_, 1050);
    tg->addWidget(title_, 1, 0, 1, 2);
    auto* titleFont = new QPushButton(QStringLiteral("Font..."), titleBox);
    ui::SetControlId(titleFont, 1049);
    titleSample_ = new QLabel(titleBox);
    tg->addWidget(titleFont, 2, 0);
    tg->addWidget(titleSample_, 2, 1);
    v1->addWidget(titleBox);

    auto* labelBox = new QGroupBox(QStringLiteral("Labels"), p1);
    ui::SetControlId(labelBox, 1662);
    auto* lg = new QHBoxLayout(labelBox);
    auto* labelFont = new QPushButton(QStringLiteral("Font..."), labelBox);
    ui::SetControlId(labelFont, 1048);
    labelSample_ = new QLabel(labelBox);
    lg->addWidget(labelFont);
    lg->addWidget(labelSample_, 1);
    v1->addWidget(labelBox);

    auto* optionBox = new QGroupBox(QStringLiteral("Options"), p1);
    ui::SetControlId(optionBox, 1663);
    auto* og = new QGridLayout(optionBox);
    auto check = [optionBox](int id, const char* text, int value) {
        auto* c = new QCheckBox(QString::fromLatin1(text), optionBox);
        ui::SetControlId(c, id);
        c->setChecked(value != 0);
        return c;
    };
    markers_ = check(1044, "Show data point markers", format.showMarkers);
    grid_ = check(1045, "Show grid", format.showGrid);
    movingAverage_ =
        check(1269, "Show moving average of equity curve. Length:", format.showMovingAverage);
    // The field shows the analysis's length, not a format field, and is validated only when
    // applied.
    maLength_ = new QLineEdit(QString::number(analysis.maLength), optionBox);
    ui::SetControlId(maLength_, 1273);
    maLength_->setMaximumWidth(70);
    ideal_ = check(1486, "Show ideal equity curve", format.showIdeal);
    fillArea_ = check(1488, "Draw area equity curve", format.fillArea);
    newHighs_ = check(1494, "Mark new highs in equity", format.showNewHighs);
    og->addWidget(markers_, 0, 0, 1, 3);
    og->addWidget(grid_, 1, 0, 1, 3);
    og->addWidget(movingAverage_, 2, 0);
    og->addWidget(maLength_, 2, 1);
    og->addWidget(new QLabel(QStringLiteral("trades")), 2, 2);
    og->addWidget(ideal_, 3, 0, 1, 3);
    og->addWidget(fillArea_, 4, 0, 1, 3);
    og->addWidget(newHighs_, 5, 0, 1, 3);
    v1->addWidget(optionBox);
    v1->addStretch();
    tabs_->addTab(p1, QStringLiteral("Fonts and Options"));

    // ---- Lines and Colors ----
    auto* p2 = new QWidget;
    auto* v2 = new QVBoxLayout(p2);
    auto* settings = new QGroupBox(QStringLiteral("Settings"), p2);
    ui::SetControlId(settings, 1664);
    auto* sg = new QGridLayout(settings);
    for (int i = 0; i < 5; ++i) {
        colorButtons_[i] = new QPushButton(settings);
        ui::SetControlId(colorButtons_[i], kColorIds[i]);
        colorButtons_[i]->setMinimumWidth(90);
        sg->addWidget(new QLabel(QString::fromLatin1(kColorTexts[i])), i, 0);
        sg->addWidget(colorButtons_[i], i, 1);
        // automatic_ starts as the opening colour. The menu is attached before refreshColorButton
        // draws the swatch.
        automatic_[i] = colors_[i];
        colorButtons_[i]->setMenu(colorMenu(i));
        refreshColorButton(i);
    }
    // Width combos sit only in the equity, moving-average and ideal rows; trade size and new highs
    // have none.
    equityWidth_ = WidthCombo(1524, format.equityWidth, widthScale_, settings);
    maWidth_ = WidthCombo(1526, format.maWidth, widthScale_, settings);
    idealWidth_ = WidthCombo(1527, format.idealWidth, widthScale_, settings);
    sg->addWidget(equityWidth_, 0, 2);
    sg->addWidget(maWidth_, 2, 2);
    sg->addWidget(idealWidth_, 3, 2);
    sg->addWidget(new QLabel(QStringLiteral("Color Scheme:")), 5, 0);
    scheme_ = new QComboBox(settings);
    ui::SetControlId(scheme_, 1368);
    for (const ColorScheme& s : ColorSchemes())
        scheme_->addItem(QString::fromLatin1(s.name));
    // The trailing "NA" entry has an index of kColorSchemeCount or more, so picking it makes
    // selectScheme restore the previous scheme instead of applying one.
    scheme_->addItem(QStringLiteral("NA"));
    sg->addWidget(scheme_, 5, 1, 1, 2);
    v2->addWidget(settings);
    v2->addStretch();
    tabs_->addTab(p2, QStringLiteral("Lines and Colors"));
    // This runs only after every colour button exists, and it also records previousScheme_. Only
    // activated is connected, so the setCurrentIndex calls made in code never re-enter
    // selectScheme.
    selectMatchingScheme();
    connect(scheme_, &QComboBox::activated, this, [this](int index) { selectScheme(index); });

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    ui::SetControlId(apply_, 12321);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A refused apply leaves the button enabled, so the user can correct the field and try again.
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (applyFormat())
            apply_->setEnabled(false);
    });
    // Apply starts disabled, and every edit handler below enables it again.
    apply_->setEnabled(false);
    // A new moving-average length recalculates, maybe on a worker.
    GreyWhileWorkerRuns(buttons, doc_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);

    connect(titleFont, &QPushButton::clicked, this, [this] { chooseFont(true); });
    connect(labelFont, &QPushButton::clicked, this, [this] { chooseFont(false); });
    auto modified = [this] { apply_->setEnabled(true); };
    for (QCheckBox* c : {markers_, grid_, movingAverage_, ideal_, fillArea_, newHighs_})
        connect(c, &QCheckBox::toggled, this, [this, modified] {
            modified();
            updateEnabled();
        });
    connect(title_, &QLineEdit::textChanged, this, modified);
    // A length typed while the average is hidden enables nothing, although applyFormat still
    // validates and stores it.
    connect(maLength_, &QLineEdit::textChanged, this, [this, modified] {
        if (movingAverage_->isChecked())
            modified();
    });
    // A width changes only when the user picks an entry: the list's entry
    // for a stored width is its nearest, and the stored one stays unless
    // replaced.
    const std::array<QComboBox*, 3> widthCombos = {equityWidth_, maWidth_, idealWidth_};
    for (std::size_t k = 0; k < widthCombos.size(); ++k)
        connect(widthCombos[k], &QComboBox::activated, this, [this, k, modified](int index) {
            widths_[k] = WidthFromEntry(index, widthScale_);
            modified();
        });
    updateEnabled();
    updateSamples();
    // Any stored page outside 0..1 is clamped onto one of the two pages.
    tabs_->setCurrentIndex(std::clamp(firstPage, 0, 1));
    ui::FocusFirstField(tabs_->currentWidget());
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this] { ui::FocusFirstField(tabs_->currentWidget()); });
    ui::AddPageTurningKeys(tabs_);
}

QMenu* ChartFormatSheet::colorMenu(int which)
{
    QPushButton* button = colorButtons_[which];
    // The menu is parented to the button and lives as long as the dialog. pick closes it itself,
    // because clicks on tool buttons inside a QWidgetAction do not close a menu.
    auto* menu = new QMenu(button);
    const QColor edge = button->palette().color(QPalette::ButtonText);
    const qreal ratio = button->devicePixelRatioF();
    auto pick = [this, which, menu](ColorRef colour) {
        menu->close();
        setColor(which, colour);
        selectMatchingScheme();
    };

    // "Automatic" carries the colour the curve had when the sheet opened or
    // that the last scheme gave it; its swatch follows.
    QAction* automatic = menu->addAction(QStringLiteral("Automatic"));
    automatic->setObjectName(QStringLiteral("Automatic"));
    connect(automatic, &QAction::triggered, this, [this, which, pick] { pick(automatic_[which]); });
    // The icon is redrawn at every show, because selectScheme can change automatic_ after the menu
    // was built.
    connect(menu, &QMenu::aboutToShow, this, [this, which, automatic, edge, ratio] {
        automatic->setIcon(Swatch(ToQColor(automatic_[which]), edge, QSize(14, 14), ratio));
    });
    menu->addSeparator();

    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    for (int k = 0; k < static_cast<int>(std::size(kPalette)); ++k) {
        const NamedColour& named = kPalette[k];
        auto* swatch = new QToolButton(grid);
        swatch->setObjectName(QString::fromLatin1(named.name));
        swatch->setToolTip(QString::fromLatin1(named.name));
        swatch->setAutoRaise(true);
        swatch->setIcon(Swatch(ToQColor(named.colour), edge, QSize(14, 14), ratio));
        swatch->setIconSize(QSize(14, 14));
        connect(swatch, &QToolButton::clicked, this,
                [pick, colour = named.colour] { pick(colour); });
        layout->addWidget(swatch, k / kPaletteColumns, k % kPaletteColumns);
    }
    auto* palette = new QWidgetAction(menu);
    palette->setDefaultWidget(grid);
    menu->addAction(palette);
    menu->addSeparator();

    QAction* other = menu->addAction(QStringLiteral("Other"));
    other->setObjectName(QStringLiteral("Other"));
    // The dialog starts at the current colour. Cancelling it returns an invalid colour, which
    // changes nothing, and any alpha the user picks is dropped.
    connect(other, &QAction::triggered, this, [this, which, pick] {
        const QColor c = QColorDialog::getColor(ToQColor(colors_[which]), this);
        if (c.isValid())
            pick(MakeColorRef(c.red(), c.green(), c.blue()));
    });
    return menu;
}

// The button is redrawn from colors_[which] alone, so callers change colors_ first, as setColor
// does.
void ChartFormatSheet::refreshColorButton(int which)
{
    // The colour itself on a swatch inside the button: a style sheet would
    // let the style shade it. Its edge is the button text's colour, so
    // that a swatch of the button's own colour still shows; greyed, the
    // style fades the swatch with the button.
    QPushButton* button = colorButtons_[which];
    const QSize size(64, 14);
    button->setIcon(Swatch(ToQColor(colors_[which]), button->palette().color(QPalette::ButtonText),
                           size, button->devicePixelRatioF()));
    button->setIconSize(size);
}

// This enables Apply but does not touch automatic_ or the scheme combo; the menu's pick follows it
// with selectMatchingScheme.
void ChartFormatSheet::setColor(int which, ColorRef color)
{
    colors_[which] = color;
    refreshColorButton(which);
    apply_->setEnabled(true);
}

int ChartFormatSheet::schemeIndex() const
{
    return scheme_->currentIndex();
}

// A real scheme replaces all five colours and their Automatic entries, then becomes the one NA
// falls back to. Either way Apply is enabled, even when NA only reverted the combo.
void ChartFormatSheet::selectScheme(int index)
{
    if (index >= 0 && index < kColorSchemeCount) {
        const ColorScheme& s = ColorSchemes()[index];
        const ColorRef colors[5] = {s.equity, s.size, s.movingAverage, s.ideal, s.newHighs};
        for (int i = 0; i < 5; ++i) {
            automatic_[i] = colors[i];
            setColor(i, colors[i]);
        }
        previousScheme_ = index;
        scheme_->setCurrentIndex(index);
    } else {
        scheme_->setCurrentIndex(previousScheme_);
    }
    apply_->setEnabled(true);
}

void ChartFormatSheet::selectMatchingScheme()
{
    // The combo follows whatever scheme, if any, the five current colours match.
    const int index = MatchingScheme(colors_[0], colors_[1], colors_[2], colors_[3], colors_[4]);
    scheme_->setCurrentIndex(index);
    previousScheme_ = index;
}

// The moving-average colour and width follow its checkbox, the ideal ones likewise, and new highs
// has only a colour. Equity and trade size stay enabled.
void ChartFormatSheet::updateEnabled()
{
    colorButtons_[2]->setEnabled(movingAverage_->isChecked());
    maWidth_->setEnabled(movingAverage_->isChecked());
    colorButtons_[3]->setEnabled(ideal_->isChecked());
    idealWidth_->setEnabled(ideal_->isChecked());
    colorButtons_[4]->setEnabled(newHighs_->isChecked());
}

void ChartFormatSheet::updateSamples()
{
    // The font gets at least 1 point, because QFont needs a positive size, but the label shows the
    // stored value. A stored 0 reads "0 pt" in a 1-point font.
    auto sample = [](QLabel* label, const std::string& face, int points) {
        QFont f(Text(face));
        f.setPointSize(std::max(1, points));
        label->setFont(f);
        label->setText(QStringLiteral("%1 %2 pt").arg(Text(face)).arg(points));
    };
    sample(titleSample_, titleFace_, titlePointSize_);
    sample(labelSample_, labelFace_, labelPointSize_);
}

// The references select the title or label pair, so one body serves both buttons. A cancelled
// dialog leaves them as they were, but Apply is still enabled.
void ChartFormatSheet::chooseFont(bool title)
{
    std::string& face = title ? titleFace_ : labelFace_;
    int& points = title ? titlePointSize_ : labelPointSize_;
    QFont start(Text(face));
    start.setPointSize(std::max(1, points));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, this);
    if (ok) {
        // A face longer than a font face can be is cut to its 31 characters.
        face = chosen.family().left(31).toStdString();
        points = chosen.pointSize();
    }
    updateSamples();
    apply_->setEnabled(true);
}

bool ChartFormatSheet::applyFormat()
{
    // Nothing is written while a worker runs, because it reads the same record and analysis.
    if (doc_.workerRunning())
        return false;
    // The length is refused with the texts every other field uses.
    bool ok = false;
    // "abc" fails the conversion and shows "Enter an integer."; "-5" converts but is out of range
    // and shows the range message. In both cases the sheet turns to the first page and selects the
    // field.
    const int length = maLength_->text().trimmed().toInt(&ok);
    if (!ok || length < 0 || length > 100000) {
        ui::ShowMessageBox(QStringLiteral("KEQ"),
                           ok ? QStringLiteral("Enter an integer between 0 and 100000.")
                              : QStringLiteral("Enter an integer."),
                           MbOk, MbIconExclamation);
        tabs_->setCurrentIndex(0);
        maLength_->setFocus();
        maLength_->selectAll();
        return false;
    }
    format_.title = title_->text().toStdString();
    // Clearing autoTitle keeps the typed title instead of a generated one.
    format_.autoTitle = 0;
    format_.labelPointSize = labelPointSize_;
    format_.titlePointSize = titlePointSize_;
    format_.labelFace = labelFace_;
    format_.titleFace = titleFace_;
    format_.showGrid = grid_->isChecked();
    format_.showMarkers = markers_->isChecked();
    format_.showMovingAverage = movingAverage_->isChecked();
    format_.showIdeal = ideal_->isChecked();
    format_.fillArea = fillArea_->isChecked();
    // An unchanged length needs only a redraw; a new one is stored so the views recalculate.
    if (length == analysis_.maLength) {
        lastRedrawOnly_ = 1;
    } else {
        analysis_.maLength = length;
        lastRedrawOnly_ = 0;
    }
    format_.showNewHighs = newHighs_->isChecked();
    format_.equityColor = colors_[0];
    format_.sizeColor = colors_[1];
    format_.maColor = colors_[2];
    format_.idealColor = colors_[3];
    format_.newHighColor = colors_[4];
    format_.equityWidth = widths_[0];
    format_.maWidth = widths_[1];
    format_.idealWidth = widths_[2];
    applied_ = true;
    // The flags are set only for this updateViews; redraw-only is cleared afterwards so later
    // updates of the document recalculate as usual.
    doc_.refreshPanesFlag() = 1;
    doc_.redrawOnlyFlag() = lastRedrawOnly_;
    doc_.updateViews();
    doc_.redrawOnlyFlag() = 0;
    return true;
}

void ChartFormatSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed only when EscapeWhileWorkerRuns reports that it handled a running worker;
    // otherwise the dialog rejects as usual.
    if (event->key() == Qt::Key_Escape && ui::EscapeWhileWorkerRuns(doc_)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ChartFormatSheet::done(int result)
{
    if (doc_.workerRunning())
        return; // stays open: a worker reads what it would write
    if (result == QDialog::Accepted) {
        // The page is recorded before applying, so a refused apply has already stored it and the
        // sheet stays open on the length field.
        activePage = tabs_->currentIndex();
        if (!applyFormat())
            return; // stays open
        doc_.markModified();
    } else if (applied_) {
        // Cancel after an Apply puts back the format and length from opening, then refreshes with
        // the redraw mode of the last apply. Cancel without an Apply changes nothing, because
        // edits never reached the record.
        static_cast<KEQ2ChartFormat&>(format_) = savedFormat_;
        analysis_.maLength = savedMALength_;
        doc_.refreshPanesFlag() = 1;
        doc_.redrawOnlyFlag() = lastRedrawOnly_;
        doc_.updateViews();
        doc_.redrawOnlyFlag() = 0;
    }
    QDialog::done(result);
}

// The sheet starts on the document's stored page, and the page is saved back only when OK
// succeeds.
bool RunChartFormatSheet(ui::MarketSystemDocument& doc, double widthScale, QWidget* parent)
{
    KEQ2ChartFormat& format = doc.chartFormatRecord();
    MarketSystem& ms = doc.system();
    const std::string title = format.GetTitle(ms.sequence);
    ChartFormatSheet sheet(doc, format, ms.analysis, title, widthScale, doc.formatPageIndex(),
                           parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    doc.formatPageIndex() = sheet.activePage;
    return true;
}

// A portfolio is formatted through its combined system: its sequence gives the title and its
// analysis holds the length.
bool RunChartFormatSheet(ui::PortfolioDocument& doc, double widthScale, QWidget* parent)
{
    PortChartFormat& format = doc.chartFormatRecord();
    MarketSystem& combined = doc.portfolioObject().combined;
    const std::string title = format.GetTitle(combined.sequence);
    ChartFormatSheet sheet(doc, format, combined.analysis, title, widthScale, doc.formatPageIndex(),
                           parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    doc.formatPageIndex() = sheet.activePage;
    return true;
}

} // namespace keq::charts
