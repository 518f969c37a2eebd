// Texts and layout as a user meets them in the running application: number
// texts under a German desktop locale, typed signs, menu texts and keys,
// status-bar prompts, icons, column alignment, tab order and the sizes of
// fields that must show their whole text.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/chart_toolbar.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/select_metrics_dlg.h"
#include "app/summary_pane.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/set_date_range_dlg.h"
#include "dialogs/setup_sheet.h"
#include "dialogs/setup_trades_dlg.h"
#include "dialogs/sheet_fields.h"
#include "dialogs/trades_file_format_dlg.h"
#include "dialogs/trade_size_dlg.h"
#include "framework/action_manager.h"
#include "framework/date_format.h"
#include "framework/dialog_units.h"
#include "gui/control_table.h"
#include "gui/sheet_fake_documents.h"
#include "gui/tab_sample_test.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "resources/resources.h"
#include "support/german_locale.h"

namespace keq::test {
namespace {

// Runs `open` (which shows a modal window) and, once the window is up,
// `inside` on it; `inside` must close it.
void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside)
{
    // Records whether the timer found a modal window, so the check after open() can fail the test
    // when none came up.
    bool ran = false;
    // The lambda captures locals by reference, so this stack object is the timer's context: Qt
    // drops the pending call when the object dies at return, and no call can run later against
    // dead locals.
    QObject inThisCall; // the timer never fires after this call
    // A zero-delay timer runs only once an event loop turns; open() blocks in the modal window's
    // own loop, so the lambda runs while that window is up and active.
    QTimer::singleShot(0, &inThisCall, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ran = w != nullptr;
        if (w)
            inside(w);
    });
    // Blocks until the modal window closes, which is why `inside` must close it; otherwise this
    // call never returns.
    open();
    EXPECT_TRUE(ran) << "no modal window opened";
}

// The same for a popup menu.
void WithPopup(const std::function<void()>& open, const std::function<void(QMenu*)>& inside)
{
    // Plays the same part as in WithModal: without it the check after open() could not tell that
    // no menu appeared.
    bool ran = false;
    QObject inThisCall; // the timer never fires after this call
    // Runs inside the popup menu's own event loop, where activePopupWidget() is the menu just
    // opened; a popup that is not a QMenu counts as none.
    QTimer::singleShot(0, &inThisCall, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ran = menu != nullptr;
        if (menu)
            inside(menu);
    });
    open();
    EXPECT_TRUE(ran) << "no popup menu opened";
}

// Finds a menu item by its visible text, first match wins, and returns nullptr when there is no
// such item.
QAction* ActionNamed(QMenu* menu, const QString& text)
{
    // Removes the '&' mnemonic markers from the item's text, so "Select &Metrics..." matches
    // "Select Metrics...".
    for (QAction* a : menu->actions())
        if (a->text().remove('&') == text)
            return a;
    return nullptr;
}

// Renders an icon at one fixed size and pixel format, so two icons compare equal only when their
// pixels match.
QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Adds short ways to reach the main frame, its status bar and the idle text label to the fixture
// with the sample copy open.
class TextsInTheAppTest : public TabSampleTest {
protected:
    app::MainFrame& frame() { return *gui.app().mainFrame(); }
    QStatusBar* statusBar() { return frame().statusBar(); }
    // Looks the label up by object name and returns nullptr when the status bar has no child of
    // that name.
    QLabel* idleText() { return statusBar()->findChild<QLabel*>(QStringLiteral("IdleText")); }
};

// ---- numbers under a German desktop locale ------------------------------------------

