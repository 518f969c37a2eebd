// The "Chart Format" sheet on a fake market-system document: schemes,
// widths, Apply with and without a recalculation, Cancel after Apply, the
// refused moving-average length, and the wait while a worker reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "charts/chart_format_sheet.h"
#include "engine/market_system.h"
#include "framework/document_interfaces.h"
#include "platform/message_box_recorder.h"

namespace keq::test {
namespace {

class FakeDocument : public ui::MarketSystemDocument {
public:
    std::string documentTitle() const override { return "Fake"; }
    std::string documentPath() const override { return {}; }
    void markModified() override { modified = true; }
    void updateViews() override { updates.push_back(redrawOnly); }
    void postFrameRefresh() override { }
    int& setupPageIndex() override { return pages[0]; }
    int& dependencyPageIndex() override { return pages[1]; }
    int& formatPageIndex() override { return pages[2]; }
    int& positionSizingPageIndex() override { return pages[3]; }
    int& redrawOnlyFlag() override { return redrawOnly; }
    int& reloadChangedFlag() override { return flags[0]; }
    int& refreshPanesFlag() override { return flags[1]; }
    int& showMonteCarloResultsFlag() override { return flags[2]; }
    std::vector<int32_t>& summaryMetricList() override { return metrics; }
    bool workerRunning() const override { return working; }
    void stopMonteCarloRun() override { ++stops; }
    MarketSystem& system() override { return ms; }
    KEQ2ChartFormat& chartFormatRecord() override { return format; }

    MarketSystem ms;
    KEQ2ChartFormat format;
    bool modified = false;
    bool working = false;
    int stops = 0; // Monte Carlo runs asked to stop
    int redrawOnly = 0;
    std::vector<int> updates; // redrawOnly at each update
    int pages[4] = {};
    int flags[3] = {};
    std::vector<int32_t> metrics;
};

// The user picks entry `index` of a list with the keyboard (the entry
// above it made current first, then Down).
void PickEntry(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index - 1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &down);
    ASSERT_EQ(combo->currentIndex(), index);
}

class ChartFormatSheetTest : public ::testing::Test {
protected:
    std::shared_ptr<MessageBoxRecorder> boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService scoped{boxes};
    FakeDocument doc;

    std::unique_ptr<charts::ChartFormatSheet> open(double scale = 15.0)
    {
        return std::make_unique<charts::ChartFormatSheet>(
            doc, doc.format, doc.ms.analysis, doc.format.GetTitle(doc.ms.sequence), scale, 0);
    }
    template <class T>
    T* control(QWidget* sheet, int id)
    {
        return sheet->findChild<T*>(QStringLiteral("ctl%1").arg(id));
    }
};

TEST_F(ChartFormatSheetTest, DefaultsShowDarkBlueAndTwoPixelLines)
{
    auto sheet = open();
    EXPECT_EQ(sheet->schemeIndex(), 0);
    EXPECT_EQ(control<QComboBox>(sheet.get(), 1524)->currentText(), "2");
    EXPECT_EQ(control<QComboBox>(sheet.get(), 1368)->count(), 7);
    EXPECT_EQ(control<QComboBox>(sheet.get(), 1368)->itemText(6), "NA");
}

TEST_F(ChartFormatSheetTest, GreySchemeAndWidthStoredOnOk)
{
    auto sheet = open(10.0); // 144 dots per inch
    sheet->selectScheme(5);
    PickEntry(control<QComboBox>(sheet.get(), 1524), 10); // "12"
    sheet->selectScheme(6);                               // "NA" keeps Grey
    EXPECT_EQ(sheet->schemeIndex(), 5);
    sheet->done(QDialog::Accepted);
    EXPECT_EQ(doc.format.equityColor, 0xC0C0C0u);
    EXPECT_EQ(doc.format.sizeColor, 0x000080u);
    EXPECT_EQ(doc.format.maColor, 0x000080u);
    EXPECT_EQ(doc.format.idealColor, 0x808080u);
    EXPECT_EQ(doc.format.newHighColor, 0x800000u);
    EXPECT_EQ(doc.format.equityWidth, 120);
    EXPECT_EQ(doc.format.autoTitle, 0);
    EXPECT_TRUE(doc.modified);
}

TEST_F(ChartFormatSheetTest, ApplyRecalculatesOnlyForANewLength)
{
    auto sheet = open();
    ASSERT_TRUE(sheet->applyFormat());
    auto* length = control<QLineEdit>(sheet.get(), 1273);
    length->setText("25");
    ASSERT_TRUE(sheet->applyFormat());
    EXPECT_EQ(doc.updates, (std::vector<int>{1, 0}));
    EXPECT_EQ(doc.ms.analysis.maLength, 25);
    EXPECT_EQ(doc.redrawOnly, 0);
}

TEST_F(ChartFormatSheetTest, CancelAfterApplyRestores)
{
    const KEQ2ChartFormat before = doc.format;
    const int length = doc.ms.analysis.maLength;
    auto sheet = open();
    sheet->selectScheme(3);
    control<QLineEdit>(sheet.get(), 1273)->setText("40");
    ASSERT_TRUE(sheet->applyFormat());
    EXPECT_EQ(doc.format.equityColor, 0xFFFF00u);
    sheet->done(QDialog::Rejected);
    EXPECT_EQ(doc.format.equityColor, before.equityColor);
    EXPECT_EQ(doc.format.autoTitle, before.autoTitle);
    EXPECT_EQ(doc.ms.analysis.maLength, length);
    EXPECT_EQ(doc.updates.size(), 2u);
    EXPECT_FALSE(doc.modified);
}

// A new length applied with the chart in the Monte Carlo display sets off
// a run on a worker: until it ends, Apply, OK and Cancel write nothing and
// leave the sheet open, with the buttons greyed. Escape meanwhile asks the
// document to stop its Monte Carlo run, as Esc on the chart does, and
// leaves the sheet open; with no worker running it closes the sheet.
TEST_F(ChartFormatSheetTest, WritesNothingWhileAWorkerReadsTheDocument)
{
    const int length = doc.ms.analysis.maLength;
    auto sheet = open();
    sheet->show();
    auto* buttons = sheet->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    control<QLineEdit>(sheet.get(), 1273)->setText("40");
    ASSERT_TRUE(sheet->applyFormat());
    doc.working = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !buttons->isEnabled(); }, 2000));
    control<QLineEdit>(sheet.get(), 1273)->setText("60");
    EXPECT_FALSE(sheet->applyFormat());
    sheet->done(QDialog::Accepted);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(doc.stops, 0);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(doc.stops, 1);
    EXPECT_EQ(doc.ms.analysis.maLength, 40);
    EXPECT_EQ(doc.updates.size(), 1u);
    EXPECT_FALSE(doc.modified);

    doc.working = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttons->isEnabled(); }, 2000));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(doc.ms.analysis.maLength, 60);
    EXPECT_TRUE(doc.modified);
    EXPECT_NE(length, 60);

    auto idle = open();
    idle->show();
    QTest::keyClick(idle.get(), Qt::Key_Escape);
    EXPECT_FALSE(idle->isVisible());
    EXPECT_EQ(doc.stops, 1);
}

