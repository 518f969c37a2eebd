// The save dialogs worked as the user works them, with Qt's own file dialog:
// the type chosen in the list gives a name typed without a known extension
// its extension, and so the form the file is written in.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/keq_doc.h"
#include "dialogs/gui_document_prompts.h"
#include "platform/message_box.h"
#include "reports/report.h"
#include "reports/report_export.h"
#include "reports/ui/report_view.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"
#include "support/x_server_child.h"
#include "trades/trade_text_writer.h"

namespace keq::test {
namespace {

// Presses `key` on the widget with the keys until `reached` holds (at most
// a dozen times); whether it does.
bool MoveSaveTypeFocusUntil(Qt::Key key, const std::function<bool(QWidget*)>& reached)
{
    for (int i = 0; i < 12 && !reached(QApplication::focusWidget()); ++i)
        QTest::keyClick(QApplication::focusWidget(), key);
    return reached(QApplication::focusWidget());
}

// In the Qt file dialog `dialog`, by keys: Tab from the name field to the
// type list, Down or Up to the type whose text begins with `type`, back to
// the name field.
void ChooseTypeByKeys(QDialog* dialog, const QString& type)
{
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(qobject_cast<QFileDialog*>(dialog) && nameEdit && types)
        << "not Qt's own file dialog";
    ASSERT_EQ(QApplication::focusWidget(), nameEdit);
    ASSERT_TRUE(MoveSaveTypeFocusUntil(Qt::Key_Tab, [types](QWidget* w) { return w == types; }));
    int wanted = -1;
    for (int i = 0; i < types->count() && wanted < 0; ++i) {
        if (types->itemText(i).startsWith(type))
            wanted = i;
    }
    ASSERT_GE(wanted, 0) << type.toStdString() << " is not in the list";
    for (int i = 0; i < types->count() && types->currentIndex() != wanted; ++i)
        QTest::keyClick(types, types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(types->currentIndex(), wanted);
    ASSERT_TRUE(
        MoveSaveTypeFocusUntil(Qt::Key_Backtab, [nameEdit](QWidget* w) { return w == nameEdit; }));
}

// The type chosen as above, then `name` typed over what the name field
// holds.
void TypeNameByKeys(QDialog* dialog, const QString& type, const QString& name)
{
    ASSERT_NO_FATAL_FAILURE(ChooseTypeByKeys(dialog, type));
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QTest::keyClick(nameEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameEdit, name);
}

// `name` typed over what the name field holds, then each of `types`
// chosen in turn as above.
void TypeThenChooseTypesByKeys(QDialog* dialog, const QString& name,
                               const std::vector<QString>& types)
{
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameEdit, nullptr) << "not Qt's own file dialog";
    ASSERT_EQ(QApplication::focusWidget(), nameEdit);
    QTest::keyClick(nameEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameEdit, name);
    for (const QString& type : types)
        ASSERT_NO_FATAL_FAILURE(ChooseTypeByKeys(dialog, type));
}

// The name typed under the type as above, then Return.
void SaveUnderTypeByKeys(QDialog* dialog, const QString& type, const QString& name)
{
    ASSERT_NO_FATAL_FAILURE(TypeNameByKeys(dialog, type, name));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The button of Qt's file dialog that takes the name (Save).
QPushButton* SaveButtonOf(QDialog* dialog)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* b : buttons ? buttons->buttons() : QList<QAbstractButton*>()) {
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// Answers Qt's own question `question` by `key` and returns its text.
std::string AnswerQuestion(QDialog* question, Qt::Key key)
{
    auto* box = qobject_cast<QMessageBox*>(question);
    if (!box)
        return "not a message box";
    const std::string text = box->text().toStdString();
    QTest::keyClick(box, key);
    // A key of a button clicks it in its own time.
    for (int i = 0; i < 300 && box->isVisible(); ++i)
        QTest::qWait(10);
    return text;
}

// Puts `bytes` in a file at `path`, in place of what it holds.
void PutFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::string SavedBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The file the trade-file writer's dialog gives after `inside` worked it.
std::optional<std::string> ChooseTradeFile(QWidget* window, const QString& folder,
                                           const std::function<void(QDialog*)>& inside)
{
    ui::GuiDocumentPrompts prompts(window);
    std::optional<std::string> chosen;
    InModal(
        [&] {
            chosen = prompts.chooseSaveFile(kTradeFileDialogTitle, kTradeFileDefaultExtension,
                                            kTradeFileDialogFilter,
                                            (folder + "/KEQTrades.csv").toStdString());
        },
        inside);
    return chosen;
}

// The application with Qt's file dialogs in place of the scripted ones, and
// the tab sample open.
class SaveDialogTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_ = ui::SetFileDialogService(nullptr);
        gui.openTradeFile(kTabSample);
        doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr);
    }

