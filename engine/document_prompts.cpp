/*
 * Holds the process-wide prompts object behind a mutex and returns either the installed object or
 * a headless default that is built once. The base DocumentPrompts answers send messages to the
 * message-box service and cancel every dialog. Moved-file searches keep a per-thread count of open
 * scopes, so a Cancel during a nested load makes later searches on that thread skip the folder
 * walks.
 */
#include "engine/document_prompts.h"

#include <mutex>
#include <utility>

#include "trades/shared_functions.h"

namespace keq {

namespace {

// A function-local static is constructed on first call, so it exists before any caller locks it.
std::mutex& PromptsMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<DocumentPrompts>& PromptsSlot()
{
    static std::shared_ptr<DocumentPrompts> slot;
    return slot;
}

// The load in progress on this thread: open scopes, and whether the user
// cancelled one of its searches.
thread_local int tSearchScopes = 0;
thread_local bool tSearchCancelled = false;

} // namespace

MovedFileSearchScope::MovedFileSearchScope()
{
    // Only the outermost scope clears the flag, so a Cancel from an earlier load does not carry
    // into this one.
    if (tSearchScopes++ == 0)
        tSearchCancelled = false;
}

MovedFileSearchScope::~MovedFileSearchScope()
{
    if (--tSearchScopes == 0)
        tSearchCancelled = false;
}

bool SearchMovedFile(DocumentPrompts& prompts, std::string& path, const std::string& documentFolder)
{
    // Default-constructed options are used here, so no folders are walked and no note is shown.
    if (tSearchCancelled)
        return FindTradeFile(path, documentFolder, TradeFileSearchOptions{});
    const bool found = FindTradeFile(path, documentFolder, prompts.tradeFileSearchOptions());
    // A Cancel outside any scope is not remembered, so it cannot affect a later search.
    if (prompts.tradeFileSearchCancelled() && tSearchScopes > 0)
        tSearchCancelled = true;
    prompts.tradeFileSearchEnded();
    return found;
}

int DocumentPrompts::message(const std::string& caption, const std::string& text, int buttons,
                             int icon)
{
    return ShowMessageBox(caption, text, buttons, icon);
}

std::optional<std::string> DocumentPrompts::chooseTradesFile(const std::string&, const std::string&,
                                                             const std::string&, const std::string&,
                                                             bool)
{
    return std::nullopt;
}

bool DocumentPrompts::editTradesFileLayout(const MarketSystem&, const std::string&, TextFileFmt&,
                                           int32_t, Lcid&)
{
    return false;
}

std::optional<std::string> DocumentPrompts::chooseSaveFile(const std::string&, const std::string&,
                                                           const std::string&, const std::string&)
{
    return std::nullopt;
}

TradeFileSearchOptions DocumentPrompts::tradeFileSearchOptions()
{
    TradeFileSearchOptions options;
    options.folders = DefaultTradeFileSearchFolders();
    return options;
}

std::shared_ptr<DocumentPrompts> SetDocumentPrompts(std::shared_ptr<DocumentPrompts> prompts)
{
    std::lock_guard lock(PromptsMutex());
    // After the swap, `prompts` holds the previous object, which is returned.
    std::swap(PromptsSlot(), prompts);
    return prompts;
}

std::shared_ptr<DocumentPrompts> GetDocumentPrompts()
{
    {
        std::lock_guard lock(PromptsMutex());
        if (PromptsSlot())
            return PromptsSlot();
    }
    // Built on first use when nothing is installed, and returned outside the lock.
    static const std::shared_ptr<DocumentPrompts> headless = std::make_shared<DocumentPrompts>();
    return headless;
}

} // namespace keq
