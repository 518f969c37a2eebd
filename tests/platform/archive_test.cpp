/*
 * Checks the byte layout Archive writes and reads. Strings store in a wide form that starts with a
 * marker and a length prefix which widens as the string grows, and an eight-bit form is only ever
 * loaded, decoded as Windows-1252. Numbers are little-endian and packed with no padding, and
 * loading throws an ArchiveException naming its cause when bytes run out or a length is
 * impossible. Each test builds an archive with forStoring or forLoading, then either compares
 * exact bytes or reads back what it wrote.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace keq {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes one string into a fresh storing archive and returns all its bytes, so a case can compare
// the exact layout.
Bytes Stored(const std::string& s)
{
    Archive ar = Archive::forStoring();
    ar.writeString(s);
    return ar.takeBytes();
}

std::string Loaded(const Bytes& bytes)
{
    Archive ar = Archive::forLoading(bytes);
    std::string s = ar.readString();
    // Fails the case if readString stopped short of the last byte, so a length that reads too
    // little is caught as well as one that reads too much.
    EXPECT_TRUE(ar.atEnd());
    return s;
}

Bytes Concat(Bytes head, const Bytes& tail)
{
    // head arrives by value, so the caller's prefix stays untouched and the joined copy can be
    // returned.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// UTF-16LE units of `count` copies of 'x'.
Bytes WideXs(size_t count)
{
    Bytes b;
    for (size_t i = 0; i < count; ++i) {
        // Each ASCII 'x' becomes its byte followed by a zero high byte, one little-endian UTF-16
        // unit.
        b.push_back('x');
        b.push_back(0);
    }
    return b;
}

// One named text and the exact bytes it corresponds to; each test decides whether to check
// storing, loading or both against them.
struct LayoutCase {
    const char* name;
    std::string text;
    Bytes bytes;
};

TEST(ArchiveString, StoresTheWideFormByteForByte)
{
    // Every wide case starts with the same three marker bytes before the length. The length counts
    // UTF-16 units, not UTF-8 bytes, so the three-byte euro sign has length 1 and the four-byte
    // emoji has length 2.
    const LayoutCase cases[] = {
        {"empty", "", {0xFF, 0xFE, 0xFF, 0x00}},
        {"ab", "ab", {0xFF, 0xFE, 0xFF, 0x02, 0x61, 0x00, 0x62, 0x00}},
        {"NA", "NA", {0xFF, 0xFE, 0xFF, 0x02, 0x4E, 0x00, 0x41, 0x00}},
        {"euro", "\xE2\x82\xAC", {0xFF, 0xFE, 0xFF, 0x01, 0xAC, 0x20}},
        {"surrogate pair counts two units",
         "\xF0\x9F\x98\x80",
         {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}},
    };
    for (const auto& c : cases) {
        // Checking both directions against one byte list shows that storing is deterministic and
        // that loading inverts it.
        EXPECT_EQ(Stored(c.text), c.bytes) << c.name;
        EXPECT_EQ(Loaded(c.bytes), c.text) << c.name;
    }
}

TEST(ArchiveString, LengthPrefixGrowsAtItsThresholds)
{
    struct Case {
        // units is the length in UTF-16 units, and prefix is the marker plus the length field
        // expected before the body.
        size_t units;
        Bytes prefix;
    };
    // Each case sits at the edge of a length width. 254 still fits the single length byte, 255
    // needs the escape and a 16-bit length, and 0xFFFE needs a second escape and a 32-bit length.
    // 300 and 0x10000 are ordinary values inside those widths, written low byte first.
    const Case cases[] = {
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        // ASCII text keeps one unit per character, so the body must equal WideXs(units) exactly.
        const std::string text(c.units, 'x');
        const Bytes bytes = Stored(text);
        EXPECT_EQ(bytes, Concat(c.prefix, WideXs(c.units))) << c.units;
        EXPECT_EQ(Loaded(bytes), text) << c.units;
    }
}

TEST(ArchiveString, LoadsTheEightBitFormAsWindows1252)
{
    // Without the wide marker the length counts bytes, and each byte decodes through Windows-1252
    // into UTF-8. The same escapes widen the length up to 64 bits. An unpaired surrogate in the
    // wide form loads as the UTF-8 replacement character.
    const LayoutCase cases[] = {
        {"empty", "", {0x00}},
        {"plain", "abc", {0x03, 'a', 'b', 'c'}},
        {"euro from 0x80", "\xE2\x82\xAC", {0x01, 0x80}},
        {"latin-1 and 0x9F", "\xC3\xA4\xC5\xB8", {0x02, 0xE4, 0x9F}},
        {"u16 length", "hello", {0xFF, 0x05, 0x00, 'h', 'e', 'l', 'l', 'o'}},
        {"u32 length", "xyz", {0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 'x', 'y', 'z'}},
        {"u64 length",
         "q",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'q'}},
        {"wide with u64 length", "x", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0x01, 0,    0,    0,    0,    0,    0,    0,    'x',  0}},
        {"wide unpaired surrogate",
         "a\xEF\xBF\xBD",
         {0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 0x00, 0xD8}},
    };
    // Only loading is checked here, since the layout tests show storing produces the wide form.
    for (const auto& c : cases)
        EXPECT_EQ(Loaded(c.bytes), c.text) << c.name;
}

TEST(ArchiveString, StringsFollowEachOtherWithoutPadding)
{
    // Mixes a short string, an int, a string needing the wider length field and an empty string;
    // any padding or misread length would shift every later read.
    Archive out = Archive::forStoring();
    out.writeString("one");
    out.writeInt32(7);
    out.writeString(std::string(300, 'z'));
    out.writeString("");
    Archive in = Archive::forLoading(out.takeBytes());
    EXPECT_EQ(in.readString(), "one");
    EXPECT_EQ(in.readInt32(), 7);
    EXPECT_EQ(in.readString(), std::string(300, 'z'));
    EXPECT_EQ(in.readString(), "");
    EXPECT_TRUE(in.atEnd());
}

TEST(ArchiveNumbers, LittleEndianLayout)
{
    Archive ar = Archive::forStoring();
    // 40000 needs more than two bytes of an int32 to show the byte order, and -2 shows that
    // negatives are stored in two's complement.
    ar.writeInt32(40000);
    ar.writeInt32(-2);
    ar.writeUInt16(0x1234);
    ar.writeByte(0xAB);
    // For 1.0 only the top two bytes are nonzero, so the expected list shows the exponent landing
    // last.
    ar.writeDouble(1.0);
    const Bytes expected = {0x40, 0x9C, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12,
                            0xAB, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F};
    EXPECT_EQ(ar.bytes(), expected);
}

TEST(ArchiveNumbers, RoundTripKeepsEveryBit)
{
    // The int32 extremes cover the full signed range, including the one value with no positive
    // counterpart.
    const int32_t ints[] = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()};
    // Negative zero, infinity, NaN and the smallest denormal are values that a detour through text
    // or arithmetic could alter.
    const double doubles[] = {0.0,
                              -0.0,
                              1.5e-300,
                              -123456.789,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min()};
    Archive out = Archive::forStoring();
    for (int32_t v : ints)
        out.writeInt32(v);
    for (double v : doubles)
        out.writeDouble(v);
    out.writeUInt32(0xDEADBEEF);

    Archive in = Archive::forLoading(out.takeBytes());
    for (int32_t v : ints)
        EXPECT_EQ(in.readInt32(), v);
    for (double v : doubles) {
        const double got = in.readDouble();
        // memcmp rather than == because NaN never equals itself and 0.0 equals -0.0; only an
        // identical bit pattern passes.
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    }
    // The top bit of this value is set, so reading it back unchanged shows readUInt32 does not
    // treat that bit as a sign.
    EXPECT_EQ(in.readUInt32(), 0xDEADBEEFu);
    EXPECT_TRUE(in.atEnd());
}

TEST(ArchiveLoading, DamagedDataThrowsWithItsCause)
{
    using Cause = ArchiveException::Cause;
    // Picks which reader meets the damaged bytes in each case.
    enum class Read { Int, Double, String, Bytes4, Skip2 };
    struct Case {
        const char* name;
        Bytes bytes;
        Read read;
        Cause cause;
    };
    // Numbers cut short give EndOfFile, and so does a string that ends inside its marker or length
    // field. Once the length is read, a body that is too short or a length beyond the data gives
    // BadString. The two huge wide lengths cover a count past any buffer and one whose doubling
    // into bytes would overflow.
    const Case cases[] = {
        {"truncated int", {0x01, 0x02, 0x03}, Read::Int, Cause::EndOfFile},
        {"empty int", {}, Read::Int, Cause::EndOfFile},
        {"truncated double", {0, 0, 0, 0, 0, 0, 0}, Read::Double, Cause::EndOfFile},
        {"truncated 8-bit body", {0x05, 'a', 'b', 'c'}, Read::String, Cause::BadString},
        {"truncated wide body",
         {0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b'},
         Read::String,
         Cause::BadString},
        {"missing length", {}, Read::String, Cause::EndOfFile},
        {"truncated marker", {0xFF, 0xFE}, Read::String, Cause::EndOfFile},
        {"marker without length", {0xFF, 0xFE, 0xFF}, Read::String, Cause::EndOfFile},
        {"huge u32 length",
         {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'},
         Read::String,
         Cause::BadString},
        {"huge u64 wide length",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0,    0,    0,    0,    0,    0,    0,    0x80, 'a',  0},
         Read::String,
         Cause::BadString},
        {"u64 length overflowing twice the units",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0x01, 0,    0,    0,    0,    0,    0,    0x80, 'a',  0},
         Read::String,
         Cause::BadString},
        {"bytes past the end", {1, 2, 3}, Read::Bytes4, Cause::EndOfFile},
        {"skip past the end", {1}, Read::Skip2, Cause::EndOfFile},
    };
    for (const auto& c : cases) {
        Archive ar = Archive::forLoading(c.bytes);
        try {
            // Only the Bytes4 case writes into buf.
            uint8_t buf[4];
            switch (c.read) {
                case Read::Int:
                    ar.readInt32();
                    break;
                case Read::Double:
                    ar.readDouble();
                    break;
                case Read::String:
                    ar.readString();
                    break;
                case Read::Bytes4:
                    ar.readBytes(buf, 4);
                    break;
                case Read::Skip2:
                    ar.skip(2);
                    break;
            }
            // Reached only when the read returned normally, which no case allows.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const ArchiveException& e) {
            // Only ArchiveException is caught, so any other exception type escapes and fails the
            // test.
            EXPECT_EQ(e.cause(), c.cause) << c.name;
        }
    }
}

TEST(ArchiveLoading, CheckCountRefusesWhatTheBytesCannotHold)
{
    // count items of bytesPerItem bytes each, and whether an archive holding eight bytes must
    // accept them.
    struct Case {
        int64_t count;
        size_t bytesPerItem;
        bool ok;
    };
    // With eight bytes available, 2 x 4 = 8 fits and 3 x 4 = 12 does not, and a negative count is
    // refused. The int64 maximum times 8, or times the size_t maximum, must be refused rather than
    // wrap to a small product. A zero item size still admits only eight items, so 8 passes and 9
    // fails.
    const Case cases[] = {
        {0, 4, true},
        {2, 4, true},
        {3, 4, false},
        {-1, 4, false},
        {std::numeric_limits<int64_t>::max(), 8, false},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<size_t>::max(), false},
        {8, 1, true},
        {9, 1, false},
        {8, 0, true},
        {9, 0, false},
    };
    // checkCount is called on a const archive, so it can only compare against the bytes held,
    // never consume them.
    const Archive ar = Archive::forLoading(Bytes(8, 0));
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(ar.checkCount(c.count, c.bytesPerItem))
                << c.count << " x " << c.bytesPerItem;
        } else {
            try {
                ar.checkCount(c.count, c.bytesPerItem);
                ADD_FAILURE() << c.count << " x " << c.bytesPerItem << ": accepted";
            } catch (const ArchiveException& e) {
                EXPECT_EQ(e.cause(), ArchiveException::Cause::BadCount);
            }
        }
    }
}

TEST(ArchiveModes, DirectionAndSchema)
{
    Archive in = Archive::forLoading(std::string_view("\x01\x00\x00\x00", 4));
    EXPECT_TRUE(in.isLoading());
    EXPECT_THROW(in.writeInt32(1), std::logic_error);
    // 40000 lies above the signed 16-bit range, so a narrower schema field would fail the next
    // check.
    in.setObjectSchema(40000);
    EXPECT_EQ(in.objectSchema(), 40000);
    // Reading the int after the schema calls shows that setting the schema moved no read position.
    EXPECT_EQ(in.readInt32(), 1);

    Archive out = Archive::forStoring();
    EXPECT_TRUE(out.isStoring());
    // Writing to a loading archive is a std::logic_error, but reading from a storing archive
    // raises ArchiveException like any other read failure.
    EXPECT_THROW(out.readInt32(), ArchiveException);
}

} // namespace
} // namespace keq
