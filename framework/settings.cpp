/*
 * Opens the program's settings store and keeps its file readable. RemoveRetiredSettings locks the
 * file, strips the retired workspace keys with the WithoutIniKeys line scanner, and writes the
 * file back atomically only when bytes were dropped. EncodeMetricList and DecodeMetricList carry
 * the metric list as a length-prefixed little-endian byte value; the decoder checks every read
 * against the bytes left.
 */
#include "framework/settings.h"

#include <QFile>
#include <QLockFile>
#include <string>

#include "platform/save_file.h"

namespace keq::ui {

namespace {
constexpr int32_t kMetricCount = 105;
}

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QString::fromLatin1(kOrganisation),
                                       QString::fromLatin1(kApplication));
}

QByteArray WithoutIniKeys(const QByteArray& ini, const QByteArray& section,
                          const QList<QByteArray>& keys)
{
    const qsizetype n = ini.size();
    auto lineEnd = [](char c) { return c == '\n' || c == '\r'; };
    QByteArray out;
    out.reserve(n);
    QByteArray current; // the section the entries stand in
    qsizetype at = 0;
    while (at < n) {
        const qsizetype start = at;
        bool quoted = false;
        while (at < n && !(lineEnd(ini[at]) && !quoted)) {
            const char c = ini[at++];
            if (c == '\\' && at < n) {
                // The escaped character; an escaped line end of two
                // characters is escaped whole.
                const char escaped = ini[at++];
                // A backslash before "\r\n" takes the pair as one escape; before "\n\n" it takes
                // only the first, leaving the second to end the line.
                if (at < n && lineEnd(escaped) && lineEnd(ini[at]) && ini[at] != escaped)
                    ++at;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';' && !quoted) {
                // A comment, to the line end.
                while (at < n && !lineEnd(ini[at]))
                    ++at;
                break;
            }
        }
        // The trimmed text serves only for matching; a kept entry is copied from the raw bytes, so
        // its spacing and line end stay as they were.
        const QByteArray entry = ini.mid(start, at - start).trimmed();
        // The entry goes with its line end.
        if (at < n && ini[at] == '\r')
            ++at;
        if (at < n && ini[at] == '\n')
            ++at;
        if (entry.startsWith('[')) {
            const qsizetype close = entry.indexOf(']');
            // '[ Settings_v400 ]' matches after trimming; a header with no closing bracket gives
            // an empty section, so nothing is dropped until the next header.
            current = close > 0 ? entry.mid(1, close - 1).trimmed() : QByteArray();
        } else if (current == section) {
            const qsizetype equals = entry.indexOf('=');
            // Keys match exactly after trimming: 'TabGroups = ...' is dropped with its line end,
            // while 'TabGroupsX=' and a line starting with '=' are kept.
            if (equals > 0 && keys.contains(entry.left(equals).trimmed()))
                continue;
        }
        out.append(ini.constData() + start, at - start);
    }
    return out;
}

void RemoveRetiredSettings()
{
    const QString name = OpenSettings()->fileName();
    // QSettings' own lock: no other instance of the program writes the
    // file meanwhile.
    QLockFile lock(name + QStringLiteral(".lock"));
    // After 2000 ms without the lock the file is left unchanged.
    if (!lock.tryLock(2000))
        return;
    const std::string path = QFile::encodeName(name).toStdString();
    std::string text;
    if (!ReadWholeFile(path, text, nullptr))
        return;
    QList<QByteArray> keys;
    for (const char* key : kRetiredWorkspaceKeys)
        keys << key;
    const QByteArray ini = QByteArray::fromStdString(text);
    const QByteArray kept = WithoutIniKeys(ini, kWorkspaceSection, keys);
    // Removal only shortens the text, so an equal size means nothing was dropped and the file is
    // not rewritten.
    if (kept.size() != ini.size())
        SaveFileAtomically(
            path, std::string_view(kept.constData(), static_cast<size_t>(kept.size())), nullptr);
}

QByteArray EncodeMetricList(const std::vector<int32_t>& metrics)
{
    QByteArray out;
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const uint64_t n = metrics.size();
    // Three metrics give 03 00 then three 4-byte numbers, 14 bytes in all; a count of exactly
    // 0xFFFF already takes the escape, FF FF FF FF 00 00.
    if (n < 0xFFFF) {
        put(n, 2);
    } else {
        put(0xFFFF, 2);
        if (n < 0xFFFFFFFFull) {
            put(n, 4);
        } else {
            put(0xFFFFFFFFull, 4);
            put(n, 8);
        }
    }
    for (int32_t m : metrics)
        put(static_cast<uint32_t>(m), 4);
    return out;
}

std::vector<int32_t> ValidMetrics(const std::vector<int32_t>& metrics, std::size_t maxCount)
{
    std::vector<int32_t> out;
    for (int32_t m : metrics) {
        // The cap counts kept numbers only, so dropped ones use up no place; order and duplicates
        // stay.
        if (out.size() >= maxCount)
            break;
        if (m >= 0 && m < kMetricCount)
            out.push_back(m);
    }
    return out;
}

std::vector<int32_t> DecodeMetricList(const QByteArray& bytes, std::size_t maxCount)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    std::size_t at = 0;
    auto get = [&](int width, uint64_t& v) {
        if (size - at < static_cast<std::size_t>(width))
            return false;
        v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<uint64_t>(p[at + i]) << (8 * i);
        at += width;
        return true;
    };
    uint64_t n = 0;
    if (!get(2, n))
        return {};
    if (n == 0xFFFF) {
        if (!get(4, n))
            return {};
        if (n == 0xFFFFFFFFull && !get(8, n))
            return {};
    }
    // A count the bytes cannot hold is a damaged value.
    if (n > (size - at) / 4)
        return {};
    std::vector<int32_t> metrics;
    metrics.reserve(static_cast<std::size_t>(n));
    // The count check above leaves 4 bytes for each read here.
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        get(4, v);
        metrics.push_back(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    // Bytes 02 00 05 00 00 00 C8 00 00 00 decode to 5 and 200; 200 is outside the catalogue, so
    // the result is just 5.
    return ValidMetrics(metrics, maxCount);
}

} // namespace keq::ui
