/*
 * Implements the shared helpers over the platform layer. Message boxes pass straight to the
 * platform call, random integers round one C-runtime rand() value, path helpers split on either
 * separator, and date keys come from the date's parts. The only shared state is the clipboard
 * service, held in a function-local pointer behind a function-local mutex. Setting swaps it under
 * the lock and getting copies it under the lock, so a caller holding a copy keeps its service
 * alive while another thread replaces it.
 */
#include "trades/shared_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/codec_1252.h"
#include "platform/crt_random.h"
#include "platform/ole_date.h"
#include "platform/system_info.h"

namespace keq {

namespace {

constexpr char kAppCaption[] = "KEQ";
constexpr int kMaxWorkers = 512;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Scans from the end, so the result is the last '\' or '/'; npos tells callers there is no folder
// part.
std::size_t LastSeparator(std::string_view path)
{
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

// Function-local statics are built on first use, so the lock and the slot exist before any caller,
// whatever order static initialisation runs in.
std::mutex& ClipboardMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<ClipboardService>& ClipboardSlot()
{
    static std::shared_ptr<ClipboardService> service;
    return service;
}

} // namespace

int ShowMessageBox(const std::string& caption, const std::string& text, int buttons, int icon)
{
    return PlatformMessageBox(caption, text, buttons, icon);
}

int ShowMessageBox(const std::string& text, int buttons, int icon)
{
    return PlatformMessageBox(kAppCaption, text, buttons, icon);
}

int32_t RandomInt(int32_t low, int32_t high)
{
    const double r = CrtRand();
    // Worked example: low 1, high 5, r = 16384 gives x = 16384 / 32767 × 4.999999 + 0.5 ≈ 3.00007,
    // whose first decimal 0 picks floor, so 3.
    const double x = r / kCrtRandMax * ((high + 0.499999) - (low - 0.5)) + (low - 0.5);
    const double whole = std::trunc(x);
    const int firstDecimal = static_cast<int>(std::trunc(10.0 * (x - whole)));
    // Rounding looks only at the first decimal: x = 2.47 has first decimal 4 and gives 2, and x =
    // 2.5 gives 3.
    const double v = firstDecimal < 5 ? std::floor(x) : std::ceil(x);
    if (v < low)
        return low;
    if (v > high)
        return high;
    return static_cast<int32_t>(v);
}

int GetLogicalProcessorCount()
{
    // A platform count of 0 or less still starts one worker.
    return std::clamp(LogicalProcessorCount(), 1, kMaxWorkers);
}

std::string GetFileExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string ext(path.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string GetFileName(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string GetFileStem(std::string_view path)
{
    std::string name = GetFileName(path);
    // Only the file name is searched, so a dot in a folder never cuts: "a.b/c.tar.gz" gives
    // "c.tar".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string GetFolderPath(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    if (sep == std::string_view::npos)
        return {};
    return std::string(path.substr(0, sep + 1));
}

std::string GetXmlElementText(std::string_view text, std::size_t position, std::string_view name)
{
    if (position == std::string_view::npos || position >= text.size())
        return {};
    // The body begins after '<', the name and '>', so name.size() + 2 past the tag: for
    // "<sym>ES</sym>" at 0, start is 5, "</" is found at 7 and the text is "ES".
    const std::size_t start = position + name.size() + 2;
    if (start >= text.size())
        return {};
    const std::size_t end = text.find("</", start);
    const std::string_view body =
        end == std::string_view::npos ? text.substr(start) : text.substr(start, end - start);
    return DecodeWindows1252(body);
}

std::string FormatElapsedTime(double spanDays)
{
    const double half = OleDate::kHalfSecond;
    const double rounded = spanDays >= 0.0 ? spanDays + half : spanDays - half;
    // Every part and total comes from one truncated second count, so the
    // tests below can never disagree with the parts they print.
    const double seconds = std::trunc(rounded * 86400.0);
    // A non-finite or huge span counts as 0 and prints "0 sec", keeping the conversion inside long
    // long.
    const long long total =
        std::isfinite(seconds) && std::fabs(seconds) < 9.0e15 ? static_cast<long long>(seconds) : 0;
    // Worked example: 90061 seconds gives 1 whole day, 25 total hours, hours 1, minutes 1, secs 1,
    // printed "1 days 1 hours".
    const long long wholeDays = total / 86400;
    const long long totalHours = total / 3600;
    const long long totalMinutes = total / 60;
    const int hours = static_cast<int>(totalHours % 24);
    const int minutes = static_cast<int>(totalMinutes % 60);
    const int secs = static_cast<int>(total % 60);

    char buf[96];
    if (wholeDays >= 365) {
        // Years are 365.25 days: 800 days gives 2 years and 800 - 730.5 = 69.5, truncated to 69
        // days.
        const long long years = static_cast<long long>(wholeDays / 365.25);
        const long long days = static_cast<long long>(wholeDays - years * 365.25);
        std::snprintf(buf, sizeof buf, "%lld years %lld days", years, days);
    } else if (totalHours >= 24) {
        // When the second unit is zero the next smaller one is shown instead, so 2 days 0 hours 30
        // min prints "2 days 30 min".
        if (hours != 0)
            std::snprintf(buf, sizeof buf, "%lld days %d hours", wholeDays, hours);
        else
            std::snprintf(buf, sizeof buf, "%lld days %d min", wholeDays, minutes);
    } else if (totalMinutes >= 60) {
        if (minutes != 0)
            std::snprintf(buf, sizeof buf, "%d hours %d min", hours, minutes);
        else
            std::snprintf(buf, sizeof buf, "%d hours %d sec", hours, secs);
    } else if (total >= 60) {
        std::snprintf(buf, sizeof buf, "%d min %d sec", minutes, secs);
    } else {
        std::snprintf(buf, sizeof buf, "%d sec", secs);
    }
    return buf;
}

std::string FormatVersion(int32_t version)
{
    if (version <= 0)
        return "0.0.0";
    // d = floor(log10(version)), counted exactly.
    int d = 0;
    for (int32_t v = version; v >= 10; v /= 10)
        ++d;
    std::string out;
    double rest = version;
    int digit = 0;
    // Each pass removes the previous digit at its place value and takes the next: 35001 has d = 4,
    // giving 3, then rest 5001 gives 5, then rest 1 gives 0. A one-digit version such as 7 gives
    // "7.0.0".
    for (int i = 0; i < 3; ++i, --d) {
        rest -= std::pow(10.0, d + 1) * digit;
        digit = static_cast<int>(std::trunc(rest / std::pow(10.0, d)));
        out += std::to_string(digit);
        if (i < 2)
            out += '.';
    }
    return out;
}

int32_t DateToYmd(const OleDate& date)
{
    DateParts p;
    if (!date.parts(p))
        return -1 * 10000 - 100 - 1;
    return p.year * 10000 + p.month * 100 + p.day;
}

int32_t DateToYm(const OleDate& date)
{
    DateParts p;
    if (!date.parts(p))
        return -1 * 100 - 1;
    return p.year * 100 + p.month;
}

int DaysInMonth(const OleDate& date)
{
    DateParts p;
    if (!date.parts(p))
        return 0;
    return DaysInMonthOf(p.year, p.month);
}

int32_t SymbolSortKey(std::string_view text)
{
    static constexpr int32_t kWeight[3] = {729, 27, 1};
    int32_t key = 0;
    int position = -1;
    for (unsigned char c : text) {
        // Skipping bytes of the form 10xxxxxx makes a multi-byte UTF-8 character take one
        // position: in "ÄB" the Ä takes position 0 and adds nothing, B adds 2 × 27 = 54.
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte of the character before
        if (++position >= 3)
            break;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c >= 'a' && c <= 'z')
            key += (c - 'a' + 1) * kWeight[position];
    }
    return key;
}

std::shared_ptr<ClipboardService> SetClipboardService(std::shared_ptr<ClipboardService> service)
{
    std::lock_guard lock(ClipboardMutex());
    // The previous service goes back to the caller, so its release happens after the lock is let
    // go.
    std::swap(ClipboardSlot(), service);
    return service;
}

std::shared_ptr<ClipboardService> GetClipboardService()
{
    std::lock_guard lock(ClipboardMutex());
    // Returns a copy, so the service outlives a concurrent replacement for as long as the caller
    // holds it.
    return ClipboardSlot();
}

void CopyTextToClipboard(std::string_view text)
{
    // Only one trailing NUL is dropped: "ab\0" copies "ab", and "\0" alone copies nothing.
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    if (text.empty())
        return;
    // The result of setText is not checked.
    if (auto service = GetClipboardService())
        service->setText(std::string(text));
}

} // namespace keq