TEST_F(TextsInTheAppTest, TradeSizeKeepsThePointUnderAGermanDesktop)
{
    // While this object lives, the desktop locale is German, whose decimal separator is a comma.
    ScopedGermanLocale german;
    KEQ_NEED_GERMAN_LOCALE(german);
    // The fixed-size method with the margin limit on at 37.5, so the label must show "37.50%" with
    // a point rather than the German "37,50%".
    doc->marketSystem.analysis.psMethod = 0;
    doc->marketSystem.analysis.fixedUnits = 3;
    doc->marketSystem.analysis.marginLimitOn = 1;
    doc->marketSystem.analysis.marginLimitPercent = 37.5;
    WithModal([&] { frame().routeCommand(cmd::kAnalysisTradeSize); },
              [&](QWidget* dlg) {
                  ASSERT_NE(qobject_cast<ui::TradeSizeDlg*>(dlg), nullptr);
                  EXPECT_EQ(control<QLabel>(*dlg, 1413)->text(),
                            "Skip if total margin would exceed 37.50% of equity.");
                  // Fills two inputs, then presses the button that computes the leverage field.
                  control<QLineEdit>(*dlg, 1468)->setText("100000");
                  control<QLineEdit>(*dlg, 1501)->setText("1234.5");
                  control<QPushButton>(*dlg, 1472)->click();
                  const QString leverage = control<QLineEdit>(*dlg, 1379)->text();
                  // Requires digits, a point, exactly three decimals and " : 1"; for example
                  // "12.345 : 1" passes, while "12,345 : 1" fails both this pattern and the comma
                  // check below.
                  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} : 1$"))
                                  .match(leverage)
                                  .hasMatch())
                      << leverage.toStdString();
                  EXPECT_FALSE(leverage.contains(','));
                  dlg->close();
              });
}

// ---- fonts for every locale name ----------------------------------------------------------

QStringList& FontWarnings()
{
    // A function-local static, because the message handler below must be a captureless lambda,
    // which converts to a plain function pointer and so can reach only static state.
    static QStringList warnings;
    return warnings;
}

TEST_F(TextsInTheAppTest, AccountLocaleListShapesEveryCurrencySymbol)
{
    // Four locales write their currency in scripts that need a font with
    // OpenType tables (Devanagari, Bengali, Sinhala, Khmer); the install
    // script brings one for each.
    const bool fonts = !QFontDatabase::families(QFontDatabase::Bengali).isEmpty() &&
        !QFontDatabase::families(QFontDatabase::Devanagari).isEmpty() &&
        !QFontDatabase::families(QFontDatabase::Sinhala).isEmpty() &&
        !QFontDatabase::families(QFontDatabase::Khmer).isEmpty();
    // Missing fonts fail the test when RunningUnderCi reports a CI run; on any other machine the
    // test is skipped.
    if (!fonts) {
        if (RunningUnderCi())
            FAIL() << "scripts/install-deps.sh installs a font for each of these scripts";
        GTEST_SKIP() << "no font for Devanagari, Bengali, Sinhala or Khmer";
    }
    FontWarnings().clear();
    // Replaces the current message handler. It keeps only the "OpenType support missing" warnings
    // and drops every other message until the previous handler is put back.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QStringLiteral("OpenType support missing")))
                FontWarnings() << text;
        });
    ui::SetupSheet sheet(*doc);
    // Fetches the account locale combo box from one of the sheet's pages by its control id.
    auto* locales = ui::testing::PageControl<QComboBox>(sheet.tabs(), 1, 1367);
    ASSERT_NE(locales, nullptr);
    sheet.show();
    // Lets the sheet lay out and paint while the collecting handler is still installed, so any
    // shaping warning is caught here.
    QApplication::processEvents();
    int shaped = 0;
    for (int i = 0; i < locales->count(); ++i) {
        const QString name = locales->itemText(i);
        if (name.startsWith(QStringLiteral("Nepali")) ||
            name.startsWith(QStringLiteral("Bangla")) ||
            name.startsWith(QStringLiteral("Sinhala")) ||
            name.startsWith(QStringLiteral("Khmer"))) {
            // Measures each name with the combo's font; a width of zero would mean nothing could
            // be drawn.
            EXPECT_GT(locales->fontMetrics().horizontalAdvance(name), 0);
            ++shaped;
        }
    }
    qInstallMessageHandler(previous);
    // Expects at least four names, one per prefix; more are allowed where several names share a
    // prefix.
    EXPECT_GE(shaped, 4);
    EXPECT_TRUE(FontWarnings().isEmpty()) << FontWarnings().join('\n').toStdString();
    sheet.pressCancel();
}

// ---- typed signs ------------------------------------------------------------------------