    void TearDown() override { ui::SetFileDialogService(scripted_); }

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    // The files the scratch folder holds besides the sample and its
    // document.
    QStringList savedFiles() const
    {
        QStringList files = QDir(gui.folder()).entryList(QDir::Files, QDir::Name);
        files.removeAll(QFileInfo(kTabSample).fileName());
        files.removeAll(QFileInfo(kTabSample).completeBaseName() + ".keq");
        return files;
    }

    // The analysis report written by the reference path: the scripted
    // dialog answering `name`.
    std::string referenceExport(const QString& name)
    {
        const QString path = gui.folder() + "/reference/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        const auto real = ui::SetFileDialogService(scripted_);
        gui.dialogs().saves.push_back(path);
        frame().routeCommand(cmd::kExportAnalysisReport);
        ui::SetFileDialogService(real);
        return SavedBytes(path);
    }

    // The form `bytes` of the analysis report are written in, by the
    // extension that names it ("txt" for the padded tab-delimited text,
    // "csv", "htm"): the reference export in that form holds the same
    // bytes. "none" when no form does.
    std::string formOf(const std::string& bytes)
    {
        for (const char* form : {"txt", "csv", "htm"}) {
            auto known = forms_.find(form);
            if (known == forms_.end())
                known = forms_.emplace(form, referenceExport(QStringLiteral("form.") + form)).first;
            if (bytes == known->second)
                return form;
        }
        return "none";
    }

    void expectADottedNameAskedAboutAsSaved();
    void expectTypesPickedAfterANameKeepIt();

    // The document was saved over `saved`, which held "earlier", and the
    // file at `other` still holds `otherBytes`; only Qt's own dialog asked
    // about replacing a file.
    void expectSavedOver(const QString& saved, const QString& other, const char* otherBytes)
    {
        EXPECT_EQ(doc->path().toStdString(), saved.toStdString());
        EXPECT_NE(SavedBytes(saved), "earlier");
        EXPECT_EQ(SavedBytes(other), otherBytes);
        for (const MessageBoxRecorder::Call& box : gui.boxes().calls())
            EXPECT_EQ(box.text.find("already exists"), std::string::npos) << box.text;
    }

    QuietGuiApp gui;
    app::KEQDoc* doc = nullptr;

private:
    std::shared_ptr<ui::FileDialogService> scripted_;
    std::map<std::string, std::string> forms_; // the reference export in each form
};

