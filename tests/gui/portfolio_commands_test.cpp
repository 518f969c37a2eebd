// The portfolio's commands as a user reaches them, through the main
// window's routing and the views' context menus: Reload, Randomize and
// Restore, the recalculation's tests and correlations, the context menus
// of both views and the enable rules of the equity table, the equity-curve
// selection and the optimisation while Monte Carlo runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include "app/chart_toolbar.h"
#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/gui_document_prompts.h"
#include "dialogs/trade_file_msg_dlg.h"
#include "framework/action_manager.h"
#include "reports/portfolio_tables_report.h"
#include "reports/significance_reports.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/market_system_fixtures.h"

namespace keq::test {
namespace {

class PortfolioCommandsTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::PortDoc* doc = nullptr;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    void SetUp() override
    {
        frame().resize(1200, 800);
        frame().show();
        gui.openTradeFilesAsPortfolio(kTabSample, {"m1.txt", "m2.txt", "m3.txt"});
        doc = qobject_cast<app::PortDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->combined().sequence.tradeCount, 42);
        gui.boxes().clear();
    }

    bool enabled(int id) { return frame().commandState(id).enabled; }

    // Runs the command as the menu does and lets the views recalculate.
    bool route(int id)
    {
        const bool ran = frame().routeCommand(id);
        QuietGuiApp::settle();
        return ran;
    }

    // A member's trade file gets its trades again, a year later.
    void growTradeFile(const QString& name)
    {
        QFile file(gui.folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray more = file.readAll();
        file.close();
        more = more.mid(more.indexOf('\n') + 1).replace("/2022", "/2023");
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(more);
    }
};

TEST_F(PortfolioCommandsTest, ReloadFromTheMenuReadsTheMembersAgain)
{
    EXPECT_TRUE(enabled(cmd::kPortfolioReload));
    // Each member keeps its shuffled order; the range that ended at the
    // last trade takes the trades the file gained.
    ASSERT_TRUE(route(cmd::kRandomizeTradeOrder));
    const std::vector<int32_t> grown = test::OrderOf(doc->portfolio->members[0].sequence);
    const std::vector<int32_t> same = test::OrderOf(doc->portfolio->members[1].sequence);
    growTradeFile("m1.txt");
    doc->setModified(false);
    doc->combined().analysis.runsTestDone = 0;
    ASSERT_TRUE(route(cmd::kPortfolioReload));
    EXPECT_EQ(doc->combined().sequence.tradeCount, 56);
    const Sequence& first = doc->portfolio->members[0].sequence;
    EXPECT_EQ(first.tradeCount, 28);
    ASSERT_EQ(first.orderLength, 28);
    EXPECT_EQ(first.lastIndex, 27);
    EXPECT_EQ(first.orderChanged, 1);
    for (int32_t i = 0; i < 28; ++i)
        EXPECT_EQ(first.order[i], i < 14 ? grown[static_cast<size_t>(i)] : i) << i;
    EXPECT_EQ(test::OrderOf(doc->portfolio->members[1].sequence), same);
    EXPECT_EQ(doc->combined().sequence.orderLength, 56);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->combined().analysis.runsTestDone, 1); // recalculated
    EXPECT_TRUE(gui.boxTexts().empty());

    // A member file gone: named once; its trades leave the combined list.
    const QString gone = gui.folder() + "/m2.keq";
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(route(cmd::kPortfolioReload));
    EXPECT_EQ(gui.boxTexts(),
              std::vector<std::string>{"Market system file " + gone.toStdString() +
                                       " could not be opened."});
    EXPECT_EQ(doc->combined().sequence.tradeCount, 42);

    // Not while the portfolio calculates; not without members.
    doc->combined().busy = 1;
    EXPECT_FALSE(enabled(cmd::kPortfolioReload));
    doc->combined().busy = 0;
    gui.app().onFileNewPortfolio();
    QuietGuiApp::settle();
    ASSERT_NE(qobject_cast<app::PortDoc*>(frame().activeDocument()), doc);
    EXPECT_FALSE(enabled(cmd::kPortfolioReload));
}

