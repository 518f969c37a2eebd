// The chart views and the chart toolbar driven as a user would: a sample
// opened, the toolbar's choices (and refusals), zoom and divider with
// synthetic mouse events, data tips, Copy, and the recalculation and Monte
// Carlo start rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app/chart_toolbar.h"
#include "app/child_frames.h"
#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "framework/mdi_main_window.h"
#include "framework/tab_groups.h"
#include "framework/themes.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

void Press(QWidget* w, const QPoint& p)
{
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
void Release(QWidget* w, const QPoint& p)
{
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
void Move(QWidget* w, const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton)
{
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, buttons);
}
void Key(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

class ChartViewsTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }
    app::ChartToolbar& toolbar() { return *frame().chartToolbar(); }

    void SetUp() override
    {
        frame().resize(1200, 800);
        frame().show();
        const QString path = gui.folder() + "/futures.txt";
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(kTabSample, path));
        gui.openTradeFile(path);
        doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr);
        view = qobject_cast<app::KEQView*>(doc->firstView());
        ASSERT_NE(view, nullptr);
        view->repaint();
        QuietGuiApp::settle();
        ASSERT_TRUE(view->chart().plotValid);
        gui.boxes().clear();
    }

    QPoint plotPoint(double fx, double fy)
    {
        const PixelRect r = view->chart().GetPlotRect();
        return QPoint(r.left + static_cast<int>((r.right - r.left) * fx),
                      r.top + static_cast<int>((r.bottom - r.top) * fy));
    }

    app::KEQDoc* doc = nullptr;
    app::KEQView* view = nullptr;
};

TEST_F(ChartViewsTest, ToolbarShowsTheDocumentAndFollowsItsChoices)
{
    EXPECT_TRUE(toolbar().isVisible());
    EXPECT_EQ(toolbar().firstEdit()->text(), "1");
    EXPECT_EQ(toolbar().lastEdit()->text(), "14");
    EXPECT_EQ(toolbar().findChild<QComboBox*>("ctl1515")->currentIndex(), 0);

    toolbar().plotTypeCombo()->setCurrentIndex(3); // by month
    QuietGuiApp::settle();
    EXPECT_EQ(doc->chartFormat.plotType, 3);
    EXPECT_TRUE(doc->isModified());
    view->repaint();
    EXPECT_TRUE(view->chart().dateAxis());
    EXPECT_EQ(view->chart().sizePanelHeight, 0);

    toolbar().plotScaleCombo()->setCurrentIndex(1);
    QuietGuiApp::settle();
    view->repaint();
    EXPECT_EQ(doc->chartFormat.logScale, 1);
    EXPECT_EQ(view->chart().logScale, 1);
    EXPECT_TRUE(gui.boxTexts().empty());
}

// A date typed by keys picks its trade once it is entered: before, each
// key picked a trade whose date then replaced the text being typed.
TEST_F(ChartViewsTest, ADateTypedInTheToolbarPicksItsTradeOnceEntered)
{
    QDateTimeEdit* start = toolbar().startDate();
    ASSERT_EQ(start->displayFormat(), "M/d/yyyy");
    ASSERT_EQ(toolbar().firstEdit()->text(), "1");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Home);
    QTest::keyClicks(start, "3/18/2022");
    EXPECT_EQ(toolbar().firstEdit()->text().toStdString(), "1") << "picked while typed";
    QTest::keyClick(start, Qt::Key_Return);
    QuietGuiApp::settle();
    EXPECT_EQ(start->date(), QDate(2022, 3, 18));
    EXPECT_EQ(toolbar().firstEdit()->text().toStdString(), "9"); // exits on that day

    // Recalculate takes a date typed and not yet entered.
    QTest::keyClick(start, Qt::Key_Home);
    QTest::keyClicks(start, "3/5/2022");
    QTest::mouseClick(toolbar().recalculateButton(), Qt::LeftButton);
    QuietGuiApp::settle();
    EXPECT_EQ(toolbar().firstEdit()->text().toStdString(), "3");
    EXPECT_EQ(doc->marketSystem.sequence.firstIndex, 2);
    EXPECT_EQ(doc->marketSystem.sequence.lastIndex, 13);
}

