// The report windows on sample documents: the tabbed results windows, the
// equity tables, printing to PDF, copy and save, and the exports of the
// File and Trades menus.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>
#include <QPrinter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "app/summary_pane.h"
#include "reports/report_export.h"
#include "reports/report_printing.h"
#include "reports/settings_report.h"
#include "reports/ui/analysis_export.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/report_painter.h"
#include "reports/ui/report_view.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"
#include "trades/shared_functions.h"

namespace keq::test {
namespace {

using ui::PortResultsDialog;
using ui::PortTradeViewDlg;
using ui::SimResultsDialog;
using ui::TradeViewDialog;

// Pages of a PDF file: its page objects.
int PdfPageCount(const QString& path)
{
    // Returns -1 when the file cannot be opened, so a missing PDF never matches a positive
    // expected page count.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    // Each page object is "/Type /Page" followed by a newline, carriage return, space or '>'.
    // These four endings leave out "/Type /Pages", the page-tree node, whose next character is
    // 's'. Files that write the key in another spacing would count zero.
    return static_cast<int>(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>") +
                            bytes.count("/Type /Page\r") + bytes.count("/Type /Page "));
}

// Counts the pages a print job starts, drawing nothing.
class PageCounter : public ReportCanvas {
public:
    // Counts BeginPage calls, one per page the print job starts.
    int pages = 0;
    void SetFont(const ReportFont&) override { }
    void DrawText(int32_t, int32_t, std::string_view) override { }
    // Returns true so the print job carries on to the next page instead of stopping.
    bool BeginPage() override
    {
        ++pages;
        return true;
    }
    void EndPage() override { }
};

// The pages the same reports take on a PDF printer, counted without one.
int ExpectedPages(const std::vector<const std::vector<std::string>*>& markups, Lcid lcid)
{
    // Set up as the PdfPrinting handler sets the real printer: high resolution, PDF output. The
    // paper height and dpi taken from it then match the real print.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // One empty report per markup. PrintReports lays each markup into its report, so the reports
    // need not be the window's own.
    std::vector<Report> reports(markups.size());
    std::vector<Report*> pointers;
    for (Report& r : reports)
        pointers.push_back(&r);
    ReportPrintJob job;
    // Page height in device pixels and vertical dpi together decide how many lines fit on a page,
    // and so where page breaks fall.
    job.physicalHeightDots =
        static_cast<int32_t>(printer.paperRect(QPrinter::DevicePixel).height());
    job.dpiY = printer.logicalDpiY();
    job.face = ui::ToUtf8(ui::ReportWindowFonts().face);
    job.lcid = lcid;
    // A fixed header text, so the job has every field a real print fills in.
    job.headerDate = "12/13/2026 1:00:00 PM";
    // Widths come from the printer's font metrics, as they do when the window prints.
    ui::QtTextMeasurer measurer(&printer);
    PageCounter counter;
    // Runs the same layout as a real print, with a canvas that only counts pages.
    PrintReports(pointers, markups, counter, measurer, job);
    return counter.pages;
}

// Points the print dialog at a PDF file for the life of the object.
class PdfPrinting {
public:
    explicit PdfPrinting(QString path) : path_(std::move(path))
    {
        // The previous handler comes back from the setter and is restored by the destructor. The
        // lambda captures this, so the object must outlive every print made while it is in place;
        // the tests scope it for that reason.
        old_ = ui::SetPrintDialogHandler([this](QPrinter& printer, QWidget*) {
            // Counts how often a print asked for the dialog, so tests can check for one prompt or
            // none.
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path_);
            // Stands for an accepted dialog, so printing goes on to the file set above.
            return true;
        });
    }
    ~PdfPrinting() { ui::SetPrintDialogHandler(std::move(old_)); }
    // Number of times the handler ran while this object was in place.
    int dialogs = 0;

private:
    QString path_;
    ui::PrintDialogHandler old_;
};

QString ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Returns an empty string when the file cannot be read. Latin-1 maps each byte to one
    // character, so byte-level text such as "\r\n" survives for startsWith and count checks.
    return QString::fromLatin1(f.readAll());
}

class ReportWindowsTest : public ::testing::Test {
protected:
    // The main window of the fixture's application; every command in these tests is routed through
    // it.
    app::MainFrame* frame() { return gui.app().mainFrame(); }

    app::KEQDoc* openSample(const QString& name = QStringLiteral("s.txt"))
    {
        // Each test works on a copy in the fixture's folder, never on the sample itself.
        const QString path = gui.folder() + "/" + name;
        // QFile::copy does not overwrite, so a second call with the same name reuses the file
        // already copied.
        QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path);
        gui.openTradeFile(path);
        // nullptr when the open failed or the active document is not a KEQDoc; callers assert on
        // that.
        return qobject_cast<app::KEQDoc*>(frame()->activeDocument());
    }

    app::PortDoc* openPortfolio()
    {
        QStringList files;
        // Three copies of one sample, so the portfolio has three members with the same trades.
        for (const char* name : {"m1.txt", "m2.txt", "m3.txt"}) {
            const QString p = gui.folder() + "/" + name;
            QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), p);
            files << p;
        }
        // Replaces the file-creation dialog with a fixed answer, a portfolio in mode 0. Returning
        // true lets the open go ahead as if the user had confirmed.
        gui.app().askFileCreationOptions = [](app::FileCreationOptions& o) {
            o.mode = 0;
            o.portfolio = true;
            return true;
        };
        gui.app().openFiles(files);
        // Runs posted events, so the portfolio document is active before it is read.
        QuietGuiApp::settle();
        return qobject_cast<app::PortDoc*>(frame()->activeDocument());
    }

    // Pointers into the window's own reports; they stay valid only while the window lives and its
    // reports are not rebuilt.
    template <typename Window>
    static std::vector<const Report*> ReportsOf(const Window& w)
    {
        // One entry per tab, in tab order, which is the order printing and copying use.
        std::vector<const Report*> out;
        for (int i = 0; i < w.tabCount(); ++i)
            out.push_back(&w.report(i));
        return out;
    }

    template <typename Window>
    static std::vector<const std::vector<std::string>*> MarkupsOf(const Window& w)
    {
        // The markup lines behind each tab, as ExpectedPages needs them to repeat the window's
        // layout.
        std::vector<const std::vector<std::string>*> out;
        for (int i = 0; i < w.tabCount(); ++i)
            out.push_back(&w.markup(i));
        return out;
    }

    // Owns the application, the temporary folder and the recorded dialogs and message boxes.
    QuietGuiApp gui;
};

