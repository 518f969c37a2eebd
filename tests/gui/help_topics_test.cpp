// Help topics: the pages the program opens by name exist and link up, the
// folders they are looked for in (beside the build's program, under the
// installation's share folder), and each Help button, Help item, F1 and
// the context-help mode opening the topic of its window.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWhatsThis>
#include <memory>
#include <gtest/gtest.h>

#include "app/intro_help_dlg.h"
#include "app/select_metrics_dlg.h"
#include "app/summary_pane.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "framework/dialog_units.h"
#include "framework/help_window.h"
#include "framework/message_box_qt.h"
#include "framework/view.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/report_view.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"
#include "support/x_server_child.h"

namespace keq::test {
namespace {

const QString kSourceHelp = QStringLiteral(KEQ_SAMPLES_DIR "/../resources/help");

const QStringList kTopics = {"contents.htm", "quick_steps.htm", "data_importing.htm",
                             "start_sample.htm", "start_mainwindow.htm"};

// Points the help at the topics of the source tree for one test.
struct SourceHelp {
    SourceHelp() { ui::SetHelpSearchPath({kSourceHelp}); }
    ~SourceHelp() { ui::SetHelpSearchPath({}); }
};

QString Shown()
{
    ui::HelpWindow* w = ui::HelpWindow::instance();
    return w && w->isVisible() ? w->source().fileName() : QString();
}

void Click(QWidget* dialog, int id)
{
    auto* button = dialog->findChild<QPushButton*>(ui::ControlName(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// The actions of the menu bar, its submenus included, that F1 triggers.
QList<QAction*> F1Actions(const QMenuBar* bar)
{
    QList<QAction*> found;
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->menu())
                walk(a->menu()->actions());
            else if (a->shortcut() == QKeySequence(Qt::Key_F1) && !found.contains(a))
                found << a;
        }
    };
    walk(bar->actions());
    return found;
}

TEST(HelpTopicPages, EveryTopicIsThereAndEveryLinkResolves)
{
    const QDir folder(kSourceHelp);
    for (const QString& topic : kTopics)
        EXPECT_TRUE(folder.exists(topic)) << topic.toStdString();

    QFile contents(folder.filePath("contents.htm"));
    ASSERT_TRUE(contents.open(QIODevice::ReadOnly));
    const QString index = QString::fromUtf8(contents.readAll());
    for (const QString& topic : kTopics.mid(1))
        EXPECT_TRUE(index.contains("href=\"" + topic + "\"")) << topic.toStdString();

    // Every page has a title, and every file it links to or shows is there.
    const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"#:]+)[^\"]*\""));
    int pages = 0;
    for (const QString& name : folder.entryList({"*.htm"}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        ++pages;
        QFile page(folder.filePath(name));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains(QRegularExpression("<title>[^<]+</title>")));
        for (auto it = reference.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(folder.filePath(target))) << target.toStdString();
        }
    }
    EXPECT_EQ(pages, kTopics.size());
}

TEST(HelpTopicFolders, BesideTheProgramAndUnderTheInstallationsShare)
{
    QTemporaryDir root;
    struct Layout {
        const char* what;
        QString program;
        QString help;
    };
    const std::vector<Layout> layouts = {
        {"a build", root.filePath("build/release"), root.filePath("build/release/help")},
        {"an installation", root.filePath("usr/local/bin"),
         root.filePath("usr/local/share/keq/help")},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        ASSERT_TRUE(QDir().mkpath(l.program));
        ASSERT_TRUE(QDir().mkpath(l.help));
        const QString topic = QDir(l.help).filePath("quick_steps.htm");
        ASSERT_TRUE(QFile::copy(QDir(kSourceHelp).filePath("quick_steps.htm"), topic));
        ui::SetHelpSearchPath(ui::HelpFolders(l.program));
        EXPECT_EQ(ui::FindHelpTopic("quick_steps.htm"), QFileInfo(topic).absoluteFilePath());
        // Only file names are topics.
        EXPECT_TRUE(ui::FindHelpTopic("../help/quick_steps.htm").isEmpty());
        QFile::remove(topic);
    }
    ui::SetHelpSearchPath({});
    EXPECT_EQ(ui::HelpSearchPath(), ui::HelpFolders(QCoreApplication::applicationDirPath()));
}

