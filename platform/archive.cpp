/*
 * Archive keeps a byte buffer and a read position and is built either for storing or for loading.
 * Storing appends little-endian integers, the raw bits of doubles, and strings, which are always
 * written in the UTF-16 wide form. Loading reads the same encodings back from the position. Each
 * write first checks that the archive is storing and throws logic_error if not. Loading checks the
 * bytes left before touching the buffer and throws ArchiveException with a cause (end of data, bad
 * string, bad count) instead of reading past the end. checkCount lets loaders reject an item count
 * before allocating for it.
 */
#include "platform/archive.h"

#include "platform/codec_1252.h"

#include <bit>
#include <cstring>
#include <limits>

namespace keq {

namespace {

void RequireStoring(bool storing)
{
    if (!storing)
        throw std::logic_error("archive: write on a loading archive");
}

} // namespace

// The vector is moved in, so the caller's bytes are not copied a second time.
Archive Archive::forLoading(std::vector<uint8_t> bytes)
{
    Archive a(false);
    a.data_ = std::move(bytes);
    return a;
}

// Copies the viewed bytes, so the archive does not depend on the view's storage staying alive.
Archive Archive::forLoading(std::string_view bytes)
{
    Archive a(false);
    a.data_.assign(reinterpret_cast<const uint8_t*>(bytes.data()),
                   reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
    return a;
}

Archive Archive::forStoring()
{
    return Archive(true);
}

// ---- storing ---------------------------------------------------------------

void Archive::writeByte(uint8_t v)
{
    RequireStoring(storing_);
    data_.push_back(v);
}

// Low byte first: 0x1234 is stored as 34 12.
void Archive::writeUInt16(uint16_t v)
{
    RequireStoring(storing_);
    data_.push_back(static_cast<uint8_t>(v));
    data_.push_back(static_cast<uint8_t>(v >> 8));
}

// Least significant byte first: 40000 (0x9C40) is stored as 40 9C 00 00.
void Archive::writeUInt32(uint32_t v)
{
    RequireStoring(storing_);
    for (int i = 0; i < 4; ++i)
        data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A negative value keeps its two's complement bits: -1 is stored as FF FF FF FF.
void Archive::writeInt32(int32_t v)
{
    writeUInt32(static_cast<uint32_t>(v));
}

void Archive::writeDouble(double v)
{
    RequireStoring(storing_);
    // bit_cast keeps the exact IEEE bits, including -0.0 and NaN payloads, so a load gives back
    // the same value bit for bit.
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        data_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void Archive::writeBytes(const void* data, size_t n)
{
    RequireStoring(storing_);
    const auto* p = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), p, p + n);
}

// Wide form: FF FE FF, then the length in UTF-16 units as one byte below
// 0xFF, else FF + u16 below 0xFFFE, else FF FFFF + u32 (and, past that,
// FF FFFF FFFFFFFF + u64), then the units little-endian.
void Archive::writeString(std::string_view utf8)
{
    RequireStoring(storing_);
    // The length written counts UTF-16 units, not bytes, so a character outside the Basic
    // Multilingual Plane counts as two.
    const std::u16string units = Utf8ToUtf16(utf8);
    const uint64_t n = units.size();
    writeByte(0xFF);
    writeUInt16(0xFFFE);
    // For example, 3 units give FF FE FF 03, and 300 units give FF FE FF FF 2C 01.
    if (n < 0xFF) {
        writeByte(static_cast<uint8_t>(n));
    } else {
        writeByte(0xFF);
        if (n < 0xFFFE) {
            writeUInt16(static_cast<uint16_t>(n));
        } else {
            writeUInt16(0xFFFF);
            // A u32 of FFFFFFFF is itself the escape to the 64-bit length, written as two u32
            // halves, low half first.
            if (n < 0xFFFFFFFFull) {
                writeUInt32(static_cast<uint32_t>(n));
            } else {
                writeUInt32(0xFFFFFFFFu);
                writeUInt32(static_cast<uint32_t>(n));
                writeUInt32(static_cast<uint32_t>(n >> 32));
            }
        }
    }
    data_.reserve(data_.size() + 2 * units.size());
    for (const char16_t u : units)
        writeUInt16(static_cast<uint16_t>(u));
}

// ---- loading ---------------------------------------------------------------

void Archive::need(size_t n) const
{
    // Throws before any access, so every read that calls it can index data_ directly.
    if (n > remaining())
        throw ArchiveException(ArchiveException::Cause::EndOfFile,
                               "archive: unexpected end of data");
}

uint8_t Archive::readByte()
{
    need(1);
    return data_[pos_++];
}

uint16_t Archive::readUInt16()
{
    need(2);
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t Archive::readUInt32()
{
    need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

int32_t Archive::readInt32()
{
    return static_cast<int32_t>(readUInt32());
}

double Archive::readDouble()
{
    need(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return std::bit_cast<double>(bits);
}

void Archive::readBytes(void* out, size_t n)
{
    need(n);
    // A zero-length read copies nothing, so out may then be any pointer, null included.
    if (n > 0)
        std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
}

void Archive::skip(size_t n)
{
    need(n);
    pos_ += n;
}

// Reads the length that follows a one-byte 0xFF escape: u16 below 0xFFFF,
// else u32 below 0xFFFFFFFF, else u64.
static uint64_t ReadEscapedLength(Archive& ar)
{
    const uint16_t w = ar.readUInt16();
    if (w < 0xFFFF)
        return w;
    const uint32_t d = ar.readUInt32();
    if (d < 0xFFFFFFFFu)
        return d;
    const uint64_t lo = ar.readUInt32();
    const uint64_t hi = ar.readUInt32();
    return lo | (hi << 32);
}

// Either form: a length prefix with no marker means 8-bit Windows-1252
// characters; the marker FF FE FF switches to UTF-16 units and the length
// follows again. Lengths are checked against the bytes left before any
// allocation.
std::string Archive::readString()
{
    bool wide = false;
    // A first byte below 0xFF is the whole length of an 8-bit string: 05 followed by five bytes
    // reads five Windows-1252 characters.
    uint64_t n = readByte();
    if (n == 0xFF) {
        const uint16_t w = readUInt16();
        // After FF, the pair FE FF marks the wide form, and the length starts again with a single
        // byte.
        if (w == 0xFFFE) {
            wide = true;
            n = readByte();
            if (n == 0xFF)
                n = ReadEscapedLength(*this);
        } else if (w < 0xFFFF) {
            n = w;
        } else {
            const uint32_t d = readUInt32();
            if (d < 0xFFFFFFFFu) {
                n = d;
            } else {
                const uint64_t lo = readUInt32();
                const uint64_t hi = readUInt32();
                n = lo | (hi << 32);
            }
        }
    }
    const size_t unit = wide ? 2 : 1;
    // Dividing the remaining bytes, instead of multiplying n, cannot overflow. With 10 bytes left,
    // a wide length of 6 needs 12 bytes, 6 > 5, and the read throws before any allocation.
    if (n > remaining() / unit)
        throw ArchiveException(ArchiveException::Cause::BadString,
                               "archive: string length exceeds the data");
    const auto count = static_cast<size_t>(n);
    if (!wide) {
        std::string_view raw(reinterpret_cast<const char*>(data_.data() + pos_), count);
        pos_ += count;
        return DecodeWindows1252(raw);
    }
    std::u16string units(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | (data_[pos_ + 2 * i + 1] << 8));
    pos_ += 2 * count;
    return Utf16ToUtf8(units);
}

// Throws for a negative count, or for more items than the remaining bytes could hold. With 100
// bytes left and 8 bytes per item, a count of 12 passes and 13 throws.
void Archive::checkCount(int64_t count, size_t bytesPerItem) const
{
    // No record takes less than a byte; a zero size would let any count pass.
    const size_t per = bytesPerItem == 0 ? 1 : bytesPerItem;
    if (count < 0 || static_cast<uint64_t>(count) > remaining() / per)
        throw ArchiveException(ArchiveException::Cause::BadCount,
                               "archive: count " + std::to_string(count) + " exceeds the data");
}

} // namespace keq