TEST_F(ReportWindowsTest, MarketSystemResultsShowPrintCopyAndSave)
{
    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    // The command is enabled only once a document is open; routing it opens the results window.
    ASSERT_TRUE(frame()->commandState(cmd::kViewPerformanceResults).enabled);
    frame()->routeCommand(cmd::kViewPerformanceResults);
    SimResultsDialog* w = frame()->simResults();
    ASSERT_NE(w, nullptr);
    // Once the window is open the command shows as checked, and the summary pane knows of it.
    EXPECT_TRUE(frame()->commandState(cmd::kViewPerformanceResults).checked);
    EXPECT_TRUE(frame()->summaryPane()->resultsWindowOpen());
    ASSERT_EQ(w->tabCount(), 5);
    EXPECT_TRUE(w->caption().startsWith("Performance Results"));
    EXPECT_TRUE(w->hasDocument());
    // Selecting a tab makes it the view's current report, and each of the five reports has
    // content.
    for (int i = 0; i < 5; ++i) {
        w->selectTab(i);
        EXPECT_EQ(w->view()->current(), i);
        EXPECT_FALSE(w->report(i).lines().empty()) << i;
    }

    // Each tab keeps its own scroll place.
    w->resize(1200, 300);
    // A short window leaves the reports taller than the view, so they can scroll. processEvents
    // applies the new size first.
    QApplication::processEvents();
    w->selectTab(1);
    // Scroll positions start at 1 for the top line. Three lines down leaves tab 1 above 1, while
    // tab 2, never scrolled, stays at 1.
    w->view()->scrollLines(3);
    const int32_t pos = w->report(1).vScroll.pos;
    EXPECT_GT(pos, 1);
    w->selectTab(2);
    EXPECT_EQ(w->report(2).vScroll.pos, 1);
    w->selectTab(1);
    // Returning to tab 1 restores its position and a non-zero pixel offset, so each report keeps
    // its own scroll state.
    EXPECT_EQ(w->report(1).vScroll.pos, pos);
    EXPECT_GT(w->report(1).vOffset, 0);
    // Rendering the view must work after the scrolling and tab switches.
    EXPECT_FALSE(w->view()->grab().isNull());

    // Print: one stream of pages over all five reports.
    const QString pdf = gui.folder() + "/sim.pdf";
    {
        // Scoped so the previous print handler is back before the page count is compared.
        PdfPrinting printing(pdf);
        EXPECT_TRUE(w->print());
        // One print over five tabs asks for the printer only once.
        EXPECT_EQ(printing.dialogs, 1);
    }
    // Built from the same markups and locale as the window's print. At least two pages means page
    // breaks are part of what the comparison checks.
    const int pages = ExpectedPages(MarkupsOf(*w), doc->marketSystem.accountLcid);
    EXPECT_GE(pages, 2);
    EXPECT_EQ(PdfPageCount(pdf), pages);
    // The screen layout is back.
    for (int i = 0; i < 5; ++i) {
        // Printing switches the reports to a print layout; afterwards the flag is clear and the
        // line gap is the screen's 5 pixels scaled by the window's dpi.
        EXPECT_FALSE(w->report(i).printing);
        EXPECT_EQ(w->report(i).lineGap, ui::ScaleByDpi(w, 5));
    }

    w->copyAll();
    const QString clip = QApplication::clipboard()->text();
    // The clipboard holds the same text the export library builds for these reports, with no NUL
    // characters in it.
    EXPECT_EQ(clip.toStdString(), ReportsClipboardText(ReportsOf(*w)));
    EXPECT_FALSE(clip.contains(QChar(0)));

    const QString csv = gui.folder() + "/all.csv";
    // The queued name answers the next save dialog.
    gui.dialogs().saves.push_back(csv);
    // Returns 1 when a file was written.
    EXPECT_EQ(w->saveToFile(), 1);
    // The export asks itself about a file with contents, the dialog not,
    // and its form follows the name's extension.
    EXPECT_EQ(gui.dialogs().saveStyle, ui::FileDialogStyle::SaveExport);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Because the name ends in .csv, the bytes must equal the CSV form of all five reports.
    EXPECT_EQ(f.readAll().toStdString(), ReportExportBytes(ReportsOf(*w), ReportExportForm::Csv));
}