TEST_F(ChartViewsTest, ToolbarRefusesWhatCannotBeDrawn)
{
    // Monte Carlo before a run.
    toolbar().equityTypeCombo()->setCurrentIndex(1);
    // Log scale with equity at or below zero.
    doc->marketSystem.analysis.statsAll.values[5] = -10.0;
    toolbar().plotScaleCombo()->setCurrentIndex(1);
    // A period plot of trades out of date order.
    doc->marketSystem.sequence.chronological = 0;
    toolbar().plotTypeCombo()->setCurrentIndex(1);
    QuietGuiApp::settle();
    const std::vector<std::string> texts = gui.boxTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Monte Carlo plotting unavailable. Please run Monte Carlo analysis first.");
    EXPECT_EQ(texts[1], "Log plotting unavailable. Negative or zero equity values.");
    EXPECT_EQ(texts[2], doc->marketSystem.sequence.GetDateRangeError());
    EXPECT_EQ(toolbar().equityTypeCombo()->currentIndex(), 0);
    EXPECT_EQ(toolbar().plotScaleCombo()->currentIndex(), 0);
    EXPECT_EQ(toolbar().plotTypeCombo()->currentIndex(), 0);
    EXPECT_EQ(doc->chartFormat.equityType, 0);
    EXPECT_EQ(doc->chartFormat.logScale, 0);
    EXPECT_EQ(doc->chartFormat.plotType, 0);
}

TEST_F(ChartViewsTest, TradeNumbersAreCheckedOnReturnAndRecalculate)
{
    QLineEdit* first = toolbar().firstEdit();
    first->clear(); // on the way to a new number
    Key(first, Qt::Key_Minus, "-");
    EXPECT_TRUE(gui.boxTexts().empty());
    first->setText("abc");
    EXPECT_TRUE(gui.boxTexts().empty());
    Key(first, Qt::Key_Return);
    ASSERT_EQ(gui.boxTexts().size(), 1u);
    EXPECT_EQ(gui.boxTexts()[0], "Invalid trade number entered in menu bar.");

    // 8 to 3 applies 8 to 8; the views recalculate the new range.
    first->setText("8");
    toolbar().lastEdit()->setText("3");
    toolbar().recalculateButton()->click();
    QuietGuiApp::settle();
    EXPECT_EQ(doc->marketSystem.sequence.firstIndex, 7);
    EXPECT_EQ(doc->marketSystem.sequence.lastIndex, 7);
    EXPECT_EQ(doc->marketSystem.pointCount, 2);
    EXPECT_EQ(toolbar().firstEdit()->text(), "8");
    EXPECT_EQ(toolbar().lastEdit()->text(), "8");
}

TEST_F(ChartViewsTest, FrameFocusKeepsAnEditedRangeOnce)
{
    auto* childFrame = qobject_cast<app::KEQChildFrame*>(view->frame());
    ASSERT_NE(childFrame, nullptr);
    // A date picked in the toolbar wrote trade 5 and marked the range edited.
    toolbar().firstEdit()->setText("5");
    frame().rangeEdited = true;
    emit childFrame->aboutToActivate();
    QuietGuiApp::settle();
    EXPECT_FALSE(frame().rangeEdited);
    EXPECT_EQ(toolbar().firstEdit()->text(), "5");
    // The next focus refreshes from the document again.
    emit childFrame->aboutToActivate();
    QuietGuiApp::settle();
    EXPECT_EQ(toolbar().firstEdit()->text(), "1");
}

struct EditorCloseCase {
    const char* name;
    bool ok;
    // The first activation after the editor closed refreshes from the document.
    bool refreshes;
};

class TradeEditorRefreshTest : public ChartViewsTest,
                               public ::testing::WithParamInterface<EditorCloseCase> { };

