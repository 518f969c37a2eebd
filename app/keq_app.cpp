#include "app/keq_app.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include "app/about_dlg.h"
#include "app/app_globals.h"
#include "app/dialog_hooks.h"
#include "app/child_frames.h"
#include "app/document_views.h"
#include "app/intro_help_dlg.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/splash_wnd.h"
#include "engine/document_prompts.h"
#include "framework/action_manager.h"
#include "framework/child_frame.h"
#include "framework/doc_template.h"
#include "framework/file_dialogs.h"
#include "framework/message_box_qt.h"
#include "framework/print_setup.h"
#include "framework/recent_files.h"
#include "framework/settings.h"
#include "framework/themes.h"
#include "resources/command_ids.h"
#include "trades/backup_name.h"
#include "dialogs/core/results_flags.h"

namespace keq::app {

namespace {

KEQApp* gApp = nullptr;

constexpr const char* kOpenFilter = "KEQ Files (*.keq, *.keqport)|*.keq;*.keqport|Market System "
                                    "Files (*.keq)|*.keq|Portfolio Files "
                                    "(*.keqport, *.kqp)|*.keqport;*.kqp|Trade Files (*.txt, *.csv, "
                                    "*.xml)|*.txt;*.csv;*.xml|All Files "
                                    "(*.*)|*.*||";
constexpr const char* kOpenTitle = "Open Market Systems, Portfolios, or Trade Files";

bool IsDocumentExtension(const QString& ext)
{
    return ext == "keq" || ext == "kqp" || ext == "keqport";
}

// The market-system steps after trades were read: every result that rests
// on the old trades goes.
void ResetResultsAfterRead(KEQDoc* doc)
{
    doc->drawnEvent.set();
    doc->resetResults(false, -1);
}

} // namespace

QString DocumentNameForTradeFile(const QString& tradeFile, bool combine)
{
    const qsizetype slash = std::max(tradeFile.lastIndexOf('/'), tradeFile.lastIndexOf('\\'));
    const qsizetype dot = tradeFile.lastIndexOf('.');
    const bool hasExtension = dot > slash;
    QString stem = hasExtension ? tradeFile.left(dot) : tradeFile;
    if (combine)
        stem += QStringLiteral("_Combined");
    return stem + QStringLiteral(".keq");
}

QString FreeDocumentName(const QString& path, const std::function<bool(const QString&)>& inUse)
{
    auto taken = [&inUse](const QString& name) {
        return QFileInfo::exists(name) || (inUse && inUse(name));
    };
    if (!taken(path))
        return path;
    const QString stem = path.endsWith(QStringLiteral(".keq")) ? path.chopped(4) : path;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2).keq").arg(stem).arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

KEQApp::KEQApp()
    : actions_(new ui::ActionManager(this)), recent_(new ui::RecentFiles(this)),
      docs_(new ui::DocManager(this))
{
    gApp = this;
    registerTemplates();
    registerCommands();
    connect(docs_, &ui::DocManager::recentFile, recent_, &ui::RecentFiles::add);
}

KEQApp::~KEQApp()
{
    delete mainFrame_;
    if (gApp == this)
        gApp = nullptr;
}

KEQApp* KEQApp::instance()
{
    return gApp;
}

void KEQApp::registerTemplates()
{
    auto ms = std::make_unique<ui::DocTemplate>();
    ms->resourceId = cmd::kResMarketSystem;
    ms->fileNewName = QStringLiteral("MarketSystem");
    ms->filterName = QStringLiteral("MarketSystem Files (*.keq)");
    ms->filterExt = QStringLiteral(".keq");
    ms->extensions = {QStringLiteral("keq")};
    ms->createDocument = [] { return new KEQDoc; };
    ms->createView = [](ui::Document* d) { return new KEQView(static_cast<KEQDoc*>(d)); };
    ms->createFrame = [](ui::View* v) -> ui::ChildFrame* { return new KEQChildFrame(v); };
    docs_->addTemplate(std::move(ms));

    auto pf = std::make_unique<ui::DocTemplate>();
    pf->resourceId = cmd::kResPortfolio;
    pf->fileNewName = QStringLiteral("Portfolio");
    pf->filterName = QStringLiteral("Portfolio Files (*.keqport)");
    pf->filterExt = QStringLiteral(".keqport");
    pf->extensions = {QStringLiteral("keqport"), QStringLiteral("kqp")};
    pf->createDocument = [] { return new PortDoc; };
    pf->createView = [](ui::Document* d) { return new PortView(static_cast<PortDoc*>(d)); };
    pf->createFrame = [](ui::View* v) -> ui::ChildFrame* { return new PortChildFrame(v); };
    docs_->addTemplate(std::move(pf));
}

void KEQApp::registerCommands()
{
    onCommand(cmd::kAppAbout, [this] { onAppAbout(); });
    onCommand(cmd::kFileNew, [this] { onFileNewMarketSystem(); });
    onCommand(cmd::kFileNewMarketSystem, [this] { onFileNewMarketSystem(); });
    onCommand(cmd::kFileNewPortfolio, [this] { onFileNewPortfolio(); });
    onCommand(cmd::kFileOpen, [this] { onFileOpen(); });
    onCommand(cmd::kFilePrintSetup, [this] { onFilePrintSetup(); });
    onCommand(cmd::kViewGettingStarted, [this] { onViewGettingStarted(); });
    onCommandRange(
        cmd::kFileMruFirst, cmd::kFileMruLast,
        [this](int id) {
            const int index = id - cmd::kFileMruFirst;
            if (index >= recent_->paths().size())
                return;
            const QString path = recent_->paths()[index];
            if (!QFileInfo::exists(path)) {
                ui::ShowMessageBox("KEQ", QStringLiteral("%1 was not found.").arg(path));
                recent_->remove(path);
                return;
            }
            // An entry that gives no document (a name that is no document's,
            // a refused file) would do nothing every time it is chosen.
            if (!openDocumentFile(path))
                recent_->remove(path);
        },
        [this](int id, ui::CommandState& s) {
            s.enabled = id - cmd::kFileMruFirst < recent_->paths().size();
        });
}

bool KEQApp::initInstance(const QStringList& files, bool showWindows)
{
    ui::RemoveRetiredSettings();
    auto settings = ui::OpenSettings();
    const int theme =
        settings
            ->value(QStringLiteral("%1/Theme").arg(ui::kWorkspaceSection), ui::kDefaultThemeCommand)
            .toInt();
    ui::ApplyTheme(theme);
    recent_->load(*settings);
    connect(recent_, &ui::RecentFiles::changed, this, [this] {
        auto s = ui::OpenSettings();
        recent_->save(*s);
    });
    LoadDefaultMetrics();

    // The splash closes itself on its timer or a key, possibly inside a
    // dialog of the start-up: hold it weakly.
    QPointer<ui::CSplashWnd> splash;
    if (showWindows) {
        splash = new ui::CSplashWnd;
        splash->bitmapId = 165;
        splash->period = 2500;
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->CreateSplash();
        QApplication::processEvents();
    }

    mainFrame_ = new MainFrame(actions_, recent_, docs_);
    mainFrame_->setApplicationTarget(this);
    if (showWindows)
        InstallAppDialogs(*this);
    connect(mainFrame_, &MainFrame::filesDropped, this, [this](const QStringList& paths) {
        for (const QString& p : paths)
            openDocumentFile(p);
    });

    mainFrame_->startHelp =
        settings->value(QStringLiteral("%1/StartHelp").arg(ui::kWorkspaceSection), 0).toInt();
    mainFrame_->restoreLayout();
    mainFrame_->show();

    const bool stateFound = mainFrame_->restoreWorkspace(
        [this](const QString& path) { return openDocumentFile(path); });
    if (!files.isEmpty()) {
        for (const QString& f : files)
            openFromCommandLine(f);
    } else {
        if (!stateFound)
            onFileNewMarketSystem();
        if (!mainFrame_->activeFrame()) {
            onFileNewMarketSystem();
            mainFrame_->mainToolbar()->show();
        }
    }

    mainFrame_->updateCommandStates();

    if (!showWindows)
        return true;
    QScreen* screen = QApplication::primaryScreen();
    if (screen && screen->depth() < 16) {
        ui::ShowMessageBox(
            "KEQ",
            "The current display settings will not allow this application to display "
            "itself properly.\r\nPlease change the display color setting to 'Highest (32 "
            "bit)' and run this application again",
            MbOk, MbIconExclamation);
        return true;
    }
    if (mainFrame_->startHelp == 0) {
        if (splash)
            splash->close();
        QTimer::singleShot(0, this, [this] { showGettingStartedAfterMessages(); });
    } else if (splash) {
        splash->raise();
        splash->activateWindow();
        splash->setFocus();
    }
    return true;
}

void KEQApp::exitInstance()
{
    auto settings = ui::OpenSettings();
    recent_->save(*settings);
}

ui::Document* KEQApp::newDocumentOfType(const QString& fileNewName)
{
    return docs_->newDocument(fileNewName);
}

void KEQApp::onFileNewMarketSystem()
{
    newDocumentOfType(QStringLiteral("MarketSystem"));
}

void KEQApp::onFileNewPortfolio()
{
    auto* doc = qobject_cast<PortDoc*>(newDocumentOfType(QStringLiteral("Portfolio")));
    if (doc && runPortfolioSetup)
        runPortfolioSetup(doc);
}

void KEQApp::onFileOpen()
{
    const QStringList chosen =
        ui::FileDialogs().openFiles(mainFrame_, QString::fromLatin1(kOpenTitle),
                                    QString::fromLatin1(kOpenFilter), QString(), true);
    if (!chosen.isEmpty())
        openFiles(chosen);
}

void KEQApp::openFiles(const QStringList& paths)
{
    QStringList tradeFiles;
    int processed = 0;
    for (const QString& raw : paths) {
        if (processed == kMaxOpenFiles) {
            ui::ShowMessageBox("KEQ",
                               QStringLiteral("Only %1 files can be processeed at one time. Please "
                                              "select the remaining files separately.")
                                   .arg(kMaxOpenFiles),
                               MbOk, MbIconExclamation);
            break;
        }
        ++processed;
        const QString path = raw.trimmed();
        if (IsDocumentExtension(ui::FileNameExtension(path)))
            openDocumentFile(path);
        else
            tradeFiles << path;
    }
    if (tradeFiles.isEmpty())
        return;
    TextFileFmt shared;
    if (tradeFiles.size() == 1) {
        QString path = tradeFiles.first();
        if (KEQDoc* doc = createMarketSystemFromTradeFile(path, shared, false, false))
            doc->setModified(true);
        return;
    }
    FileCreationOptions options;
    if (!askFileCreationOptions || !askFileCreationOptions(options))
        options = FileCreationOptions{};
    const bool combine = options.mode == 1;
    KEQDoc* first = nullptr;
    bool previousCreated = false;
    QStringList portfolioFiles;
    for (int i = 0; i < tradeFiles.size(); ++i) {
        if (i > 0 && first && combine) {
            appendTradeFileToDocument(first, shared, tradeFiles[i]);
            continue;
        }
        QString path = tradeFiles[i];
        KEQDoc* doc = createMarketSystemFromTradeFile(path, shared, previousCreated, combine);
        first = doc;
        previousCreated = doc != nullptr;
        if (!doc)
            continue;
        doc->setModified(true);
        // Only a member whose file was written can be read by the portfolio,
        // and a file whose trades were not read is written nowhere.
        if (!combine && options.portfolio && doc->hasTrades() && writeImportedDocument(doc))
            portfolioFiles << doc->path();
    }
    if (!combine && options.portfolio)
        createPortfolioFromFiles(portfolioFiles);
}

ui::Document* KEQApp::openDocumentFile(const QString& path)
{
    if (!IsDocumentExtension(ui::FileNameExtension(path.trimmed())))
        return nullptr;
    return docs_->openDocument(path);
}

void KEQApp::openFromCommandLine(const QString& path)
{
    if (IsDocumentExtension(ui::FileNameExtension(path.trimmed())))
        openDocumentFile(path);
    else
        openFiles({QFileInfo(path).absoluteFilePath()});
}

KEQDoc* KEQApp::newMarketSystemForFile(QString& path)
{
    QString name = DocumentNameForTradeFile(path, false);
    if (path.endsWith(QStringLiteral(".keq"), Qt::CaseInsensitive))
        name = path;
    // An analysis already saved under this name is never replaced without
    // asking; No picks the next free name beside it. A name that an open
    // document holds is never given twice, even before that one is written.
    auto open = [this](const QString& n) { return docs_->findOpen(n) != nullptr; };
    if (open(name)) {
        name = FreeDocumentName(name, open);
    } else if (QFileInfo::exists(name)) {
        const int answer =
            ui::ShowMessageBox("KEQ", ui::ReplaceFileQuestion(name), MbYesNo, MbIconQuestion);
        if (answer != IdYes)
            name = FreeDocumentName(name, open);
    }
    auto* doc = qobject_cast<KEQDoc*>(newDocumentOfType(QStringLiteral("MarketSystem")));
    if (!doc)
        return nullptr;
    // Written once it holds its trades (saveImportedDocument).
    doc->setPath(QFileInfo(name).absoluteFilePath());
    path = doc->path();
    return doc;
}

bool KEQApp::saveImportedDocument(KEQDoc* doc)
{
    // The settings the first recalculation gives a new analysis (its
    // starting equity, the Kelly and optimal f parameters) go into the file
    // with the trades: a portfolio reads its members from their files.
    MarketSystem& ms = doc->marketSystem;
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    if (!writeImportedDocument(doc))
        return false;
    docs_->noteRecentFile(doc->path());
    return true;
}

bool KEQApp::writeImportedDocument(KEQDoc* doc)
{
    // Only the document is written. Trades that reading changed (sorted
    // into date order) go to their file when the user saves, not as the
    // file is opened: the user's trade file stays as it was made until then.
    MarketSystem& ms = doc->marketSystem;
    const int32_t pending = ms.tradesUnsaved;
    ms.tradesUnsaved = 0;
    const bool written = doc->onSaveDocument(doc->path());
    if (pending) {
        ms.tradesUnsaved = 1;
        doc->setModified(true);
    }
    return written;
}

KEQDoc* KEQApp::createMarketSystemFromTradeFile(QString& path, TextFileFmt& shared,
                                                bool previousCreated, bool combine)
{
    const QString tradeFile = path;
    QString name = DocumentNameForTradeFile(tradeFile, combine);
    KEQDoc* doc = newMarketSystemForFile(name);
    if (!doc)
        return nullptr;
    MarketSystem& ms = doc->marketSystem;
    const std::string file = tradeFile.toStdString();
    const std::string documentFolder = QFileInfo(doc->path()).absolutePath().toStdString();
    bool ok = false;
    if (ui::FileNameExtension(tradeFile) == "xml") {
        shared.SetDefault();
        ms.tradesFromFile = 1;
        ms.tradesFilePath = combine ? MakeBackupTradesFileName(file, documentFolder) : file;
        ms.tradesFileFormat.SetDefault();
        doc->setModified(true);
        ok = ms.ReadTradesFile(file, ms.tradesFileFormat, 0, 0) != 0;
    } else {
        TextFileFmt layout = previousCreated ? shared : ms.tradesFileFormat;
        Lcid lcid = ms.fileLcid;
        if (GetDocumentPrompts()->editTradesFileLayout(ms, file, layout, 1, lcid)) {
            shared = layout;
            ms.tradesFromFile = 1;
            if (combine) {
                ms.tradesFilePath = MakeBackupTradesFileName(file, documentFolder);
                ms.tradesFileFormat.SetDefault();
            } else {
                ms.tradesFilePath = file;
                ms.tradesFileFormat = layout;
            }
            ms.fileLcid = lcid;
            doc->setModified(true);
            ok = ms.ReadTradesFile(file, layout, 0, 0) != 0;
        } else {
            shared.SetDefault();
        }
    }
    doc->tradesPathFromDocument = false;
    if (ok) {
        ResetResultsAfterRead(doc);
        if (combine) {
            ms.tradesUnsaved = 1;
            if (ms.SaveTradesFile(documentFolder))
                ms.tradesUnsaved = 0;
        }
        // Combined trades that could not be written have no file to reopen
        // from: the document stays open unsaved rather than be written
        // linked to none.
        if (!combine || !ms.tradesUnsaved)
            saveImportedDocument(doc);
        else
            doc->setModified(true);
    } else {
        // Nothing was read: no file is written (one that stands under the
        // name stays as it is); the empty document stays open.
        doc->drawnEvent.set();
    }
    path = doc->path();
    return doc;
}

bool KEQApp::appendTradeFileToDocument(KEQDoc* doc, TextFileFmt& shared, const QString& path)
{
    MarketSystem& ms = doc->marketSystem;
    // The combined trades could not be written before: they go to their
    // file when the user saves, rather than fail again with every file.
    const bool writeFailed = ms.tradesUnsaved != 0;
    const std::string file = path.toStdString();
    bool ok = false;
    if (ui::FileNameExtension(path) != "xml") {
        TextFileFmt layout = shared;
        Lcid lcid = ms.fileLcid;
        if (GetDocumentPrompts()->editTradesFileLayout(ms, file, layout, 1, lcid)) {
            shared = layout;
            ms.fileLcid = lcid;
            ok = ms.ReadTradesFile(file, layout, 0, 1) != 0;
        }
    } else {
        ok = ms.ReadTradesFile(file, ms.tradesFileFormat, 0, 1) != 0;
    }
    if (!ok)
        return false;
    doc->setModified(true);
    ms.tradesUnsaved = 1;
    ResetResultsAfterRead(doc);
    if (!writeFailed && ms.SaveTradesFile(QFileInfo(doc->path()).absolutePath().toStdString()))
        ms.tradesUnsaved = 0;
    return true;
}

PortDoc* KEQApp::createPortfolioFromFiles(const QStringList& paths)
{
    auto* doc = qobject_cast<PortDoc*>(newDocumentOfType(QStringLiteral("Portfolio")));
    if (!doc)
        return nullptr;
    Portfolio& portfolio = *doc->portfolio;
    std::vector<std::string> files;
    for (const QString& p : paths)
        files.push_back(p.toStdString());
    const std::vector<int32_t> include(files.size(), 1);
    portfolio.SetMarketSystems(static_cast<int32_t>(files.size()), 0, files, include);
    std::string failed;
    if (portfolio.InitMarketSystems(failed) == 0)
        ui::ShowMessageBox("KEQ", QString::fromStdString(MemberNotOpenedText(failed)), MbOk,
                           MbIconExclamation);
    doc->refreshPanes = 1;
    // A member whose file holds no starting equity (one written before its
    // first analysis, as earlier imports wrote them) takes the default its
    // own analysis gives it, and the portfolio starts from the largest.
    for (MarketSystem& m : portfolio.members) {
        if (m.analysis.startingEquity <= 0) {
            m.CalcLargestLoss();
            m.CalcKellyAndOptimalF();
            m.SetDefaultStartingEquity();
        }
    }
    MarketSystem& combined = portfolio.combined;
    if (combined.analysis.startingEquity <= 0) {
        double largest = 0.0;
        for (const MarketSystem& m : portfolio.members)
            largest = std::max(largest, m.analysis.startingEquity);
        combined.analysis.startingEquity = largest;
    }
    portfolio.optData.hasResult = 0;
    dlg::ClearResultsFlags(combined.analysis);
    doc->setModified(true);
    doc->updateAllViews();
    return doc;
}

void KEQApp::onViewGettingStarted()
{
    ui::IntroHelpDlg dialog(mainFrame_);
    dialog.dontShowAtStartup = mainFrame_ ? mainFrame_->startHelp : 0;
    if (dialog.exec() == QDialog::Accepted && mainFrame_)
        mainFrame_->startHelp = dialog.dontShowAtStartup;
}

void KEQApp::showGettingStartedAfterMessages()
{
    // The command line's work goes on after start-up returns: an imported
    // file is analysed a turn later (a long one on a worker) and may warn.
    // The window waits until no document is recalculating and no box is
    // left to answer, so it never comes before a message or over one.
    gettingStartedDue_ = true;
    gettingStartedWait_ = connect(&RecalculationEvents::instance(), &RecalculationEvents::ended,
                                  this, &KEQApp::showGettingStartedIfSettled, Qt::QueuedConnection);
    showGettingStartedIfSettled();
}

void KEQApp::showGettingStartedIfSettled()
{
    if (!gettingStartedDue_)
        return;
    // The end of each recalculation asks again.
    for (ui::Document* doc : docs_->documents())
        if (RecalculationUnderWay(doc))
            return;
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        // Asked again once the box is answered and its loop has ended.
        connect(box, &QDialog::finished, this, &KEQApp::showGettingStartedIfSettled,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    gettingStartedDue_ = false;
    disconnect(gettingStartedWait_);
    onViewGettingStarted();
}

void KEQApp::onAppAbout()
{
    ui::CAboutDlg dialog(mainFrame_);
    dialog.exec();
}

void KEQApp::onFilePrintSetup()
{
    QPageSetupDialog dialog(&ui::SharedPrinter(), mainFrame_);
    dialog.exec();
}

} // namespace keq::app