TEST_F(ReportWindowsTest, ResultsWindowClosesOnlyThroughTheMainWindow)
{
    openSample();
    frame()->routeCommand(cmd::kViewPerformanceResults);
    QPointer<SimResultsDialog> w = frame()->simResults();
    ASSERT_TRUE(w);
    w->show();
    int code = 0;
    // The window reports a close request with a code rather than closing itself; the frame acts on
    // it.
    QObject::connect(w, &SimResultsDialog::closeRequested, [&code](int c) { code = c; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return gives code 1, and so does keypad Enter.
    QApplication::sendEvent(w, &enter);
    EXPECT_EQ(code, 1);
    code = 0;
    QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(w, &keypadEnter);
    EXPECT_EQ(code, 1);
    // Escape gives code 2.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
    EXPECT_EQ(code, 2);
    // The notice is posted: the window is still there until the frame runs it.
    EXPECT_TRUE(w);
    EXPECT_EQ(frame()->simResults(), w.data());
    // Running the posted events lets the frame destroy the window; the QPointer then reads null
    // and the frame forgets it.
    QuietGuiApp::settle();
    EXPECT_FALSE(w);
    EXPECT_EQ(frame()->simResults(), nullptr);
    // The command opens it again and toggles it shut.
    frame()->routeCommand(cmd::kViewPerformanceResults);
    ASSERT_NE(frame()->simResults(), nullptr);
    frame()->routeCommand(cmd::kViewPerformanceResults);
    QuietGuiApp::settle();
    EXPECT_EQ(frame()->simResults(), nullptr);
}

TEST_F(ReportWindowsTest, AClosedDocumentLeavesTheWindowSafe)
{
    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    // Made on the stack, not by the frame, so closing the document cannot destroy it.
    SimResultsDialog own;
    own.Open(doc);
    own.show();
    ASSERT_TRUE(own.hasDocument());
    // Cleared so closing does not stop to ask about saving.
    doc->setModified(false);
    doc->onCloseDocument();
    QuietGuiApp::settle();
    // The window dropped its document when the document closed.
    EXPECT_FALSE(own.hasDocument());
    // Repaint and print do not touch the document; save and copy keep the
    // last reports.
    EXPECT_FALSE(own.view()->grab().isNull());
    PdfPrinting printing(gui.folder() + "/none.pdf");
    // Without a document, print fails before any dialog, so the handler never runs.
    EXPECT_FALSE(own.print());
    EXPECT_EQ(printing.dialogs, 0);
    own.copyAll();
    // Copy still works from the reports built while the document was open.
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    // A rebuild without a document keeps the reports.
    own.BuildReports(nullptr);
    EXPECT_FALSE(own.report(0).lines().empty());
}

TEST_F(ReportWindowsTest, PortfolioResultsShowSevenTabsAndPrint)
{
    app::PortDoc* doc = openPortfolio();
    ASSERT_NE(doc, nullptr);
    frame()->routeCommand(cmd::kViewPortPerformanceResults);
    PortResultsDialog* w = frame()->portResults();
    ASSERT_NE(w, nullptr);
    // A portfolio's results window has seven tabs, each with content.
    ASSERT_EQ(w->tabCount(), 7);
    for (int i = 0; i < 7; ++i) {
        w->selectTab(i);
        EXPECT_EQ(w->view()->current(), i);
        EXPECT_FALSE(w->report(i).lines().empty()) << i;
    }
    const QString pdf = gui.folder() + "/port.pdf";
    {
        PdfPrinting printing(pdf);
        EXPECT_TRUE(w->print());
    }
    // The locale comes from the portfolio's combined run, as the window's print uses it.
    EXPECT_EQ(PdfPageCount(pdf), ExpectedPages(MarkupsOf(*w), doc->combined().accountLcid));
    w->copyAll();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ReportsClipboardText(ReportsOf(*w)));
    // A portfolio refresh rebuilds it; closing the portfolio closes it.
    doc->setModified(false);
    doc->onCloseDocument();
    QuietGuiApp::settle();
    EXPECT_EQ(frame()->portResults(), nullptr);
}

TEST_F(ReportWindowsTest, PrinterFailureIsReported)
{
    openSample();
    frame()->routeCommand(cmd::kViewPerformanceResults);
    SimResultsDialog* w = frame()->simResults();
    ASSERT_NE(w, nullptr);
    // The output folder does not exist, so the printer cannot start.
    PdfPrinting printing(QStringLiteral("/nonexistent-folder/x/out.pdf"));
    EXPECT_FALSE(w->print());
    // The failure shows as a message box, recorded by the fixture, with this caption and text.
    ASSERT_GT(gui.boxes().count(), 0);
    EXPECT_EQ(gui.boxes().last().caption, "KEQ");
    EXPECT_EQ(gui.boxes().last().text, "Printer wouldn't initalize");
    // The print layout is undone even when printing fails.
    EXPECT_FALSE(w->report(0).printing);
}

TEST_F(ReportWindowsTest, SingleReportWindowCopiesPrintsAndScrollsOneLinePerWheelStep)
{
    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    // Markup lines: the first is a heading with a doubled backslash, then two lines with fields
    // split by \f, then one more code. The 80 plain lines below make the report taller than the
    // window.
    std::vector<std::string> lines = {"\\hTitle \\\\t not a table", "\\t\\bA\\fB\\f",
                                      "\\n1\\f2\\f\\e", "\\s"};
    for (int i = 0; i < 80; ++i)
        lines.push_back("line " + std::to_string(i));
    ui::KEQReportDlgNoTabs dlg(lines, kLcidEnglishUS, QStringLiteral("Results"));
    dlg.resize(600, 300);
    dlg.show();
    QApplication::processEvents();
    // With lines present, every context-menu item except Help is enabled.
    for (QAction* a : dlg.contextMenu()->actions())
        if (a->data().toInt() != cmd::kHelp) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }

    // Plain wheel steps scroll one line each, whatever their size; with
    // Ctrl or Shift they are left to others.
    ui::ReportView* view = dlg.view();
    // Sends a wheel event with the given vertical angle delta to the viewport. It returns whether
    // the view accepted it.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
        return e.isAccepted();
    };
    EXPECT_EQ(dlg.report().vScroll.pos, 1);
    // A delta of -720 (six notches) still moves only one line, from 1 to 2.
    EXPECT_TRUE(wheel(-720, Qt::NoModifier));
    EXPECT_EQ(dlg.report().vScroll.pos, 2);
    // With Ctrl or Shift the view refuses the event and leaves it to others; the position stays 2.
    EXPECT_FALSE(wheel(-120, Qt::ControlModifier));
    EXPECT_FALSE(wheel(-120, Qt::ShiftModifier));
    EXPECT_EQ(dlg.report().vScroll.pos, 2);
    wheel(0, Qt::NoModifier); // the empty event a touchpad sends when it stops
    EXPECT_EQ(dlg.report().vScroll.pos, 2);
    // One notch up returns to the top line with no pixel offset.
    EXPECT_TRUE(wheel(120, Qt::NoModifier));
    EXPECT_EQ(dlg.report().vScroll.pos, 1);
    EXPECT_EQ(dlg.report().vOffset, 0);

    dlg.copyAll();
    const QString clip = QApplication::clipboard()->text();
    // Traced from the markup: the heading line comes out in capitals, the doubled backslash as one
    // literal backslash so "\t" after it is plain text, and the \f field separators as tabs, with
    // CRLF line ends.
    EXPECT_TRUE(clip.startsWith("TITLE \\T NOT A TABLE\r\nA\tB\r\n1\t2\r\n"))
        << clip.left(60).toStdString();
    const QString pdf = gui.folder() + "/single.pdf";
    {
        PdfPrinting printing(pdf);
        EXPECT_TRUE(dlg.print());
    }
    // One markup, so the expected count covers one report of 84 lines.
    EXPECT_EQ(PdfPageCount(pdf), ExpectedPages({&lines}, kLcidEnglishUS));

    // Without lines there is nothing to copy, save or print.
    ui::KEQReportDlgNoTabs empty({}, kLcidEnglishUS, QStringLiteral("Empty"));
    // With no lines, every item but Help is disabled. saveToFile returns 0 and print returns
    // false.
    for (QAction* a : empty.contextMenu()->actions())
        if (a->data().toInt() != cmd::kHelp) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    EXPECT_EQ(empty.saveToFile(), 0);
    EXPECT_FALSE(empty.print());
}

