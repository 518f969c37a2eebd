/*
 * Looks for a file by its bare name: first at the stored path, then beside the document, then
 * depth first below each of a list of folders. One Searcher serves a whole search and carries its
 * clock, its stop state and the (device, inode) pairs of every folder it has entered. Because of
 * that shared set, a folder reached from an earlier start folder is skipped when a later start
 * folder leads to it again. In each folder, Enter first reports the folder to the caller, then
 * checks the cancel flag and the time limit, then looks for the file, and only then lists the
 * sub-folders. Once the search has stopped, any later Search call returns false at once.
 */
#include "trades/trade_file_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <system_error>
#include <utility>

#include "platform/paths.h"

namespace keq {

namespace {

// Only an absolute value, one starting with '/', is taken; a variable that is unset, empty or
// relative gives "", which callers treat as absent.
std::string EnvFolder(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : std::string();
}

// Sub-folders of `folder` that are real folders, not links to one, by name.
std::vector<std::string> ListSubfolders(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // An error while reading the folder ends the listing quietly, so the folder counts as having
    // no further sub-folders.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // symlink_status reports a link as a link, so a link to a folder is never listed and never
        // entered.
        const fs::file_status st = it->symlink_status(typeError);
        if (!typeError && fs::is_directory(st))
            names.push_back(it->path().filename().string());
    }
    // Sorting makes the visiting order follow the names, not the order the folder returns them in.
    std::sort(names.begin(), names.end());
    return names;
}

// One search: its clock, its stop state and the folders it has entered.
class Searcher {
public:
    Searcher(const TradeFileSearchOptions& options, std::string fileName)
        : options_(options), fileName_(std::move(fileName)),
          start_(std::chrono::steady_clock::now())
    {
    }

    bool stopped() const { return stopped_; }

    // Depth first below `root`, without recursion so that deep trees cannot
    // exhaust the stack.
    bool Search(const std::string& root, std::string& foundIn)
    {
        if (stopped_ || !MarkVisited(root))
            return false;
        std::vector<Frame> stack;
        int r = Enter(root, stack, foundIn);
        // The top frame's reference is used only before Enter, since Enter's push_back may move
        // the stack.
        while (r == kGoOn && !stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.subfolders.size()) {
                stack.pop_back();
                continue;
            }
            // next moves on before the sub-folder is entered, so the frame resumes with the
            // following name once the sub-folder's frame is popped.
            std::string sub = JoinPath(top.folder, top.subfolders[top.next++]);
            if (MarkVisited(sub))
                r = Enter(sub, stack, foundIn);
        }
        return r == kFound;
    }

private:
    struct Frame {
        std::string folder;
        std::vector<std::string> subfolders;
        size_t next = 0;
    };
    static constexpr int kGoOn = 0, kFound = 1, kStop = 2;

    double Elapsed() const
    {
        if (options_.elapsed)
            return options_.elapsed();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    int Enter(const std::string& folder, std::vector<Frame>& stack, std::string& foundIn)
    {
        if (options_.onFolder)
            options_.onFolder(folder, Elapsed());
        // Checked before the file test, so the limit wins over a late find: with a limit of 20 and
        // Elapsed at 20.5, the search stops even if the file is there.
        if ((options_.cancel && options_.cancel->load()) || Elapsed() > options_.timeLimitSeconds) {
            stopped_ = true;
            return kStop;
        }
        if (FileExists(JoinPath(folder, fileName_))) {
            foundIn = folder;
            return kFound;
        }
        stack.push_back(Frame{folder, ListSubfolders(folder), 0});
        return kGoOn;
    }

    // False for a folder already entered (by another name, a bind mount or
    // an overlapping start folder) or one that cannot be examined.
    bool MarkVisited(const std::string& folder)
    {
        // stat follows links, so a start folder given as a link is identified by the folder it
        // points to.
        struct stat st { };
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        // emplace returns false for a pair already in the set, which is how a repeated folder is
        // refused.
        return visited_.emplace(st.st_dev, st.st_ino).second;
    }

    const TradeFileSearchOptions& options_;
    const std::string fileName_;
    const std::chrono::steady_clock::time_point start_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    bool stopped_ = false;
};

} // namespace

std::vector<std::string> DefaultTradeFileSearchFolders()
{
    const std::string home = EnvFolder("HOME");
    std::vector<std::string> folders;
    if (!home.empty())
        folders.push_back(JoinPath(home, "Desktop"));
    folders.push_back(DocumentsFolder());
    std::string data = EnvFolder("XDG_DATA_HOME");
    std::string config = EnvFolder("XDG_CONFIG_HOME");
    if (data.empty() && !home.empty())
        data = JoinPath(home, ".local/share");
    if (config.empty() && !home.empty())
        config = JoinPath(home, ".config");
    for (std::string* f : {&data, &config})
        if (!f->empty())
            folders.push_back(*f);
    // Home comes last; its Desktop and data sub-folders were already entered, so they are skipped
    // there.
    if (!home.empty())
        folders.push_back(home);
    return folders;
}

std::string BareTradeFileName(const std::string& path)
{
    std::string name = PathFileName(path);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return name;
}

bool FindTradeFile(std::string& path, const std::string& documentFolder,
                   const TradeFileSearchOptions& options)
{
    // A path holding a zero byte skips the existence test, since a C call would see only the text
    // before that byte.
    if (path.find('\0') == std::string::npos && FileExists(path))
        return true;
    const std::string name = BareTradeFileName(path);
    if (name.empty())
        return false;
    if (!documentFolder.empty()) {
        std::string beside = JoinPath(documentFolder, name);
        if (FileExists(beside)) {
            path = std::move(beside);
            return true;
        }
    }
    Searcher searcher(options, name);
    for (const std::string& folder : options.folders) {
        if (folder.empty() || !IsDirectory(folder))
            continue;
        std::string found;
        if (searcher.Search(folder, found)) {
            path = JoinPath(found, name);
            return true;
        }
        // Not finding the file only moves on to the next folder; a timeout or cancel ends the
        // whole search.
        if (searcher.stopped())
            break;
    }
    return false;
}

bool SearchFolderForFile(const std::string& fileName, std::string& folder,
                         const TradeFileSearchOptions& options)
{
    // The name must be bare: "x/y.csv" gives "y.csv", which differs from the name, so the call
    // returns false.
    if (fileName.empty() || BareTradeFileName(fileName) != fileName)
        return false;
    Searcher searcher(options, fileName);
    std::string found;
    if (!searcher.Search(folder, found))
        return false;
    folder = std::move(found);
    return true;
}

} // namespace keq
