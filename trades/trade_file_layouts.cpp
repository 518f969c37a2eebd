/*
 * Reads and writes named layout files and keeps the loaded ones in a list. FormatLayoutFile and
 * ParseLayoutFile convert between a TextFileFmt and the two-line text, clamping on both sides so a
 * written file reads back unchanged. TradeFileLayouts owns the parallel layouts_/names_ vectors.
 * LoadSettingsFiles rebuilds them from the folder through ReadSettingsFile, and SaveSettingsFile
 * appends to them after a successful write.
 */
#include "trades/trade_file_layouts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/paths.h"
#include "platform/save_file.h"
#include "trades/shared_functions.h"
#include "trades/tokenizer.h"

namespace keq {

namespace {

// A layout file is a few kilobytes at most; anything far larger is not one.
constexpr size_t kMaxLayoutFileBytes = size_t{1} << 20;

// atoi-style conversion; false when the value does not fit in int32.
bool ParseInt32(const std::string& text, int32_t& out)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // The negative limit is 2147483648, so "-2147483648" is accepted while "2147483648" is
    // refused.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                   : int64_t{std::numeric_limits<int32_t>::max()};
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Checking after every digit keeps value at most ten times the limit plus 9, well inside
        // int64. "12abc" gives 12; "" or "abc" gives 0 and true.
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            return false;
    }
    out = static_cast<int32_t>(negative ? -value : value);
    return true;
}

// Up to `count` integers from the fields of the physical line at `lineStart`;
// false when a value is out of range or the line holds fewer fields.
bool ReadLineValues(std::string_view text, size_t lineStart, int count, int32_t* out)
{
    if (count <= 0)
        return true;
    // Fields are counted first, so a short line is refused before any value is parsed. Only commas
    // separate, whatever the layout's own delimiters.
    if (CountLineFields(",", text, lineStart, false) < count)
        return false;
    const size_t end = SkipLogicalLine(text, lineStart, false);
    size_t p = lineStart;
    for (int k = 0; k < count; ++k) {
        if (!ParseInt32(GetFieldText(",", text, p, false), out[k]))
            return false;
        p = NextFieldStartBefore(",", text, p, end);
    }
    return true;
}

bool HasLayoutExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lowered extension must equal ".tradefilefmt", so "A.TradeFileFmt" matches.
    return ext == std::string(".") + kLayoutFileExtension;
}

bool FileHasContent(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A size error counts as no content, which skips the replace question.
    return !ec && size > 0;
}

} // namespace

std::string TradeFileLayoutsFolder(const std::string& documentsFolder)
{
    return JoinPath(JoinPath(documentsFolder, "Quorvane 4"), "File Formats");
}

std::string FormatLayoutFile(const TextFileFmt& layout)
{
    TextFileFmt f(layout);
    f.Clamp();
    std::string text;
    for (int32_t v : {f.skipFirstLines, f.mergeTwoLines, f.tabDelimiter, f.commaDelimiter,
                      f.spaceDelimiter, f.semicolonDelimiter, f.linesToSkip})
        text += std::to_string(v) + ',';
    // With no columns the first line ends here and no second line is written. The default layout
    // gives "0,0,0,1,0,0,0,13" then "10,0,1,2,3,4,5,6,7,8,11,12,13".
    text += std::to_string(f.columnCount) + "\r\n";
    for (int k = 0; k < f.columnCount; ++k) {
        text += std::to_string(f.columnCodes[k]);
        text += k + 1 < f.columnCount ? "," : "\r\n";
    }
    return text;
}

bool ParseLayoutFile(std::string_view bytes, TextFileFmt& out)
{
    const std::string_view text = TokenizerText(bytes);
    if (text.empty())
        return false;

    int32_t head[8];
    if (!ReadLineValues(text, 0, 8, head))
        return false;
    TextFileFmt f;
    f.skipFirstLines = head[0];
    f.mergeTwoLines = head[1];
    f.tabDelimiter = head[2];
    f.commaDelimiter = head[3];
    f.spaceDelimiter = head[4];
    f.semicolonDelimiter = head[5];
    f.linesToSkip = head[6];
    f.columnCount = head[7];
    // Clamping before reading codes bounds the count to 1000, so the read never passes the array.
    f.Clamp();

    // Break runs swallow empty lines, so a blank line between the two lines is skipped.
    const size_t secondLine = SkipLogicalLine(text, 0, false);
    if (!ReadLineValues(text, secondLine, f.columnCount, f.columnCodes.data()))
        return false;
    out = f;
    // The assignment operator copies only the used codes. Copying the whole array also resets
    // out's codes past the count to f's ColSkip.
    out.columnCodes = f.columnCodes;
    return true;
}