// A kept measurer answers as the font metrics of its device do, for every
// font, also after it is pointed at another device.
TEST(ReportMeasurer, KeptWidthsFollowTheFontAndTheDevice)
{
    const std::string text = "Net Profit 1,234.56";
    const QString qtext = QString::fromStdString(text);
    // Expected width: ceiling of the Qt advance for the font on the device, or on the default
    // metrics when the device is null.
    auto expected = [&qtext](const ReportFont& font, QPaintDevice* device) {
        const QFontMetricsF fm = device ? QFontMetricsF(ui::ReportQFont(font), device)
                                        : QFontMetricsF(ui::ReportQFont(font));
        return static_cast<int32_t>(std::ceil(fm.horizontalAdvance(qtext)));
    };
    // The first font appears again at the end, and each is measured twice. A width kept from an
    // earlier call must still equal a fresh one.
    const ReportFont fonts[] = {{12, 400, {}}, {24, 400, {}}, {12, 700, {}}, {12, 400, {}}};
    QImage screen(10, 10, QImage::Format_RGB32);
    QPrinter printer(QPrinter::HighResolution);
    ui::QtTextMeasurer measurer;
    for (QPaintDevice* device :
         {static_cast<QPaintDevice*>(nullptr), static_cast<QPaintDevice*>(&screen),
          static_cast<QPaintDevice*>(&printer)}) {
        // Moving to another device must not serve widths kept from the previous one; null, an
        // image and a printer each get fresh metrics.
        measurer.setDevice(device);
        for (const ReportFont& font : fonts)
            for (int twice = 0; twice < 2; ++twice)
                EXPECT_EQ(measurer.Measure(text, font).width, expected(font, device))
                    << font.height << "/" << font.weight;
    }
}

TEST(EquityTableSort, SymbolKeysAndStableOrderInBothDirections)
{
    struct Case {
        const char* symbol;
        int key;
    };
    // Expected keys follow base 27 over the first three characters. Letters are 1 to 26 in either
    // case; anything else is 0. "ES" is 5·729 + 19·27; "1%s" has only 's' in the third place, 19.
    // A fourth character such as 'd' in "abcd" adds nothing.
    for (const Case& c : {Case{"a", 729}, Case{"ES", 5 * 729 + 19 * 27},
                          Case{"ES1", 5 * 729 + 19 * 27}, Case{"es", 5 * 729 + 19 * 27},
                          Case{"abcd", 729 + 2 * 27 + 3}, Case{"", 0}, Case{"1%s", 19 * 1}})
        EXPECT_EQ(SymbolSortKey(c.symbol), c.key) << c.symbol;
    // NaN sorts before every number ascending and after every number descending.
    const std::vector<double> keys = {2, 1, 2, std::nan(""), 1};
    // Ascending: NaN (index 3), then the 1s at 1 and 4, then the 2s at 0 and 2.
    EXPECT_EQ(ui::SortedPermutation(keys, true), (std::vector<int32_t>{3, 1, 4, 0, 2}));
    // Descending is not the reverse: equal keys stay in trade order.
    EXPECT_EQ(ui::SortedPermutation(keys, false), (std::vector<int32_t>{0, 2, 1, 4, 3}));
}

