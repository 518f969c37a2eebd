// The screenshot program's pictures of the running application, taken in
// the order a user meets them: the main window in every theme, with a
// market system and with a portfolio, the context menus over their windows
// and dialogs, Monte Carlo results of both kinds and the chart they leave,
// the data tip and the zoom, and message boxes. Each window is opened
// through the command, click or key that opens it for a user.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "app/app_globals.h"
#include "app/document_views.h"
#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/select_metrics_dlg.h"
#include "app/summary_pane.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/port_trade_size_dlg.h"
#include "framework/child_frame.h"
#include "framework/doc_template.h"
#include "framework/message_box_qt.h"
#include "framework/themes.h"
#include "framework/view.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::shots {

namespace {

namespace cmd = keq::cmd;
using app::MainFrame;

void Settle()
{
    test::QuietGuiApp::settle();
}

void Write(const QImage& image, const QDir& out, const QString& name)
{
    const QString file = out.filePath(name + ".png");
    if (image.isNull() || !image.save(file))
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

QImage Picture(QWidget* w)
{
    Settle();
    return w->grab().toImage();
}

// A window or popup menu that a step opened, pictured while it was open.
struct Opened {
    QImage image;
    QRect global; // where it stood on the screen
};

// Runs `step` and pictures the first popup menu or modal window it opens
// (waiting for a background run up to a minute), then closes it as Esc
// does. An empty picture when nothing opened.
Opened PictureOfWhatOpens(const std::function<void()>& step)
{
    Opened opened;
    bool done = false;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done)
            return;
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        done = true;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        opened.image = w->grab().toImage();
        opened.global = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        w->close();
    });
    poll.start();
    step();
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    poll.stop();
    Settle();
    if (!done)
        std::fprintf(stderr, "nothing opened\n");
    return opened;
}

// The window with what opened over it, where it opened.
QImage Over(QWidget* window, const QImage& below, const Opened& above)
{
    if (above.image.isNull())
        return below;
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QRect windowRect(QPoint(0, 0), below.size() / below.devicePixelRatio());
    const QRect aboveRect = above.global.translated(-origin);
    const QRect all = windowRect.united(aboveRect);
    QImage picture(all.size() * below.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(below.devicePixelRatio());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(windowRect.topLeft() - all.topLeft(), below);
    painter.drawImage(aboveRect.topLeft() - all.topLeft(), above.image);
    painter.end();
    return picture;
}

// A right click at `at` in `target`, pictured over `window`.
QImage ContextMenuOver(QWidget* window, QWidget* target, QPoint at)
{
    const QImage below = Picture(window);
    const Opened menu = PictureOfWhatOpens([&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    });
    return Over(window, below, menu);
}

void Activate(ui::Document* doc)
{
    if (doc && doc->firstView() && doc->firstView()->frame())
        MainFrame::instance()->activateFrame(doc->firstView()->frame());
    Settle();
}

app::KEQDoc* SystemDocument(const QString& path)
{
    for (ui::Document* d : app::KEQApp::instance()->docs()->documents())
        if (auto* k = qobject_cast<app::KEQDoc*>(d); k && d->path() == path)
            return k;
    return nullptr;
}

app::PortDoc* PortfolioDocument()
{
    for (ui::Document* d : app::KEQApp::instance()->docs()->documents())
        if (auto* p = qobject_cast<app::PortDoc*>(d))
            return p;
    return nullptr;
}

app::ChartView* ViewOf(ui::Document* doc)
{
    return doc ? qobject_cast<app::ChartView*>(doc->firstView()) : nullptr;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button =
        type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
    QApplication::processEvents();
}

QString ThemeStem(int command)
{
    QString name = QString::fromLatin1(ui::FindTheme(command)->name).toLower();
    name.remove(QStringLiteral(" theme"));
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
    if (name.endsWith('_'))
        name.chop(1);
    return QStringLiteral("main_window_theme_%1_%2").arg(command).arg(name);
}

} // namespace

