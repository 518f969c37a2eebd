#pragma once
// Test support: little-endian bytes written by hand from a record's layout,
// independent of the archive's own writer, and hex views that show where
// two byte runs part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace keq::test {

// Bytes of a record, item by item: 32-bit integers, 16-bit units, doubles
// (IEEE 754), the framework's wide strings, zero padding and whole blocks.
struct Bytes {
    std::vector<uint8_t> b;

    Bytes& i(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& u16(uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& d(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k)
            b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
        return *this;
    }
    // `n` integers of value `v`.
    Bytes& ints(int n, int32_t v = 0)
    {
        for (int k = 0; k < n; ++k)
            i(v);
        return *this;
    }
    // `n` doubles of value `v`.
    Bytes& doubles(int n, double v = 0.0)
    {
        for (int k = 0; k < n; ++k)
            d(v);
        return *this;
    }
    // The integers listed, in order.
    Bytes& is(std::initializer_list<int32_t> vs)
    {
        for (int32_t v : vs)
            i(v);
        return *this;
    }
    // The doubles listed, in order.
    Bytes& ds(std::initializer_list<double> vs)
    {
        for (double v : vs)
            d(v);
        return *this;
    }
    // Wide string of ASCII characters, shorter than 255.
    Bytes& str(const std::string& s)
    {
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(s.size())});
        for (char c : s)
            b.insert(b.end(), {static_cast<uint8_t>(c), 0});
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& append(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<uint8_t> take() { return std::move(b); }
};

// Overwrites the 32-bit integer at `offset` of stored bytes, little-endian.
inline void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        bytes.at(offset + k) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// The 32-bit integer and the double stored little-endian at `offset`.
inline int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(bytes.at(offset + k)) << (8 * k);
    return static_cast<int32_t>(v);
}
inline double DoubleAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= static_cast<uint64_t>(bytes.at(offset + k)) << (8 * k);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Bytes from hex digits; anything else (spaces, line breaks) is skipped.
inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t k = 0; k + 1 < digits.size(); k += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(k, 2), nullptr, 16)));
    return out;
}

// Bytes [from, to) as lower-case hex digits without separators; the range
// is cut at the end of `b`.
inline std::string ToHex(const std::vector<uint8_t>& b, size_t from = 0, size_t to = SIZE_MAX)
{
    std::string s;
    char buf[4];
    for (size_t k = from; k < to && k < b.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%02x", b[k]);
        s += buf;
    }
    return s;
}

// One line of a hex dump: the offset, then up to 16 bytes from it.
inline std::string HexLine(const std::vector<uint8_t>& b, size_t offset)
{
    std::string s;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06zx:", offset);
    s += buf;
    for (size_t k = offset; k < offset + 16 && k < b.size(); ++k) {
        std::snprintf(buf, sizeof buf, " %02x", b[k]);
        s += buf;
    }
    return s;
}

// Hex-dump comparison: reports the first differing 16-byte line of each.
inline void ExpectSameBytes(const std::vector<uint8_t>& expected,
                            const std::vector<uint8_t>& actual)
{
    EXPECT_EQ(expected.size(), actual.size());
    const size_t n = std::min(expected.size(), actual.size());
    for (size_t k = 0; k < n; ++k) {
        if (expected[k] != actual[k]) {
            const size_t line = k - k % 16;
            ADD_FAILURE() << "first difference at byte " << k << "\nexpected "
                          << HexLine(expected, line) << "\nactual   " << HexLine(actual, line);
            return;
        }
    }
}

} // namespace keq::test
