// The program's own start-up with a trade file on its command line, as the
// README starts it: splash, main window, the question whether the analysis
// that already stands beside the file is replaced, the layout dialog. The
// splash closes on its timer while the question is up.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <gtest/gtest.h>
#include <memory>

#include "app/keq_app.h"
#include "app/intro_help_dlg.h"
#include "app/keq_doc.h"
#include "app/recalculation.h"
#include "app/main_frame.h"
#include "app/splash_wnd.h"
#include "dialogs/trades_file_format_dlg.h"
#include "engine/document_prompts.h"
#include "framework/dialog_units.h"
#include "framework/doc_template.h"
#include "framework/message_box_qt.h"
#include "framework/settings.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

ui::CSplashWnd* Splash()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* splash = qobject_cast<ui::CSplashWnd*>(w))
            return splash;
    return nullptr;
}

// Labels the columns of the tab sample as TabSampleLayout does, skips its
// heading line and presses OK.
void AcceptTabSampleLayout(ui::TradesFileFormatDlg& dialog)
{
    const TextFileFmt wanted = TabSampleLayout();
    int column = 0;
    dialog.setLabelChooser([&](const QStringList&, const QPoint&) -> std::optional<int> {
        const std::vector<int32_t> offered = dialog.state().OfferedCodes();
        for (size_t i = 0; i < offered.size(); ++i)
            if (offered[i] == wanted.columnCodes[static_cast<size_t>(column - 1)])
                return static_cast<int>(i);
        return std::nullopt;
    });
    auto* skip = dialog.findChild<QCheckBox*>(ui::ControlName(ui::TradesFileFormatDlg::kSkipFirst));
    if (skip && !skip->isChecked())
        QTest::mouseClick(skip, Qt::LeftButton);
    if (auto* count =
            dialog.findChild<QSpinBox*>(ui::ControlName(ui::TradesFileFormatDlg::kSkipCount)))
        count->setValue(1);
    for (column = 1; column <= wanted.columnCount; ++column)
        dialog.clickHeading(column);
    QTest::mouseClick(dialog.findChild<QPushButton*>(ui::ControlName(1)), Qt::LeftButton);
}

struct StartupCase {
    const char* name;
    QMessageBox::StandardButton answer;
    const char* documentName;
};

// A start of the application under test: the settings cleared but for
// whether the getting-started window shows, the real message boxes, and
// everything put back afterwards.
template <class Base, int StartHelp>
class StartedAppTest : public Base {
protected:
    void SetUp() override
    {
        ui::OpenSettings()->clear();
        ui::OpenSettings()->setValue(QStringLiteral("%1/StartHelp").arg(ui::kWorkspaceSection),
                                     StartHelp);
        previousBoxes_ = ui::InstallQtMessageBoxService();
    }
    void TearDown() override
    {
        if (app_) {
            for (ui::Document* d : app_->docs()->documents())
                d->setModified(false);
            app_.reset();
        }
        QuietGuiApp::settle();
        SetMessageBoxService(previousBoxes_);
    }

    QTemporaryDir dir_;
    std::unique_ptr<app::KEQApp> app_;
    std::shared_ptr<MessageBoxService> previousBoxes_;
    // The start-up installs the application's own prompts: put the test
    // program's back afterwards.
    ScopedDocumentPrompts prompts_{GetDocumentPrompts()};
};

// The getting-started window stays away; the splash does not.
class AppStartupTest : public StartedAppTest<::testing::TestWithParam<StartupCase>, 1> { };