TEST_F(SaveDialogTypesTest, ExportTakesTheExtensionAndFormOfTheChosenType)
{
    struct Case {
        const char* type;  // the start of the type's text in the list
        const char* typed; // into the name field
        const char* saved; // the file written
        const char* head;  // its first bytes
        const char* form;  // the extension of the form it is written in
    };
    const Case cases[] = {
        {"Web Files (HTML)", "web", "web.htm", "<html>\r\n", "htm"},
        {"Spreadsheet Files (Comma Separated)", "sheet", "sheet.csv", nullptr, "csv"},
        {"Word Files", "word", "word.doc", nullptr, "txt"},
        // No extension of its own: the dialog's default.
        {"All Files", "any", "any.txt", nullptr, "txt"},
        {"Text Files", "plain", "plain.txt", nullptr, "txt"},
        // A typed extension stays, and chooses the form.
        {"Text Files", "typed.html", "typed.html", "<html>\r\n", "htm"},
        {"Web Files (HTML)", "x.html", "x.html", "<html>\r\n", "htm"},
        {"Spreadsheet Files (Comma Separated)", "report.csv", "report.csv", nullptr, "csv"},
        // A dot inside a name is no extension.
        {"Web Files (HTML)", "my.report", "my.report.htm", "<html>\r\n", "htm"},
        // Nor is a market's symbol, whatever the system knows it for (".cl"
        // OpenCL, ".es" ECMAScript, ".m" Objective-C, ".log" a log).
        {"Spreadsheet Files (Comma Separated)", "Trend.CL", "Trend.CL.csv", nullptr, "csv"},
        {"Web Files (HTML)", "Breakout.ES", "Breakout.ES.htm", "<html>\r\n", "htm"},
        {"Spreadsheet Files (Comma Separated)", "Gold.GC.m", "Gold.GC.m.csv", nullptr, "csv"},
        {"Web Files (HTML)", "week.log", "week.log.htm", "<html>\r\n", "htm"},
        {"All Files", "Corn.ZC.d", "Corn.ZC.d.txt", nullptr, "txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        const QStringList before = savedFiles();
        InModal([&] { EXPECT_TRUE(PressOnMainWindow(frame(), Qt::Key_E, Qt::ControlModifier)); },
                [&](QDialog* dialog) {
                    EXPECT_TRUE(dialog->windowTitle().startsWith("Export Analysis Report"));
                    // The export asks itself, and only about a file with
                    // contents: the dialog asks nothing.
                    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                        EXPECT_TRUE(files->testOption(QFileDialog::DontConfirmOverwrite));
                    }
                    SaveUnderTypeByKeys(dialog, c.type, gui.folder() + "/" + c.typed);
                });
        QuietGuiApp::settle();
        QStringList written = savedFiles();
        for (const QString& old : before)
            written.removeAll(old);
        EXPECT_EQ(written.join(", ").toStdString(), c.saved);

        const std::string bytes = SavedBytes(gui.folder() + "/" + c.saved);
        if (c.head) {
            EXPECT_EQ(bytes.substr(0, std::string(c.head).size()), c.head);
        }
        EXPECT_TRUE(bytes == referenceExport(c.saved)) << "not in the form its name chooses";
        // Whatever its name, the file written is in the type's form.
        EXPECT_EQ(formOf(SavedBytes(gui.folder() + "/" + written.value(0))), c.form);
    }
    EXPECT_EQ(gui.boxes().count(), 0u);
}