// A member document away for one reload (a share that did not answer) is
// out of that reload's figures and counts again at the next, with the range
// the user gave it: the last member's trades lie a year beyond the others'.
TEST_F(PortfolioCommandsTest, MemberAwayForOneReloadComesBackWithItsRange)
{
    for (const auto& [name, year] : {std::pair{"m2.txt", "/2023"}, std::pair{"m3.txt", "/2024"}}) {
        QFile file(gui.folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray moved = file.readAll().replace("/2022", year);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(moved);
    }
    ASSERT_TRUE(route(cmd::kPortfolioReload));
    ASSERT_TRUE(gui.boxTexts().empty());
    // The user leaves out the first two trades with the chart toolbar.
    app::ChartToolbar& bar = *frame().chartToolbar();
    bar.firstEdit()->setText(QStringLiteral("3"));
    QTest::mouseClick(bar.recalculateButton(), Qt::LeftButton);
    QuietGuiApp::settle();
    Portfolio& p = *doc->portfolio;
    ASSERT_EQ(p.combined.sequence.orderLength, 40);
    std::vector<std::vector<int32_t>> orders;
    for (const MarketSystem& m : p.members)
        orders.push_back(test::OrderOf(m.sequence));
    ASSERT_EQ(orders[0].size(), 12u);
    const std::vector<int32_t> combinedOrder = test::OrderOf(p.combined.sequence);

    const QString member = gui.folder() + "/m3.keq";
    const QString away = member + ".away";
    ASSERT_TRUE(QFile::rename(member, away));
    for (int reload = 0; reload < 2; ++reload) {
        gui.boxes().clear();
        ASSERT_TRUE(route(cmd::kPortfolioReload));
        EXPECT_EQ(gui.boxTexts(),
                  std::vector<std::string>{"Market system file " + member.toStdString() +
                                           " could not be opened."});
        EXPECT_EQ(p.combined.sequence.tradeCount, 28);
        EXPECT_EQ(p.combined.sequence.orderLength, 26);
        EXPECT_EQ(p.members[2].sequence.orderLength, 0);
    }

    ASSERT_TRUE(QFile::rename(away, member));
    gui.boxes().clear();
    ASSERT_TRUE(route(cmd::kPortfolioReload));
    EXPECT_TRUE(gui.boxTexts().empty());
    for (size_t j = 0; j < orders.size(); ++j)
        EXPECT_EQ(test::OrderOf(p.members[j].sequence), orders[j]) << j;
    EXPECT_EQ(test::OrderOf(p.combined.sequence), combinedOrder);
    EXPECT_EQ(bar.firstEdit()->text(), "3");
    EXPECT_EQ(bar.lastEdit()->text(), "42");

    // A range the user sets while the member is away holds when it is back.
    ASSERT_TRUE(QFile::rename(member, away));
    ASSERT_TRUE(route(cmd::kPortfolioReload));
    bar.lastEdit()->setText(QStringLiteral("20"));
    QTest::mouseClick(bar.recalculateButton(), Qt::LeftButton);
    QuietGuiApp::settle();
    ASSERT_EQ(p.combined.sequence.orderLength, 18);
    ASSERT_TRUE(QFile::rename(away, member));
    gui.boxes().clear();
    ASSERT_TRUE(route(cmd::kPortfolioReload));
    EXPECT_TRUE(gui.boxTexts().empty());
    EXPECT_EQ(p.combined.sequence.tradeCount, 42);
    EXPECT_EQ(p.combined.sequence.orderLength, 18);
    EXPECT_EQ(p.members[2].sequence.orderLength, 0);
    EXPECT_EQ(bar.firstEdit()->text(), "3");
    EXPECT_EQ(bar.lastEdit()->text(), "20");
}

// Three copies of one file: every test is computed, and every pair of
// members correlates perfectly.
TEST_F(PortfolioCommandsTest, RecalculationRunsTheTestsAndTheCorrelations)
{
    const Analysis& a = doc->combined().analysis;
    EXPECT_EQ(a.runsTestDone, 1);
    EXPECT_EQ(a.tTestDone, 1);
    const Portfolio& p = *doc->portfolio;
    // The trades span two months of one year: a single annual return
    // correlates with nothing.
    for (const std::vector<ccData>* table :
         {&p.dailyCorrelations, &p.monthlyCorrelations, &p.detrendedCorrelations}) {
        ASSERT_EQ(table->size(), 3u);
        for (const ccData& cell : *table)
            EXPECT_NEAR(cell.correlation, 1.0, 1e-12) << cell.first << "," << cell.second;
    }
    ASSERT_EQ(p.annualCorrelations.size(), 3u);
    EXPECT_EQ(p.annualCorrelations[0].correlation, kNoCorrelation);
    for (auto build : {&BuildDependencyReport, &BuildSignificanceTestReport}) {
        std::vector<std::string> lines;
        build(a, lines);
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("NA"), std::string::npos) << line;
    }
}