TEST_P(AppStartupTest, TradeFileWhoseAnalysisExistsAsksOverTheSplashAndGoesOn)
{
    const StartupCase c = GetParam();
    const QString trades = dir_.filePath("futures_tab.txt");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), trades));
    const QString existing = dir_.filePath("futures_tab.keq");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }

    // Plays the user and the splash's timer: once the question is up the
    // splash's time runs out; the question, still there, is answered; the
    // layout of the file is given.
    QString question;
    bool questionOutlivedSplash = false;
    int layoutDialogs = 0;
    QPointer<ui::CSplashWnd> splash;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!box->text().contains(QStringLiteral("already exists"))) {
                ADD_FAILURE() << box->text().toStdString();
                box->reject();
                return;
            }
            if (question.isEmpty()) {
                question = box->text();
                splash = Splash();
            }
            if (splash) {
                if (splash->timerId() != 0) {
                    QTimerEvent tick(splash->timerId());
                    QApplication::sendEvent(splash, &tick);
                }
                return; // its deletion is due in this loop
            }
            questionOutlivedSplash = true;
            QTest::mouseClick(box->button(c.answer), Qt::LeftButton);
        } else if (auto* layout = qobject_cast<ui::TradesFileFormatDlg*>(modal)) {
            ++layoutDialogs;
            AcceptTabSampleLayout(*layout);
        }
    });
    driver.start();
    app_ = std::make_unique<app::KEQApp>();
    ASSERT_TRUE(app_->initInstance({trades}, true));
    driver.stop();

    EXPECT_EQ(question, "futures_tab.keq already exists.\nDo you want to replace it?");
    EXPECT_TRUE(questionOutlivedSplash);
    EXPECT_EQ(Splash(), nullptr);
    EXPECT_EQ(layoutDialogs, 1);
    auto* doc = qobject_cast<app::KEQDoc*>(app_->mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(QFileInfo(doc->path()).fileName(), c.documentName);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 14);
    EXPECT_TRUE(QFileInfo::exists(doc->path()));

    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    if (c.answer == QMessageBox::Yes)
        EXPECT_NE(f.readAll(), QByteArray("precious")) << "replaced by the new analysis";
    else
        EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

INSTANTIATE_TEST_SUITE_P(Answers, AppStartupTest,
                         ::testing::Values(StartupCase{"Yes", QMessageBox::Yes, "futures_tab.keq"},
                                           StartupCase{"No", QMessageBox::No,
                                                       "futures_tab (2).keq"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start with the getting-started window on: a trade file whose import
// warns (a trade without profit or exit price) shows its warning first;
// the window comes once the warning is answered, never before or over it,
// also when the file is so long that its analysis runs on a worker.
struct WelcomeCase {
    const char* name;
    int trades; // 0: the sample's own
};

class StartupWelcomeTest : public StartedAppTest<::testing::TestWithParam<WelcomeCase>, 0> { };

// The sample's lines, its second trade without exit price and profit,
// and then as many more trades of its first line as make `count` (one a
// day from 2023 on, after the sample).
QByteArray TradesWithAnUndefinedProfit(int count)
{
    QFile sample(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = sample.readAll().split('\n');
    QList<QByteArray> cells = lines[2].split('\t');
    cells[6].clear();
    cells[10].clear();
    lines[2] = cells.join('\t');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    cells = lines[1].split('\t');
    const QDate first(2023, 1, 1);
    for (int i = static_cast<int>(lines.size()) - 1; i < count; ++i) {
        const QByteArray day = first.addDays(i).toString(QStringLiteral("M/d/yyyy")).toLatin1();
        cells[1] = cells[4] = day;
        lines << cells.join('\t');
    }
    return lines.join('\n');
}

TEST_P(StartupWelcomeTest, ComesAfterTheImportWarningNeverBeforeOrOverIt)
{
    const QString trades = dir_.filePath("undefined.txt");
    {
        QFile f(trades);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray content = TradesWithAnUndefinedProfit(GetParam().trades);
        ASSERT_FALSE(content.isEmpty());
        f.write(content);
    }

    // Plays the user: answers what is on top, and notes what it was and
    // whether a message box stood under the getting-started window.
    QStringList shown;
    bool welcomeOverABox = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown << box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        } else if (auto* welcome = qobject_cast<ui::IntroHelpDlg*>(modal)) {
            shown << QStringLiteral("Welcome");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                    welcomeOverABox = true;
            QTest::mouseClick(welcome->findChild<QPushButton*>(ui::ControlName(1)), Qt::LeftButton);
        } else if (auto* layout = qobject_cast<ui::TradesFileFormatDlg*>(modal)) {
            AcceptTabSampleLayout(*layout);
        }
    });
    driver.start();
    app_ = std::make_unique<app::KEQApp>();
    ASSERT_TRUE(app_->initInstance({trades}, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.contains(QStringLiteral("Welcome")); }, 60000));
    driver.stop();

    ASSERT_EQ(shown.size(), 2) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Profit/loss undefined")) << shown[0].toStdString();
    EXPECT_EQ(shown[1].toStdString(), "Welcome");
    EXPECT_FALSE(welcomeOverABox);
    auto* doc = qobject_cast<app::KEQDoc*>(app_->mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount,
              GetParam().trades != 0 ? GetParam().trades : 14);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StartupWelcomeTest,
                         ::testing::Values(WelcomeCase{"Sample", 0},
                                           WelcomeCase{"AnalysedOnAWorker",
                                                       app::kForegroundRecalcTrades + 100}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace keq::test
