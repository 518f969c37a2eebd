// The summary pane and its metric chooser.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "app/keq_doc.h"
#include "app/select_metrics_dlg.h"
#include "app/summary_pane.h"
#include "framework/settings.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

using app::MetricChooser;

TEST(MetricChooser, StartsWithTheListAndTheRestAscending)
{
    // Selected keeps the given order; available holds the other metrics ascending. With 102 left
    // over, there are 105 in all: available starts 1, 2, 3, 6 because 0, 4 and 5 are taken.
    MetricChooser c({4, 5, 0});
    EXPECT_EQ(c.selected(), (std::vector<int32_t>{4, 5, 0}));
    ASSERT_EQ(c.available().size(), 102u);
    EXPECT_EQ(c.available()[0], 1);
    EXPECT_EQ(c.available()[3], 6);
}

TEST(MetricChooser, AddInsertsInFrontOfTheCurrentRowInOrder)
{
    // The selected metrics are all above 9, so the available rows up to 9 still stand for the
    // metrics of the same number.
    MetricChooser c({10, 11, 12, 13});
    // Available starts 0, 1, 2, ...: rows 0, 2, 5 are metrics 0, 2, 5.
    c.add({0, 2, 5}, 2);
    EXPECT_EQ(c.selected(), (std::vector<int32_t>{10, 11, 0, 2, 5, 12, 13}));
    MetricChooser d({10});
    d.add({0, 1}, -1);
    // Appended one by one from the last: reverse order.
    EXPECT_EQ(d.selected(), (std::vector<int32_t>{10, 1, 0}));
}

TEST(MetricChooser, RemoveAppendsToTheAvailableEnd)
{
    MetricChooser c({7, 3, 9});
    // Rows 0 and 2 are metrics 7 and 9. They go to the end of available in row order rather than
    // back to their ascending places.
    c.remove({0, 2});
    EXPECT_EQ(c.selected(), (std::vector<int32_t>{3}));
    ASSERT_GE(c.available().size(), 2u);
    EXPECT_EQ(c.available()[c.available().size() - 2], 7);
    EXPECT_EQ(c.available().back(), 9);
}

struct MoveCase {
    const char* name;
    std::vector<int> rows;
    bool up;
    std::vector<int32_t> expected;
    // The rows still selected after the move, which move along with their metrics.
    std::vector<int> after;
};

class MetricMoves : public ::testing::TestWithParam<MoveCase> { };

TEST_P(MetricMoves, KeepBlocksAtTheEdgesInOrder)
{
    const MoveCase& c = GetParam();
    MetricChooser chooser({50, 51, 52, 53});
    // moveUp and moveDown both return the new rows of the moved items.
    const std::vector<int> after = c.up ? chooser.moveUp(c.rows) : chooser.moveDown(c.rows);
    EXPECT_EQ(chooser.selected(), c.expected);
    EXPECT_EQ(after, c.after);
}

// UpTopAndOther: row 0 can go no higher and stays, while row 2 steps above row 1. DownTwo: rows 0
// and 1 step down together, so 52 comes to the front.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetricMoves,
    ::testing::Values(MoveCase{"UpOne", {2}, true, {50, 52, 51, 53}, {1}},
                      MoveCase{"UpTopBlockStays", {0, 1}, true, {50, 51, 52, 53}, {0, 1}},
                      MoveCase{"UpTopAndOther", {0, 2}, true, {50, 52, 51, 53}, {0, 1}},
                      MoveCase{"DownBottomBlockStays", {2, 3}, false, {50, 51, 52, 53}, {2, 3}},
                      MoveCase{"DownTwo", {0, 1}, false, {52, 50, 51, 53}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectMetricsDlg, ShowsBothListsByName)
{
    app::SelectMetricsDlg dialog({4, 5});
    auto* selected = dialog.findChild<QListWidget*>("ctl126");
    auto* available = dialog.findChild<QListWidget*>("ctl125");
    ASSERT_TRUE(selected && available);
    EXPECT_EQ(dialog.windowTitle(), "Change Summary Pane Metrics");
    ASSERT_EQ(selected->count(), 2);
    EXPECT_EQ(selected->item(0)->text(), "Equity High");
    // The 105 metrics less the two selected ones.
    EXPECT_EQ(available->count(), 103);
    available->item(0)->setSelected(true);
    // Calling the slot directly adds the selected available row (metric 0) without clicking a
    // button; it ends up at the end of the selection.
    dialog.onAdd();
    EXPECT_EQ(dialog.selected(), (std::vector<int32_t>{4, 5, 0}));
}

class SummaryPaneTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
};

