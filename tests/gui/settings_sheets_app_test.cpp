// The settings sheets on the application's own market-system document:
// the document is what the sheets' interface sees in the program.
#include <QFile>
#include <QListWidget>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/pos_size_sheet.h"
#include "dialogs/setup_sheet.h"
#include "gui/sheet_fake_documents.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

class SettingsSheetsAppTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    app::KEQDoc* importSample()
    {
        const QString path = gui.folder() + "/futures.txt";
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path));
        gui.openTradeFile(path);
        return qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    }
};

TEST_F(SettingsSheetsAppTest, StartingEquityAppliedThenCancelledLeavesTheDocumentAsBefore)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    doc->setModified(false);
    const Analysis before(doc->marketSystem.analysis);
    ui::SetupSheet sheet(*doc);
    ui::testing::TypeInto(ui::testing::PageControl<QLineEdit>(sheet.tabs(), 1, 1051), "123456");
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc->marketSystem.analysis.startingEquity, 123456);
    sheet.pressCancel();
    // Cancel clears the test results; the views' recalculation, which runs
    // on the next turn of the event loop, computes them again.
    QuietGuiApp::settle();
    EXPECT_TRUE(doc->marketSystem.analysis == before);
    EXPECT_FALSE(doc->isModified());
}

TEST_F(SettingsSheetsAppTest, PositionSizingOkChangesTheMethodAndMarksTheDocument)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    doc->setModified(false);
    doc->positionSizingPageIndex() = 0;
    ui::PosSizeSheet sheet(*doc);
    ui::testing::PageControl<QListWidget>(sheet.tabs(), 0, 1418)->setCurrentRow(1); // Fixed size
    ui::testing::TypeInto(ui::testing::PageControl<QLineEdit>(sheet.tabs(), 0, 1194), "3");
    sheet.pressOk();
    EXPECT_EQ(doc->marketSystem.analysis.psMethod, kPSFixedSize);
    EXPECT_EQ(doc->marketSystem.analysis.fixedUnits, 3);
    EXPECT_TRUE(doc->isModified());
}

} // namespace
} // namespace keq::test