// Kelly Formula and Optimal f take each member's own figures again after
// the range changes.
TEST_F(PortfolioCommandsTest, KellyParametersFollowARangeChange)
{
    auto own = [](const MarketSystem& m) {
        MarketSystem copy(m);
        copy.CalcLargestLoss();
        copy.CalcKellyAndOptimalF();
        return std::pair{copy.analysis.kellyF, copy.analysis.optimalF};
    };
    auto expectOwn = [&] {
        for (int32_t i = 0; i < doc->portfolio->count; ++i) {
            const auto [kelly, optimal] = own(doc->portfolio->members[static_cast<size_t>(i)]);
            const MSSettings& e = doc->portfolio->settings.Member(i);
            EXPECT_EQ(e.parameters[0][kPSKellyFormula], kelly) << i;
            EXPECT_EQ(e.parameters[kMSFirstOptimisedRow][kPSOptimalF], optimal) << i;
            EXPECT_EQ(e.optimised[kPSKellyFormula], 1) << i;
        }
    };
    expectOwn();
    const double before = doc->portfolio->settings.Member(0).parameters[0][kPSOptimalF];
    app::ChartToolbar& toolbar = *frame().chartToolbar();
    toolbar.firstEdit()->setText("19");
    toolbar.lastEdit()->setText("42");
    toolbar.recalculateButton()->click();
    QuietGuiApp::settle();
    ASSERT_EQ(doc->combined().sequence.firstIndex, 18);
    expectOwn();
    EXPECT_NE(doc->portfolio->settings.Member(0).parameters[0][kPSOptimalF], before);
}

TEST_F(PortfolioCommandsTest, RandomizeShufflesEveryMemberAndRestoreTakesItBack)
{
    Portfolio& p = *doc->portfolio;
    const Sequence& combined = p.combined.sequence;
    // The member of each combined slot.
    std::vector<int32_t> slotMember;
    for (int32_t s = 0; s < combined.orderLength; ++s)
        slotMember.push_back(combined.trades[combined.firstIndex + s].memberIndex);

    EXPECT_FALSE(enabled(cmd::kRestoreOriginalOrder));
    doc->setModified(false);
    ASSERT_TRUE(route(cmd::kRandomizeTradeOrder));
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(combined.orderChanged, 1);
    for (const MarketSystem& m : p.members)
        EXPECT_EQ(m.sequence.orderChanged, 1);
    bool moved = false;
    for (int32_t s = 0; s < combined.orderLength; ++s) {
        const Trade& t = combined.trades[combined.order[s]];
        EXPECT_EQ(t.memberIndex, slotMember[static_cast<size_t>(s)]) << "slot " << s;
        moved = moved || combined.order[s] != combined.firstIndex + s;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(p.combined.analysis.runsTestDone, 1); // the views tested the new order

    ASSERT_TRUE(enabled(cmd::kRestoreOriginalOrder));
    ASSERT_TRUE(route(cmd::kRestoreOriginalOrder));
    EXPECT_EQ(test::OrderOf(combined), [&] {
        std::vector<int32_t> identity;
        for (int32_t s = 0; s < combined.orderLength; ++s)
            identity.push_back(combined.firstIndex + s);
        return identity;
    }());
    for (const MarketSystem& m : p.members) {
        EXPECT_EQ(m.sequence.orderChanged, 0);
        for (int32_t i = 0; i < m.sequence.orderLength; ++i)
            EXPECT_EQ(m.sequence.order[i], m.sequence.firstIndex + i);
    }
    EXPECT_FALSE(enabled(cmd::kRestoreOriginalOrder));

    doc->combined().busy = 1;
    EXPECT_FALSE(enabled(cmd::kRandomizeTradeOrder));
    doc->combined().busy = 0;
}

// The desktop's search prompts over a folder tree of the test's, whose
// clock always reads 5 s, so the note shows at once; the user presses its
// Cancel at the first folder.
class CancelAtOnce : public ui::GuiDocumentPrompts {
public:
    using GuiDocumentPrompts::GuiDocumentPrompts;
    std::string tree;
    int searches = 0;
    int folders = 0;

    TradeFileSearchOptions tradeFileSearchOptions() override
    {
        TradeFileSearchOptions options = GuiDocumentPrompts::tradeFileSearchOptions();
        ++searches;
        options.folders = {tree};
        options.elapsed = [] { return 5.0; };
        options.onFolder = [this, shown = options.onFolder](const std::string& f, double t) {
            shown(f, t);
            if (++folders == 1 && searchNote() && searchNote()->isVisible())
                QTest::mouseClick(searchNote()->findChild<QPushButton*>("ctl2"), Qt::LeftButton);
        };
        return options;
    }
};

// Opening a portfolio whose members are gone: the note's Cancel stops the
// search, and the other members of the load are not searched for.
TEST_F(PortfolioCommandsTest, SearchNoteCancelSkipsTheOtherMissingMembers)
{
    const QString book = gui.folder() + "/book.keqport";
    gui.dialogs().saves.push_back(book);
    ASSERT_TRUE(doc->fileSaveAs());
    doc->onCloseDocument();
    QuietGuiApp::settle();
    for (const char* name : {"m1.keq", "m2.keq", "m3.keq"})
        ASSERT_TRUE(QFile::remove(gui.folder() + "/" + name));
    // Somewhere to search: nested folders without the members.
    QDir tree(gui.folder());
    ASSERT_TRUE(tree.mkpath("tree/a/b/c/d/e/f"));
    auto prompts = std::make_shared<CancelAtOnce>(&frame());
    prompts->tree = (gui.folder() + "/tree").toStdString();
    const ScopedDocumentPrompts install(prompts);
    gui.boxes().clear();

    gui.dialogs().opens.push_back({book});
    ASSERT_TRUE(frame().routeCommand(cmd::kFileOpen));
    QuietGuiApp::settle();
    EXPECT_EQ(prompts->searches, 1);
    EXPECT_EQ(prompts->folders, 1);
    EXPECT_EQ(gui.boxTexts(),
              std::vector<std::string>{"Market system file " +
                                       (gui.folder() + "/m1.keq").toStdString() +
                                       " could not be opened."});
    auto* opened = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->portfolio->count, 3);
    EXPECT_EQ(opened->combined().sequence.tradeCount, 0);
}

