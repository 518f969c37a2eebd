/*
 * Tests the dialog that links a market system to a file of trades, with ScriptedPrompts answering
 * its file chooser, message boxes and layout editor once ScopedDocumentPrompts has installed them.
 * The fixture gives the system locale 1033 for both file and account, and primes a two-column
 * layout with locale 1031 that the layout editor hands back only when layoutOk is set. Each test
 * either links a temporary file into the system or leaves it unlinked, builds the dialog, clicks
 * its buttons, and then checks the dialog's own path, layout and locale against the system's,
 * which stay apart.
 */
#include "dialogs/setup_trades_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "platform/message_box.h"
#include "gui/control_table.h"

namespace keq::ui {
namespace {

// Answers the file dialog with a chosen path and the layout dialog with a
// chosen layout and locale.
class ScriptedPrompts : public DocumentPrompts {
public:
    // Path the file chooser returns; nullopt makes the chooser report a cancel.
    std::optional<std::string> file;
    bool layoutOk = false;
    TextFileFmt layout;
    Lcid lcid = 0;
    int layoutDialogs = 0;
    // Stays -1 until the layout editor opens. The tests then see 0 when the dialog was not linked
    // and 1 when it was.
    int32_t lastStartFromGiven = -1;
    // Records the locale handed in before outLcid is overwritten, so a test can check what the
    // dialog offered.
    Lcid lcidOffered = 0;
    std::vector<std::string> messages;