// The trade editor arms the one-shot flag when it opens; its OK disarms it
// (and recalculates, which refreshes anyway), while after Cancel the next
// activation only clears it.
TEST_P(TradeEditorRefreshTest, EditorLeavesTheOneShotFlagAsItClosed)
{
    const EditorCloseCase c = GetParam();
    auto* childFrame = qobject_cast<app::KEQChildFrame*>(view->frame());
    ASSERT_NE(childFrame, nullptr);
    bool armedWhileOpen = false;
    QObject inThisTest; // the timer never fires after this test
    QTimer::singleShot(0, &inThisTest, [&] {
        armedWhileOpen = frame().rangeEdited;
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        c.ok ? editor->accept() : editor->reject();
    });
    ASSERT_TRUE(frame().routeCommand(cmd::kTradesEditAdd));
    QuietGuiApp::settle();
    EXPECT_TRUE(armedWhileOpen);
    EXPECT_EQ(frame().rangeEdited, !c.ok);

    toolbar().firstEdit()->setText("5");
    emit childFrame->aboutToActivate();
    QuietGuiApp::settle();
    EXPECT_FALSE(frame().rangeEdited);
    EXPECT_EQ(toolbar().firstEdit()->text(), c.refreshes ? "1" : "5");
    // One shot only.
    emit childFrame->aboutToActivate();
    QuietGuiApp::settle();
    EXPECT_EQ(toolbar().firstEdit()->text(), "1");
}

