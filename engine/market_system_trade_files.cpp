// The market system's side of its trade file: reading it, writing it back,
// and letting the user choose one. The work is done by the trade-file
// functions below the engine; these wrappers hand them the system's own
// link, layout and locale and ask the user through DocumentPrompts.
#include "engine/market_system.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/document_prompts.h"
#include "trades/shared_functions.h"
#include "trades/trade_text_reader.h"
#include "trades/trade_text_writer.h"
#include "trades/xml_trade_reader.h"

namespace keq {

namespace {

constexpr char kCantOpenChosenText[] =
    "Can't open selected file. Please try again or select another file.";
constexpr char kEmptyXmlText[] =
    "Sorry. An empty xml file cannot be used as a data source. Please select another file.";

// Opens `path` for reading, creating it when missing and never truncating
// it, and reports its size. Only a regular file counts: a device or pipe
// named by the user could block the program or never end.
bool OpenForChoosing(const std::string& path, std::uintmax_t& size)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return false;
    if (!fs::exists(status)) {
        std::ofstream create(path, std::ios::binary | std::ios::app);
        if (!create)
            return false;
        create.close();
        status = fs::status(path, ec);
        if (ec)
            return false;
    }
    if (!fs::is_regular_file(status))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    size = fs::file_size(path, ec);
    return !ec;
}

} // namespace

int32_t MarketSystem::ReadTradesFile(const std::string& path, const TextFileFmt& layout,
                                     int32_t replace, int32_t quiet)
{
    return keq::ReadTradesFile(*this, path, layout, replace, quiet);
}

int32_t MarketSystem::ReadXmlTrades(const std::string& path, int32_t replace, int32_t quiet)
{
    return keq::ReadXmlTrades(*this, path, replace, quiet);
}

int32_t MarketSystem::SaveTradesFile(const std::string& documentFolder)
{
    TradeFileLink link;
    link.path = tradesFilePath;
    link.tradesLinked = tradesFromFile;
    link.layout = tradesFileFormat;
    link.fileLcid = fileLcid;
    link.documentFolder = documentFolder;
    const std::shared_ptr<DocumentPrompts> prompts = GetDocumentPrompts();
    const int result = keq::SaveTradesFile(link, sequence, *prompts);
    tradesFilePath = link.path;
    tradesFromFile = link.tradesLinked;
    tradesFileFormat = link.layout;
    return result;
}

// 1. The path is emptied and the file dialog asked (an open dialog for an
//    existing file with openStyle, else a save-style one); Cancel gives 0.
// 2. The file is opened for reading, created when missing, never
//    truncated; failing that, a message and 0.
// 3. path = the chosen file.
// 4. A file with content (hasContent 1): an XML list takes the default
//    layout and gives 1; any other file goes through the Trades File Format
//    dialog, whose OK stores its layout and file locale and gives 1, Cancel 0.
// 5. An empty file (hasContent 0) takes the default layout; an empty XML
//    list is refused with a message (0), any other file gives 1.
int32_t MarketSystem::ChooseTradesFile(std::string& path, TextFileFmt& layout,
                                       int32_t startFromGiven, int32_t openStyle,
                                       int32_t& hasContent)
{
    const std::shared_ptr<DocumentPrompts> prompts = GetDocumentPrompts();
    path.clear();
    const std::optional<std::string> chosen = prompts->chooseTradesFile(
        kChooseTradesFileTitle, kChooseTradesFileExtension, kChooseTradesFileFilter,
        kChooseTradesFileProposedName, openStyle != 0);
    if (!chosen || chosen->empty())
        return 0;

    std::uintmax_t size = 0;
    if (!OpenForChoosing(*chosen, size)) {
        prompts->message(kChooseTradesFileTitle, kCantOpenChosenText, MbOk, MbIconExclamation);
        return 0;
    }
    path = *chosen;
    const bool isXml = GetFileExtension(path) == "xml";

    if (size > 0) {
        hasContent = 1;
        if (isXml) {
            layout.SetDefault();
            return 1;
        }
        TextFileFmt edited = layout;
        Lcid lcid = fileLcid;
        if (!prompts->editTradesFileLayout(*this, path, edited, startFromGiven, lcid))
            return 0;
        layout = edited;
        fileLcid = lcid;
        return 1;
    }

    hasContent = 0;
    layout.SetDefault();
    if (isXml) {
        prompts->message(kChooseTradesFileTitle, kEmptyXmlText, MbOk, MbIconExclamation);
        return 0;
    }
    return 1;
}

} // namespace keq