TEST_F(ReportWindowsTest, EquityTableSortsServesCachedTextsWhileBusyAndCopies)
{
    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    MarketSystem& ms = doc->marketSystem;
    // Outside text is data: a format directive, a markup code and HTML.
    ASSERT_GE(ms.sequence.tradeCount, 3);
    // GetOrderAt maps a row position to a trade index, so these are the first three rows' symbols.
    // They must show literally, not as format directives, markup or HTML.
    ms.sequence.trades[static_cast<size_t>(ms.sequence.GetOrderAt(0))].symbol = "%s%n\\t";
    ms.sequence.trades[static_cast<size_t>(ms.sequence.GetOrderAt(1))].symbol = "<script>";
    ms.sequence.trades[static_cast<size_t>(ms.sequence.GetOrderAt(2))].symbol = "a,\"b";

    frame()->routeCommand(cmd::kViewEquityTable);
    TradeViewDialog* w = frame()->tradeView();
    ASSERT_NE(w, nullptr);
    // One row per entry in the trade order, and 16 columns.
    const int n = ms.sequence.orderLength;
    ASSERT_EQ(w->rows(), n);
    ASSERT_EQ(w->columns(), 16);
    EXPECT_EQ(w->grid()->model()->rowCount(), n);
    EXPECT_EQ(w->headerText(0), "Trade");
    EXPECT_EQ(w->headerText(15), "Equity");
    // The trade number is right-aligned in six characters.
    EXPECT_EQ(w->cellText(0, 0), "     1");
    EXPECT_EQ(w->cellText(0, 1), "%s%n\\t");
    EXPECT_EQ(w->cellText(1, 1), "<script>");
    // Cells outside the grid read as empty, not as an error.
    EXPECT_EQ(w->cellText(n, 0), "");
    EXPECT_EQ(w->cellText(0, 16), "");
    EXPECT_TRUE(w->caption().startsWith("Equity Table"));

    // Sort by Pos PL: ascending, then a second click descending; ties keep
    // trade order both ways.
    w->headerClicked(12);
    auto profitAt = [&](int row) {
        // The permutation maps a row to a trade index, which indexes the per-trade net profits.
        return ms.tradeNetProfits[static_cast<size_t>(w->sortState().permutation[row])];
    };
    auto positionAt = [&](int row) { return w->sortState().permutation[row]; };
    for (int r = 0; r + 1 < n; ++r) {
        EXPECT_LE(profitAt(r), profitAt(r + 1));
        if (profitAt(r) == profitAt(r + 1)) {
            // Equal profits keep trade order, that is rising trade indices.
            EXPECT_LT(positionAt(r), positionAt(r + 1));
        }
    }
    EXPECT_EQ(w->grid()->horizontalHeader()->sortIndicatorSection(), 12);
    // A second click on the same column sorts descending, and equal profits still keep rising
    // trade order.
    w->headerClicked(12);
    EXPECT_EQ(w->sortState().ascending, 0);
    for (int r = 0; r + 1 < n; ++r) {
        EXPECT_GE(profitAt(r), profitAt(r + 1));
        if (profitAt(r) == profitAt(r + 1)) {
            EXPECT_LT(positionAt(r), positionAt(r + 1));
        }
    }
    // After sorting, row 0 shows the number of the trade now first, counted from 1.
    EXPECT_EQ(w->cellText(0, 0), QString::asprintf("%6d", positionAt(0) + 1));

    // While the market system calculates: the last texts, no sorting.
    const std::vector<int32_t> sorted = w->sortState().permutation;
    std::vector<QString> before;
    for (int r = 0; r < n; ++r)
        before.push_back(w->cellText(r, 15));
    // Marks the run as calculating and overwrites every profit. Both sorting and cell texts must
    // ignore the new figures until the run ends.
    ms.busy = 1;
    ms.tradeNetProfits.assign(ms.tradeNetProfits.size(), 12345.0);
    ui::ChildFrame* active = frame()->activeFrame();
    w->show();
    // A click on a header that sorts nothing leaves its mark where the
    // rows' order is.
    QHeaderView* header = w->grid()->horizontalHeader();
    // Column 3 clicked while busy: the order stays, and the indicator goes back to column 12,
    // descending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    EXPECT_EQ(w->sortState().permutation, sorted);
    EXPECT_EQ(w->sortState().sortColumn, 12);
    EXPECT_EQ(header->sortIndicatorSection(), 12);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Painting pulls cell texts, which must still be the ones cached before the run started.
    w->grid()->grab();
    for (int r = 0; r < n; ++r)
        EXPECT_EQ(w->cellText(r, 15), before[static_cast<size_t>(r)]);
    // Showing the window while the run is busy leaves the frame's active child where it was.
    EXPECT_EQ(frame()->activeFrame(), active);
    ms.busy = 0;

    // A rebuild with the same trade count keeps the order.
    w->BuildTable(doc);
    EXPECT_EQ(w->sortState().permutation, sorted);

    // Copy Table is the report in trade order; CSV and HTML copy the grid.
    w->copyTable();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              ReportsClipboardText({&w->report()}));
    w->copyToCsv();
    const QString csv = QApplication::clipboard()->text();
    EXPECT_TRUE(csv.startsWith("Trade,Symbol,Type,"));
    // CSV wraps the comma field in quotes and doubles its inner quote.
    EXPECT_TRUE(csv.contains("\"a,\"\"b\""));
    w->copyToHtml();
    const QString html = QApplication::clipboard()->mimeData()->html();
    // HTML escapes the symbol, so no raw script tag reaches the clipboard.
    EXPECT_TRUE(html.contains("&lt;script&gt;"));
    EXPECT_FALSE(html.contains("<script>"));

    const QString pdf = gui.folder() + "/table.pdf";
    {
        PdfPrinting printing(pdf);
        EXPECT_TRUE(w->print());
    }
    EXPECT_GE(PdfPageCount(pdf), 1);
    EXPECT_FALSE(w->report().printing);
    // The table's report is back to a line gap of 5 after printing.
    EXPECT_EQ(w->report().lineGap, 5);

    // Closing sends the notice; the frame destroys the window.
    w->reject();
    QuietGuiApp::settle();
    EXPECT_EQ(frame()->tradeView(), nullptr);
}