    // Records each message text and always answers IdOk.
    int message(const std::string&, const std::string& text, int, int) override
    {
        messages.push_back(text);
        return IdOk;
    }
    std::optional<std::string> chooseTradesFile(const std::string&, const std::string&,
                                                const std::string&, const std::string&,
                                                bool) override
    {
        return file;
    }
    // Counts every opening and records its arguments. Unless layoutOk is set it returns false and
    // leaves out and outLcid untouched, as a cancelled editor would.
    bool editTradesFileLayout(const MarketSystem&, const std::string&, TextFileFmt& out,
                              int32_t startFromGiven, Lcid& outLcid) override
    {
        ++layoutDialogs;
        lastStartFromGiven = startFromGiven;
        lcidOffered = outLcid;
        if (!layoutOk)
            return false;
        out = layout;
        outLcid = lcid;
        return true;
    }
};

class SetupTradesDlgTest : public ::testing::Test {
protected:
    // prompts_ is declared before scope_, so it is built before scope_ is initialised from it and
    // outlives scope_ on destruction.
    SetupTradesDlgTest() : scope_(prompts_)
    {
        system_.fileLcid = 1033;
        system_.accountLcid = 1033;
        prompts_->layout.columnCount = 2;
        prompts_->layout.columnCodes[0] = ColSymbol;
        prompts_->layout.columnCodes[1] = ColProfitLoss;
        // 1031 differs from the system's 1033, so the tests can tell whether a locale came from
        // the editor or from the system.
        prompts_->lcid = 1031;
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = temp_.filePath(QString::fromStdString(name)).toStdString();
        // Written in binary so "\r\n" reaches the file unchanged on every platform.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Links the system to path and resets its file format; the default format has 13 columns,
    // which a later test relies on.
    void Link(const std::string& path)
    {
        system_.tradesFromFile = 1;
        system_.tradesFilePath = path;
        system_.tradesFileFormat.SetDefault();
    }
    // Reports the missing id through a non-fatal failure and still returns the null pointer to the
    // caller.
    template <typename T>
    static T* Control(const QWidget& d, int id)
    {
        T* control = d.findChild<T*>(ControlName(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    static bool Enabled(const QWidget& d, int id) { return Control<QWidget>(d, id)->isEnabled(); }

    QTemporaryDir temp_;
    MarketSystem system_;
    std::shared_ptr<ScriptedPrompts> prompts_ = std::make_shared<ScriptedPrompts>();
    ScopedDocumentPrompts scope_;
};

// The header label's pixel size is 12 scaled by the dialog's logical DPI over 96, and the minimum
// width is 335 horizontal dialog units of 8-point MS Shell Dlg converted to pixels.
TEST_F(SetupTradesDlgTest, ControlsMatchTheTemplate)
{
    SetupTradesDlg dialog(system_);
    EXPECT_EQ(dialog.windowTitle(), "Data Source: Setup File of Trade Data");
    testing::ExpectControls(dialog,
                            {
                                {1, "QPushButton", "OK"},
                                {2, "QPushButton", "Cancel"},
                                {1607, "QLineEdit", nullptr},
                                {1478, "QPushButton", "Select New File..."},
                                {1444, "QPushButton", "Edit File Format..."},
                                {1651, "QLabel", "Trade Data"},
                            });
    EXPECT_TRUE(testing::HasStaticText(dialog, "Trades are stored in and retrieved from:"));
    testing::ExpectTabOrder(dialog, {1, 2, 1607, 1478, 1444});
    EXPECT_TRUE(Control<QLineEdit>(dialog, 1607)->isReadOnly());
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isDefault());
    EXPECT_EQ(Control<QWidget>(dialog, 1444)->toolTip(),
              "Open Trades File Format window to select or modify the format for reading file "
              "of trades");
    EXPECT_EQ(Control<QWidget>(dialog, 1478)->toolTip(), "Select a new file of trade data");
    EXPECT_EQ(Control<QWidget>(dialog, 1651)->font().pixelSize(),
              qRound(12 * dialog.logicalDpiY() / 96.0));
    const DialogBaseUnits base = BaseUnitsOf(DialogFont("MS Shell Dlg", 8));
    EXPECT_GE(dialog.width(), DluToPixelsX(335, base));
}

// With no file linked, the field shows a hint, Edit File Format and OK are disabled, and only
// Select New File works. The dialog's layout starts with no columns and a comma delimiter.
TEST_F(SetupTradesDlgTest, UnlinkedSystemOffersOnlyANewFile)
{
    SetupTradesDlg dialog(system_);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1607)->text(),
              "Use Select New File button to select file of trade data");
    EXPECT_FALSE(Enabled(dialog, 1444));
    EXPECT_FALSE(Enabled(dialog, 1));
    EXPECT_TRUE(Enabled(dialog, 1478));
    EXPECT_EQ(dialog.layout().columnCount, 0);
    EXPECT_EQ(dialog.layout().commaDelimiter, 1);
}

TEST_F(SetupTradesDlgTest, LinkedFileDecidesWhetherItsFormatCanBeEdited)
{
    struct Case {
        const char* name;
        const char* bytes; // nullptr: the file does not exist
        bool editEnabled;
        bool hasContent;
    };
    // A non-empty CSV can be edited. An empty file cannot and counts as having no content. XML has
    // content but no editable layout. A missing file stays editable and counts as content. OK is
    // enabled in every linked case.
    const Case cases[] = {
        {"trades.csv", "ES,1,2\r\n", true, true},
        {"empty.csv", "", false, false},
        {"list.xml", "<trades/>", false, true},
        {"gone.csv", nullptr, true, true}, // may be readable again later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.bytes ? WriteFile(c.name, c.bytes) : temp_.filePath(c.name).toStdString();
        Link(path);
        SetupTradesDlg dialog(system_);
        EXPECT_EQ(Control<QLineEdit>(dialog, 1607)->text().toStdString(), path);
        EXPECT_EQ(Enabled(dialog, 1444), c.editEnabled);
        EXPECT_TRUE(Enabled(dialog, 1));
        EXPECT_EQ(dialog.hasContent(), c.hasContent);
        EXPECT_TRUE(dialog.linked());
        EXPECT_TRUE(dialog.layout().SameLayout(system_.tradesFileFormat));
    }
}

// Choosing a file while unlinked opens the layout editor with startFromGiven 0. The dialog then
// takes the path, the two-column layout and locale 1031, and the system keeps 1033.
TEST_F(SetupTradesDlgTest, ChoosingAFileKeepsItsLocaleInTheDialogUntilOk)
{
    SetupTradesDlg dialog(system_);
    prompts_->file = WriteFile("new.csv", "ES,100\r\n");
    prompts_->layoutOk = true;
    Control<QPushButton>(dialog, 1478)->click();

    EXPECT_TRUE(dialog.linked());
    EXPECT_EQ(dialog.path(), *prompts_->file);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1607)->text().toStdString(), *prompts_->file);
    EXPECT_EQ(prompts_->lastStartFromGiven, 0); // not linked before: the dialog guesses
    EXPECT_TRUE(dialog.hasContent());
    EXPECT_TRUE(Enabled(dialog, 1444));
    EXPECT_TRUE(Enabled(dialog, 1));
    EXPECT_EQ(dialog.layout().columnCount, 2);
    EXPECT_EQ(dialog.fileLcid(), 1031u);
    // The system is untouched: Cancel must leave its file locale as it was.
    EXPECT_EQ(system_.fileLcid, 1033u);
}

// A chosen path with no file behind it links the dialog without content and skips the layout
// editor. An XML file has content, but its format still cannot be edited.
TEST_F(SetupTradesDlgTest, NewEmptyOrXmlFileCannotHaveItsFormatEdited)
{
    SetupTradesDlg dialog(system_);
    prompts_->file = temp_.filePath("typed.csv").toStdString(); // created by the choice
    Control<QPushButton>(dialog, 1478)->click();
    EXPECT_TRUE(dialog.linked());
    EXPECT_FALSE(dialog.hasContent());
    EXPECT_FALSE(Enabled(dialog, 1444));
    EXPECT_TRUE(Enabled(dialog, 1));
    EXPECT_EQ(prompts_->layoutDialogs, 0);

    prompts_->file = WriteFile("list.xml", "<trades/>");
    Control<QPushButton>(dialog, 1478)->click();
    EXPECT_TRUE(dialog.hasContent());
    EXPECT_FALSE(Enabled(dialog, 1444));
}

// Three failed choices follow: an empty XML file is refused with one message, the layout editor is
// cancelled, and the file chooser is cancelled. After them the dialog's path, layout, content flag
// and locale are all as they were.
TEST_F(SetupTradesDlgTest, RefusedOrCancelledChoiceChangesNothing)
{
    Link(WriteFile("trades.csv", "ES,100\r\n"));
    system_.tradesFileFormat.columnCount = 3;
    SetupTradesDlg dialog(system_);
    const TextFileFmt before = dialog.layout();

    // An empty XML file is refused after the chooser reset its layout.
    prompts_->file = WriteFile("empty.xml", "");
    Control<QPushButton>(dialog, 1478)->click();
    ASSERT_EQ(prompts_->messages.size(), 1u);
    // The layout dialog is cancelled.
    prompts_->file = WriteFile("other.csv", "x,y\r\n");
    Control<QPushButton>(dialog, 1478)->click();
    EXPECT_EQ(prompts_->lastStartFromGiven, 1); // linked: starts from the layout
    // The file dialog is cancelled.
    prompts_->file.reset();
    Control<QPushButton>(dialog, 1478)->click();

    EXPECT_EQ(dialog.path(), system_.tradesFilePath);
    EXPECT_TRUE(dialog.layout().SameLayout(before));
    EXPECT_TRUE(dialog.hasContent());
    EXPECT_EQ(dialog.fileLcid(), 1033u);
    EXPECT_EQ(system_.fileLcid, 1033u);
}

// Cancelling the editor while linked changes nothing, even though it was offered 1033 and
// startFromGiven 1. Accepting it changes the layout and locale in the dialog only, and the system
// keeps its 13-column default and 1033.
TEST_F(SetupTradesDlgTest, EditFileFormatTakesTheLayoutOnlyOnOk)
{
    Link(WriteFile("trades.csv", "ES,100\r\n"));
    SetupTradesDlg dialog(system_);
    Control<QPushButton>(dialog, 1444)->click();
    EXPECT_EQ(prompts_->lastStartFromGiven, 1);
    EXPECT_EQ(prompts_->lcidOffered, 1033u);
    EXPECT_FALSE(dialog.formatChanged());
    EXPECT_TRUE(dialog.layout().SameLayout(system_.tradesFileFormat));

    prompts_->layoutOk = true;
    Control<QPushButton>(dialog, 1444)->click();
    EXPECT_TRUE(dialog.formatChanged());
    EXPECT_EQ(dialog.layout().columnCount, 2);
    EXPECT_EQ(dialog.layout().columnCodes[1], ColProfitLoss);
    EXPECT_EQ(dialog.fileLcid(), 1031u);
    EXPECT_EQ(system_.fileLcid, 1033u);
    EXPECT_EQ(system_.tradesFileFormat.columnCount, 13);
}

} // namespace
} // namespace keq::ui
