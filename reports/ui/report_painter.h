#pragma once
// The report renderer on Qt devices: text measured with the device's font
// metrics, lines drawn with a QPainter (screen, printer, image), the print
// command of a report window, and the export through the save dialog.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "reports/report.h"

class QPainter;
class QPaintDevice;
class QPrinter;
class QWidget;

namespace keq::ui {

// The Qt font of a report font: pixel height in the device's logical units
// (pixels on screen, twips on a printer page scaled to 1440 per inch); an
// empty face leaves the choice to the other attributes.
QFont ReportQFont(const ReportFont& font);

// Measures with QFontMetricsF on `device` (the screen when null). Keeps
// each font's metrics and the width of every text it measured: a report
// measures the same labels, dates and numbers again and again, and
// shaping a text costs far more than finding it. A window that keeps its
// measurer points it at its device before each layout; another device or
// a change of the device's resolution forgets every width.
class QtTextMeasurer : public TextMeasurer {
public:
    explicit QtTextMeasurer(QPaintDevice* device = nullptr);
    ~QtTextMeasurer() override;
    void setDevice(QPaintDevice* device);
    TextExtent Measure(std::string_view utf8, const ReportFont& font) const override;

private:
    struct FontWidths;
    FontWidths& widthsFor(const ReportFont& font) const;
    QPaintDevice* device_ = nullptr;
    double dpiX_ = 0;
    double dpiY_ = 0;
    double ratio_ = 0;
    mutable std::vector<std::unique_ptr<FontWidths>> fonts_;
    mutable FontWidths* last_ = nullptr;
};

// Draws on an active painter; texts on an opaque background of the report
// colours. With a printer, each further page is a new printer page.
class QPainterReportCanvas : public ReportCanvas {
public:
    QPainterReportCanvas(QPainter& painter, QColor text, QColor back, QPrinter* printer = nullptr);
    void SetFont(const ReportFont& font) override;
    void DrawText(int32_t x, int32_t y, std::string_view utf8) override;
    bool BeginPage() override;
    void EndPage() override { }

private:
    QPainter& painter_;
    QPrinter* printer_;
    bool firstPage_ = true;
    qreal ascent_ = 0;
};

// The report font settings and colours of the program, read by every
// report window. The application sets the fonts once at start-up.
struct ReportScreenFonts {
    QString face;
    int height = 12;
    int headingHeight = 14;
};
ReportScreenFonts& ReportWindowFonts();
QColor ReportTextColour();
QColor ReportBackColour();

// Screen metrics scaled by the DPI factor of `widget` (value x factor +
// 0.5, truncated, when the factor is not 1).
int ScaleByDpi(const QWidget* widget, int value);
double DpiFactor(const QWidget* widget);

// The print dialog: shows it and answers whether to print. Tests install
// a handler that points the printer at a PDF file instead.
using PrintDialogHandler = std::function<bool(QPrinter& printer, QWidget* parent)>;
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);
bool RunPrintDialog(QPrinter& printer, QWidget* parent);

// The print command of a report window: asks for the printer (starting
// from the program's printer set-up, which keeps the choices), then prints
// the reports laid out again from their markups as one stream of pages
// named `caption`, with the page header in `lcid`. The caller lays the
// reports out for the screen again afterwards. Failures show "Printer
// wouldn't initalize" or "Could not start page" under `failureCaption`.
// True when something was printed. The fonts take the report windows' face
// unless `face` names another (empty: chosen by their other attributes).
bool PrintReportWindow(QWidget* parent, const QString& caption, const std::vector<Report*>& reports,
                       const std::vector<const std::vector<std::string>*>& markups, Lcid lcid,
                       const QString& failureCaption = QStringLiteral("KEQ"),
                       const std::optional<QString>& face = std::nullopt);
// The same on a printer already chosen (no dialog), black on white.
bool PrintReportsOn(QPrinter& printer, const QString& caption, const std::vector<Report*>& reports,
                    const std::vector<const std::vector<std::string>*>& markups, Lcid lcid,
                    const QString& failureCaption = QStringLiteral("KEQ"),
                    const std::optional<QString>& face = std::nullopt);

// The save command: asks for a file ("Export " + caption as the dialog
// title) and writes every report into it in the form its extension picks.
// 1 when written.
int ExportReportsWithDialog(QWidget* parent, const QString& title,
                            const std::vector<const Report*>& reports);

// Copy All: every report's text, joined by CR LF, on the clipboard.
void CopyReportsToClipboard(const std::vector<const Report*>& reports);

QString ToQString(const std::string& utf8);
std::string ToUtf8(const QString& text);

} // namespace keq::ui
