#pragma once
// The application: the two document templates, the application commands
// (new documents, File Open, Print Setup, getting started, About), opening
// files of every kind, start-up and shut-down.
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "framework/command_target.h"
#include "trades/text_file_fmt.h"

namespace keq::ui {
class ActionManager;
class DocManager;
class Document;
class RecentFiles;
} // namespace keq::ui

namespace keq::app {

class KEQDoc;
class MainFrame;
class PortDoc;

// What the "File Creation Options" dialog returns for several trade files.
struct FileCreationOptions {
    int mode = 0;           // 0 a document per file, 1 all in one
    bool portfolio = false; // gather the documents in a new portfolio
};

class KEQApp : public QObject, public ui::CommandTarget {
    Q_OBJECT
public:
    // Most files one File Open processes.
    static constexpr int kMaxOpenFiles = 500;

    KEQApp();
    ~KEQApp() override;

    static KEQApp* instance();

    ui::DocManager* docs() const { return docs_; }
    ui::ActionManager* actions() const { return actions_; }
    ui::RecentFiles* recentFiles() const { return recent_; }
    MainFrame* mainFrame() const { return mainFrame_; }

    // Start-up: templates, main window, the documents of the last exit,
    // the command line's files (`files`), placement and the first screens.
    // `showWindows` false keeps splash and getting-started away (tests).
    bool initInstance(const QStringList& files, bool showWindows = true);
    void exitInstance();

    // New empty document of a kind ("MarketSystem", "Portfolio").
    ui::Document* newDocumentOfType(const QString& fileNewName);
    void onFileNewMarketSystem();
    void onFileNewPortfolio();

    // File Open on these paths, as if chosen in the dialog.
    void openFiles(const QStringList& paths);
    // A document file by its extension; nullptr for any other file.
    ui::Document* openDocumentFile(const QString& path);
    // A path from the command line or a drop: documents as above, and on
    // the command line a trade file becomes a new market system.
    void openFromCommandLine(const QString& path);

    // The trade-file import steps.
    KEQDoc* createMarketSystemFromTradeFile(QString& path, TextFileFmt& shared,
                                            bool previousCreated, bool combine);
    bool appendTradeFileToDocument(KEQDoc* doc, TextFileFmt& shared, const QString& path);
    KEQDoc* newMarketSystemForFile(QString& path);
    // Writes a document that an import filled; false when it could not be
    // written.
    bool saveImportedDocument(KEQDoc* doc);
    // The document of an import written without its trade file; false when
    // it could not be written.
    bool writeImportedDocument(KEQDoc* doc);
    PortDoc* createPortfolioFromFiles(const QStringList& paths);

    // Hooks the dialogs fill in: the options for several trade files (false
    // when not confirmed) and the portfolio setup of a new portfolio.
    std::function<bool(FileCreationOptions&)> askFileCreationOptions;
    std::function<void(PortDoc*)> runPortfolioSetup;

    void onViewGettingStarted();
    void onAppAbout();
    void onFilePrintSetup();

private:
    void registerTemplates();
    void registerCommands();
    void onFileOpen();
    void showGettingStartedAfterMessages();
    void showGettingStartedIfSettled();

    ui::ActionManager* actions_;
    ui::RecentFiles* recent_;
    ui::DocManager* docs_;
    MainFrame* mainFrame_ = nullptr;
    // The getting-started window waits for the start-up's work to settle.
    bool gettingStartedDue_ = false;
    QMetaObject::Connection gettingStartedWait_;
};

// The name a trade file's new document gets: the trade file's name with
// ".keq" in place of its extension (combined: "name_Combined.keq"). Only the
// file-name component's extension counts.
QString DocumentNameForTradeFile(const QString& tradeFile, bool combine);
// `path` when no file has it (nor `inUse` says it is taken), else
// "stem (2).keq", "stem (3).keq", ...
QString FreeDocumentName(const QString& path,
                         const std::function<bool(const QString&)>& inUse = {});

} // namespace keq::app
