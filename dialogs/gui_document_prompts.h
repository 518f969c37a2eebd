#pragma once
// The document prompts of the desktop application: file dialogs, the
// Trades File Format dialog, and the "Trade File Search" note while the
// search for a moved trade file runs. The application installs one with
// keq::SetDocumentPrompts.
//
// The search runs on the thread that loads the document. On the GUI thread
// the per-folder call keeps the windows painting by processing pending
// events, while keyboard and mouse input is held back from every window but
// the note: no command (closing the document being loaded, quitting) can
// run in the middle of a load. The note's Cancel stops the search. Called from another thread, the prompts
// open no window: dialogs answer Cancel and the note is not shown.
#include <QPointer>
#include <atomic>
#include <memory>

#include "engine/document_prompts.h"
#include "framework/file_dialogs.h"

class QDialog;
class QObject;
class QWidget;

namespace keq::ui {

class TradeFileMsgDlg;

class GuiDocumentPrompts : public DocumentPrompts {
public:
    // `window`: the owner of the dialogs and the note (the main window).
    explicit GuiDocumentPrompts(QWidget* window = nullptr);
    ~GuiDocumentPrompts() override;

    void setWindow(QWidget* window);

    std::optional<std::string> chooseTradesFile(const std::string& title,
                                                const std::string& defaultExtension,
                                                const std::string& filter,
                                                const std::string& proposedName,
                                                bool mustExist) override;
    bool editTradesFileLayout(const MarketSystem& system, const std::string& path,
                              TextFileFmt& layout, int32_t startFromGiven, Lcid& fileLcid) override;
    std::optional<std::string> chooseSaveFile(const std::string& title,
                                              const std::string& defaultExtension,
                                              const std::string& filter,
                                              const std::string& proposedName) override;
    TradeFileSearchOptions tradeFileSearchOptions() override;
    void tradeFileSearchEnded() override;
    bool tradeFileSearchCancelled() const override;

    // The note, once a search has needed it (nullptr before).
    TradeFileMsgDlg* searchNote() const;
    // A search is running (between tradeFileSearchOptions and
    // tradeFileSearchEnded).
    bool searching() const { return searching_; }

protected:
    // Runs a modal dialog; tests answer it instead.
    virtual int runModal(QDialog& dialog);
    // The per-folder call of a search on the GUI thread: pumps events and
    // shows the note once kTradeFileSearchNoteSeconds have passed.
    void searchVisitedFolder(double elapsedSeconds);

private:
    class InputHold;

    std::optional<std::string> runFileDialog(const std::string& title,
                                             const std::string& defaultExtension,
                                             const std::string& filter,
                                             const std::string& proposedName,
                                             FileDialogStyle style);
    void hideNote();

    QPointer<QWidget> window_;
    QPointer<TradeFileMsgDlg> note_;
    std::unique_ptr<InputHold> hold_;
    bool searching_ = false;
    bool waitCursor_ = false;
    // The note's Cancel: the running search stops at its next folder.
    std::atomic<bool> cancelled_{false};
};

} // namespace keq::ui
