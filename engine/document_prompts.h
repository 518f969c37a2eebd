#pragma once
// What a market-system document asks of the user while it is loaded or
// saved: the messages of the load, the choice of a replacement trade file
// (a file dialog, then the Trades File Format dialog), the save-file dialog
// of the trade-file writer, and the search for a moved trade file (which
// folders, and the "Trade File Search" note while it runs).
//
// The GUI installs one object for the process; tests install scripted
// answers. With none installed a headless default answers: messages go to
// the message-box service, every dialog is cancelled, and the search walks
// the default folders with no note.
//
// Also here: the results of loading a market-system record and the texts
// the document layer shows for them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/locale_info.h"
#include "trades/text_file_fmt.h"
#include "trades/trade_file_search.h"
#include "trades/trade_text_writer.h"

namespace keq {

class MarketSystem;

// Results of MarketSystem::Serialize on a loading archive. Only a record
// that was read returns kDocumentRead; the caller of any other result
// shows the matching text below and binds no document to the file.
enum DocumentReadResult : int32_t {
    kDocumentRefused = -1, // version outside 10000..40000 (nothing was read), or a
                           // portfolio beyond the limit of one trade list
    kDocumentDamaged = 0,  // truncated or inconsistent; reading stopped
    kDocumentRead = 1,
    // Storing only: the trades had to be written to their file and were not
    // (the reason has been told); nothing of the record may be written.
    kDocumentTradesNotStored = 2,
};

// Lowest and highest document version a load accepts.
constexpr int32_t kOldestDocumentVersion = 10000;
constexpr int32_t kCurrentDocumentVersion = 40000;

inline constexpr const char* kDocumentVersionRefusedText =
    "Data not read. Incompatible file or version.";
inline constexpr const char* kDocumentDamagedText = "Data not read. Incompatible file contents.";

// The file dialog of MarketSystem::ChooseTradesFile.
inline constexpr const char* kChooseTradesFileTitle = "Select File of Trade Data";
inline constexpr const char* kChooseTradesFileExtension = "csv";
inline constexpr const char* kChooseTradesFileProposedName = ".csv";
inline constexpr const char* kChooseTradesFileFilter =
    "Comma Separated Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|xml Files (*.xml)|*.xml|All "
    "Files (*.*)|*.*||";

class DocumentPrompts : public TradeFilePrompts {
public:
    ~DocumentPrompts() override = default;

    // A message box of the document load; returns the pressed button's id.
    // The default shows it through the message-box service (as the trade
    // readers and the writer do for their own messages).
    virtual int message(const std::string& caption, const std::string& text, int buttons, int icon);

    // The file dialog for a trade file. mustExist: an open dialog that
    // takes only an existing file; otherwise a save-style dialog in which a
    // new name may be typed. `filter` is in the Windows form
    // "Name (*.ext)|*.ext|...||". The chosen path, or nothing when the user
    // cancelled. Default: cancelled.
    virtual std::optional<std::string>
    chooseTradesFile(const std::string& title, const std::string& defaultExtension,
                     const std::string& filter, const std::string& proposedName, bool mustExist);

    // The Trades File Format dialog on the text file `path` of `system`.
    // startFromGiven: start from `layout` instead of the dialog's own guess.
    // OK returns true with the dialog's layout in `layout` and its locale in
    // `fileLcid`; Cancel returns false and changes neither. Default: Cancel.
    virtual bool editTradesFileLayout(const MarketSystem& system, const std::string& path,
                                      TextFileFmt& layout, int32_t startFromGiven, Lcid& fileLcid);

    // The writer's save-file dialog (TradeFilePrompts). Default: cancelled.
    std::optional<std::string> chooseSaveFile(const std::string& title,
                                              const std::string& defaultExtension,
                                              const std::string& filter,
                                              const std::string& proposedName) override;

    // How the moved-file search runs: its folders, its time limit, and the
    // per-folder call in which the GUI keeps its window alive and shows the
    // "Trade File Search" note once kTradeFileSearchNoteSeconds have passed.
    // Default: DefaultTradeFileSearchFolders(), 20 seconds, no call.
    virtual TradeFileSearchOptions tradeFileSearchOptions();
    // The search has returned, found or not: the note, when shown, goes.
    virtual void tradeFileSearchEnded() { }
    // The user cancelled the search that ran last (before
    // tradeFileSearchEnded). Default: never.
    virtual bool tradeFileSearchCancelled() const { return false; }
};

// Looks for a moved file as FindTradeFile does, with the installed search
// options and note. Inside a MovedFileSearchScope in which the user has
// cancelled a search, only the stored path and the document's folder are
// looked at: no folders are walked and no note is shown.
bool SearchMovedFile(DocumentPrompts& prompts, std::string& path,
                     const std::string& documentFolder);

// A load that reads several documents (a portfolio's members, each of which
// may search for its trade file): one Cancel of the search note stops the
// folder walks for the rest of the load. Scopes on one thread nest; the
// outermost one ends the load.
class MovedFileSearchScope {
public:
    MovedFileSearchScope();
    ~MovedFileSearchScope();
    MovedFileSearchScope(const MovedFileSearchScope&) = delete;
    MovedFileSearchScope& operator=(const MovedFileSearchScope&) = delete;
};

// Installs the prompts for the process (nullptr puts the headless default
// back) and returns the previous ones.
std::shared_ptr<DocumentPrompts> SetDocumentPrompts(std::shared_ptr<DocumentPrompts> prompts);
// The installed prompts, or the headless default; never null.
std::shared_ptr<DocumentPrompts> GetDocumentPrompts();

// Installs prompts for the lifetime of the object and puts the previous
// ones back afterwards.
class ScopedDocumentPrompts {
public:
    explicit ScopedDocumentPrompts(std::shared_ptr<DocumentPrompts> prompts)
        : previous_(SetDocumentPrompts(std::move(prompts)))
    {
    }
    ~ScopedDocumentPrompts() { SetDocumentPrompts(std::move(previous_)); }
    ScopedDocumentPrompts(const ScopedDocumentPrompts&) = delete;
    ScopedDocumentPrompts& operator=(const ScopedDocumentPrompts&) = delete;

private:
    std::shared_ptr<DocumentPrompts> previous_;
};

} // namespace keq
