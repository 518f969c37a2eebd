// Printing starts from the program's printer set-up and prints in paper
// colours whatever the screen's theme: a landscape page chosen in File >
// Print Setup is the page of the next chart and report; a report is black on
// white, a chart takes the light theme's colours and keeps the colours of
// its own format; the chart's job carries the document's name.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QImage>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "framework/print_setup.h"
#include "framework/themes.h"
#include "reports/ui/report_commands.h"
#include "reports/ui/report_painter.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

// The page sizes of a PDF file (points), from its pages' media boxes.
QList<QSizeF> PdfPageSizes(const QByteArray& pdf)
{
    QList<QSizeF> sizes;
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox \[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])"));
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

// A PDF's document title: a text string in UTF-16 with its byte-order mark.
QString PdfTitle(const QByteArray& pdf)
{
    qsizetype at = pdf.indexOf("/Title (");
    if (at < 0)
        return QStringLiteral("<none>");
    at += 8;
    QByteArray bytes;
    while (at < pdf.size() && pdf[at] != ')') {
        if (pdf[at] == '\\')
            ++at;
        bytes.append(pdf[at++]);
    }
    if (!bytes.startsWith("\xFE\xFF"))
        return QString::fromLatin1(bytes);
    QString title;
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
        title.append(QChar(static_cast<char16_t>((static_cast<uchar>(bytes[i]) << 8) |
                                                 static_cast<uchar>(bytes[i + 1]))));
    return title;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first page of a print preview as shown, without the view around it.
QImage PreviewPage(QPrintPreviewWidget& preview)
{
    auto* view = preview.findChild<QGraphicsView*>();
    if (!view || !view->scene())
        return {};
    QGraphicsItem* page = nullptr;
    for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder))
        if (!page || item->sceneBoundingRect().top() < page->sceneBoundingRect().top())
            page = item;
    if (!page)
        return {};
    const QRect shown = view->mapFromScene(page->sceneBoundingRect()).boundingRect();
    // Inside the page's shadow and border.
    const QRect paper = shown.adjusted(shown.width() / 20, shown.height() / 20, -shown.width() / 20,
                                       -shown.height() / 20);
    return view->viewport()->grab().toImage().copy(paper);
}

struct PixelCounts {
    int total = 0;
    int paper = 0;  // white or nearly
    int dark = 0;   // text drawn dark
    int screen = 0; // inside an area filled with the dark theme's background
    int picked = 0; // the colour the format picked
};

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 &&
        std::abs(qBlue(a) - qBlue(b)) <= 6;
}

// A pixel whose whole neighbourhood has the colour: a filled area, not the
// smoothed edge of dark text.
bool InsideArea(const QImage& image, int x, int y, QRgb colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (!Near(image.pixel(x + dx, y + dy), colour))
                return false;
    return true;
}

PixelCounts CountPixels(const QImage& image, QRgb screenBack, QRgb picked)
{
    PixelCounts n;
    for (int y = 1; y + 1 < image.height(); ++y) {
        for (int x = 1; x + 1 < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ++n.total;
            n.paper += qGray(p) >= 245;
            n.dark += qGray(p) <= 96;
            n.screen += InsideArea(image, x, y, screenBack);
            n.picked += InsideArea(image, x, y, picked);
        }
    }
    return n;
}

// Keeps a printed page (image or PDF) for a person to look at when
// KEQ_PRINT_PAGES names a folder.
void KeepPage(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("KEQ_PRINT_PAGES");
    if (!folder.isEmpty())
        image.save(folder + "/" + name + ".png");
}

void KeepPdf(const QString& path)
{
    const QString folder = qEnvironmentVariable("KEQ_PRINT_PAGES");
    if (!folder.isEmpty()) {
        const QString copy = folder + "/" + QFileInfo(path).fileName();
        QFile::remove(copy);
        QFile::copy(path, copy);
    }
}

class PaperPrintingTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::KEQDoc* doc = nullptr;
    int theme_ = ui::CurrentThemeCommand();

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    void SetUp() override
    {
        ui::ApplyTheme(118); // Office 2016 Black, the dark default
        frame().resize(1200, 800);
        frame().show();
        const QString path = gui.folder() + "/futures.txt";
        ASSERT_TRUE(QFile::copy(kTabSample, path));
        gui.openTradeFile(path);
        doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr);
        ui::SetPrintDialogHandler([this](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(nextPdf);
            return true;
        });
    }

    void TearDown() override
    {
        ui::SetPrintDialogHandler({});
        // The printer set-up is the program's: the next test starts afresh.
        QPrinter& printer = ui::SharedPrinter();
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setDocName({});
        ui::ApplyTheme(theme_);
    }

    // Runs `command` through the frame while `answer` plays the user in the
    // modal window it opens.
    void runWithModal(int command, const std::function<void(QWidget*)>& answer)
    {
        bool answered = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && !answered) {
                answered = true;
                answer(modal);
            }
        });
        driver.start();
        EXPECT_TRUE(frame().routeCommand(command));
        driver.stop();
        EXPECT_TRUE(answered);
        QuietGuiApp::settle();
    }

    QString nextPdf;
};