TEST_F(TextsInTheAppTest, ASecondSignIsNoNumberInTheSetupSheet)
{
    // Saved so the end of the test can show that a rejected entry left the document unchanged.
    const double before = doc->marketSystem.analysis.startingEquity;
    const int32_t limitBefore = doc->marketSystem.analysis.tradeSizeLimit;
    struct Case {
        int id;
        const char* message;
    };
    // Starting account size (a number) and the trade size limit (a ranged
    // integer, which must not report its range for a text that is no
    // integer at all).
    for (const Case& c : {Case{1051, "Enter a number."}, Case{1315, "Enter an integer."}}) {
        SCOPED_TRACE(c.id);
        WithModal([&] { frame().routeCommand(cmd::kAnalysisSetup); },
                  [&](QWidget* w) {
                      auto* sheet = qobject_cast<ui::SetupSheet*>(w);
                      ASSERT_NE(sheet, nullptr);
                      QLineEdit* field =
                          ui::testing::PageControl<QLineEdit>(sheet->tabs(), 1, c.id);
                      ASSERT_NE(field, nullptr);
                      field->setFocus();
                      field->selectAll();
                      // Types character by character, as a user would; the field must accept "+-5"
                      // as typed, so the error comes only when OK is pressed.
                      QTest::keyClicks(field, QStringLiteral("+-5"));
                      EXPECT_EQ(field->text(), "+-5");
                      // Counts the message boxes the fixture has recorded, so exactly one new box
                      // can be checked after OK.
                      const std::size_t boxes = gui.boxes().calls().size();
                      sheet->pressOk();
                      ASSERT_EQ(gui.boxes().calls().size(), boxes + 1);
                      EXPECT_EQ(gui.boxes().calls().back().text, c.message);
                      // After the error the sheet stays open, and Cancel then closes it without
                      // storing anything.
                      EXPECT_TRUE(sheet->isVisible());
                      sheet->pressCancel();
                  });
    }
    EXPECT_EQ(doc->marketSystem.analysis.startingEquity, before);
    EXPECT_EQ(doc->marketSystem.analysis.tradeSizeLimit, limitBefore);
}

// ---- menus, keys and prompts ------------------------------------------------------------

