#pragma once
// Test support for the application tests: the whole application (templates,
// main window, commands) started without splash or getting-started screen,
// every message box recorded, the file dialogs and document prompts
// answered from scripts, and the settings in a folder of the test's own.
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/keq_app.h"
#include "app/main_frame.h"
#include "engine/document_prompts.h"
#include "framework/doc_template.h"
#include "framework/document.h"
#include "framework/file_dialogs.h"
#include "framework/settings.h"
#include "platform/message_box_recorder.h"
#include "support/market_system_fixtures.h"
#include "trades/text_file_fmt.h"

namespace keq::test {

// The tab-separated sample trade file the GUI tests open.
inline const QString kTabSample = QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt");

// A tab-separated trade file in the tab sample's layout with one trade a
// day from 1 January 2001 (long lists for the work the views do on a
// worker).
inline bool WriteDailyTrades(const QString& path, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    out << "Symbol\tEntry Date\tEntry Time\tEntry Price\tExit Date\tExit Time\tExit Price\tStop\t"
           "Direction\tSize\tProfit/Loss\tRisk\tType\n";
    const QDate first(2001, 1, 1);
    for (int i = 0; i < count; ++i) {
        const QString day = first.addDays(i).toString(QStringLiteral("M/d/yyyy"));
        const int pl = i % 3 == 0 ? -300 : 450 + i % 7;
        out << "CL\t" << day << "\t9:00:00\t95.00\t" << day << "\t15:00:00\t96.00\t94.00\tLong\t1\t"
            << pl << "\t1000.00\tRegular\n";
    }
    return true;
}

// A mouse event of `type` at `p` sent to `w` as the window system would.
inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& p, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Answers the document prompts: the layout dialog with `layout` (Cancel
// when empty), file dialogs from a queue (Cancel when empty).
class ScriptedPrompts : public DocumentPrompts {
public:
    std::optional<TextFileFmt> layout;
    Lcid layoutLcid = kLcidEnglishUS; // the locale chosen with the layout
    std::deque<std::string> files;
    int layoutDialogs = 0;
    std::vector<int32_t> layoutStartsFromGiven; // each layout dialog's flag, in order

    std::optional<std::string> chooseTradesFile(const std::string&, const std::string&,
                                                const std::string&, const std::string&,
                                                bool) override
    {
        return next();
    }
    bool editTradesFileLayout(const MarketSystem&, const std::string&, TextFileFmt& out,
                              int32_t startFromGiven, Lcid& lcid) override
    {
        ++layoutDialogs;
        layoutStartsFromGiven.push_back(startFromGiven);
        if (!layout)
            return false;
        out = *layout;
        lcid = layoutLcid;
        return true;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&, const std::string&) override
    {
        return next();
    }
    TradeFileSearchOptions tradeFileSearchOptions() override
    {
        TradeFileSearchOptions o;
        o.folders.clear();
        o.timeLimitSeconds = 1.0;
        return o;
    }

private:
    std::optional<std::string> next()
    {
        if (files.empty())
            return std::nullopt;
        std::string f = files.front();
        files.pop_front();
        return f;
    }
};

// File dialogs answered from queues; an empty queue is Cancel.
class ScriptedFileDialogs : public ui::FileDialogService {
public:
    std::deque<QStringList> opens;
    std::deque<QString> saves;
    int saveDialogs = 0;
    QString saveTitle;                                                 // of the last save dialog
    ui::FileDialogStyle saveStyle = ui::FileDialogStyle::SaveDocument; // of the last save dialog

    QStringList openFiles(QWidget*, const QString&, const QString&, const QString&, bool) override
    {
        if (opens.empty())
            return {};
        QStringList l = opens.front();
        opens.pop_front();
        return l;
    }
    QString saveFile(QWidget*, const QString& title, const QString&, const QString&, const QString&,
                     ui::FileDialogStyle style) override
    {
        ++saveDialogs;
        saveTitle = title;
        saveStyle = style;
        if (saves.empty())
            return {};
        QString s = saves.front();
        saves.pop_front();
        return s;
    }
};

class QuietGuiApp {
public:
    // `freshSettings` false starts the application from the settings the
    // last one left, as a restart of the program does.
    explicit QuietGuiApp(bool freshSettings = true)
        : boxes_(std::make_shared<MessageBoxRecorder>()),
          prompts_(std::make_shared<ScriptedPrompts>()),
          dialogs_(std::make_shared<ScriptedFileDialogs>())
    {
        // Each application starts from empty settings (the test program's
        // own store: gui_test_main points the configuration folder at a
        // temporary one).
        if (freshSettings)
            ui::OpenSettings()->clear();
        previousBoxes_ = SetMessageBoxService(boxes_);
        previousPrompts_ = SetDocumentPrompts(prompts_);
        previousDialogs_ = ui::SetFileDialogService(dialogs_);
        prompts_->layout = TabSampleLayout();
        app_ = std::make_unique<app::KEQApp>();
        app_->initInstance({}, false);
    }
    ~QuietGuiApp()
    {
        // Nothing may ask the user while the application goes, and no
        // background run may outlive the documents it works on: on a slow
        // machine it is given longer than a step's settle.
        settle(120000);
        if (anyBusy())
            qFatal("A background run outlived its test: its documents cannot go.");
        for (ui::Document* d : app_->docs()->documents())
            d->setModified(false);
        app_.reset();
        QApplication::processEvents();
        SetMessageBoxService(previousBoxes_);
        SetDocumentPrompts(previousPrompts_);
        ui::SetFileDialogService(previousDialogs_);
    }

    app::KEQApp& app() { return *app_; }
    MessageBoxRecorder& boxes() { return *boxes_; }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> out;
        for (const auto& c : boxes_->calls())
            out.push_back(c.text);
        return out;
    }
    ScriptedPrompts& prompts() { return *prompts_; }
    ScriptedFileDialogs& dialogs() { return *dialogs_; }
    // A scratch folder for the test's files.
    QString folder() const { return settingsDir_.path(); }

    // Runs queued calls (the main window's refresh, finished workers),
    // waiting up to `ms` for background runs to end.
    static void settle(int ms = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (anyBusy() && waited.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        runPosted();
    }

    // Runs what is posted (deferred deletes too) without waiting for any
    // calculation to end.
    static void runPosted()
    {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens a trade file as File Open would, with the tab sample's layout.
    // A file outside the scratch folder (a sample) is copied there first:
    // the import saves a document beside its trade file, and the samples
    // folder must stay as it is.
    void openTradeFile(const QString& path)
    {
        QString local = path;
        if (QFileInfo(path).absolutePath() != QFileInfo(folder() + "/x").absolutePath()) {
            local = folder() + "/" + QFileInfo(path).fileName();
            QFile::remove(local);
            QFile::copy(path, local);
        }
        app_->openFiles({local});
        settle();
    }

    // Opens copies of the trade file `sample` under `names` as File Open
    // does with several files, answering that they become the members of a
    // new portfolio.
    void openTradeFilesAsPortfolio(const QString& sample, const QStringList& names)
    {
        QStringList files;
        for (const QString& name : names) {
            const QString local = folder() + "/" + name;
            QFile::remove(local);
            QFile::copy(sample, local);
            files << local;
        }
        app_->askFileCreationOptions = [](app::FileCreationOptions& o) {
            o.mode = 0;
            o.portfolio = true;
            return true;
        };
        app_->openFiles(files);
        settle();
    }

private:
    static bool anyBusy()
    {
        app::KEQApp* app = app::KEQApp::instance();
        if (!app)
            return false;
        for (ui::Document* d : app->docs()->documents()) {
            if (d->isBusy())
                return true;
        }
        return false;
    }

    QTemporaryDir settingsDir_;
    std::shared_ptr<MessageBoxRecorder> boxes_;
    std::shared_ptr<ScriptedPrompts> prompts_;
    std::shared_ptr<ScriptedFileDialogs> dialogs_;
    std::shared_ptr<MessageBoxService> previousBoxes_;
    std::shared_ptr<DocumentPrompts> previousPrompts_;
    std::shared_ptr<ui::FileDialogService> previousDialogs_;
    std::unique_ptr<app::KEQApp> app_;
};

} // namespace keq::test