using ContextMenuItems = std::vector<std::pair<int, std::string>>;

// The items of a view's context menu: command id and text, 0 and "" for a
// separator. `run` (an id) is chosen from it before it closes.
ContextMenuItems ContextMenuOf(QWidget* view, int run = 0)
{
    ContextMenuItems items;
    QObject inThisCall; // the timer never fires after this call
    QTimer::singleShot(0, &inThisCall, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items.emplace_back(action->isSeparator() ? 0 : action->data().toInt(),
                               action->text().toStdString());
            if (run != 0 && action->data().toInt() == run)
                chosen = action;
        }
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    const QPoint at = view->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &event);
    return items;
}

// The menus have texts of their own: no mnemonics (F and O stood on two
// items each), no keys, and "Reload" for the reload command.
TEST_F(PortfolioCommandsTest, ContextMenusHoldTheirItemsInOrder)
{
    QWidget* portView = doc->firstView();
    EXPECT_EQ(ContextMenuOf(portView),
              (ContextMenuItems{{32872, "Setup..."},
                                {32873, "Position Sizing..."},
                                {32874, "Dependency Rules..."},
                                {0, ""},
                                {32875, "Monte Carlo Analysis"},
                                {32876, "Optimize Position Sizing..."},
                                {0, ""},
                                {146, "Randomize Trade Order"},
                                {147, "Restore Original Order"},
                                {0, ""},
                                {221, "Zoom In"},
                                {222, "Zoom Out"},
                                {0, ""},
                                {267, "Equity Curve Selection..."},
                                {151, "Format Chart..."},
                                {0, ""},
                                {32877, "Trade Size..."},
                                {0, ""},
                                {259, "Reload"},
                                {57634, "Copy"}}));

    const QString path = gui.folder() + "/single.txt";
    ASSERT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    auto* market = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(ContextMenuOf(market->firstView()),
              (ContextMenuItems{{157, "Setup..."},
                                {170, "Position Sizing..."},
                                {174, "Dependency Rules..."},
                                {0, ""},
                                {160, "Monte Carlo Analysis"},
                                {167, "Optimize Position Sizing..."},
                                {0, ""},
                                {146, "Randomize Trade Order"},
                                {147, "Restore Original Order"},
                                {0, ""},
                                {221, "Zoom In"},
                                {222, "Zoom Out"},
                                {0, ""},
                                {151, "Format Chart..."},
                                {0, ""},
                                {217, "Trade Size..."},
                                {0, ""},
                                {280, "Reload"},
                                {57634, "Copy"}}));
}

// An item acts on the document of the view whose menu it is, also while
// another document's window is the active one.
TEST_F(PortfolioCommandsTest, ContextMenuItemsActOnTheirOwnDocument)
{
    const QString path = gui.folder() + "/single.txt";
    ASSERT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    auto* market = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(market, nullptr);
    struct Case {
        ui::Document* owner;
        ui::Document* other;
    };
    for (const Case& c : {Case{doc, market}, Case{market, doc}}) {
        SCOPED_TRACE(c.owner->title().toStdString());
        frame().activateFrame(c.other->firstView()->frame());
        QuietGuiApp::settle();
        doc->setModified(false);
        market->setModified(false);
        ContextMenuOf(c.owner->firstView(), cmd::kRandomizeTradeOrder);
        QuietGuiApp::settle();
        EXPECT_TRUE(c.owner->isModified());
        EXPECT_FALSE(c.other->isModified());
    }
}