// The block a user selects in an equity table: shift-clicked in the grid,
// copied by Ctrl+C and by the context menu's copy formats. Tab-separated
// text takes every cell as it stands; only CSV quotes a cell with a comma.
TEST_F(ReportWindowsTest, EquityTableCopiesTheSelectedBlockQuotingOnlyCsv)
{
    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    frame()->routeCommand(cmd::kViewEquityTable);
    TradeViewDialog* w = frame()->tradeView();
    ASSERT_NE(w, nullptr);
    w->show();
    w->activateWindow();
    // Waits up to 5 seconds for activation, so the key clicks below reach the grid.
    ASSERT_TRUE(RunEventsUntil([w] { return w->isActiveWindow(); }, 5000));

    // Pos PL to Equity of trades 2 to 4.
    constexpr int kTop = 1, kBottom = 3, kLeft = 12, kRight = 15;
    QTableView* grid = w->grid();
    // Scrolls the cell into view first, so its rectangle lies inside the viewport where the click
    // lands.
    auto centre = [grid](int row, int column) {
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        return grid->visualRect(index).center();
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre(kTop, kLeft));
    // Click at the top-left, then Shift-click at the bottom-right, to select the whole block.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(kBottom, kRight));
    ASSERT_EQ(grid->selectionModel()->selectedIndexes().size(),
              (kBottom - kTop + 1) * (kRight - kLeft + 1));
    ASSERT_EQ(QApplication::focusWidget(), grid);

    // Builds the expected text: the header row, then the block's rows, each line ending in CRLF. A
    // field is quoted only when quoting is on and it has a comma; inner quotes are not doubled,
    // which suits numeric cells.
    auto table = [&](const QString& separator, bool quoted) {
        auto field = [quoted](const QString& t) {
            return quoted && t.contains(',') ? '"' + t + '"' : t;
        };
        QStringList lines, cells;
        for (int c = kLeft; c <= kRight; ++c)
            cells << field(w->headerText(c));
        lines << cells.join(separator);
        for (int r = kTop; r <= kBottom; ++r) {
            cells.clear();
            for (int c = kLeft; c <= kRight; ++c)
                cells << field(w->cellText(r, c));
            lines << cells.join(separator);
        }
        return lines.join("\r\n") + "\r\n";
    };
    const QString tabs = table("\t", false), csv = table(",", true);
    // Without a comma in the block, the tab and CSV texts could not show the difference in
    // quoting.
    ASSERT_TRUE(tabs.contains(',')) << "no cell of the block holds a comma";
    ASSERT_TRUE(tabs.contains("Pos PL\tMargin\tDrawdown\tEquity\r\n"));

    struct Case {
        const char* how;
        Qt::Key menuKey; // the item's mnemonic in the context menu; none for Ctrl+C
        QString text;
    };
    for (const Case& c :
         {Case{"Ctrl+C", Qt::Key_unknown, tabs}, Case{"Copy to HTML", Qt::Key_M, tabs},
          Case{"Copy to CSV", Qt::Key_V, csv}}) {
        // Cleared first, so text left from the previous case cannot pass.
        QApplication::clipboard()->clear();
        if (c.menuKey == Qt::Key_unknown) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        } else {
            const QPoint at = centre(kTop, kLeft);
            // Opens the grid's context menu at the block's first cell. The menu is then looked up
            // as the active popup and driven by its mnemonic key.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << c.how;
            QTest::keyClick(menu, c.menuKey);
        }
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr) << c.how;
        EXPECT_EQ(data->text().toStdString(), c.text.toStdString()) << c.how;
        // Every case but Copy to CSV also puts HTML on the clipboard: one header row plus 3 data
        // rows, 5 rows in all.
        if (c.menuKey != Qt::Key_V) {
            EXPECT_TRUE(data->html().contains("<th>Pos PL</th><th>Margin</th>")) << c.how;
            EXPECT_EQ(data->html().count("<tr>"), kBottom - kTop + 2) << c.how;
        }
    }
    // The same CSV goes with Ctrl+C's text for the programs that read it.
    QApplication::clipboard()->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C also puts the CSV text on the clipboard under the text/csv type.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/csv").toStdString(),
              csv.toStdString());
}