INSTANTIATE_TEST_SUITE_P(Buttons, TradeEditorRefreshTest,
                         ::testing::Values(EditorCloseCase{"Ok", true, true},
                                           EditorCloseCase{"Cancel", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartViewsTest, RecalculationsOfOneTurnRunOnce)
{
    const int before = app::ViewRecalculationCount();
    doc->updateAllViews();
    doc->updateAllViews();
    doc->updateAllViews();
    QuietGuiApp::settle();
    EXPECT_EQ(app::ViewRecalculationCount(), before + 1);
    // A redraw only runs no analysis.
    doc->redrawOnly = 1;
    doc->updateAllViews();
    doc->redrawOnly = 0;
    QuietGuiApp::settle();
    EXPECT_EQ(app::ViewRecalculationCount(), before + 1);
    // Busy: the engine steps are skipped.
    doc->marketSystem.busy = 1;
    doc->updateAllViews();
    QuietGuiApp::settle();
    doc->marketSystem.busy = 0;
    EXPECT_EQ(app::ViewRecalculationCount(), before + 1);
}

TEST_F(ChartViewsTest, ResizeRepaintsWithoutRecalculating)
{
    const int before = app::ViewRecalculationCount();
    const QSize oldSize = view->size();
    const PixelRect oldPlot = view->chart().GetPlotRect();
    frame().resize(900, 640);
    QuietGuiApp::settle();
    view->repaint();
    QuietGuiApp::settle();
    ASSERT_NE(view->size(), oldSize);
    // Laid out and drawn again for the new size, from the same analysis.
    EXPECT_NE(view->chart().GetPlotRect(), oldPlot);
    EXPECT_EQ(view->chartImage().size(), view->size());
    EXPECT_EQ(app::ViewRecalculationCount(), before);
}

TEST_F(ChartViewsTest, ZoomInAndOutWithTheMouse)
{
    const double fullMin = view->chart().yMin, fullMax = view->chart().yMax;
    view->zoomIn();
    EXPECT_TRUE(view->zoomArmed());
    const QPoint a = plotPoint(0.2, 0.1), b = plotPoint(0.6, 0.4);
    Press(view, a);
    EXPECT_TRUE(view->zoomDragging());
    Move(view, b, Qt::LeftButton);
    Release(view, b);
    EXPECT_TRUE(view->chart().equityZoom);
    EXPECT_FALSE(view->chart().sizeZoom);
    view->repaint();
    EXPECT_EQ(view->chart().sizePanelHeight, 0); // equity only: the size panel hides
    EXPECT_GT(view->chart().yMin, fullMin);
    EXPECT_LT(view->chart().yMax, fullMax);
    EXPECT_LT(view->chart().xMax - view->chart().xMin, 15);

    view->zoomOut();
    view->repaint();
    EXPECT_FALSE(view->chart().equityZoom);
    EXPECT_DOUBLE_EQ(view->chart().yMin, fullMin);
    EXPECT_DOUBLE_EQ(view->chart().yMax, fullMax);
    EXPECT_GT(view->chart().sizePanelHeight, 0);

    // Armed, entering the plot and leaving it cancels the zoom.
    view->zoomIn();
    for (const QPoint& p : {plotPoint(0.5, 0.5), QPoint(2, 2)})
        Move(view, p);
    EXPECT_FALSE(view->zoomArmed());
}

// Zoom In takes the pointer wherever it goes: leaving the plot straight out
// of the view cancels the armed zoom, so the next press shows a data tip.
// The events come through the window, as the window system sends them.
TEST_F(ChartViewsTest, ArmedZoomFollowsThePointerOutOfTheView)
{
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    view->setFocus();
    QWindow* window = frame().windowHandle();
    auto at = [this](QWidget* w, const QPoint& p) { return w->mapTo(&frame(), p); };
    QStatusBar* outside = frame().statusBar();
    // What the window's idle refresh does between a user's steps.
    auto pause = [this] { frame().updateCommandStates(); };

    QTest::keyClick(view, Qt::Key_Z, Qt::AltModifier);
    ASSERT_TRUE(view->zoomArmed());
    QTest::mouseMove(window, at(view, plotPoint(0.5, 0.5)));
    QTest::mouseMove(window, at(outside, outside->rect().center()));
    EXPECT_FALSE(view->zoomArmed());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    const QPoint tip = plotPoint(0.4, 0.4);
    QTest::mousePress(window, Qt::LeftButton, {}, at(view, tip));
    EXPECT_TRUE(view->dataTipActive());
    EXPECT_FALSE(view->zoomDragging());
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(view, tip));

    // A box dragged after the key zooms and lets the pointer go.
    pause();
    QTest::keyClick(view, Qt::Key_Z, Qt::AltModifier);
    ASSERT_TRUE(view->zoomArmed());
    QTest::mousePress(window, Qt::LeftButton, {}, at(view, plotPoint(0.2, 0.1)));
    EXPECT_TRUE(view->zoomDragging());
    QTest::mouseMove(window, at(view, plotPoint(0.6, 0.4)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(view, plotPoint(0.6, 0.4)));
    EXPECT_TRUE(view->chart().equityZoom);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // Zoom Out's key ends an armed zoom and lets the pointer go too.
    pause();
    QTest::keyClick(view, Qt::Key_Z, Qt::AltModifier);
    ASSERT_TRUE(view->zoomArmed());
    EXPECT_EQ(QWidget::mouseGrabber(), view);
    pause();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(view->zoomArmed());
    EXPECT_FALSE(view->chart().equityZoom);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// A context menu opened while a zoom box is dragged, by a right click or
// from the keyboard, ends the drag: no box is left on the chart or in its
// copy, the button's release zooms nothing, and the pointer is free.
TEST_F(ChartViewsTest, ContextMenuDuringAZoomDragLeavesNoBox)
{
    QWindow* window = frame().windowHandle();
    auto at = [this](const QPoint& p) { return view->mapTo(&frame(), p); };
    const QImage unzoomed = view->chartImage();
    const QPoint anchor = plotPoint(0.2, 0.1), corner = plotPoint(0.6, 0.4);
    for (bool menuKey : {false, true}) {
        SCOPED_TRACE(menuKey ? "Shift+F10" : "right click");
        // (The closed menu may have left the window inactive.)
        frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
        view->setFocus();
        frame().updateCommandStates();
        QTest::keyClick(view, Qt::Key_Z, Qt::AltModifier);
        ASSERT_TRUE(view->zoomArmed());
        QTest::mousePress(window, Qt::LeftButton, {}, at(anchor));
        QTest::mouseMove(window, at(corner));
        ASSERT_TRUE(view->zoomDragging());
        ASSERT_TRUE(view->chart().zoomBoxShown);

        // The menu is closed as soon as it is up, as the user would.
        const QString firstItem = ContextMenuAfter([&] {
            if (menuKey)
                QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
            else
                QTest::mouseClick(window, Qt::RightButton, {}, at(corner));
        });
        EXPECT_FALSE(firstItem.isEmpty()) << "no context menu";
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(corner));
        QuietGuiApp::settle();

        EXPECT_FALSE(view->zoomDragging());
        EXPECT_FALSE(view->chart().zoomBoxShown);
        EXPECT_FALSE(view->chart().equityZoom);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_TRUE(view->chartImage() == unzoomed);
    }
}

// An armed zoom, or a box being dragged, holds the pointer only while its
// window is the one in use: a modal window opened over it (by a double
// click on the chart's margin, or by a command) or another window taking
// over ends the zoom and frees the pointer, so that the other window can
// be clicked.
TEST_F(ChartViewsTest, ZoomLetsThePointerGoToAModalOrAnotherWindow)
{
    enum class Over { DoubleClickOnTheMargin, CommandsModal, AnotherWindow };
    struct ZoomEndCase {
        const char* name;
        bool dragging;
        Over over;
    };
    const ZoomEndCase cases[] = {
        {"double click on the margin", false, Over::DoubleClickOnTheMargin},
        {"a command's modal window", false, Over::CommandsModal},
        {"a command's modal window over a box", true, Over::CommandsModal},
        {"another window", false, Over::AnotherWindow},
        {"another window over a box", true, Over::AnotherWindow},
    };
    QWindow* window = frame().windowHandle();
    auto at = [this](const QPoint& p) { return view->mapTo(&frame(), p); };
    const QPoint margin(2, 2);
    ASSERT_FALSE(view->chart().GetPlotRect().contains(margin.x(), margin.y()));
    for (const ZoomEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
        view->setFocus();
        frame().updateCommandStates();
        QTest::keyClick(view, Qt::Key_Z, Qt::AltModifier);
        ASSERT_TRUE(view->zoomArmed());
        ASSERT_EQ(QWidget::mouseGrabber(), view);
        if (c.dragging) {
            QTest::mousePress(window, Qt::LeftButton, {}, at(plotPoint(0.2, 0.1)));
            QTest::mouseMove(window, at(plotPoint(0.6, 0.4)));
            ASSERT_TRUE(view->chart().zoomBoxShown);
        }

        if (c.over == Over::AnotherWindow) {
            QWidget other;
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        } else {
            // Notes who holds the pointer while the modal window is up,
            // then closes it.
            bool modalShown = false;
            QWidget* grabberUnderModal = nullptr;
            QTimer user;
            user.setInterval(10);
            QObject::connect(&user, &QTimer::timeout, [&] {
                auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!modal || modalShown)
                    return;
                modalShown = true;
                grabberUnderModal = QWidget::mouseGrabber();
                QTimer::singleShot(0, modal, [modal] { modal->reject(); });
            });
            user.start();
            if (c.over == Over::DoubleClickOnTheMargin)
                QTest::mouseDClick(window, Qt::LeftButton, {}, at(margin));
            else
                QTimer::singleShot(0, &frame(),
                                   [this] { frame().routeCommand(cmd::kFormatChart); });
            EXPECT_TRUE(QTest::qWaitFor([&] { return modalShown; }, 5000));
            EXPECT_EQ(grabberUnderModal, nullptr);
            QuietGuiApp::settle();
        }
        if (c.dragging)
            QTest::mouseRelease(window, Qt::LeftButton, {}, at(plotPoint(0.6, 0.4)));
        EXPECT_FALSE(view->zoomArmed());
        EXPECT_FALSE(view->zoomDragging());
        EXPECT_FALSE(view->chart().zoomBoxShown);
        EXPECT_FALSE(view->chart().equityZoom);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_FALSE(view->testAttribute(Qt::WA_SetCursor)); // no magnifier left
    }
}

// The data tip's status line belongs to its document: it goes when another
// document's tab is clicked, and does not come back with the first one.
TEST_F(ChartViewsTest, AnotherDocumentActivatedClearsTheDataTipLine)
{
    const QString path = gui.folder() + "/second.txt";
    ASSERT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    ui::Document* second = frame().activeDocument();
    ASSERT_NE(second, doc);
    QTabBar* tabs = frame().tabGroups()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    auto clickTabOf = [&](ui::Document* d) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i).startsWith(d->title())) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                QuietGuiApp::settle();
                return;
            }
        }
        ADD_FAILURE() << "no tab for " << d->title().toStdString();
    };
    QStatusBar* status = frame().statusBar();

    clickTabOf(doc);
    ASSERT_EQ(frame().activeDocument(), doc);
    view->repaint();
    const QPoint p = plotPoint(0.5, 0.3);
    Press(view, p);
    Release(view, p);
    ASSERT_TRUE(status->currentMessage().contains("Trade: "));
    clickTabOf(second);
    EXPECT_EQ(frame().activeDocument(), second);
    EXPECT_TRUE(status->currentMessage().isEmpty()) << status->currentMessage().toStdString();
    clickTabOf(doc);
    EXPECT_TRUE(status->currentMessage().isEmpty()) << status->currentMessage().toStdString();
}