TEST_F(PortfolioCommandsTest, EquityCurveSelectionNeedsTradesAndNoRun)
{
    EXPECT_TRUE(enabled(cmd::kEquityCurveSelection));
    doc->combined().busy = 1;
    EXPECT_FALSE(enabled(cmd::kEquityCurveSelection));
    doc->combined().busy = 0;
    gui.app().onFileNewPortfolio();
    QuietGuiApp::settle();
    EXPECT_FALSE(enabled(cmd::kEquityCurveSelection));
}

// Zoom In needs trades in the plotted system, which may be one member.
TEST_F(PortfolioCommandsTest, ZoomInNeedsTradesInThePlottedSystem)
{
    doc->portfolio->SetPortfolioTradeRange(1, 1); // member 0's first trade only
    doc->chartFormat.plotPortfolio = 0;
    doc->chartFormat.plottedSystem = 1;
    EXPECT_FALSE(enabled(cmd::kZoomIn));
    doc->chartFormat.plottedSystem = 0;
    EXPECT_TRUE(enabled(cmd::kZoomIn));
    doc->chartFormat.plotPortfolio = 1;
    EXPECT_TRUE(enabled(cmd::kZoomIn));
}

class MarketEnableRulesTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::KEQDoc* doc = nullptr;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }
    bool enabled(int id) { return frame().commandState(id).enabled; }

    void SetUp() override
    {
        frame().show();
        const QString path = gui.folder() + "/futures.txt";
        ASSERT_TRUE(QFile::copy(kTabSample, path));
        gui.openTradeFile(path);
        doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr);
    }
};

TEST_F(MarketEnableRulesTest, EquityTableWhileIdleWithTradesOrWhileOpen)
{
    EXPECT_TRUE(enabled(cmd::kViewEquityTable));
    doc->marketSystem.busy = 1;
    EXPECT_FALSE(enabled(cmd::kViewEquityTable));
    doc->marketSystem.busy = 0;

    ASSERT_TRUE(frame().routeCommand(cmd::kViewEquityTable));
    QuietGuiApp::settle();
    doc->marketSystem.busy = 1;
    EXPECT_TRUE(enabled(cmd::kViewEquityTable)); // it can still be closed
    EXPECT_TRUE(frame().commandState(cmd::kViewEquityTable).checked);
    doc->marketSystem.busy = 0;
    ASSERT_TRUE(frame().routeCommand(cmd::kViewEquityTable));
    QuietGuiApp::settle();

    Sequence& seq = doc->marketSystem.sequence;
    seq.SetRange(0, -1);
    EXPECT_FALSE(enabled(cmd::kViewEquityTable));
}

// Optimize Position Sizing opens while Monte Carlo runs; its window waits
// for the run before it optimises.
TEST_F(MarketEnableRulesTest, OptimizePositionSizingOpensWhileMonteCarloRuns)
{
    doc->marketSystem.analysis.psMethod = kPSFixedRisk; // as Position Sizing sets it
    std::function<void()> held;
    app::WorkerStarter saved = app::ChartWorkerStarter();
    app::ChartWorkerStarter() = [&held](std::function<void()> work) {
        held = std::move(work);
        return true;
    };
    ASSERT_TRUE(frame().routeCommand(cmd::kMonteCarloAnalysis));
    app::ChartWorkerStarter() = saved;
    ASSERT_EQ(doc->marketSystem.busy.load(), 1);
    EXPECT_FALSE(enabled(cmd::kMonteCarloAnalysis));
    EXPECT_TRUE(enabled(cmd::kOptimizePositionSizing));
    ASSERT_TRUE(frame().routeCommand(cmd::kOptimizePositionSizing));
    EXPECT_FALSE(enabled(cmd::kOptimizePositionSizing)); // its window is open
    QDialog* window = doc->optimisationDialog;
    ASSERT_NE(window, nullptr);
    QWidget* optimize = window->findChild<QWidget*>("ctl1574");
    ASSERT_NE(optimize, nullptr);
    EXPECT_FALSE(optimize->isEnabled());

    doc->showMonteCarloResults = 0; // no results window at the end
    held();                         // the run ends
    QuietGuiApp::settle();
    EXPECT_EQ(doc->marketSystem.busy.load(), 0);
    window->close();
    QuietGuiApp::settle();
}

} // namespace
} // namespace keq::test
