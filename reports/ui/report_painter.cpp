/*
 * Renders reports on Qt devices. It converts between UTF-8 and QString, builds a QFont from a
 * report font, measures text with a per-font width cache, and draws text through a QPainter whose
 * pages can be printer pages. It also supplies the theme colours, DPI scaling, a replaceable print
 * dialog, printing, the export through the save dialog, and the clipboard copy. For printing,
 * control runs PrintReportWindow, then RunPrintDialog, then PrintReportsOn, which scales the
 * painter to 1440 units per inch and passes a QtTextMeasurer and a QPainterReportCanvas on the
 * same printer to PrintReports.
 */
#include "reports/ui/report_painter.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "framework/clipboard.h"
#include "framework/file_dialogs.h"
#include "framework/message_box_qt.h"
#include "framework/print_setup.h"
#include "framework/themes.h"
#include "platform/date_text.h"
#include "platform/ole_date.h"
#include "reports/report_export.h"
#include "reports/report_printing.h"

namespace keq::ui {

QString ToQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QFont ReportQFont(const ReportFont& font)
{
    QFont f;
    if (!font.face.empty())
        f.setFamily(ToQString(font.face));
    // A height of 0 or below becomes 1 pixel.
    f.setPixelSize(std::max(1, font.height));
    // A weight of 600 or more is bold (700 is bold, 400 is normal); no weight between the two is
    // kept.
    f.setWeight(font.weight >= 600 ? QFont::Bold : QFont::Normal);
    // Layout and drawing must agree on every width, on any device scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

namespace {

// Being transparent, together with std::equal_to<>, lets Measure look up a string_view without
// first building a std::string key.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};

// A layout of the largest reports measures some 20,000 different texts;
// beyond this many a font starts afresh rather than grow without end.
constexpr size_t kMaxWidthsPerFont = 100000;

} // namespace

struct QtTextMeasurer::FontWidths {
    // A null device gives the screen's metrics; the line height is rounded up, so 14.2 becomes 15.
    FontWidths(const ReportFont& f, QPaintDevice* device)
        : font(f),
          metrics(device ? QFontMetricsF(ReportQFont(f), device) : QFontMetricsF(ReportQFont(f))),
          height(static_cast<int32_t>(std::ceil(metrics.height())))
    {
    }
    ReportFont font;
    QFontMetricsF metrics;
    int32_t height;
    std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> widths;
};

QtTextMeasurer::QtTextMeasurer(QPaintDevice* device)
{
    setDevice(device);
}

QtTextMeasurer::~QtTextMeasurer() = default;

void QtTextMeasurer::setDevice(QPaintDevice* device)
{
    // A null device reads as all zeros. Because the early return needs a non-null device,
    // setDevice(nullptr) always drops every cached font.
    const double dpiX = device ? device->logicalDpiX() : 0;
    const double dpiY = device ? device->logicalDpiY() : 0;
    const double ratio = device ? device->devicePixelRatioF() : 0;
    if (device == device_ && dpiX == dpiX_ && dpiY == dpiY_ && ratio == ratio_ && device)
        return;
    device_ = device;
    dpiX_ = dpiX;
    dpiY_ = dpiY;
    ratio_ = ratio;
    fonts_.clear();
    last_ = nullptr;
}

QtTextMeasurer::FontWidths& QtTextMeasurer::widthsFor(const ReportFont& font) const
{
    // Fonts match on height, weight and face together; two faces of the same size are kept apart.
    auto same = [&font](const FontWidths& f) {
        return f.font.height == font.height && f.font.weight == font.weight &&
            f.font.face == font.face;
    };
    // Runs of text in one font skip the linear search through fonts_.
    if (last_ && same(*last_))
        return *last_;
    for (const auto& f : fonts_) {
        if (same(*f)) {
            last_ = f.get();
            return *last_;
        }
    }
    fonts_.push_back(std::make_unique<FontWidths>(font, device_));
    last_ = fonts_.back().get();
    return *last_;
}

TextExtent QtTextMeasurer::Measure(std::string_view utf8, const ReportFont& font) const
{
    FontWidths& f = widthsFor(font);
    if (const auto it = f.widths.find(utf8); it != f.widths.end())
        return {it->second, f.height};
    // At the limit the whole map is cleared, and then only this text is added, so the cache starts
    // over rather than dropping entries one by one.
    if (f.widths.size() >= kMaxWidthsPerFont)
        f.widths.clear();
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Widths are rounded up to whole units, so a text of 10.1 counts as 11 and the layout never
    // gives it less room than drawing takes.
    const auto width = static_cast<int32_t>(std::ceil(f.metrics.horizontalAdvance(text)));
    f.widths.emplace(std::string(utf8), width);
    return {width, f.height};
}

QPainterReportCanvas::QPainterReportCanvas(QPainter& painter, QColor text, QColor back,
                                           QPrinter* printer)
    : painter_(painter), printer_(printer)
{
    painter_.setPen(text);
    painter_.setBackground(back);
    // Each text is drawn over a filled box in the background colour.
    painter_.setBackgroundMode(Qt::OpaqueMode);
}

void QPainterReportCanvas::SetFont(const ReportFont& font)
{
    const QFont f = ReportQFont(font);
    painter_.setFont(f);
    // DrawText takes the top of the line while QPainter draws at the baseline, so the ascent is
    // added. For example, y = 100 with an ascent of 11.5 draws at 111.5.
    ascent_ = QFontMetricsF(f, painter_.device()).ascent();
}

void QPainterReportCanvas::DrawText(int32_t x, int32_t y, std::string_view utf8)
{
    painter_.drawText(QPointF(x, y + ascent_),
                      QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

bool QPainterReportCanvas::BeginPage()
{
    // The first page was already opened by QPainter::begin, so it only checks that the painter is
    // active. Each later page asks the printer for a new page. With no printer (screen or image),
    // every later page succeeds.
    if (firstPage_) {
        firstPage_ = false;
        return painter_.isActive();
    }
    return printer_ == nullptr || printer_->newPage();
}

ReportScreenFonts& ReportWindowFonts()
{
    // The fonts are made on the first call, with the system's general font face and heights 12 and
    // 14.
    static ReportScreenFonts fonts{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(),
                                   12, 14};
    return fonts;
}

QColor ReportTextColour()
{
    const QColor c = CurrentThemeColors().reportText;
    // An invalid theme colour falls back to black text (and white background below).
    return c.isValid() ? c : QColor(Qt::black);
}

QColor ReportBackColour()
{
    const QColor c = CurrentThemeColors().reportBack;
    return c.isValid() ? c : QColor(Qt::white);
}

double DpiFactor(const QWidget* widget)
{
    // With no widget, or a DPI of 0 or below, the factor is 1.
    const int dpi = widget ? widget->logicalDpiY() : 96;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

int ScaleByDpi(const QWidget* widget, int value)
{
    const double f = DpiFactor(widget);
    // For example, at 144 DPI the factor is 1.5, so 7 becomes 10.5 + 0.5, truncated to 11.
    return f == 1.0 ? value : static_cast<int>(value * f + 0.5);
}

namespace {

PrintDialogHandler& Handler()
{
    // The handler is empty until a handler is set, so the real dialog is shown.
    static PrintDialogHandler handler;
    return handler;
}

} // namespace

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler)
{
    // The previous handler is returned so that the caller can put it back.
    PrintDialogHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

bool RunPrintDialog(QPrinter& printer, QWidget* parent)
{
    if (Handler())
        return Handler()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    // Copies and collation stay with the driver; the desktop's own "print
    // to file" printers (PDF) remain offered.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool PrintReportsOn(QPrinter& printer, const QString& caption, const std::vector<Report*>& reports,
                    const std::vector<const std::vector<std::string>*>& markups, Lcid lcid,
                    const QString& failureCaption, const std::optional<QString>& face)
{
    printer.setDocName(caption);
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessageBox(failureCaption, QStringLiteral("Printer wouldn't initalize"), MbOk,
                       MbIconExclamation);
        // After a failed start, every report's printing flag is set back to false.
        for (Report* r : reports)
            r->printing = false;
        return false;
    }
    const int dpiX = std::max(1, printer.logicalDpiX());
    const int dpiY = std::max(1, printer.logicalDpiY());
    // Logical units become 1440 per inch. At 600 DPI the scale is 600/1440, so 1440 units span 600
    // dots. The max(1, …) keeps the scale above zero.
    painter.scale(dpiX / 1440.0, dpiY / 1440.0);

    ReportPrintJob job;
    // The paper height is in device dots, to be read with dpiY, not in the scaled units.
    job.physicalHeightDots =
        static_cast<int32_t>(printer.paperRect(QPrinter::DevicePixel).height());
    job.dpiY = dpiY;
    job.face = ToUtf8(face ? *face : ReportWindowFonts().face);
    job.lcid = lcid;
    // The page header's date is today's date, formatted for lcid.
    job.headerDate = FormatDateText(OleDate::now(), lcid, 0);

    QtTextMeasurer measurer(&printer);
    // Paper is white, whatever colours the screen's theme gives reports.
    const ThemeColors paper = PaperThemeColors();
    QPainterReportCanvas canvas(painter, paper.reportText, paper.reportBack, &printer);
    const ReportPrintResult result = PrintReports(reports, markups, canvas, measurer, job);
    // Only a failed first page aborts the job, and the printer is aborted before the painter ends;
    // any other result counts as printed.
    if (result == ReportPrintResult::FirstPageFailed) {
        ShowMessageBox(failureCaption, QStringLiteral("Could not start page"), MbOk,
                       MbIconExclamation);
        printer.abort();
        painter.end();
        return false;
    }
    painter.end();
    return true;
}

bool PrintReportWindow(QWidget* parent, const QString& caption, const std::vector<Report*>& reports,
                       const std::vector<const std::vector<std::string>*>& markups, Lcid lcid,
                       const QString& failureCaption, const std::optional<QString>& face)
{
    QPrinter& printer = SharedPrinter();
    // Cancelling the dialog prints nothing and returns false.
    if (!RunPrintDialog(printer, parent))
        return false;
    return PrintReportsOn(printer, caption, reports, markups, lcid, failureCaption, face);
}

int ExportReportsWithDialog(QWidget* parent, const QString& title,
                            const std::vector<const Report*>& reports)
{
    const QString path = FileDialogs().saveFile(
        parent, title,
        QStringLiteral("Text Files (tab delimited) (*.txt)|*.txt|Word Files (*.doc)|*.doc|"
                       "Spreadsheet Files (Comma Separated) (*.csv)|*.csv|Web Files (HTML) "
                       "(*.htm, *.html)|*.htm;*.html|All Files (*.*)|*.*||"),
        QString(), QStringLiteral("txt"),
        // The export asks itself, and only about a file with contents; the
        // form follows the name's extension, so only the types' own count.
        FileDialogStyle::SaveExport);
    // An empty path means the dialog was cancelled, and 0 is returned.
    if (path.isEmpty())
        return 0;
    return ExportReportsToFile(ToUtf8(path), reports);
}

void CopyReportsToClipboard(const std::vector<const Report*>& reports)
{
    CopyTextToClipboard(ToQString(ReportsClipboardText(reports)));
}

} // namespace keq::ui