// A results window's Save to File, reached as the user reaches it (Shift+F10
// and the item's letter): the name typed, the types picked by keys after
// it, Return. A market's symbol after the dot stays in the name, and the
// file holds every report of the window in the form of the type picked.
TEST_F(SaveDialogTypesTest, AResultsWindowSavesInTheFormOfTheTypePickedAfterTheName)
{
    ASSERT_TRUE(frame().routeCommand(cmd::kViewPerformanceResults));
    QuietGuiApp::settle();
    ui::SimResultsDialog* results = frame().simResults();
    ASSERT_NE(results, nullptr);
    std::vector<const Report*> reports;
    for (int i = 0; i < results->tabCount(); ++i)
        reports.push_back(&results->report(i));
    struct Case {
        const char* typed;
        std::vector<QString> types; // picked in turn after the name
        const char* saved;
        ReportExportForm form;
    };
    const Case cases[] = {
        {"Trend.CL",
         {"Spreadsheet Files (Comma Separated)"},
         "Trend.CL.csv",
         ReportExportForm::Csv},
        {"Breakout.ES",
         {"Spreadsheet Files (Comma Separated)", "Web Files (HTML)"},
         "Breakout.ES.htm",
         ReportExportForm::Html},
        {"Gold.GC.m", {"Text Files"}, "Gold.GC.m.txt", ReportExportForm::Text},
        // An extension of the dialog's own types gives way to the type's.
        {"report.htm",
         {"Web Files (HTML)", "Spreadsheet Files (Comma Separated)"},
         "report.csv",
         ReportExportForm::Csv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList before = savedFiles();
        InModal(
            [&] {
                QWidget* view = results->view();
                ASSERT_TRUE(TakesTheKeys(view));
                view->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
                // The menu opens once the key is through.
                QMenu* menu = nullptr;
                ASSERT_TRUE(RunEventsUntil([&menu] {
                    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return menu != nullptr;
                })) << "no context menu";
                QTest::keyClick(menu, Qt::Key_S); // "&Save to File..."
            },
            [&](QDialog* dialog) {
                EXPECT_TRUE(dialog->windowTitle().startsWith("Export Performance Results"));
                ASSERT_NO_FATAL_FAILURE(
                    TypeThenChooseTypesByKeys(dialog, gui.folder() + "/" + c.typed, c.types));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
        QuietGuiApp::settle();
        QStringList written = savedFiles();
        for (const QString& old : before)
            written.removeAll(old);
        EXPECT_EQ(written.join(", ").toStdString(), c.saved);
        EXPECT_TRUE(SavedBytes(gui.folder() + "/" + c.saved) == ReportExportBytes(reports, c.form))
            << "not every report in the form of the type";
    }
    EXPECT_EQ(gui.boxes().count(), 0u);
}

TEST_F(SaveDialogTypesTest, SaveAsKeepsTheDocumentExtensionUnderEveryType)
{
    struct Case {
        const char* type;
        const char* typed;
    };
    for (const Case c : {Case{"MarketSystem Files", "kept"}, Case{"All Files", "anything"}}) {
        SCOPED_TRACE(c.typed);
        gui.boxes().queueAnswer(IdYes); // keep the file of trades
        InModal([&] { frame().routeCommand(cmd::kFileSaveAs); },
                [&](QDialog* dialog) {
                    EXPECT_EQ(dialog->windowTitle(), "Save As");
                    SaveUnderTypeByKeys(dialog, c.type, gui.folder() + "/" + c.typed);
                });
        QuietGuiApp::settle();
        const QString saved = gui.folder() + "/" + c.typed + ".keq";
        EXPECT_TRUE(QFileInfo::exists(saved));
        EXPECT_EQ(doc->path().toStdString(), saved.toStdString());
    }
}

TEST_F(SaveDialogTypesTest, ADottedNameIsSavedAsADocumentThatOpensAgain)
{
    struct Case {
        const char* type;
        const char* typed;
    };
    const Case cases[] = {
        {"MarketSystem Files", "ES.Breakout"},
        {"MarketSystem Files", "NQ v1.2"},
        {"All Files", "GC.v3"}, // the dialog's default extension
        // What the system knows ".ES" and ".csv" for is no document.
        {"MarketSystem Files", "Breakout.ES"},
        {"All Files", "trades.csv"},
    };
    const std::string head = SavedBytes(gui.folder() + "/futures_tab.keq").substr(0, 16);
    ASSERT_EQ(head.size(), 16u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        gui.boxes().queueAnswer(IdYes); // keep the file of trades
        InModal([&] { frame().routeCommand(cmd::kFileSaveAs); },
                [&](QDialog* dialog) {
                    SaveUnderTypeByKeys(dialog, c.type, gui.folder() + "/" + c.typed);
                });
        QuietGuiApp::settle();
        const QString saved = gui.folder() + "/" + c.typed + ".keq";
        EXPECT_EQ(doc->path().toStdString(), saved.toStdString());
        EXPECT_FALSE(QFileInfo::exists(gui.folder() + "/" + c.typed));
        EXPECT_EQ(SavedBytes(saved).substr(0, head.size()), head);

        // Closed, it comes back from the top of the recent-file list.
        ASSERT_TRUE(frame().routeCommand(cmd::kFileClose));
        QuietGuiApp::settle();
        ASSERT_EQ(gui.app().docs()->findOpen(saved), nullptr);
        frame().routeCommand(cmd::kFileMruFirst);
        QuietGuiApp::settle();
        doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        ASSERT_NE(doc, nullptr) << "the recent-file entry opened nothing";
        EXPECT_EQ(doc->path().toStdString(), saved.toStdString());
        EXPECT_TRUE(doc->hasTrades());
    }
    for (const MessageBoxRecorder::Call& box : gui.boxes().calls())
        EXPECT_EQ(box.text.find("not found"), std::string::npos) << box.text;
}

// Qt's own question is about the file that is written, asked once a
// Return; No goes back to the dialog with the name as typed.
void SaveDialogTypesTest::expectADottedNameAskedAboutAsSaved()
{
    struct Case {
        const char* type;
        bool clickSave; // else Return in the name field
    };
    // Under "All Files" the typed name's own file is listed, and Qt picks it
    // as the name is typed.
    const Case cases[] = {{"MarketSystem Files", false}, {"All Files", false}, {"All Files", true}};
    const QString typed = gui.folder() + "/ES.Breakout";
    const QString saved = typed + ".keq";
    const std::string question = "ES.Breakout.keq already exists.\nDo you want to replace it?";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.clickSave ? ", Save clicked" : ", Return"));
        ASSERT_NO_FATAL_FAILURE(PutFile(saved, "earlier"));
        ASSERT_NO_FATAL_FAILURE(PutFile(typed, "other"));
        std::vector<std::string> questions;
        gui.boxes().queueAnswer(IdYes); // keep the file of trades
        InModal([&] { frame().routeCommand(cmd::kFileSaveAs); },
                [&](QDialog* dialog) {
                    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    QPushButton* save = SaveButtonOf(dialog);
                    ASSERT_TRUE(nameEdit && save);
                    for (const Qt::Key answer : {Qt::Key_Escape, Qt::Key_Y}) {
                        SCOPED_TRACE(answer == Qt::Key_Y ? "Yes" : "No");
                        if (QApplication::focusWidget() != nameEdit)
                            QTest::mouseClick(nameEdit, Qt::LeftButton);
                        InModal(
                            [&] {
                                if (!c.clickSave) {
                                    SaveUnderTypeByKeys(dialog, c.type, typed);
                                    return;
                                }
                                ASSERT_NO_FATAL_FAILURE(TypeNameByKeys(dialog, c.type, typed));
                                QTest::mouseClick(save, Qt::LeftButton);
                            },
                            [&](QDialog* q) { questions.push_back(AnswerQuestion(q, answer)); });
                        if (answer == Qt::Key_Escape) {
                            // The keys go back to the dialog as the question
                            // goes, with the name as typed.
                            ASSERT_TRUE(TakesTheKeys(dialog));
                            EXPECT_EQ(nameEdit->text().toStdString(), typed.toStdString());
                            EXPECT_EQ(SavedBytes(saved), "earlier");
                            if (!c.clickSave) {
                                EXPECT_EQ(QApplication::focusWidget(), nameEdit);
                            }
                        }
                    }
                });
        QuietGuiApp::settle();
        EXPECT_EQ(questions, std::vector<std::string>(2, question));
        expectSavedOver(saved, typed, "other");
    }
}