TEST_F(PaperPrintingTest, PrintSetupChoosesThePageOfChartsAndReports)
{
    // File > Print Setup: Landscape, OK.
    runWithModal(cmd::kFilePrintSetup, [](QWidget* modal) {
        auto* dialog = qobject_cast<QPageSetupDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* landscape = dialog->findChild<QRadioButton*>(QStringLiteral("landscape"));
        ASSERT_NE(landscape, nullptr);
        // On the button's circle and label, not past the label's end.
        QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(8, landscape->height() / 2));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(ui::SharedPrinter().pageLayout().orientation(), QPageLayout::Landscape);

    nextPdf = gui.folder() + "/chart.pdf";
    ASSERT_TRUE(frame().routeCommand(cmd::kFilePrint));
    KeepPdf(nextPdf);
    const QByteArray chart = ReadFile(nextPdf);
    const QList<QSizeF> chartPages = PdfPageSizes(chart);
    ASSERT_EQ(chartPages.size(), 1);
    EXPECT_GT(chartPages[0].width(), chartPages[0].height());
    EXPECT_EQ(PdfTitle(chart), doc->title());

    ASSERT_TRUE(frame().routeCommand(cmd::kViewPerformanceResults));
    ui::SimResultsDialog* results = frame().simResults();
    ASSERT_NE(results, nullptr);
    auto* print = results->findChild<QAction*>(QStringLiteral("cmd%1").arg(ui::kReportPrint));
    ASSERT_NE(print, nullptr);
    nextPdf = gui.folder() + "/report.pdf";
    print->trigger();
    KeepPdf(nextPdf);
    const QList<QSizeF> reportPages = PdfPageSizes(ReadFile(nextPdf));
    ASSERT_FALSE(reportPages.isEmpty());
    for (const QSizeF& page : reportPages)
        EXPECT_GT(page.width(), page.height());
}

TEST_F(PaperPrintingTest, ChartPreviewIsOnWhitePaperInItsFormatColours)
{
    const ColorRef picked = MakeColorRef(20, 110, 40);
    doc->chartFormat.equityColor = picked;
    doc->updateAllViews();
    QuietGuiApp::settle();
    const QRgb pickedRgb = qRgb(20, 110, 40);
    const QRgb screenBack = ui::ThemeColorsOf(118).chartBack.rgb();

    QImage page;
    runWithModal(cmd::kFilePrintPreview, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        dialog->resize(800, 1000);
        preview->fitInView();
        QApplication::processEvents();
        page = PreviewPage(*preview);
        dialog->reject();
    });
    ASSERT_FALSE(page.isNull());
    KeepPage(page, "chart_preview");
    const PixelCounts n = CountPixels(page, screenBack, pickedRgb);
    EXPECT_EQ(n.screen, 0) << "the screen's dark background on paper";
    EXPECT_GT(n.paper, n.total / 4);
    EXPECT_GT(n.picked, n.total / 50) << "the equity colour the format picked";
    EXPECT_GT(n.dark, 0) << "dark axis labels";
    // The screen keeps its theme.
    const QColor screen = ui::ThemeColorsOf(118).chartBack;
    EXPECT_EQ(qobject_cast<app::KEQView*>(doc->firstView())->chart().backgroundColor,
              MakeColorRef(screen.red(), screen.green(), screen.blue()));
}

TEST_F(PaperPrintingTest, ReportPrintsBlackOnWhite)
{
    ASSERT_TRUE(frame().routeCommand(cmd::kViewPerformanceResults));
    ui::SimResultsDialog* results = frame().simResults();
    ASSERT_NE(results, nullptr);
    auto* print = results->findChild<QAction*>(QStringLiteral("cmd%1").arg(ui::kReportPrint));
    ASSERT_NE(print, nullptr);

    // The window's Print command, OK in its print dialog, on the program's
    // printer; a print preview of that printer takes the pages it draws.
    int printDialogs = 0;
    ui::SetPrintDialogHandler([&printDialogs](QPrinter&, QWidget*) {
        ++printDialogs;
        return true;
    });
    QPrintPreviewWidget preview(&ui::SharedPrinter());
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, print, &QAction::trigger);
    preview.resize(800, 1100);
    preview.show();
    preview.fitToWidth();
    QApplication::processEvents();
    EXPECT_EQ(printDialogs, 1);
    ASSERT_GE(preview.pageCount(), 1);
    const QImage page = PreviewPage(preview);
    ASSERT_FALSE(page.isNull());
    KeepPage(page, "report_print");
    const QRgb screenBack = ui::ThemeColorsOf(118).reportBack.rgb();
    const PixelCounts n = CountPixels(page, screenBack, qRgb(0, 0, 0));
    EXPECT_EQ(n.screen, 0) << "text on the screen's dark background";
    EXPECT_GT(n.paper, n.total * 3 / 4);
    EXPECT_GT(n.dark, 0) << "dark text";
}

} // namespace
} // namespace keq::test
