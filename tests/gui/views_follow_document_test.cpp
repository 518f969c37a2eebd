// The views follow their document as the user works: the main window's
// title and the summary pane's heading after an import and Save As, the
// status-bar line of a data tip after a recalculation (and not over another
// document's line), a zoom box dragged past the plot's right edge, a
// portfolio's data tip by date while one member is charted, and a chart's
// fallback told once for two windows of one document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>

#include "app/chart_toolbar.h"
#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/summary_pane.h"
#include "charts/core/data_tip.h"
#include "framework/action_manager.h"
#include "framework/child_frame.h"
#include "portfolio/port_settings.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/shown_main_window.h"
#include "tests/gui/tab_sample_test.h"

namespace keq::test {
namespace {

// A press and release of the left button at `p`.
void Click(QWidget* w, const QPoint& p)
{
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void Drag(QWidget* w, const QPoint& from, const QPoint& to)
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QPoint PlotPoint(app::ChartView& view, double fx, double fy)
{
    const PixelRect r = view.chart().GetPlotRect();
    return QPoint(r.left + static_cast<int>((r.right - r.left) * fx),
                  r.top + static_cast<int>((r.bottom - r.top) * fy));
}

// A tab-separated trade file in the tab sample's layout: `count` trades of
// March 2022 on every second day from `firstDay`, entered at 09:00 and
// closed at 15:00.
void WriteTradeFile(const QString& path, int firstDay, int count)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&f);
    out << "Symbol\tEntry Date\tEntry Time\tEntry Price\tExit Date\tExit Time\tExit Price\tStop\t"
           "Direction\tSize\tProfit/Loss\tRisk\tType\n";
    for (int i = 0; i < count; ++i) {
        const int day = firstDay + 2 * i;
        const double pl = i % 3 == 0 ? -300.0 : 450.0 + 10.0 * i;
        out << "CL\t3/" << day << "/2022\t9:00:00\t95.00\t3/" << day
            << "/2022\t15:00:00\t96.00\t94.00\tLong\t1\t" << pl << "\t1000.00\tRegular\n";
    }
}

class ViewsFollowDocumentTest : public ShownMainWindow<> {
protected:
    // A copy of the tab sample named `name` in the scratch folder, opened as
    // File Open does; its view painted.
    app::KEQDoc* openSample(const QString& name)
    {
        app::KEQDoc* doc = OpenTabSampleCopy(gui, name);
        if (doc)
            paint(viewOf(doc));
        return doc;
    }

    static app::KEQView* viewOf(app::KEQDoc* doc)
    {
        return qobject_cast<app::KEQView*>(doc->firstView());
    }

    // Trade files `a` and `b` opened together as a new portfolio of two.
    app::PortDoc* openPortfolioOf(const QString& a, const QString& b)
    {
        gui.app().askFileCreationOptions = [](app::FileCreationOptions& o) {
            o.mode = 0;
            o.portfolio = true;
            return true;
        };
        gui.app().openFiles({a, b});
        QuietGuiApp::settle();
        return qobject_cast<app::PortDoc*>(frame().activeDocument());
    }

    static void paint(app::ChartView* view)
    {
        QuietGuiApp::settle();
        view->repaint();
        QuietGuiApp::settle();
    }

    ui::ChildFrame* frameOf(ui::Document* doc)
    {
        for (ui::ChildFrame* f : frame().frames())
            if (f->document() == doc)
                return f;
        return nullptr;
    }

    QString statusLine() { return frame().statusBar()->currentMessage(); }

    QString paneHeading()
    {
        QTreeWidget* list = frame().summaryPane()->propertyList();
        return list->topLevelItemCount() ? list->topLevelItem(0)->text(0) : QString();
    }
};

// Two windows of one document side by side paint in one pass: a chart by
// month whose reloaded trades lost an exit date falls back to trades in
// both, with the date-range message once.
TEST_F(ViewsFollowDocumentTest, TwoWindowsOfADocumentFallBackWithOneMessage)
{
    const QString path = gui.folder() + "/sidebyside.txt";
    app::KEQDoc* doc = openSample("sidebyside.txt");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(frame().routeCommand(cmd::kWindowNew));
    QuietGuiApp::settle();
    ASSERT_TRUE(frame().routeCommand(cmd::kWindowNewVertTabGroup));
    QuietGuiApp::settle();
    const QList<ui::View*> views = doc->views();
    ASSERT_EQ(views.size(), 2);
    for (ui::View* v : views)
        ASSERT_TRUE(v->isVisible());
    frame().chartToolbar()->plotTypeCombo()->setCurrentIndex(3); // by month
    QuietGuiApp::settle();
    ASSERT_EQ(doc->chartFormat.plotType, 3);
    gui.boxes().clear();

    // The third trade's exit date goes from the file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QList<QByteArray> cells = lines[3].split('\t');
    ASSERT_GT(cells.size(), 4);
    cells[4].clear();
    lines[3] = cells.join('\t');
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
    file.close();
    ASSERT_TRUE(frame().routeCommand(cmd::kTradesReload));
    QuietGuiApp::settle();

    std::vector<std::string> texts;
    for (const auto& box : gui.boxes().calls())
        texts.push_back(box.text);
    EXPECT_EQ(texts, std::vector<std::string>{doc->marketSystem.sequence.GetDateRangeError()});
    EXPECT_EQ(doc->chartFormat.plotType, 0);
    for (ui::View* v : views)
        EXPECT_EQ(qobject_cast<app::KEQView*>(v)->chart().plotType, 0);
}

TEST_F(ViewsFollowDocumentTest, TitleAndPaneHeadingFollowImportAndSaveAs)
{
    app::KEQDoc* doc = openSample("futures_tab.txt");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->title(), "futures_tab.keq");
    EXPECT_EQ(frame().windowTitle(), "futures_tab.keq - KEQ");
    EXPECT_EQ(paneHeading(), "futures_tab.keq");