TEST_F(SaveDialogTypesTest, ADottedNameIsAskedAboutAsItIsSaved)
{
    expectADottedNameAskedAboutAsSaved();
}

TEST_F(SaveDialogTypesTest, ADottedNameIsAskedAboutAsItIsSavedOnAnXServer)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    expectADottedNameAskedAboutAsSaved();
}

// A file picked in the list with the mouse, then the dialog's Save button
// clicked: the question is about the file its name turns into, and only
// that file is written.
TEST_F(SaveDialogTypesTest, AFilePickedInTheListIsAskedAboutAsItIsSaved)
{
    const QString picked = gui.folder() + "/notes.report";
    const QString saved = picked + ".keq";
    ASSERT_NO_FATAL_FAILURE(PutFile(saved, "earlier"));
    ASSERT_NO_FATAL_FAILURE(PutFile(picked, "notes"));
    std::vector<std::string> questions;
    gui.boxes().queueAnswer(IdYes); // keep the file of trades
    InModal(
        [&] { frame().routeCommand(cmd::kFileSaveAs); },
        [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_TRUE(files && list);
            ASSERT_EQ(QDir(files->directory()).absolutePath(), QDir(gui.folder()).absolutePath());
            ASSERT_NO_FATAL_FAILURE(ChooseTypeByKeys(dialog, "All Files"));
            // The folder is read in the background.
            QModelIndex row;
            ASSERT_TRUE(RunEventsUntil([&] {
                for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i) {
                    const QModelIndex at = list->model()->index(i, 0, list->rootIndex());
                    if (at.data().toString() == "notes.report")
                        row = at;
                }
                return row.isValid();
            }));
            list->scrollTo(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
            ASSERT_EQ(files->selectedFiles().value(0), picked);
            QPushButton* save = SaveButtonOf(dialog);
            ASSERT_NE(save, nullptr);
            InModal([&] { QTest::mouseClick(save, Qt::LeftButton); },
                    [&](QDialog* q) { questions.push_back(AnswerQuestion(q, Qt::Key_Y)); });
        });
    QuietGuiApp::settle();
    EXPECT_EQ(
        questions,
        std::vector<std::string>{"notes.report.keq already exists.\nDo you want to replace it?"});
    expectSavedOver(saved, picked, "notes");
}