TEST_F(TextsInTheAppTest, MenuTextsAndTheCutAndPasteKeys)
{
    // Menu texts must match exactly, '&' mnemonic markers included.
    ui::ActionManager* actions = frame().actions();
    EXPECT_EQ(actions->action(cmd::kFileProperties)->text(), "Properties...");
    EXPECT_EQ(actions->action(cmd::kTradesReload)->text(), "Reload From &File");
    EXPECT_EQ(actions->action(cmd::kWindowManager)->text(), "Windows...");
    // Alt+R belongs to Reload alone among the Trades menu's mnemonics.
    EXPECT_EQ(actions->action(cmd::kTradesSpecifyRisks)->text(), "Specify Trade &Risks...");

    QAction* cut = actions->action(cmd::kEditCut);
    QAction* paste = actions->action(cmd::kEditPaste);
    EXPECT_EQ(cut->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    EXPECT_EQ(paste->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
    // action() and find() must hand back the same QAction object for the same command.
    EXPECT_TRUE(frame().actions()->find(cmd::kEditCut) == cut);
    // Calls the QWidget base's actions() because the frame's own actions() returns the action
    // manager; the shortcuts work only when the actions are added to the window itself.
    EXPECT_TRUE(frame().QWidget::actions().contains(cut));
    EXPECT_TRUE(frame().QWidget::actions().contains(paste));

    // An edit box of the frame keeps its own cut key: it claims the key
    // before any shortcut of the window may take it.
    QLineEdit* first = frame().chartToolbar()->firstEdit();
    first->setFocus();
    first->selectAll();
    // Qt sends ShortcutOverride before it fires a shortcut; a widget that accepts it keeps the
    // key, so the window's Cut action never sees this Ctrl+X.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_X, Qt::ControlModifier);
    QApplication::sendEvent(first, &override);
    EXPECT_TRUE(override.isAccepted());
    QTest::keyClick(first, Qt::Key_X, Qt::ControlModifier);
    // With the whole text selected, the field's own cut leaves it empty.
    EXPECT_EQ(first->text(), "");
}

TEST_F(TextsInTheAppTest, ChartToolbarControlsCarryTheirPrompts)
{
    app::ChartToolbar* bar = frame().chartToolbar();
    struct Case {
        QWidget* control;
        const char* status;
        const char* tip;
    };
    // Each entry pairs a control with its status-bar prompt and its tooltip.
    const Case cases[] = {
        {bar->equityTypeCombo(), "Select type of equity", "Equity Type"},
        {bar->plotTypeCombo(), "Select type of plot", "Plot Type"},
        {bar->plotScaleCombo(), "Select vertical plot scaling", "Plot Scale"},
        {bar->firstEdit(), "Select number of first trade to plot", "First Trade"},
        {bar->startDate(), "Select first date to plot", "Start Date"},
        {bar->lastEdit(), "Select number of last trade to plot", "Last Trade"},
        {bar->endDate(), "Select last date to plot", "End Date"},
        {bar->recalculateButton(), "Recalculate the trade/date range", "Recalculate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(c.control->toolTip(), c.tip);
        // The pointer entering the control puts its prompt in the status bar.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(c.control, &enter);
        EXPECT_EQ(statusBar()->currentMessage(), c.status);
        // Clears the message so the next case's prompt is not confused with this one's.
        statusBar()->clearMessage();
    }
}

TEST_F(TextsInTheAppTest, IdleTextComesBackAfterEveryPrompt)
{
    ASSERT_NE(idleText(), nullptr);
    EXPECT_EQ(idleText()->text(), "For Help, press F1");
    EXPECT_FALSE(idleText()->isHidden());
    // A menu item's prompt hides it; the end of the prompt shows it again.
    QStatusTipEvent prompt(QStringLiteral("Open an existing document"));
    QApplication::sendEvent(&frame(), &prompt);
    EXPECT_EQ(statusBar()->currentMessage(), "Open an existing document");
    EXPECT_TRUE(idleText()->isHidden());
    // An empty status tip is what ends a prompt; the idle text must then be shown again.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(&frame(), &none);
    EXPECT_FALSE(idleText()->isHidden());
}

TEST_F(TextsInTheAppTest, ContextMenuPromptsReachTheStatusBar)
{
    // The pane must be shown and laid out before mapToGlobal gives a usable point for the context
    // menu event.
    frame().summaryPane()->show();
    QuietGuiApp::settle();
    app::SummaryPane* pane = frame().summaryPane();
    WithPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    pane->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(pane, &event);
        },
        [&](QMenu* menu) {
            QAction* select = ActionNamed(menu, QStringLiteral("Select Metrics..."));
            ASSERT_NE(select, nullptr);
            // Making an item active makes the menu emit its status tip, as a hover would.
            menu->setActiveAction(select);
            EXPECT_EQ(statusBar()->currentMessage(), "Select new metrics for Summary Pane");
            QAction* view = ActionNamed(menu, QStringLiteral("View Full Results"));
            ASSERT_NE(view, nullptr);
            menu->setActiveAction(view);
            EXPECT_EQ(statusBar()->currentMessage(), "View full performance results");
            menu->close();
        });
    // Once the menu closes the prompt is gone and the idle text is back.
    EXPECT_EQ(statusBar()->currentMessage(), "");
    EXPECT_FALSE(idleText()->isHidden());

    // The chooser is built with three metric indexes, so its own context menu has items to move.
    app::SelectMetricsDlg chooser({0, 1, 2}, &frame());
    chooser.show();
    WithPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    chooser.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&chooser, &event);
        },
        [&](QMenu* menu) {
            QAction* up = ActionNamed(menu, QStringLiteral("Move Up"));
            ASSERT_NE(up, nullptr);
            menu->setActiveAction(up);
            EXPECT_EQ(statusBar()->currentMessage(), "Move selected metric up 1 position");
            menu->close();
        });
    EXPECT_EQ(statusBar()->currentMessage(), "");
}

// ---- icons and alignment ----------------------------------------------------------------

TEST_F(TextsInTheAppTest, MonteCarloResultsWindowShowsTheDocumentIcon)
{
    // Runs the Monte Carlo analysis. settle() then lets pending work finish before the check that
    // its result is valid.
    frame().routeCommand(cmd::kMonteCarloAnalysis);
    doc->showMonteCarloResults = 0; // the window opens below
    QuietGuiApp::settle();
    ASSERT_TRUE(doc->marketSystem.analysis.monteCarloValid);
    WithModal([&] { frame().routeCommand(cmd::kMonteCarloResults); },
              [&](QWidget* w) {
                  ASSERT_NE(qobject_cast<ui::KEQReportDlgNoTabs*>(w), nullptr);
                  EXPECT_TRUE(w->windowTitle().startsWith("Monte Carlo Results"));
                  // The results window of a market system must carry the market system icon.
                  EXPECT_EQ(IconImage(w->windowIcon()),
                            IconImage(res::Icon(res::kMarketSystemIcon)));
                  // It must also differ from the program icon, so a window that falls back to the
                  // program icon still fails.
                  EXPECT_NE(IconImage(w->windowIcon()), IconImage(res::Icon(res::kProgramIcon)));
                  w->close();
              });
    // A portfolio's report carries the portfolio icon.
    ui::KEQReportDlgNoTabs portfolio({"\\hReport"}, kLcidEnglishUS, QStringLiteral("Results"),
                                     nullptr, res::kPortfolioIcon);
    // Built directly with the portfolio icon id; its window icon must render the same pixels.
    EXPECT_EQ(IconImage(portfolio.windowIcon()), IconImage(res::Icon(res::kPortfolioIcon)));
}