    // Save As keeping the file of trades.
    gui.boxes().queueAnswer(IdYes);
    gui.dialogs().saves.push_back(gui.folder() + "/renamed.keq");
    frame().routeCommand(cmd::kFileSaveAs);
    QuietGuiApp::settle();
    EXPECT_EQ(doc->title(), "renamed.keq");
    EXPECT_EQ(frame().windowTitle(), "renamed.keq - KEQ");
    EXPECT_EQ(paneHeading(), "renamed.keq");

    // A new portfolio saved under a name; then the market system again.
    frame().routeCommand(cmd::kFileNewPortfolio);
    QuietGuiApp::settle();
    auto* port = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(frame().windowTitle(), port->title() + " - KEQ");
    gui.dialogs().saves.push_back(gui.folder() + "/book.keqport");
    frame().routeCommand(cmd::kFileSaveAs);
    QuietGuiApp::settle();
    EXPECT_EQ(port->title(), "book.keqport");
    EXPECT_EQ(frame().windowTitle(), "book.keqport - KEQ");
    EXPECT_EQ(paneHeading(), "book.keqport");

    frame().activateFrame(frameOf(doc));
    QuietGuiApp::settle();
    EXPECT_EQ(frame().windowTitle(), "renamed.keq - KEQ");
    EXPECT_EQ(paneHeading(), "renamed.keq");
    // The portfolio's later renaming no longer reaches the window.
    port->setTitle(QStringLiteral("other.keqport"));
    QuietGuiApp::settle();
    EXPECT_EQ(frame().windowTitle(), "renamed.keq - KEQ");
    EXPECT_EQ(paneHeading(), "renamed.keq");
}

TEST_F(ViewsFollowDocumentTest, StatusLineFollowsARecalculationOfItsOwnDocument)
{
    app::KEQDoc* docA = openSample("a.txt");
    ASSERT_NE(docA, nullptr);
    app::KEQView* viewA = viewOf(docA);
    const QPoint p = PlotPoint(*viewA, 0.55, 0.3);
    Click(viewA, p);
    const QString before = statusLine();
    ASSERT_TRUE(before.contains("Account: "));
    ASSERT_EQ(before, viewA->statusText());

    // A narrower range from the chart toolbar: the same point now lies on
    // another trade with another account value.
    app::ChartToolbar& toolbar = *frame().chartToolbar();
    toolbar.firstEdit()->setText("8");
    toolbar.recalculateButton()->click();
    paint(viewA);
    const std::string expected = DataTipStatusText(
        FormatDataTip(static_cast<KEQ2Chart&>(viewA->chart()), docA->marketSystem, p.x(), p.y()), 0,
        false);
    EXPECT_EQ(statusLine().toStdString(), expected);
    EXPECT_NE(statusLine(), before);

    // A second document's line goes when the first one becomes active, and
    // the first document's next recalculation does not bring its own back.
    app::KEQDoc* docB = openSample("b.txt");
    ASSERT_NE(docB, nullptr);
    Click(viewOf(docB), PlotPoint(*viewOf(docB), 0.3, 0.3));
    ASSERT_TRUE(statusLine().contains("Account: "));
    frame().activateFrame(frameOf(docA));
    QuietGuiApp::settle();
    EXPECT_TRUE(statusLine().isEmpty()) << statusLine().toStdString();
    docA->marketSystem.analysis.startingEquity += 5000.0;
    docA->updateAllViews();
    paint(viewA);
    EXPECT_TRUE(statusLine().isEmpty()) << statusLine().toStdString();
}