TEST(HelpTopicMissing, TheMessageNamesTheFilesLookedFor)
{
    QuietGuiApp gui;
    QTemporaryDir empty;
    const QString nowhere = QDir(empty.path()).filePath("help");
    ui::SetHelpSearchPath({nowhere, empty.path()});
    ASSERT_TRUE(gui.app().mainFrame()->routeCommand(cmd::kHelpFinder));
    ui::SetHelpSearchPath({});
    ASSERT_EQ(gui.boxes().calls().size(), 1u);
    const std::string text = gui.boxes().calls()[0].text;
    for (const QString& folder : {nowhere, empty.path()}) {
        const QString file = QDir::toNativeSeparators(QDir(folder).filePath("contents.htm"));
        EXPECT_NE(text.find(file.toStdString()), std::string::npos) << text;
    }
    EXPECT_TRUE(Shown().isEmpty());
}

// A click in the context-help mode on a window whose topic is missing: the
// mode ends before the message comes, so the clicks that answer the box go
// to the box, and one box is all there is.
TEST(HelpTopicMissing, ContextHelpClickShowsOneMessageAndEndsTheMode)
{
    QuietGuiApp gui;
    app::MainFrame* frame = gui.app().mainFrame();
    frame->show();
    QTemporaryDir empty;
    ui::SetHelpSearchPath({empty.path()});
    const std::shared_ptr<MessageBoxService> recorder = ui::InstallQtMessageBoxService();

    // Plays the user: clicks the text of each new box, then its OK. (A
    // fourth box ends the mode itself, so that a failing run ends.)
    int boxes = 0;
    bool modeUnderABox = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QPointer<QMessageBox> target(box);
        if (!box->property("seen").toBool()) {
            box->setProperty("seen", true);
            ++boxes;
            modeUnderABox = modeUnderABox || QWhatsThis::inWhatsThisMode();
            if (boxes > 3)
                QWhatsThis::leaveWhatsThisMode();
            // Posted: a box opened by the click must not hold this tick.
            QTimer::singleShot(0, [target] {
                if (target)
                    QTest::mouseClick(target->findChild<QLabel*>("qt_msgbox_label"),
                                      Qt::LeftButton);
            });
            return;
        }
        QTimer::singleShot(0, [target] {
            if (target)
                QTest::mouseClick(target->button(QMessageBox::Ok), Qt::LeftButton);
        });
    });
    driver.start();

    ASSERT_TRUE(TakesTheKeys(frame));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : frame, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(frame->centralWidget(), Qt::LeftButton);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return boxes > 0 && !QApplication::activeModalWidget(); }, 5000));
    QuietGuiApp::settle();
    driver.stop();
    SetMessageBoxService(recorder);
    ui::SetHelpSearchPath({});

    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(modeUnderABox);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_TRUE(Shown().isEmpty());
}

class HelpTopicsOpen : public ::testing::Test {
protected:
    QuietGuiApp gui;
    SourceHelp help;
};