TEST_F(ChartFormatSheetTest, OnlyAPickedWidthChanges)
{
    // 30 units are 2.5 pixels at 120 dots per inch: the lists show "2",
    // which would store 24 if read back from the list.
    doc.format.equityWidth = doc.format.maWidth = doc.format.idealWidth = 30;
    doc.format.showMovingAverage = doc.format.showIdeal = 1;
    auto sheet = open(12.0);
    EXPECT_EQ(control<QComboBox>(sheet.get(), 1524)->currentText(), "2");
    ASSERT_TRUE(sheet->applyFormat());
    EXPECT_EQ(doc.format.equityWidth, 30);
    EXPECT_EQ(doc.format.maWidth, 30);
    EXPECT_EQ(doc.format.idealWidth, 30);

    // Picking "3" for the moving average changes that width alone; picking
    // the entry a width already shows stores that entry's width.
    PickEntry(control<QComboBox>(sheet.get(), 1526), 2);
    PickEntry(control<QComboBox>(sheet.get(), 1527), 1);
    sheet->done(QDialog::Accepted);
    EXPECT_EQ(doc.format.equityWidth, 30);
    EXPECT_EQ(doc.format.maWidth, 36);
    EXPECT_EQ(doc.format.idealWidth, 24);
}

TEST_F(ChartFormatSheetTest, WidthBeyondTheListIsKept)
{
    doc.format.equityWidth = 30000;
    auto sheet = open();
    EXPECT_EQ(control<QComboBox>(sheet.get(), 1524)->currentIndex(), -1);
    sheet->done(QDialog::Accepted);
    EXPECT_EQ(doc.format.equityWidth, 30000);
}

TEST_F(ChartFormatSheetTest, BadLengthWritesNothingAndStaysOpen)
{
    auto sheet = open();
    sheet->selectScheme(2);
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"abc", "Enter an integer."},
                          {"100001", "Enter an integer between 0 and 100000."},
                          {"-1", "Enter an integer between 0 and 100000."},
                          {"", "Enter an integer."}};
    for (const Case& c : cases) {
        control<QLineEdit>(sheet.get(), 1273)->setText(c.text);
        sheet->done(QDialog::Accepted);
        EXPECT_NE(sheet->result(), QDialog::Accepted) << c.text;
        ASSERT_FALSE(boxes->calls().empty());
        EXPECT_EQ(boxes->last().text, c.message) << c.text;
    }
    EXPECT_EQ(boxes->calls().size(), 4u);
    EXPECT_EQ(doc.format.equityColor, KEQ2ChartFormat().equityColor);
    EXPECT_TRUE(doc.updates.empty());
}