TEST_F(TextsInTheAppTest, EquityTableAlignsNumbersRightAndWordsLeft)
{
    frame().routeCommand(cmd::kViewEquityTable);
    ui::TradeViewDialog* w = frame().tradeView();
    ASSERT_NE(w, nullptr);
    QAbstractItemModel* model = w->grid()->model();
    // Reads the alignment of row 0 and keeps only the horizontal bits, so AlignRight|AlignVCenter
    // compares as AlignRight.
    auto alignment = [&](int column) {
        return Qt::Alignment(model->data(model->index(0, column), Qt::TextAlignmentRole).toInt()) &
            Qt::AlignHorizontal_Mask;
    };
    for (int c = 0; c < w->columns(); ++c) {
        SCOPED_TRACE(w->headerText(c).toStdString());
        // Columns 1, 2, 3 and 5 hold words and align left; every other column holds numbers and
        // aligns right.
        const bool words = c == 1 || c == 2 || c == 3 || c == 5; // symbol, type, dates
        EXPECT_EQ(alignment(c), words ? Qt::AlignLeft : Qt::AlignRight);
    }
}

// ---- tab order --------------------------------------------------------------------------

TEST_F(TextsInTheAppTest, SettingsSheetTabsThroughThePageBeforeItsButtons)
{
    WithModal([&] { frame().routeCommand(cmd::kAnalysisSetup); },
              [&](QWidget* w) {
                  auto* sheet = qobject_cast<ui::SetupSheet*>(w);
                  ASSERT_NE(sheet, nullptr);
                  QTabBar* tabs = sheet->tabs()->tabBar();
                  // Starts from the tab bar so that the first Tab press shows where focus goes
                  // next.
                  tabs->setFocus();
                  ASSERT_EQ(sheet->focusWidget(), tabs);
                  QTest::keyClick(tabs, Qt::Key_Tab);
                  QWidget* next = sheet->focusWidget();
                  ASSERT_NE(next, nullptr);
                  // Focus must move into the current page, not on to the sheet's buttons.
                  EXPECT_TRUE(sheet->tabs()->currentWidget()->isAncestorOf(next))
                      << next->objectName().toStdString();
                  // Past the page's last field come OK, Cancel and Apply.
                  ui::testing::ExpectTabOrder(*sheet, {1600, 1, 2});
                  sheet->pressCancel();
              });
}

TEST_F(TextsInTheAppTest, OptimisationDialogTabsThroughItsGroupsInOrder)
{
    // updateCommandStates() refreshes the enabled state after the change, so routeCommand finds
    // the command enabled and reports it handled.
    doc->marketSystem.analysis.psMethod = 0; // fixed size: a method the optimiser takes
    frame().updateCommandStates();
    ASSERT_TRUE(frame().routeCommand(cmd::kOptimizePositionSizing));
    // The optimisation dialog opens as a child of the frame rather than as a modal window, so it
    // is found here instead of through WithModal.
    auto* dlg = frame().findChild<ui::MarketSystemOptimisationDlg*>();
    ASSERT_NE(dlg, nullptr);
    // The expected Tab sequence of control ids, group by group, ending at the dialog's buttons.
    ui::testing::ExpectTabOrder(*dlg,
                                {1173, 1011, 1012, 1013, 1174, 1023, 1175, 1187, 1181, 1182, 1176,
                                 1177, 1178, 1179, 1180, 1186, 1002, 1574, 1576, 1575, 2,    1329});
    dlg->close();
}

