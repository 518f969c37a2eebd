#include "trades/tokenizer.h"

#include <cstdint>
#include <cstring>

#include "platform/codec_1252.h"

namespace keq {

namespace {

// Membership test for a small character set; the zero byte is never a
// member because it ends the text.
class CharSet {
public:
    explicit CharSet(std::string_view chars)
    {
        for (char c : chars) {
            const auto u = static_cast<unsigned char>(c);
            if (u != 0)
                bits_[u >> 6] |= uint64_t{1} << (u & 63);
        }
    }
    bool has(char c) const
    {
        const auto u = static_cast<unsigned char>(c);
        return (bits_[u >> 6] >> (u & 63)) & 1;
    }

private:
    uint64_t bits_[4] = {0, 0, 0, 0};
};

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// True at the end of the text: past the view or on a zero byte.
bool AtEnd(std::string_view text, size_t p)
{
    return p >= text.size() || text[p] == '\0';
}

size_t Clip(std::string_view text, size_t p)
{
    return p > text.size() ? text.size() : p;
}

size_t SkipBreakRun(std::string_view text, size_t p)
{
    while (!AtEnd(text, p) && IsBreak(text[p]))
        ++p;
    return p;
}

size_t SkipPhysicalLine(std::string_view text, size_t p)
{
    while (!AtEnd(text, p) && !IsBreak(text[p]))
        ++p;
    return SkipBreakRun(text, p);
}

} // namespace

std::string_view TokenizerText(std::string_view bytes)
{
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (!zero)
        return bytes;
    return bytes.substr(0, static_cast<const char*>(zero) - bytes.data());
}

size_t SkipLogicalLine(std::string_view text, size_t pos, bool merge)
{
    size_t p = SkipPhysicalLine(text, Clip(text, pos));
    if (merge)
        p = SkipPhysicalLine(text, p);
    return p;
}

size_t NextFieldStartBefore(std::string_view delimiters, std::string_view text, size_t pos,
                            size_t lineEnd)
{
    const CharSet delim(delimiters);
    const size_t end = Clip(text, lineEnd);
    size_t p = Clip(text, pos);

    // A separator right at the start closes an empty field.
    if (p < end && !AtEnd(text, p) && (delim.has(text[p]) || IsBreak(text[p])))
        return p + 1;

    while (p < end && !AtEnd(text, p) && IsBreak(text[p]))
        ++p;

    bool quoted = false;
    while (p < end && !AtEnd(text, p)) {
        const char c = text[p];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (delim.has(c) || IsBreak(c)))
            break;
        ++p;
    }

    if (p < end && !AtEnd(text, p) && delim.has(text[p]))
        return p + 1;
    // On a line break: in a merged line the next field starts on the
    // second physical line; otherwise this reaches the end of the line.
    while (p < end && !AtEnd(text, p) && IsBreak(text[p]))
        ++p;
    return p;
}

size_t NextFieldStart(std::string_view delimiters, std::string_view text, size_t pos,
                      size_t lineStart, bool merge)
{
    return NextFieldStartBefore(delimiters, text, pos, SkipLogicalLine(text, lineStart, merge));
}

int CountLineFields(std::string_view delimiters, std::string_view text, size_t lineStart,
                    bool merge)
{
    size_t p = Clip(text, lineStart);
    if (AtEnd(text, p))
        return 0;
    const size_t end = SkipLogicalLine(text, p, merge);
    int count = 0;
    do {
        p = NextFieldStartBefore(delimiters, text, p, end);
        ++count;
    } while (p < end && !AtEnd(text, p) && count < kMaxLineFields);
    return count;
}

int CountTextLines(std::string_view delimiters, std::string_view text, bool merge)
{
    const CharSet delim(delimiters);
    int lines = 0;
    int blankRun = 0;
    size_t p = 0;
    while (!AtEnd(text, p)) {
        const size_t next = SkipLogicalLine(text, p, merge);
        bool blank = true;
        for (size_t i = p; i < next && blank; ++i) {
            const char c = text[i];
            blank = c == ' ' || IsBreak(c) || delim.has(c);
        }
        ++lines;
        blankRun = blank ? blankRun + 1 : 0;
        p = next;
    }
    return lines - blankRun;
}

std::string GetFieldText(std::string_view delimiters, std::string_view text, size_t pos, bool merge)
{
    const CharSet delim(delimiters);
    const size_t start = Clip(text, pos);
    if (AtEnd(text, start) || IsBreak(text[start]) || delim.has(text[start]))
        return {};

    // The scan of NextFieldStart with `start` as the line start. The end of
    // that logical line is where the first (merging: second) break run
    // after `start` ends; only a quoted field can get that far.
    int breakRunsLeft = merge ? 2 : 1;
    bool quoted = false;
    size_t p = start;
    while (!AtEnd(text, p)) {
        const char c = text[p];
        if (c == '"') {
            quoted = !quoted;
            ++p;
        } else if (IsBreak(c)) {
            if (!quoted)
                break;
            p = SkipBreakRun(text, p);
            if (--breakRunsLeft == 0)
                break;
        } else if (!quoted && delim.has(c)) {
            break;
        } else {
            ++p;
        }
    }

    // Trimming and the replacements touch only ASCII, which Windows-1252
    // maps to itself, so they run on the bytes before decoding.
    static const CharSet kTrim(",; \t\n\r");
    size_t first = start;
    size_t last = p;
    while (last > first && kTrim.has(text[last - 1]))
        --last;
    while (first < last && kTrim.has(text[first]))
        ++first;

    std::string raw;
    raw.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        const char c = text[i];
        if (c == '"' || c == '%' || c == ')')
            continue;
        raw += c == '(' ? '-' : c;
    }
    return DecodeWindows1252(raw);
}

} // namespace keq