TEST_F(HelpTopicsOpen, HelpTopicsOpensTheContentsAndItsLinksLeadOn)
{
    // F1 is the help of the window in use: Help Topics carries no key.
    app::MainFrame* frame = gui.app().mainFrame();
    EXPECT_TRUE(F1Actions(frame->menuBar()).isEmpty());
    ASSERT_TRUE(frame->routeCommand(cmd::kHelpFinder));
    ASSERT_EQ(Shown(), "contents.htm");
    QTextBrowser* browser = ui::HelpWindow::instance()->browser();
    EXPECT_FALSE(browser->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(ui::HelpWindow::instance()->windowTitle().startsWith("KEQ Help"));
    // Following a link of the contents shows that topic.
    browser->setSource(QUrl(QStringLiteral("quick_steps.htm")));
    EXPECT_EQ(Shown(), "quick_steps.htm");
}

// F1 pressed in the window that has the focus: the main window's topic in
// the main window, the topic of each dialog in the dialog, the contents
// where no topic covers the window (the About box says to press F1).
TEST_F(HelpTopicsOpen, F1OpensTheTopicOfTheWindowInUse)
{
    app::MainFrame* frame = gui.app().mainFrame();
    frame->show();
    ASSERT_TRUE(TakesTheKeys(frame));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : frame, Qt::Key_F1);
    EXPECT_EQ(Shown(), "start_mainwindow.htm");

    struct Dialog {
        int command;
        const char* topic;
    };
    const Dialog dialogs[] = {
        {cmd::kAnalysisSetup, "quick_steps.htm"},
        {cmd::kTradesDataSource, "data_importing.htm"},
        {cmd::kTradesEditAdd, "data_importing.htm"},
        {cmd::kAppAbout, "contents.htm"},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.command);
        ui::HelpWindow::instance()->close();
        InModal([&] { ASSERT_TRUE(frame->routeCommand(d.command)); },
                [&](QDialog* dialog) {
                    QWidget* inside = QApplication::focusWidget();
                    QTest::keyClick(inside ? inside : dialog, Qt::Key_F1);
                    EXPECT_EQ(Shown(), d.topic);
                    // The trade editor's context menu has a Help item as well.
                    if (auto* editor = qobject_cast<ui::EditAddTradesDlg*>(dialog)) {
                        ui::HelpWindow::instance()->close();
                        std::unique_ptr<QMenu> menu(editor->buildContextMenu());
                        auto* help =
                            menu->findChild<QAction*>(QStringLiteral("cmd%1").arg(cmd::kHelp));
                        ASSERT_NE(help, nullptr);
                        help->trigger();
                        EXPECT_EQ(Shown(), d.topic);
                    }
                });
        QuietGuiApp::settle();
    }
    EXPECT_TRUE(gui.boxes().calls().empty());
}

// F1 in a main window that stands anywhere on the screen, low and to the
// right included: the help window opens wholly inside the screen's
// available area, and opens there again after the main window moved, and
// after it was left partly below the screen (as a window manager that
// centres it over a tall main window leaves it).
void ExpectHelpOpensInsideTheScreen(QuietGuiApp& gui)
{
    app::MainFrame* frame = gui.app().mainFrame();
    const QRect available = frame->screen()->availableGeometry();
    frame->resize(available.size() * 3 / 4);
    const QPoint places[] = {available.topLeft(), available.center(),
                             available.topLeft() + QPoint(available.width() / 2, 0),
                             available.topLeft() + QPoint(0, available.height() / 2),
                             available.topLeft()};
    for (const QPoint& at : places) {
        SCOPED_TRACE(QStringLiteral("main window at %1,%2").arg(at.x()).arg(at.y()).toStdString());
        if (ui::HelpWindow* w = ui::HelpWindow::instance()) {
            w->close();
            if (&at == &places[std::size(places) - 1])
                w->move(available.left() + 40, available.bottom() - w->height() / 2);
        }
        frame->move(at);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        ASSERT_TRUE(TakesTheKeys(frame));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : frame, Qt::Key_F1);
        ASSERT_EQ(Shown(), "start_mainwindow.htm");
        ui::HelpWindow* help = ui::HelpWindow::instance();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
        QuietGuiApp::settle();
        const QRect placed = help->frameGeometry();
        EXPECT_TRUE(available.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height()
            << " outside " << available.width() << "x" << available.height();
    }
}

TEST_F(HelpTopicsOpen, TheHelpWindowOpensInsideTheScreen)
{
    ExpectHelpOpensInsideTheScreen(gui);
}

// The same where a window system places the windows: on a virtual X server.
TEST(HelpWindowOnAnXServer, OpensInsideTheScreen)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    QuietGuiApp gui;
    SourceHelp help;
    ExpectHelpOpensInsideTheScreen(gui);
}

