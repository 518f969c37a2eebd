#pragma once
// Binary serialisation in the layout of the documents: little-endian int32
// and IEEE doubles, strings in the framework's wide form (FF FE FF, a length
// in 1, 3 or 7 bytes, UTF-16LE units), the 8-bit form accepted on load and
// decoded as Windows-1252. The document version is handed down to nested
// records as the "object schema".
//
// Reading past the end, or a count that the bytes left cannot hold, throws
// ArchiveException: a damaged file must never crash or allocate wildly.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keq {

class ArchiveException : public std::runtime_error {
public:
    enum class Cause { EndOfFile, BadCount, BadString, BadSchema };
    ArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause)
    {
    }
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

class Archive {
public:
    // A loading archive over a copy of `bytes`.
    static Archive forLoading(std::vector<uint8_t> bytes);
    static Archive forLoading(std::string_view bytes);
    // A storing archive that collects the bytes in memory.
    static Archive forStoring();

    bool isStoring() const { return storing_; }
    bool isLoading() const { return !storing_; }

    int objectSchema() const { return schema_; }
    void setObjectSchema(int schema) { schema_ = schema; }

    // Storing. Writing to a loading archive throws std::logic_error.
    void writeInt32(int32_t v);
    void writeUInt32(uint32_t v);
    void writeUInt16(uint16_t v);
    void writeByte(uint8_t v);
    void writeDouble(double v);
    void writeBytes(const void* data, size_t n);
    void writeString(std::string_view utf8); // wide form

    // Loading.
    int32_t readInt32();
    uint32_t readUInt32();
    uint16_t readUInt16();
    uint8_t readByte();
    double readDouble();
    void readBytes(void* out, size_t n);
    void skip(size_t n);
    std::string readString(); // either form, as UTF-8

    size_t remaining() const { return storing_ ? 0 : data_.size() - pos_; }
    size_t position() const { return pos_; }
    bool atEnd() const { return remaining() == 0; }

    // Throws ArchiveException(BadCount) unless 0 <= count and
    // count * bytesPerItem <= remaining(). Use before sizing any array
    // from a count read from the file. A bytesPerItem of 0 counts as 1.
    void checkCount(int64_t count, size_t bytesPerItem) const;

    const std::vector<uint8_t>& bytes() const { return data_; }
    std::vector<uint8_t> takeBytes() { return std::move(data_); }

private:
    explicit Archive(bool storing) : storing_(storing) { }
    void need(size_t n) const;

    bool storing_ = false;
    int schema_ = -1;
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

} // namespace keq