// A platform dialog asks nothing (a platform's question would be about the
// name as typed): the document's Save As asks about the file the name
// turns into before it replaces it, once, and No goes back to the dialog.
TEST_F(SaveDialogTypesTest, APlatformDialogsNameIsAskedAboutOnce)
{
    for (const char* name : {"kept.keq", "ES.Breakout.keq"})
        ASSERT_NO_FATAL_FAILURE(PutFile(gui.folder() + "/" + name, {}));
    struct Case {
        const char* typed;
        bool suffixAdded; // the dialog handed the name back with Qt's default suffix
        int answer;       // to the question; 0: none asked
        const char* chosen;
    };
    const Case cases[] = {
        {"kept", true, IdNo, nullptr},     {"kept", false, IdYes, "kept.keq"},
        {"kept", true, IdYes, "kept.keq"}, {"ES.Breakout", true, IdYes, "ES.Breakout.keq"},
        {"fresh", true, 0, "fresh.keq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.suffixAdded ? " +suffix" : ""));
        int runs = 0;
        if (c.answer)
            gui.boxes().queueAnswer(c.answer);
        const size_t boxes = gui.boxes().count();
        const std::optional<std::string> chosen = ui::RunFileDialog(
            &frame(),
            {"Save As", "keq", "MarketSystem Files (*.keq)|*.keq|All Files (*.*)|*.*||", "",
             ui::FileDialogStyle::SaveDocument},
            [&](QDialog& dialog) {
                // The second time, the user gives up.
                if (++runs > 1)
                    return int(QDialog::Rejected);
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                EXPECT_TRUE(files->testOption(QFileDialog::DontConfirmOverwrite));
                if (!c.suffixAdded)
                    files->setDefaultSuffix(QString());
                files->selectFile(gui.folder() + "/" + c.typed);
                return int(QDialog::Accepted);
            });
        if (c.answer) {
            ASSERT_EQ(gui.boxes().count(), boxes + 1);
            EXPECT_EQ(
                gui.boxes().last().text,
                (QFileInfo(gui.folder() + "/" + (c.chosen ? c.chosen : "kept.keq")).fileName() +
                 " already exists.\nDo you want to replace it?")
                    .toStdString());
        } else {
            EXPECT_EQ(gui.boxes().count(), boxes);
        }
        EXPECT_EQ(runs, c.chosen ? 1 : 2);
        EXPECT_EQ(chosen,
                  c.chosen ? std::optional((gui.folder() + "/" + c.chosen).toStdString())
                           : std::nullopt);
    }
}

// A name typed first and the type picked after it, by keys: a dot inside
// the name is no extension to replace, so the name stays whole and gets
// the type's extension as it is saved; an extension the dialog keeps is
// replaced. While the replace question is up the name field shows the name
// the question is about, without the folder the user did not type.
void SaveDialogTypesTest::expectTypesPickedAfterANameKeepIt()
{
    ASSERT_NO_FATAL_FAILURE(PutFile(gui.folder() + "/NQ v1.keq", "another analysis"));
    ASSERT_NO_FATAL_FAILURE(PutFile(gui.folder() + "/NQ v1.4.keq", "earlier"));
    ASSERT_NO_FATAL_FAILURE(PutFile(gui.folder() + "/Q1.csv", "another export"));
    std::vector<std::string> shownInQuestion;
    gui.boxes().queueAnswer(IdYes); // keep the file of trades
    InModal([&] { frame().routeCommand(cmd::kFileSaveAs); },
            [&](QDialog* dialog) {
                ASSERT_NO_FATAL_FAILURE(TypeThenChooseTypesByKeys(
                    dialog, "NQ v1.4", {"All Files", "MarketSystem Files"}));
                auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                EXPECT_EQ(nameEdit->text().toStdString(), "NQ v1.4");
                InModal([&] { QTest::keyClick(nameEdit, Qt::Key_Return); },
                        [&](QDialog* q) {
                            shownInQuestion.push_back(nameEdit->text().toStdString());
                            AnswerQuestion(q, Qt::Key_Y);
                        });
            });
    QuietGuiApp::settle();
    EXPECT_EQ(shownInQuestion, std::vector<std::string>{"NQ v1.4.keq"});
    expectSavedOver(gui.folder() + "/NQ v1.4.keq", gui.folder() + "/NQ v1.keq", "another analysis");

    struct Export {
        const char* typed;
        std::vector<QString> types;
        const char* saved;
        const char* head; // the first bytes of the form the name chooses
        const char* form; // the extension of that form
    };
    const Export exports[] = {
        {"Q1.2024 results",
         {"Spreadsheet Files (Comma Separated)"},
         "Q1.2024 results.csv",
         nullptr,
         "csv"},
        {"report.htm",
         {"Web Files (HTML)", "Spreadsheet Files (Comma Separated)"},
         "report.csv",
         nullptr,
         "csv"},
        {"week.2 notes",
         {"Spreadsheet Files", "Web Files (HTML)"},
         "week.2 notes.htm",
         "<html>\r\n",
         "htm"},
        // A market's symbol after the dot is part of the name, whatever the
        // system knows it for.
        {"Breakout.ES", {"Spreadsheet Files (Comma Separated)"}, "Breakout.ES.csv", nullptr, "csv"},
        {"Trend.CL",
         {"Web Files (HTML)", "Spreadsheet Files (Comma Separated)"},
         "Trend.CL.csv",
         nullptr,
         "csv"},
        {"Gold.GC.m", {"Text Files"}, "Gold.GC.m.txt", nullptr, "txt"},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.typed);
        InModal([&] { EXPECT_TRUE(PressOnMainWindow(frame(), Qt::Key_E, Qt::ControlModifier)); },
                [&](QDialog* dialog) {
                    ASSERT_NO_FATAL_FAILURE(
                        TypeThenChooseTypesByKeys(dialog, gui.folder() + "/" + e.typed, e.types));
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                });
        QuietGuiApp::settle();
        const std::string bytes = SavedBytes(gui.folder() + "/" + e.saved);
        EXPECT_FALSE(bytes.empty()) << e.saved << " was not written";
        if (e.head) {
            EXPECT_EQ(bytes.substr(0, std::string(e.head).size()), e.head);
        }
        EXPECT_TRUE(bytes == referenceExport(e.saved)) << "not in the form its name chooses";
        EXPECT_EQ(formOf(bytes), e.form);
        EXPECT_FALSE(QFileInfo::exists(gui.folder() + "/" + e.typed)) << "written as typed";
    }
    EXPECT_EQ(SavedBytes(gui.folder() + "/Q1.csv"), "another export");

    const std::optional<std::string> chosen =
        ChooseTradeFile(&frame(), gui.folder(), [&](QDialog* dialog) {
            ASSERT_NO_FATAL_FAILURE(
                TypeThenChooseTypesByKeys(dialog, gui.folder() + "/NQ v1.5", {"Text Files"}));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    EXPECT_EQ(chosen, (gui.folder() + "/NQ v1.5.txt").toStdString());
}

TEST_F(SaveDialogTypesTest, TypesPickedAfterADottedNameKeepIt)
{
    expectTypesPickedAfterANameKeepIt();
}

TEST_F(SaveDialogTypesTest, TypesPickedAfterADottedNameKeepItOnAnXServer)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    expectTypesPickedAfterANameKeepIt();
}

// The trade-file writer's dialog, set up in the same place.
TEST_F(SaveDialogTypesTest, TradeFileDialogTakesTheExtensionOfTheChosenType)
{
    struct Case {
        const char* type;
        const char* typed;
        const char* chosen;
    };
    for (const Case c :
         {Case{"Text Files", "trades", "trades.txt"}, Case{"All Files", "others", "others.csv"},
          Case{"Text Files", "trades.v2", "trades.v2.txt"},
          Case{"Comma Separated Files", "list.xml", "list.xml"}}) {
        SCOPED_TRACE(c.chosen);
        const std::optional<std::string> chosen =
            ChooseTradeFile(&frame(), gui.folder(), [&](QDialog* dialog) {
                SaveUnderTypeByKeys(dialog, c.type, gui.folder() + "/" + c.typed);
            });
        EXPECT_EQ(chosen, (gui.folder() + "/" + c.chosen).toStdString());
    }
}

} // namespace
} // namespace keq::test
