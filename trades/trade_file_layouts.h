#pragma once
// Column layouts the user saved under a name, to pick again from the
// presets of the trade-file layout dialog. Each is a small text file with
// the extension "tradefilefmt" in "Quorvane 4/File Formats" under the
// user's documents folder, holding two CR LF-terminated lines of decimal
// integers separated by commas:
//   skipFirstLines,mergeTwoLines,tabDelimiter,commaDelimiter,
//   spaceDelimiter,semicolonDelimiter,linesToSkip,columnCount
//   code0,code1,...          (absent when columnCount is 0)
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trades/text_file_fmt.h"

namespace keq {

inline constexpr const char* kLayoutFileExtension = "tradefilefmt";
inline constexpr const char* kLayoutMessageCaption = "Trade File Format Settings";

// <documentsFolder>/Quorvane 4/File Formats
std::string TradeFileLayoutsFolder(const std::string& documentsFolder);

// The file text of a layout, clamped as it would be read back.
std::string FormatLayoutFile(const TextFileFmt& layout);
// Reads a layout file's bytes into `out` (starting from the empty layout).
// Values follow the C runtime's atoi: leading blanks and a sign, digits up
// to the first other character, 0 for text that is not a number. Refused:
// an empty text, a value outside the int32 range, fewer than eight values
// on the first line, or fewer codes on the second line than the column
// count. Accepted values are clamped (TextFileFmt::Clamp), so a count above
// 1000 keeps the first 1000 codes.
bool ParseLayoutFile(std::string_view bytes, TextFileFmt& out);

// What the save dialog needs to ask for a file name.
struct SaveFileRequest {
    std::string title;
    std::string defaultExtension;
    std::string filter; // "Description (*.ext)|*.ext|...||"
    std::string proposedPath;
};
// Asks the user for a file name; nullopt when the user cancelled.
using AskSaveFileName = std::function<std::optional<std::string>(const SaveFileRequest&)>;

// The saved layouts and their names, kept in step: entry i of one belongs to
// entry i of the other.
class TradeFileLayouts {
public:
    // Layouts live under `documentsFolder` (DocumentsFolder() by default).
    TradeFileLayouts();
    explicit TradeFileLayouts(std::string documentsFolder);

    // Replaces the list by every readable "*.tradefilefmt" file of the
    // layouts folder (extension matched without regard to case), in file
    // name order; `names` receives their names without folder and extension.
    // Files that are refused are not listed.
    void LoadSettingsFiles(std::vector<std::string>& names);
    // Reads one file; when accepted appends its layout (with the file's name)
    // and returns true.
    bool ReadSettingsFile(const std::string& path);
    // Writes `current` to a file the user names through `ask`, always in the
    // layouts folder (a folder chosen in the dialog is not used). Asks before
    // replacing a file that has content. Reports failures in message boxes
    // (caption "Trade File Format Settings"). On success `path` holds the
    // file's full path, `written` the layout as written (clamped), and both
    // are appended to the list.
    bool SaveSettingsFile(const TextFileFmt& current, const AskSaveFileName& ask, std::string& path,
                          TextFileFmt& written);

    std::string Folder() const;
    const std::vector<TextFileFmt>& Layouts() const { return layouts_; }
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::string documentsFolder_;
    std::vector<TextFileFmt> layouts_;
    std::vector<std::string> names_;
};

} // namespace keq