TEST_F(SummaryPaneTest, FillsFromTheActiveDocumentAndCopiesAsText)
{
    const QString path = gui.folder() + "/s.txt";
    // The sample is copied first, because the import writes its document beside the file it reads
    // (s.txt becomes s.keq).
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path));
    gui.openTradeFile(path);
    app::SummaryPane* pane = gui.app().mainFrame()->summaryPane();
    QTreeWidget* list = pane->propertyList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "s.keq");
    EXPECT_GT(list->topLevelItem(0)->childCount(), 24);
    const QString text = pane->BuildClipboardText();
    // The clipboard form is the title with a tab and CRLF, then one label, tab and value line per
    // metric, with no NUL characters left in the text.
    EXPECT_TRUE(text.startsWith("s.keq\t\r\n"));
    EXPECT_TRUE(text.contains("Starting Equity:\t"));
    EXPECT_FALSE(text.contains(QChar(0)));
    pane->OnEditCopy();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST_F(SummaryPaneTest, CopiesMoneyInALocaleWithANonAsciiSymbol)
{
    const QString path = gui.folder() + "/euro.txt";
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    // Changing the account locale on the open document takes effect only once the pane is rebuilt
    // from it.
    doc->marketSystem.accountLcid = kLcidGerman;
    app::SummaryPane* pane = gui.app().mainFrame()->summaryPane();
    pane->Rebuild(doc);
    const QString text = pane->BuildClipboardText();
    // U+20AC is the euro sign. The clipboard comparison that follows checks that the non-ASCII
    // symbol survives the copy.
    EXPECT_TRUE(text.contains(QChar(0x20AC))) << text.toStdString();
    pane->OnEditCopy();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST_F(SummaryPaneTest, FillMetricsToleratesShortValueLists)
{
    app::SummaryPane* pane = gui.app().mainFrame()->summaryPane();
    pane->FillMetrics("T", {"A:", "B:"}, {"1"}, {});
    // Two labels against one value: the label without a value still gets its line, with an empty
    // field after the tab.
    EXPECT_EQ(pane->BuildClipboardText(), "T\t\r\nA:\t1\r\nB:\t\r\n");
}

TEST_F(SummaryPaneTest, ChosenMetricsBecomeTheDefaultInTheCountForm)
{
    app::DefaultMetrics() = {3, 2, 1};
    app::SaveDefaultMetrics();
    auto settings = ui::OpenSettings();
    const QByteArray stored = settings->value("Settings_v400/Metrics").toByteArray();
    // Three metrics take 14 bytes: two bytes before the entries, then four bytes for each one.
    EXPECT_EQ(stored.size(), 2 + 4 * 3);
    app::DefaultMetrics().clear();
    app::LoadDefaultMetrics();
    EXPECT_EQ(app::DefaultMetrics(), (std::vector<int32_t>{3, 2, 1}));
    // A damaged value falls back to the defaults.
    settings->setValue("Settings_v400/Metrics", QByteArray::fromHex("0500"));
    // sync writes the damaged value out before LoadDefaultMetrics reads the settings again.
    settings->sync();
    app::LoadDefaultMetrics();
    EXPECT_EQ(app::DefaultMetrics(), app::DefaultMetricList());
}

} // namespace
} // namespace keq::test
