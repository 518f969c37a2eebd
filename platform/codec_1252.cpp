/*
 * Converts text between UTF-8, UTF-16 and the 8-bit Windows-1252 code page. NextCodePoint checks
 * and decodes UTF-8 one sequence at a time, and AppendUtf8 writes a code point back as UTF-8. The
 * 1252 direction uses the kHighC1 table for bytes 0x80..0x9F and maps every other byte to the code
 * point of the same value. The functions keep no state between calls.
 */
#include "platform/codec_1252.h"

#include <cstdint>

namespace keq {

namespace {

// Code points of bytes 0x80..0x9F. The five bytes Windows leaves undefined
// map to the C1 control of the same value so that they survive a round trip.
constexpr char16_t kHighC1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Writes the shortest UTF-8 form: 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, else 4. For
// example, U+20AC gives E2 82 AC. It does not check its input, and every caller here passes at
// most U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point at `pos` and advances past it. A malformed
// sequence yields kInvalid and advances past its maximal valid prefix (at
// least one byte), so each broken sequence is replaced exactly once.
// Overlong forms, surrogates and values above U+10FFFF are malformed.
char32_t NextCodePoint(std::string_view s, size_t& pos)
{
    // The caller must ensure pos < s.size(), because byte(pos) is read unchecked; both callers
    // loop while pos < size.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 would start overlong two-byte forms, so the range begins at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        // Narrowing the second byte rejects the bad forms up front. After E0 it must be A0 or more
        // (no overlong), after ED at most 9F (no surrogates D800..DFFF), after F0 at least 90, and
        // after F4 at most 8F (nothing above U+10FFFF).
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // The bytes 80..C1 and F5..FF never start a sequence, so only this one byte is consumed.
        ++pos;
        return kInvalid;
    }
    size_t i = pos + 1;
    for (int k = 1; k < len; ++k, ++i) {
        // At a truncated end, the whole valid prefix is consumed, so "E2 82" at the end yields a
        // single kInvalid.
        if (i >= s.size()) {
            pos = i;
            return kInvalid;
        }
        const uint8_t b = byte(i);
        const uint8_t min = (k == 1) ? lo : 0x80;
        const uint8_t max = (k == 1) ? hi : 0xBF;
        if (b < min || b > max) {
            // pos stops on the offending byte rather than past it, so that byte is decoded again
            // as a new start. For example, E2 41 gives kInvalid and then 'A'.
            pos = i;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = i;
    return cp;
}

} // namespace

std::string DecodeWindows1252(std::string_view bytes)
{
    std::string out;
    // This is only a lower bound, because each byte 0x80 and up grows to 2 or 3 UTF-8 bytes.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            AppendUtf8(out, kHighC1[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string EncodeWindows1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = NextCodePoint(utf8, pos);
        // Code points 0x80..0x9F fall through to the table search. A C1 control therefore maps
        // back to its own byte only if the table holds it.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        char mapped = '?';
        // kInvalid skips the search and becomes '?'.
        if (cp != kInvalid) {
            for (int i = 0; i < 32; ++i) {
                if (kHighC1[i] == cp) {
                    mapped = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        out.push_back(mapped);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // UTF-16 never needs more units than there are UTF-8 bytes, so this reserve is enough.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = NextCodePoint(utf8, pos);
        if (cp == kInvalid)
            cp = kReplacement;
        // Builds the surrogate pair. For U+1F600, cp - 0x10000 = 0xF600, which gives D800+0x3D =
        // D83D and DC00+0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate followed by a low one consumes both. Otherwise it becomes U+FFFD,
            // and the next unit is examined on its own.
            if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace keq
