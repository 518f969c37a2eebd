#pragma once
// Finding a linked trade file that is no longer where its document says:
// beside the document first, then depth first through a list of the user's
// folders, for at most 20 seconds. No window of its own: the caller gets a
// call per visited folder (to keep its window alive, or to show a "Trade
// File Search" note once the search runs longer than 3 seconds) and may
// cancel through a flag.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace keq {

struct TradeFileSearchOptions {
    // Searched in this order after the document's folder; empty entries and
    // entries that are not folders are skipped.
    std::vector<std::string> folders;
    // The search gives up once this many seconds have passed since it began.
    double timeLimitSeconds = 20.0;
    // Called on the searching thread before each folder is looked into, with
    // that folder and the seconds since the search began.
    std::function<void(const std::string& folder, double elapsedSeconds)> onFolder;
    // When set (from any thread), the search stops and reports not found.
    const std::atomic<bool>* cancel = nullptr;
    // Seconds since the search began; a steady clock when empty.
    std::function<double()> elapsed;
};

// Seconds after which a caller shows its "Trade File Search" note.
constexpr double kTradeFileSearchNoteSeconds = 3.0;

// The folders searched by default, in order: the desktop, the documents
// folder, the user's data and configuration folders, then the home folder
// (whose other sub-folders come last; folders already searched are not
// searched again).
std::vector<std::string> DefaultTradeFileSearchFolders();

// The name to look for: the part of a stored path after its last '\' or
// '/'; "" when that is not a usable file name ("", ".", "..", or holding a
// zero byte), so a path from a document can never lead the search outside
// the folders it is given.
std::string BareTradeFileName(const std::string& path);

// True when the file was found; `path` then holds where. Unchanged `path`
// when it names an existing file; otherwise its bare name is looked for
// beside the document (`documentFolder`), then in the option folders. Not
// found, timed out or cancelled: false and `path` unchanged.
bool FindTradeFile(std::string& path, const std::string& documentFolder,
                   const TradeFileSearchOptions& options);

// True when `fileName` (a bare name) exists in `folder` or any folder below
// it; `folder` then holds the folder it is in. Symbolic links to folders are
// not followed and no folder is entered twice.
bool SearchFolderForFile(const std::string& fileName, std::string& folder,
                         const TradeFileSearchOptions& options);

} // namespace keq