// The results windows and equity tables: F1, their context menus' Help and
// a click in the context-help mode (Shift+F1 in the main window) open the
// same topic; the mode's click in the chart opens the main window's.
TEST_F(HelpTopicsOpen, ResultWindowsHelpByKeyMenuAndClick)
{
    app::MainFrame* frame = gui.app().mainFrame();
    frame->show();
    gui.openTradeFile(kTabSample);
    ASSERT_TRUE(frame->routeCommand(cmd::kViewPerformanceResults));
    ASSERT_TRUE(frame->routeCommand(cmd::kViewEquityTable));
    QuietGuiApp::settle();
    ui::SimResultsDialog* results = frame->simResults();
    ui::TradeViewDialog* table = frame->tradeView();
    ASSERT_NE(results, nullptr);
    ASSERT_NE(table, nullptr);
    const QString resultsTopic = QStringLiteral("quick_steps.htm");

    auto closeHelp = [] {
        if (ui::HelpWindow* w = ui::HelpWindow::instance())
            w->close();
    };
    ASSERT_TRUE(TakesTheKeys(results));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : results, Qt::Key_F1);
    EXPECT_EQ(Shown(), resultsTopic);

    for (QMenu* menu : {results->contextMenu(), table->contextMenu()}) {
        closeHelp();
        QAction* help = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == cmd::kHelp)
                help = a;
        ASSERT_NE(help, nullptr);
        help->trigger();
        EXPECT_EQ(Shown(), resultsTopic);
    }

    struct Click {
        QWidget* target;
        QString topic;
    };
    const Click clicks[] = {
        {results->view()->viewport(), resultsTopic},
        {table->grid()->viewport(), resultsTopic},
        {frame->activeView(), QStringLiteral("start_mainwindow.htm")},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.target->metaObject()->className());
        closeHelp();
        ASSERT_TRUE(TakesTheKeys(frame));
        focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : frame, Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        QTest::mouseClick(c.target, Qt::LeftButton);
        QuietGuiApp::settle();
        EXPECT_EQ(Shown().toStdString(), c.topic.toStdString());
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    }
    EXPECT_TRUE(gui.boxes().calls().empty());
}

TEST_F(HelpTopicsOpen, EachHelpCommandOpensItsTopic)
{
    const std::vector<std::pair<int, QString>> commands = {
        {cmd::kHelpFinder, "contents.htm"},
        {cmd::kDefaultHelp, "contents.htm"},
        {cmd::kHelp, "start_mainwindow.htm"},
    };
    for (const auto& [id, topic] : commands) {
        SCOPED_TRACE(id);
        if (ui::HelpWindow* w = ui::HelpWindow::instance())
            w->close();
        ASSERT_TRUE(gui.app().mainFrame()->routeCommand(id));
        EXPECT_EQ(Shown(), topic);
    }
    EXPECT_TRUE(gui.boxes().calls().empty());
}

TEST_F(HelpTopicsOpen, GettingStartedButtonsOpenTopicsTheDialogDoesNotBlock)
{
    app::MainFrame* frame = gui.app().mainFrame();
    InModal([&] { ASSERT_TRUE(frame->routeCommand(cmd::kViewGettingStarted)); },
            [&](QDialog* modal) {
                auto* dlg = qobject_cast<ui::IntroHelpDlg*>(modal);
                ASSERT_NE(dlg, nullptr);
                const std::vector<std::pair<int, QString>> buttons = {{1474, "quick_steps.htm"},
                                                                      {1416, "data_importing.htm"},
                                                                      {1417, "start_sample.htm"}};
                for (const auto& [id, topic] : buttons) {
                    Click(dlg, id);
                    EXPECT_EQ(Shown(), topic);
                    // A window of the modal dialog's own is not blocked by it.
                    EXPECT_EQ(ui::HelpWindow::instance()->parentWidget(), dlg);
                    EXPECT_TRUE(dlg->isVisible());
                }
                Click(dlg, 1);
            });
    QuietGuiApp::settle();
    // The topic stays open after the dialog, now with the main window.
    EXPECT_EQ(Shown(), "start_sample.htm");
    EXPECT_EQ(ui::HelpWindow::instance()->parentWidget(), frame);
}

TEST_F(HelpTopicsOpen, MetricChooserHelpOpensTheMainWindowTopic)
{
    ASSERT_NE(gui.app().mainFrame()->activeDocument(), nullptr);
    InModal(
        [&] {
            ASSERT_TRUE(
                gui.app().mainFrame()->summaryPane()->runCommand(cmd::kSummarySelectMetrics));
        },
        [&](QDialog* modal) {
            auto* dlg = qobject_cast<app::SelectMetricsDlg*>(modal);
            ASSERT_NE(dlg, nullptr);
            Click(dlg, 313);
            EXPECT_EQ(Shown(), "start_mainwindow.htm");
            Click(dlg, 2);
        });
}

} // namespace
} // namespace keq::test