TEST_F(ChartViewsTest, DividerDragsAndIsKeptInTheFormat)
{
    EquityChart& c = view->chart();
    const int dividerY = c.originY - static_cast<int>(c.sizePanelHeight / c.unitsPerPixelY);
    const QPoint on(plotPoint(0.5, 0).x(), dividerY);
    Move(view, on);
    Press(view, on);
    const QPoint up(on.x(), on.y() - 60);
    Move(view, up, Qt::LeftButton);
    Release(view, up);
    EXPECT_EQ(doc->chartFormat.userSplit, 1);
    EXPECT_NEAR(doc->chartFormat.splitHeight, (c.originY - up.y()) * c.unitsPerPixelY, 1);
    EXPECT_EQ(c.sizePanelHeight, doc->chartFormat.splitHeight);
    EXPECT_FALSE(view->dataTipActive());
}

TEST_F(ChartViewsTest, DataTipFollowsThePressAndLeavesTheStatusText)
{
    const QPoint p = plotPoint(0.5, 0.3);
    Press(view, p);
    EXPECT_TRUE(view->dataTipActive());
    EXPECT_TRUE(view->chart().dataTipShown);
    EXPECT_TRUE(view->statusText().contains("Account: "));
    EXPECT_TRUE(view->statusText().contains("Trade: "));
    // The sample's trade 7 is a fee: the size line names it instead.
    const QString position = QString::fromStdString(view->chart().tip.position);
    if (view->statusText().contains("Trade: 7 ")) {
        EXPECT_EQ(position, "  Cost/Fee");
        EXPECT_TRUE(view->statusText().endsWith(")  Cost/Fee"));
    } else {
        EXPECT_TRUE(position.startsWith("Position Size: "));
        EXPECT_TRUE(view->statusText().contains("  Size: "));
    }
    Release(view, p);
    EXPECT_FALSE(view->chart().dataTipShown);
    EXPECT_FALSE(view->statusText().isEmpty());
}