TEST_F(ViewsFollowDocumentTest, ZoomBoxPastTheRightEdgeEndsOnTheLastTrade)
{
    app::KEQDoc* doc = openSample("zoom.txt");
    ASSERT_NE(doc, nullptr);
    app::KEQView* view = viewOf(doc);
    const int trades = doc->marketSystem.sequence.GetOrderLength();
    // By trade, then by day (the box's ends are found by date).
    for (int plotType : {0, 1}) {
        SCOPED_TRACE(plotType);
        frame().chartToolbar()->plotTypeCombo()->setCurrentIndex(plotType);
        paint(view);
        ASSERT_EQ(view->chart().plotType, plotType);
        frame().routeCommand(cmd::kZoomIn);
        ASSERT_TRUE(view->zoomArmed());
        const PixelRect r = view->chart().GetPlotRect();
        Drag(view, PlotPoint(*view, 0.5, 0.2), QPoint(r.right + 40, PlotPoint(*view, 0, 0.6).y()));
        EXPECT_EQ(view->chart().zoomLastTrade, trades);
        paint(view);
        // The data tip at the zoomed plot's right edge names the last trade.
        Click(view, QPoint(r.right - 1, PlotPoint(*view, 0, 0.5).y()));
        EXPECT_TRUE(view->statusText().contains(QStringLiteral("Trade: %1 ").arg(trades)))
            << view->statusText().toStdString();
        frame().routeCommand(cmd::kZoomOut);
        paint(view);
    }
}

TEST_F(ViewsFollowDocumentTest, PortfolioTipByDateNamesTheChartedMember)
{
    const QString a = gui.folder() + "/even.txt", b = gui.folder() + "/odd.txt";
    WriteTradeFile(a, 2, 14);
    WriteTradeFile(b, 3, 14);
    auto* port = openPortfolioOf(a, b);
    ASSERT_NE(port, nullptr);
    Portfolio& pf = *port->portfolio;
    ASSERT_EQ(pf.count, 2);
    auto* view = qobject_cast<app::PortView*>(port->firstView());
    ASSERT_NE(view, nullptr);

    // The second member alone, by day.
    pf.settings.displayMode = 0;
    pf.settings.SetChartSelected(0, 0);
    pf.settings.SetChartSelected(1, 1);
    port->updateAllViews();
    frame().chartToolbar()->plotTypeCombo()->setCurrentIndex(1);
    paint(view);
    ASSERT_TRUE(view->chart().dateAxis());
    ASSERT_EQ(&GetDisplayedSystem(pf), &pf.members[1]);

    // Every tip on a trade names the charted member and shows its figures
    // (the left end of the plot is the starting point, before any trade).
    int tips = 0;
    for (double fx = 0.02; fx < 1.0; fx += 0.04) {
        Click(view, PlotPoint(*view, fx, 0.4));
        const QString line = view->statusText();
        if (!line.contains("Trade: "))
            continue;
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.contains("MS: 2 "));
        EXPECT_TRUE(line.contains("Account: "));
        ++tips;
    }
    EXPECT_GE(tips, 20);
}

TEST_F(ViewsFollowDocumentTest, PortfolioZoomInCountsThePlottedSystemsTrades)
{
    const QString a = gui.folder() + "/early.txt", b = gui.folder() + "/late.txt";
    WriteTradeFile(a, 1, 5);  // 1 to 9 March
    WriteTradeFile(b, 20, 5); // 20 to 28 March
    auto* port = openPortfolioOf(a, b);
    ASSERT_NE(port, nullptr);
    Portfolio& pf = *port->portfolio;
    ASSERT_EQ(pf.count, 2);
    auto* view = qobject_cast<app::PortView*>(port->firstView());
    ASSERT_NE(view, nullptr);
    paint(view);

    // The first five combined trades are the early member's alone.
    app::ChartToolbar& toolbar = *frame().chartToolbar();
    toolbar.firstEdit()->setText("1");
    toolbar.lastEdit()->setText("5");
    toolbar.recalculateButton()->click();
    paint(view);
    ASSERT_EQ(pf.combined.sequence.GetOrderLength(), 5);
    const int lateMember = pf.members[0].sequence.GetOrderLength() == 0 ? 0 : 1;
    ASSERT_EQ(pf.members[lateMember].sequence.GetOrderLength(), 0);

    auto zoomInEnabled = [&] {
        frame().updateCommandStates();
        return frame().actions()->action(cmd::kZoomIn)->isEnabled();
    };
    EXPECT_TRUE(zoomInEnabled()); // the combined system is plotted
    // A file that plots one member, the one without trades in the range.
    port->chartFormat.plotPortfolio = 0;
    port->chartFormat.plottedSystem = lateMember;
    EXPECT_FALSE(zoomInEnabled());
    port->chartFormat.plottedSystem = 1 - lateMember;
    EXPECT_TRUE(zoomInEnabled());
}

} // namespace
} // namespace keq::test