TEST_F(ChartFormatSheetTest, ColourButtonsShowTheExactColours)
{
    doc.format.equityColor = 0x800000; // navy
    doc.format.sizeColor = 0x808080;
    doc.format.maColor = 0x00FF00;
    doc.format.idealColor = 0x0000FF;
    doc.format.newHighColor = 0xABF5A7;
    doc.format.showMovingAverage = 1;
    doc.format.showIdeal = 1;
    doc.format.showNewHighs = 1;
    auto sheet = open();
    sheet->findChild<QTabWidget*>()->setCurrentIndex(1);
    sheet->show();
    QApplication::processEvents();
    const std::pair<int, QColor> swatches[] = {{1513, QColor(0, 0, 128)},
                                               {1520, QColor(128, 128, 128)},
                                               {1518, QColor(0, 255, 0)},
                                               {1519, QColor(255, 0, 0)},
                                               {1522, QColor(0xA7, 0xF5, 0xAB)}};
    for (const auto& [id, colour] : swatches) {
        QPushButton* button = control<QPushButton>(sheet.get(), id);
        const QImage image = button->grab().toImage();
        const QPoint centre = image.rect().center();
        EXPECT_EQ(image.pixelColor(centre).rgb(), colour.rgb()) << id;
    }
    // Greyed with its option, the swatch no longer shows the colour.
    control<QCheckBox>(sheet.get(), 1269)->setChecked(false);
    QPushButton* movingAverage = control<QPushButton>(sheet.get(), 1518);
    ASSERT_FALSE(movingAverage->isEnabled());
    const QImage greyed = movingAverage->grab().toImage();
    EXPECT_NE(greyed.pixelColor(greyed.rect().center()).rgb(), QColor(0, 255, 0).rgb());
}

// Clicks `button` and, in the menu it opens, what `choose` clicks.
void ChooseFromColourMenu(QPushButton* button, const std::function<void(QMenu*)>& choose)
{
    bool opened = false;
    QTimer::singleShot(0, button, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        choose(menu);
        if (menu->isVisible()) // nothing was picked
            menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(opened);
}

void ClickNamedColour(QMenu* menu, const char* name)
{
    auto* swatch = menu->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(swatch, nullptr) << name;
    QTest::mouseClick(swatch, Qt::LeftButton);
}

void ClickAutomatic(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Automatic")) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    ADD_FAILURE() << "no Automatic entry";
}

TEST_F(ChartFormatSheetTest, ColourButtonsOfferAutomaticNamedColoursAndOther)
{
    auto sheet = open();
    sheet->findChild<QTabWidget*>()->setCurrentIndex(1);
    sheet->show();
    QApplication::processEvents();
    QPushButton* equity = control<QPushButton>(sheet.get(), 1513);
    auto* scheme = control<QComboBox>(sheet.get(), 1368);
    ASSERT_EQ(scheme->currentText(), QStringLiteral("Dark Blue"));

    // The menu: "Automatic", the named colours in rows of 14, "Other".
    ASSERT_NE(equity->menu(), nullptr);
    QStringList entries;
    for (QAction* a : equity->menu()->actions())
        if (!a->text().isEmpty())
            entries << a->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Automatic"), QStringLiteral("Other")}));
    const auto swatches = equity->menu()->findChildren<QToolButton*>();
    EXPECT_EQ(swatches.size() % 14, 0);
    EXPECT_GE(swatches.size(), 28);

    // A named colour no scheme has: the page takes it, the scheme reads NA.
    ChooseFromColourMenu(equity, [](QMenu* m) { ClickNamedColour(m, "Red"); });
    EXPECT_EQ(scheme->currentText(), QStringLiteral("NA"));
    // "Automatic" gives back the colour the sheet opened with.
    ChooseFromColourMenu(equity, ClickAutomatic);
    EXPECT_EQ(scheme->currentText(), QStringLiteral("Dark Blue"));

    // After a scheme, "Automatic" carries the scheme's colour.
    sheet->selectScheme(3);
    ChooseFromColourMenu(equity, [](QMenu* m) { ClickNamedColour(m, "Lime"); });
    ChooseFromColourMenu(equity, ClickAutomatic);
    EXPECT_EQ(scheme->currentIndex(), 3);

    ChooseFromColourMenu(control<QPushButton>(sheet.get(), 1520),
                         [](QMenu* m) { ClickNamedColour(m, "Red"); });
    ASSERT_TRUE(sheet->applyFormat());
    EXPECT_EQ(doc.format.equityColor, 0xFFFF00u); // scheme 3's, through Automatic
    EXPECT_EQ(doc.format.sizeColor, 0x0000FFu);   // red
}

} // namespace
} // namespace keq::test