// A table opens on storage made ahead after the run, or kept from the last
// table: a portfolio's longer table with its members, then a market
// system's, whose cells are those of a table read afresh.
TEST_F(ReportWindowsTest, EquityTableOnStorageKeptFromAnotherTableShowsItsOwnCells)
{
    app::PortDoc* port = openPortfolio();
    ASSERT_NE(port, nullptr);
    const int portfolioRows = port->combined().sequence.orderLength;
    // Made on a thread of its own: wait for it as a user would.
    for (int i = 0; i < 500 && ui::PreparedEquityTableRows() < size_t(portfolioRows); ++i) {
        QThread::msleep(10);
        QuietGuiApp::settle();
    }
    EXPECT_GE(ui::PreparedEquityTableRows(), size_t(portfolioRows));
    frame()->routeCommand(cmd::kViewPortEquityTable);
    ASSERT_NE(frame()->portTradeView(), nullptr);
    // Closing the portfolio table leaves the prepared storage at least that large.
    frame()->portTradeView()->reject();
    QuietGuiApp::settle();
    ASSERT_EQ(frame()->portTradeView(), nullptr);
    EXPECT_GE(ui::PreparedEquityTableRows(), size_t(portfolioRows));

    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    MarketSystem& ms = doc->marketSystem;
    // The market system's table is shorter, so it reuses larger storage that still holds the
    // portfolio's rows.
    ASSERT_LT(ms.sequence.orderLength, portfolioRows);
    frame()->routeCommand(cmd::kViewEquityTable);
    TradeViewDialog* w = frame()->tradeView();
    ASSERT_NE(w, nullptr);
    // Compares every cell but the trade number with a fresh read, row by row through the sort
    // order. Nothing left over from the portfolio table may show.
    const EquityTableData fresh = ReadEquityTable(ms);
    ASSERT_EQ(w->rows(), static_cast<int>(fresh.rows.size()));
    const std::vector<int32_t>& order = w->sortState().permutation;
    for (int r = 0; r < w->rows(); ++r)
        for (int c = 1; c < w->columns(); ++c)
            ASSERT_EQ(w->cellText(r, c),
                      QString::fromStdString(EquityGridCell(fresh, order[size_t(r)], c)).trimmed())
                << r << "," << c;
}

TEST_F(ReportWindowsTest, PortfolioEquityTableJoinsTheDrawdownColumns)
{
    app::PortDoc* doc = openPortfolio();
    ASSERT_NE(doc, nullptr);
    frame()->routeCommand(cmd::kViewPortEquityTable);
    PortTradeViewDlg* w = frame()->portTradeView();
    ASSERT_NE(w, nullptr);
    // One column more than a market system's table: column 3 names the member, so Drawdown and
    // Equity move to 15 and 16.
    ASSERT_EQ(w->columns(), 17);
    ASSERT_EQ(w->rows(), doc->combined().sequence.orderLength);
    EXPECT_EQ(w->headerText(3), "Market System");
    EXPECT_EQ(w->headerText(15), "Drawdown");
    EXPECT_EQ(w->headerText(16), "Equity");
    EXPECT_TRUE(w->cellText(0, 3).startsWith("("));
    // The drawdown cell shows an amount followed by a bracketed percent.
    EXPECT_TRUE(w->cellText(0, 15).contains(" ("));
    w->headerClicked(3);
    const auto& perm = w->sortState().permutation;
    for (size_t r = 0; r + 1 < perm.size(); ++r)
        EXPECT_LE(doc->portfolio->memberOfTrade[static_cast<size_t>(perm[r])],
                  doc->portfolio->memberOfTrade[static_cast<size_t>(perm[r + 1])]);
}

// A table opened while the frame still owes the document its refresh (a
// run has just ended) is read once, from the new run, and a later run
// still rebuilds it.
TEST_F(ReportWindowsTest, EquityTableOpenedBeforeTheRefreshIsReadOnce)
{
    // The first trade's drawdown cell, wherever the kind's sort put it.
    auto firstDrawdown = [](auto* window, int column) {
        // The row where the permutation holds trade 0; the drawdown column differs by kind, 14 or
        // 15.
        const auto& order = window->sortState().permutation;
        const auto row = std::find(order.begin(), order.end(), 0) - order.begin();
        return window->cellText(static_cast<int>(row), column);
    };
    auto check = [&](auto* doc, MarketSystem& run, int command, auto window, int column) {
        ASSERT_GT(run.pointCount, 2);
        // What a run's end does: new figures, then the refresh posted.
        run.pointDrawdowns[1] = 1250.4;
        run.pointDrawdownPercents[1] = 3.45678;
        doc->refreshPanes = 1;
        app::PostActiveDocumentChanged();
        // The table opens before the posted refresh runs, so it reads the new figures straight
        // away.
        ASSERT_TRUE(frame()->routeCommand(command));
        auto* w = window();
        ASSERT_NE(w, nullptr);
        // Counts model resets, each one a rebuild of the table.
        QSignalSpy rebuilt(w->grid()->model(), &QAbstractItemModel::modelReset);
        QuietGuiApp::settle();
        // The pending refresh must not rebuild a table already built from these figures. The flag
        // is cleared all the same.
        EXPECT_EQ(rebuilt.count(), 0);
        // 1250.4 shows as "1,250" with no decimals; 3.45678 shows to three significant digits as
        // 3.46.
        EXPECT_EQ(firstDrawdown(w, column), "1,250 (3.46)");
        EXPECT_EQ(doc->refreshPanes, 0);

        run.pointDrawdowns[1] = 98765.5;
        run.pointDrawdownPercents[1] = 123.456;
        doc->refreshPanes = 1;
        app::PostActiveDocumentChanged();
        // A later run's refresh does rebuild the open table, once.
        QuietGuiApp::settle();
        EXPECT_EQ(rebuilt.count(), 1);
        // 98765.5 rounds to "98,766"; 123.456 to three significant digits shows as "123." with its
        // point.
        EXPECT_EQ(firstDrawdown(w, column), "98,766 (123.)");
        // The command closes the open table; the posted events then remove it.
        ASSERT_TRUE(frame()->routeCommand(command));
        QuietGuiApp::settle();
    };

    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    check(
        doc, doc->marketSystem, cmd::kViewEquityTable, [this] { return frame()->tradeView(); }, 14);
    EXPECT_EQ(frame()->tradeView(), nullptr);

    app::PortDoc* port = openPortfolio();
    ASSERT_NE(port, nullptr);
    check(
        port, port->combined(), cmd::kViewPortEquityTable,
        [this] { return frame()->portTradeView(); }, 15);
    EXPECT_EQ(frame()->portTradeView(), nullptr);
}