void TakeApplicationShots(const QDir& out, const QString& systemPath)
{
    MainFrame* frame = MainFrame::instance();
    app::KEQDoc* system = SystemDocument(systemPath);
    app::PortDoc* portfolio = PortfolioDocument();
    if (!system || !portfolio) {
        std::fprintf(stderr, "the sample documents are not open\n");
        return;
    }

    Activate(system);
    Write(Picture(frame), out, QStringLiteral("main_window_market_system"));
    for (int theme = cmd::kThemeFirst; theme <= cmd::kThemeLast; ++theme) {
        frame->routeCommand(theme);
        Write(Picture(frame), out, ThemeStem(theme));
    }
    frame->routeCommand(ui::kDefaultThemeCommand);

    Write(PictureOfWhatOpens([&] { frame->routeCommand(cmd::kFileProperties); }).image, out,
          QStringLiteral("file_properties_market_system"));

    // Context menus of the market system: its chart, the summary pane, the
    // results window and the equity table.
    app::ChartView* systemView = ViewOf(system);
    Write(ContextMenuOver(frame, systemView, systemView->rect().center()), out,
          QStringLiteral("context_menu_market_system_chart"));
    if (app::SummaryPane* pane = frame->summaryPane()) {
        QWidget* list = pane->widget();
        Write(ContextMenuOver(frame, pane, list->mapTo(pane, list->rect().center())), out,
              QStringLiteral("context_menu_summary_pane"));
    }
    frame->routeCommand(cmd::kViewPerformanceResults);
    if (QWidget* results = frame->simResults()) {
        Write(ContextMenuOver(results, results, results->rect().center()), out,
              QStringLiteral("context_menu_results"));
        frame->routeCommand(cmd::kViewPerformanceResults);
    }
    frame->routeCommand(cmd::kViewEquityTable);
    if (QWidget* table = frame->tradeView()) {
        Write(ContextMenuOver(table, table, table->rect().center()), out,
              QStringLiteral("context_menu_equity_table"));
        frame->routeCommand(cmd::kViewEquityTable);
    }

    // The data tip while the button is held, and the zoom: the box being
    // dragged, then the zoomed chart.
    {
        const QRect r = systemView->rect();
        const QPoint tip(r.left() + r.width() * 3 / 5, r.top() + r.height() / 2);
        Mouse(systemView, QEvent::MouseButtonPress, tip, Qt::LeftButton);
        Mouse(systemView, QEvent::MouseMove, tip + QPoint(4, 2), Qt::LeftButton);
        Write(Picture(frame), out, QStringLiteral("main_window_data_tip"));
        Mouse(systemView, QEvent::MouseButtonRelease, tip + QPoint(4, 2), Qt::NoButton);

        frame->routeCommand(cmd::kZoomIn);
        const QPoint from(r.left() + r.width() * 2 / 5, r.top() + r.height() / 4);
        const QPoint to(r.left() + r.width() * 3 / 4, r.top() + r.height() * 3 / 5);
        Mouse(systemView, QEvent::MouseMove, from, Qt::NoButton);
        Mouse(systemView, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(systemView, QEvent::MouseMove, to, Qt::LeftButton);
        Write(Picture(frame), out, QStringLiteral("main_window_zoom_box"));
        Mouse(systemView, QEvent::MouseButtonRelease, to, Qt::NoButton);
        Write(Picture(frame), out, QStringLiteral("main_window_zoomed"));
        frame->routeCommand(cmd::kZoomOut);
    }

    // Monte Carlo analysis: its results window, then the chart it leaves.
    const Opened systemResults =
        PictureOfWhatOpens([&] { frame->routeCommand(cmd::kMonteCarloAnalysis); });
    Write(systemResults.image, out, QStringLiteral("monte_carlo_results_market_system"));
    Write(Picture(frame), out, QStringLiteral("main_window_monte_carlo_market_system"));

    // Message boxes, as the program shows them.
    {
        auto recorder = ui::InstallQtMessageBoxService();
        Write(PictureOfWhatOpens([&] { frame->routeCommand(cmd::kTradesClearAll); }).image, out,
              QStringLiteral("message_box_delete_all_trades"));
        if (auto* first = frame->findChild<QLineEdit*>(
                QStringLiteral("ctl%1").arg(int(cmd::kChartFirstTrade)))) {
            const QString kept = first->text();
            first->setText(QStringLiteral("1x"));
            Write(PictureOfWhatOpens([&] { emit first->returnPressed(); }).image, out,
                  QStringLiteral("message_box_invalid_number"));
            first->setText(kept);
        }
        system->setModified(true);
        Write(PictureOfWhatOpens([&] { system->saveModifiedPrompt(); }).image, out,
              QStringLiteral("message_box_save_changes"));
        system->setModified(false);
        SetMessageBoxService(recorder);
    }

    // The portfolio: its main window, its chart's context menu, Monte Carlo.
    Activate(portfolio);
    Write(Picture(frame), out, QStringLiteral("main_window_portfolio"));
    app::ChartView* portfolioView = ViewOf(portfolio);
    Write(ContextMenuOver(frame, portfolioView, portfolioView->rect().center()), out,
          QStringLiteral("context_menu_portfolio_chart"));
    Write(PictureOfWhatOpens([&] { frame->routeCommand(cmd::kEquityCurveSelection); }).image, out,
          QStringLiteral("equity_curve_selection"));
    Write(PictureOfWhatOpens([&] { frame->routeCommand(cmd::kFileProperties); }).image, out,
          QStringLiteral("file_properties_portfolio"));
    const Opened portfolioResults =
        PictureOfWhatOpens([&] { frame->routeCommand(cmd::kPortfolioMonteCarlo); });
    Write(portfolioResults.image, out, QStringLiteral("monte_carlo_results_portfolio"));
    Write(Picture(frame), out, QStringLiteral("main_window_monte_carlo_portfolio"));
    Activate(system);

    // The context menus of the dialogs that have one.
    {
        ui::EditAddTradesDlg edit(*system);
        edit.resize(1100, 420);
        edit.show();
        Write(ContextMenuOver(&edit, &edit, edit.rect().center()), out,
              QStringLiteral("context_menu_edit_add_trades"));
    }
    {
        ui::PortTradeSizeDlg size(*portfolio->portfolio);
        size.show();
        Write(ContextMenuOver(&size, &size, size.rect().center()), out,
              QStringLiteral("context_menu_portfolio_trade_size"));
    }
    {
        app::SelectMetricsDlg chooser(app::DefaultMetricList());
        chooser.show();
        Write(ContextMenuOver(&chooser, &chooser, chooser.rect().center()), out,
              QStringLiteral("context_menu_metric_chooser"));
    }

    // Two tab groups: the active document's tab carries the mark, in
    // whichever group a click made it active.
    frame->routeCommand(cmd::kWindowNewVertTabGroup);
    Settle();
    Write(Picture(frame), out, QStringLiteral("main_window_tab_groups"));
    app::ChartView* other =
        ViewOf(frame->activeDocument() == system ? static_cast<ui::Document*>(portfolio)
                                                 : static_cast<ui::Document*>(system));
    if (other) {
        Mouse(other, QEvent::MouseButtonPress, other->rect().center(), Qt::LeftButton);
        Mouse(other, QEvent::MouseButtonRelease, other->rect().center(), Qt::NoButton);
        Write(Picture(frame), out, QStringLiteral("main_window_tab_groups_other_active"));
    }
    Activate(system);
}

} // namespace keq::shots