TEST_F(TextsInTheAppTest, MetricChooserOpensAtCancel)
{
    app::SelectMetricsDlg chooser({0, 1}, &frame());
    chooser.show();
    // Activating the window and running the event queue lets the dialog's initial focus land
    // before it is checked.
    QApplication::setActiveWindow(&chooser);
    QApplication::processEvents();
    ASSERT_NE(chooser.focusWidget(), nullptr);
    // Focus must start on the control with id 2, which the test's name calls Cancel.
    EXPECT_EQ(chooser.focusWidget()->objectName(), ui::ControlName(2));
}

// ---- fields that show their whole text ----------------------------------------------------

TEST_F(TextsInTheAppTest, SetDateRangeShowsTheLocalesShortDate)
{
    // Both dates fall in one year but in different months and days, so a day/month mix-up would
    // show in the text.
    ui::SetDateRangeDlg dlg(OleDate::fromParts(2024, 3, 7), OleDate::fromParts(2024, 11, 21), {});
    auto* start = control<QDateEdit>(dlg, ui::SetDateRangeDlg::kStartDate);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->displayFormat(), ui::ShortDateDisplayFormat());
    // The format follows the locale: US order gives "3/7/2024" for the start date, German gives
    // "07.03.2024".
    EXPECT_EQ(ui::ShortDateDisplayFormat(kLcidEnglishUS), "M/d/yyyy");
    EXPECT_EQ(ui::ShortDateDisplayFormat(kLcidGerman), "dd.MM.yyyy");
    // No ISO-style "2024-03-07" text.
    EXPECT_FALSE(start->text().contains('-'));
}

TEST_F(TextsInTheAppTest, ChartToolbarDatesShowTheLocalesShortDate)
{
    // The user's locale is the desktop's (LC_ALL over LANG), read as the
    // toolbar is built.
    const QByteArray previous = qgetenv("LC_ALL");
    const bool hadPrevious = qEnvironmentVariableIsSet("LC_ALL");
    // The variable is set only for the toolbar's construction, which is when the locale is read.
    qputenv("LC_ALL", "de_DE.UTF-8");
    app::ChartToolbar bar(&frame());
    // Restores the old value or unsets the variable, so later tests see the environment as it was.
    if (hadPrevious)
        qputenv("LC_ALL", previous);
    else
        qunsetenv("LC_ALL");
    // Fills the date fields from the open sample's trades.
    bar.loadFrom(doc);
    const QDate first = bar.startDate()->date();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(bar.startDate()->text(), first.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(bar.endDate()->text(), bar.endDate()->date().toString(QStringLiteral("dd.MM.yyyy")));
    // Start and end must differ, so the two text checks look at two separate dates.
    EXPECT_NE(bar.startDate()->date(), bar.endDate()->date());
}

TEST_F(TextsInTheAppTest, FieldsAndHeadingsShowTheirWholeText)
{
    // Monte Carlo confidence as loaded: two decimals.
    {
        ui::SetupSheet sheet(*doc);
        auto* confidence = ui::testing::PageControl<QComboBox>(sheet.tabs(), 3, 1161);
        ASSERT_NE(confidence, nullptr);
        sheet.show();
        QApplication::processEvents();
        // The confidence value as loaded, with two decimals.
        EXPECT_EQ(confidence->currentText(), "95.00");
        const QLineEdit* edit = confidence->lineEdit();
        // The edit must be wide enough for "100.00", the widest value of this kind.
        EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(QStringLiteral("100.00")));
        sheet.pressCancel();
    }
    // The Data Source path.
    {
        // Set before the dialog is built, so the field shows this long path.
        doc->marketSystem.tradesFilePath = "/home/trader/Documents/Systems/2024/futures_tab.txt";
        ui::SetupTradesDlg dlg(doc->marketSystem);
        dlg.show();
        QApplication::processEvents();
        auto* path = control<QLineEdit>(dlg, 1607);
        ASSERT_NE(path, nullptr);
        EXPECT_GE(path->width(), path->fontMetrics().horizontalAdvance(path->text()));
        // The tooltip repeats the whole path.
        EXPECT_EQ(path->toolTip(), path->text());
        // Its frame stands out from the window: the pixel left of the field
        // differs from the dialog's background.
        const QImage shot = dlg.grab().toImage();
        // The midpoint of the field's left edge, in the dialog's coordinates, matching the grabbed
        // image.
        const QPoint mid = path->mapTo(&dlg, QPoint(0, path->height() / 2));
        const QColor window = dlg.palette().color(QPalette::Window);
        int lightest = 0;
        // Samples one to four pixels left of the field and keeps the largest summed RGB difference
        // from the window colour; for example, window (239,239,239) against a pixel of
        // (160,160,160) gives 79 × 3 = 237, which passes the 150 threshold.
        for (int dx = 1; dx <= 4; ++dx) {
            const QColor c = shot.pixelColor(mid.x() - dx, mid.y());
            lightest =
                std::max(lightest,
                         std::abs(c.red() - window.red()) + std::abs(c.green() - window.green()) +
                             std::abs(c.blue() - window.blue()));
        }
        EXPECT_GE(lightest, 150) << "no visible frame left of the path";
    }
    // The trade file's column headings.
    {
        // Opens the format dialog on the tab sample in US English.
        ui::TradesFileFormatDlg dlg(doc->marketSystem, KEQ_SAMPLES_DIR "/futures_tab.txt",
                                    TabSampleLayout(), 1, kLcidEnglishUS);
        dlg.show();
        QApplication::processEvents();
        QHeaderView* header = dlg.grid()->horizontalHeader();
        int checked = 0;
        for (int c = 0; c < dlg.grid()->model()->columnCount(); ++c) {
            const QString title = dlg.grid()->model()->headerData(c, Qt::Horizontal).toString();
            SCOPED_TRACE(title.toStdString());
            // The width the header asks for: the text, its margins and frame.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            checked += title == QStringLiteral("Long/Short");
        }
        // The "Long/Short" heading must appear exactly once among the headings checked.
        EXPECT_EQ(checked, 1);
    }
    // Portfolio Setup's grid headings ("Include").
    {
        // The grid is built without a parent, so this block deletes it itself.
        QTableWidget* grid = ui::MakeMemberGrid(
            nullptr, 1611, {QString(), "Include", "Market System", "Description", "File Location"},
            {25, 45, 100, 200, 200}, QAbstractItemView::ExtendedSelection);
        // Checks every column except the last against its heading's size hint.
        for (int c = 0; c < grid->columnCount() - 1; ++c)
            EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c));
        delete grid;
    }
}

