#pragma once
// Small stateless helpers every subsystem uses: the application's message
// box, random integers, the worker count, path splitting, a minimal XML
// element reader, elapsed-time and version text, day and month keys, a
// symbol sort key and the clipboard.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/message_box.h"

namespace keq {

class OleDate;

// Shows a message box through the installed message-box service and returns
// the id of the pressed button (IdOk, IdCancel, IdYes, IdNo). `buttons` and
// `icon` take the MessageBoxButtons / MessageBoxIcon values.
int ShowMessageBox(const std::string& caption, const std::string& text, int buttons, int icon);
// The same with the application's caption "KEQ".
int ShowMessageBox(const std::string& text, int buttons = MbOk, int icon = MbIconExclamation);

// A random integer in low..high from one value r of the calling thread's
// C-runtime rand():
//   x = r / 32767 * ((high + 0.499999) - (low - 0.5)) + (low - 0.5)
//   v = floor(x) when the first decimal of x is below 5, else ceil(x)
// clamped to low..high.
int32_t RandomInt(int32_t low, int32_t high);

// Number of worker threads to start: the logical processors, 1 to 512.
int GetLogicalProcessorCount();

// Paths may come from Windows documents, so '\' and '/' both separate.
// Lower-cased (ASCII) text after the last '.' anywhere in the path; "" when
// there is no '.'.
std::string GetFileExtension(std::string_view path);
// Text after the last separator; the whole path when there is none.
std::string GetFileName(std::string_view path);
// The file name up to, not including, its last '.'; the whole name when it
// has no '.'.
std::string GetFileStem(std::string_view path);
// The path up to and including its last separator; "" when there is none.
std::string GetFolderPath(std::string_view path);

// Text of the element whose opening tag "<name>" starts at `position` in the
// 8-bit (Windows-1252) `text`, up to the next "</" anywhere after the tag (or
// the end of the text), as UTF-8. Nested elements are not recognised.
// position == npos (no element) or past the end gives "".
std::string GetXmlElementText(std::string_view text, std::size_t position, std::string_view name);

// Elapsed time such as "3 days 4 hours", "2 hours 5 min" or "59 sec" for a
// span in days, rounded to the second (half a second away from zero).
std::string FormatElapsedTime(double spanDays);

// The first three decimal digits of a document version, dotted:
// 35001 -> "3.5.0", 40000 -> "4.0.0".
std::string FormatVersion(int32_t version);

// year * 10000 + month * 100 + day; every part -1 for a date that is not
// valid (so -10101).
int32_t DateToYmd(const OleDate& date);
// year * 100 + month; -101 for a date that is not valid.
int32_t DateToYm(const OleDate& date);
// Days of the month the date lies in; 0 for a date that is not valid.
int DaysInMonth(const OleDate& date);

// Sort key of a symbol from its first three characters (case-insensitive):
// sum of (letter index + 1) * 27^(2 - j) for the letters a..z at position j;
// other characters add nothing but take their position. "abc" -> 786.
int32_t SymbolSortKey(std::string_view text);

// The clipboard, installed by the GUI. It receives Unicode text (UTF-8) and
// puts it on the system clipboard as text; nothing is narrowed.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // False when the clipboard could not be taken.
    virtual bool setText(const std::string& utf8) = 0;
};

// Installs the service for the process (nullptr removes it) and returns the
// previous one.
std::shared_ptr<ClipboardService> SetClipboardService(std::shared_ptr<ClipboardService> service);
std::shared_ptr<ClipboardService> GetClipboardService();

// Puts `text` on the clipboard. A trailing NUL is not part of the text; empty
// text, a missing service or a busy clipboard do nothing and report nothing.
void CopyTextToClipboard(std::string_view text);

} // namespace keq