// A double click opens Format Chart on a chart with trades and on one
// without (a new document), never over a running analysis.
TEST_F(ChartViewsTest, DoubleClickOpensFormatChartUnlessARunIsOn)
{
    // The class of the modal window a double click on `target` opened, which
    // is closed again.
    auto doubleClick = [](app::ChartView* target) {
        QString opened;
        QObject inThisCall; // the timer never fires after this call
        QTimer::singleShot(0, &inThisCall, [&opened] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(w->metaObject()->className());
                w->close();
            }
        });
        QTest::mouseDClick(target, Qt::LeftButton, {}, target->rect().center());
        // (Not settled: that would wait for a run held busy.)
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return opened.toStdString();
    };
    const std::string sheet = "keq::charts::ChartFormatSheet";
    EXPECT_EQ(doubleClick(view), sheet);

    std::function<void()> held;
    const app::WorkerStarter saved = app::ChartWorkerStarter();
    app::ChartWorkerStarter() = [&held](std::function<void()> work) {
        held = std::move(work);
        return true;
    };
    ASSERT_TRUE(frame().routeCommand(cmd::kMonteCarloAnalysis));
    app::ChartWorkerStarter() = saved;
    ASSERT_TRUE(doc->isBusy());
    doc->showMonteCarloResults = 0; // no results window at the end
    EXPECT_EQ(doubleClick(view), "");
    held();
    QuietGuiApp::settle();
    ASSERT_FALSE(doc->isBusy());

    ASSERT_TRUE(frame().routeCommand(cmd::kFileNewMarketSystem));
    QuietGuiApp::settle();
    auto* fresh = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, doc);
    ASSERT_EQ(fresh->marketSystem.sequence.orderLength, 0);
    auto* freshView = qobject_cast<app::KEQView*>(fresh->firstView());
    ASSERT_NE(freshView, nullptr);
    EXPECT_EQ(doubleClick(freshView), sheet);
}