TEST_F(TextsInTheAppTest, ParameterStudyFieldsKeepTheirWidth)
{
    WithModal([&] { frame().routeCommand(cmd::kAnalysisParameterStudies); },
              [&](QWidget* dlg) {
                  auto* minX = control<QLineEdit>(*dlg, 1298);
                  auto* points = control<QLineEdit>(*dlg, 1301);
                  ASSERT_NE(minX, nullptr);
                  ASSERT_NE(points, nullptr);
                  // Both widths are taken before the dialog is widened by 400 pixels; the fields
                  // must not grow with it.
                  const int before = minX->width(), pointsBefore = points->width();
                  dlg->resize(dlg->width() + 400, dlg->height());
                  QApplication::processEvents();
                  EXPECT_EQ(minX->width(), before);
                  EXPECT_EQ(points->width(), pointsBefore);
                  // The field must still be wide enough for "1000000".
                  EXPECT_GE(minX->width(), minX->fontMetrics().horizontalAdvance("1000000"));
                  dlg->close();
              });
}

TEST_F(TextsInTheAppTest, ChartToolbarStaysWholeOnALaptopScreen)
{
    // A maximised window ignores resize(), so the frame is returned to normal first; then it gets
    // a 1229 × 700 window.
    frame().showNormal();
    frame().resize(1229, 700);
    QuietGuiApp::settle();
    QApplication::processEvents();
    app::ChartToolbar* bar = frame().chartToolbar();
    ASSERT_TRUE(bar->isVisible());
    for (QWidget* w :
         {static_cast<QWidget*>(bar->equityTypeCombo()),
          static_cast<QWidget*>(bar->plotTypeCombo()), static_cast<QWidget*>(bar->plotScaleCombo()),
          static_cast<QWidget*>(bar->firstEdit()), static_cast<QWidget*>(bar->startDate()),
          static_cast<QWidget*>(bar->lastEdit()), static_cast<QWidget*>(bar->endDate()),
          static_cast<QWidget*>(bar->recalculateButton())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        // Maps each control's top-right corner into frame coordinates; its x must not pass the
        // frame's width, so no control is cut off on the right.
        EXPECT_LE(w->mapTo(&frame(), QPoint(w->width(), 0)).x(), frame().width());
    }
}

} // namespace
} // namespace keq::test