// Both grids show the drawdown as "amount (percent)": the amount without
// decimals, the percent to 3 significant digits, whatever the portfolio
// report's own two columns show.
TEST_F(ReportWindowsTest, EquityTableGridsShowDrawdownToThreeDigits)
{
    struct Case {
        double drawdown;
        double percent;
        const char* text;
    };
    const Case cases[] = {
        {1250.4, 3.45678, "1,250 (3.46)"},
        {0.4, 0.049981, "0 (0.0500)"},
        {98765.5, 123.456, "98,766 (123.)"},
    };
    // The first trade's drawdown cell, wherever the kind's sort put it.
    auto check = [&cases](auto* window, auto* doc, MarketSystem& run, int column) {
        ASSERT_GT(run.pointCount, 2);
        for (const Case& c : cases) {
            run.pointDrawdowns[1] = c.drawdown;
            run.pointDrawdownPercents[1] = c.percent;
            // Rebuilds straight from the document after each change of figures, with no refresh
            // involved.
            window->BuildTable(doc);
            const auto& order = window->sortState().permutation;
            const auto row = std::find(order.begin(), order.end(), 0) - order.begin();
            EXPECT_EQ(window->cellText(static_cast<int>(row), column), c.text);
        }
    };

    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    frame()->routeCommand(cmd::kViewEquityTable);
    ASSERT_NE(frame()->tradeView(), nullptr);
    check(frame()->tradeView(), doc, doc->marketSystem, 14);

    app::PortDoc* port = openPortfolio();
    ASSERT_NE(port, nullptr);
    frame()->routeCommand(cmd::kViewPortEquityTable);
    ASSERT_NE(frame()->portTradeView(), nullptr);
    check(frame()->portTradeView(), port, port->combined(), 15);
}

TEST_F(ReportWindowsTest, FileMenuExportsWriteEverySectionOnce)
{
    app::KEQDoc* doc = openSample();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(frame()->commandState(cmd::kExportAnalysisReport).enabled);
    const QString htm = gui.folder() + "/analysis.htm";
    // The queued .htm name answers the save dialog.
    gui.dialogs().saves.push_back(htm);
    ASSERT_TRUE(frame()->routeCommand(cmd::kExportAnalysisReport));
    const QString text = ReadAll(htm);
    // Settings, performance, period returns and the equity table, then the
    // two test reports the analysis ran; no Monte Carlo or optimisation.
    const Analysis& a = doc->marketSystem.analysis;
    ASSERT_FALSE(a.monteCarloValid);
    // Each section is its own html block, written once: four fixed ones plus one for each test the
    // analysis ran.
    EXPECT_EQ(text.count("<html>"), 4 + (a.runsTestDone ? 1 : 0) + (a.tTestDone ? 1 : 0));
    EXPECT_TRUE(text.contains("EQUITY TABLE"));
    EXPECT_EQ(doc->marketSystem.analysis.psMethod,
              MarketSystem(doc->marketSystem).analysis.psMethod);

    // Cancel writes nothing.
    const int dialogs = gui.dialogs().saveDialogs;
    ASSERT_TRUE(frame()->routeCommand(cmd::kExportAnalysisReport));
    EXPECT_EQ(gui.dialogs().saveDialogs, dialogs + 1);

    const QString csv = gui.folder() + "/trades.csv";
    gui.dialogs().saves.push_back(csv);
    ASSERT_TRUE(frame()->routeCommand(cmd::kTradesExport));
    // The Trades export writes a file whose first line is its "TRADE DATA" heading.
    EXPECT_TRUE(ReadAll(csv).startsWith("TRADE DATA\r\n"));

    app::PortDoc* port = openPortfolio();
    ASSERT_NE(port, nullptr);
    const QString txt = gui.folder() + "/portfolio.txt";
    // A .txt name for the portfolio export.
    gui.dialogs().saves.push_back(txt);
    ASSERT_TRUE(frame()->routeCommand(cmd::kExportAnalysisReport));
    const QString ptext = ReadAll(txt);
    EXPECT_TRUE(ptext.contains("PORTFOLIO EQUITY TABLE"));
    // Never the correlation tables.
    const auto sections = ui::PortfolioAnalysisSections(*port->portfolio, {}, port->fileVersion);
    const Analysis& pa = port->combined().analysis;
    EXPECT_EQ(sections.size(),
              5u + (pa.runsTestDone ? 1 : 0) + (pa.tTestDone ? 1 : 0) +
                  (pa.monteCarloValid ? 1 : 0));
    EXPECT_FALSE(ptext.contains("CORRELATION"));
}

} // namespace
} // namespace keq::test