TEST_F(ChartViewsTest, CopyPutsTheChartOnTheClipboard)
{
    view->runCommand(cmd::kEditCopy);
    const QImage image = QApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), view->size());
    // The chart, not a blank: the curve's colour is in it.
    const QRgb curve = qRgb(0, 0, 0x80);
    bool found = false;
    for (int y = 0; y < image.height() && !found; y += 2)
        for (int x = 0; x < image.width() && !found; x += 2)
            found = image.pixel(x, y) == curve;
    EXPECT_TRUE(found);
}

// Ctrl+C in the chart copies it as the toolbar's Copy does, also with the
// main toolbar hidden.
TEST_F(ChartViewsTest, CtrlCCopiesTheChartWithOrWithoutTheToolbar)
{
    for (const bool toolbar : {true, false}) {
        SCOPED_TRACE(toolbar);
        frame().mainToolbar()->setVisible(toolbar);
        QApplication::clipboard()->clear();
        ASSERT_TRUE(TakesTheKeys(view));
        view->setFocus(Qt::OtherFocusReason);
        frame().updateCommandStates();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->image().size(), view->size());
    }
}

// The printed chart is the chart the screen shows in the paper theme's
// colours, whatever theme the screen has.
TEST_F(ChartViewsTest, PrintingDrawsWhatTheScreenShowsOnPaper)
{
    const int theme = ui::CurrentThemeCommand();
    ui::ApplyTheme(ui::kPaperThemeCommand);
    const QImage screen = view->chartImage();
    ui::ApplyTheme(118); // dark
    QImage printed(view->size(), QImage::Format_ARGB32_Premultiplied);
    printed.fill(Qt::white);
    {
        QPainter painter(&printed);
        view->printChart(painter, QRect(QPoint(0, 0), view->size()));
    }
    ui::ApplyTheme(theme);
    EXPECT_EQ(printed.convertToFormat(screen.format()), screen);
    // The Format Chart sheet's width scale is the view's own chart's.
    EXPECT_DOUBLE_EQ(app::ChartWidthScale(doc), view->chart().unitsPerPixel);
    EXPECT_GT(app::ChartWidthScale(nullptr), 1.0);
}

TEST_F(ChartViewsTest, MonteCarloThatCannotStartLeavesNothingBusy)
{
    app::WorkerStarter saved = app::ChartWorkerStarter();
    app::ChartWorkerStarter() = [](std::function<void()>) { return false; };
    view->runCommand(cmd::kMonteCarloAnalysis);
    app::ChartWorkerStarter() = saved;
    QuietGuiApp::settle();
    EXPECT_EQ(doc->marketSystem.busy.load(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(gui.boxes().calls().size(), 1u);
    EXPECT_EQ(gui.boxes().calls()[0].caption, "Monte Carlo Analysis");
}

TEST_F(ChartViewsTest, MonteCarloRunEndsInTheMonteCarloDisplay)
{
    view->runCommand(cmd::kMonteCarloAnalysis);
    doc->showMonteCarloResults = 0; // no results window at the end
    QuietGuiApp::settle(30000);     // the run ends on a worker
    ASSERT_EQ(doc->marketSystem.busy.load(), 0);
    EXPECT_EQ(doc->chartFormat.equityType, 1);
    EXPECT_TRUE(doc->marketSystem.analysis.monteCarloValid);
    view->repaint();
    EXPECT_EQ(view->chart().equityType, 1);
    EXPECT_EQ(view->chart().sizePanelHeight, 0);
    EXPECT_EQ(toolbar().equityTypeCombo()->currentIndex(), 1);
}

} // namespace
} // namespace keq::test