TradeFileLayouts::TradeFileLayouts() : TradeFileLayouts(DocumentsFolder())
{
}

TradeFileLayouts::TradeFileLayouts(std::string documentsFolder)
    : documentsFolder_(std::move(documentsFolder))
{
}

std::string TradeFileLayouts::Folder() const
{
    // Without a documents folder the path is empty, and loading then lists nothing.
    return documentsFolder_.empty() ? std::string() : TradeFileLayoutsFolder(documentsFolder_);
}

void TradeFileLayouts::LoadSettingsFiles(std::vector<std::string>& names)
{
    layouts_.clear();
    names_.clear();
    names.clear();
    const std::string folder = Folder();
    if (folder.empty())
        return;

    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    // An iteration error ends the scan quietly, keeping the files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read is not treated as a regular file.
        if (it->is_regular_file(typeError) && HasLayoutExtension(it->path()))
            files.push_back(it->path().string());
    }
    // The full paths share one folder, so this sorts by file name, byte-wise and case-sensitive.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        ReadSettingsFile(file);
    names = names_;
}

bool TradeFileLayouts::ReadSettingsFile(const std::string& path)
{
    std::string bytes;
    // The read is capped at 1 MiB.
    if (!ReadWholeFile(path, bytes, nullptr, kMaxLayoutFileBytes))
        return false;
    TextFileFmt layout;
    if (!ParseLayoutFile(bytes, layout))
        return false;
    layouts_.push_back(layout);
    names_.push_back(GetFileStem(path));
    return true;
}

bool TradeFileLayouts::SaveSettingsFile(const TextFileFmt& current, const AskSaveFileName& ask,
                                        std::string& path, TextFileFmt& written)
{
    // The documents folder is created first. Its failure is the only case reported before the
    // dialog.
    if (documentsFolder_.empty() || !MakeDirectories(documentsFolder_)) {
        ShowMessageBox(kLayoutMessageCaption, "Unable to save settings to My Documents.", MbOk,
                       MbIconExclamation);
        return false;
    }
    const std::string folder = Folder();
    MakeDirectories(folder); // a failure shows when the file is written

    const std::string ext = kLayoutFileExtension;
    SaveFileRequest request;
    request.title = "Save Trade File Format Settings";
    request.defaultExtension = ext;
    request.filter =
        "Trade File Format Settings (*." + ext + ")|*." + ext + "|All Files (*.*)|*.*||";
    request.proposedPath = JoinPath(folder, "FileFormatSettings." + ext);
    // Without a callback nothing is asked, and the call returns false with no message.
    const std::optional<std::string> chosen = ask ? ask(request) : std::nullopt;
    if (!chosen)
        return false;
    // Only the file name of the chosen path is used. An empty name, "." or "..", or one holding a
    // zero byte is refused silently.
    const std::string name = PathFileName(*chosen);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return false;
    const std::string target = JoinPath(folder, name);

    // An existing but empty file is overwritten without asking.
    const bool replacing = FileHasContent(target);
    if (replacing &&
        ShowMessageBox(kLayoutMessageCaption,
                       "Are you sure you want to replace contents of " + name + "?", MbYesNo,
                       MbIconQuestion) != IdYes)
        return false;

    TextFileFmt layout(current);
    // Clamping here makes `written` and the list entry equal to what the file holds.
    layout.Clamp();
    if (!SaveFileAtomically(target, FormatLayoutFile(layout), nullptr)) {
        ShowMessageBox(
            kLayoutMessageCaption,
            replacing
                ? "Saving failed."
                : "Saving failed. Check file permissions and/or close file if currently open.",
            MbOk, MbIconExclamation);
        return false;
    }
    path = target;
    written = layout;
    layouts_.push_back(layout);
    names_.push_back(GetFileStem(target));
    return true;
}

} // namespace keq
