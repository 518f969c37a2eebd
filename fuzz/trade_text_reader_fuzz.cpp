// Fuzzes the trade text reader. The input is a four-byte header that
// chooses the layout and the locale, then the file's bytes:
//   byte 0  bit 0 tab, 1 comma, 2 blank, 3 semicolon delimiter, 4 merged
//           lines, 5 skip first lines, 6 append the second read, 7 quiet
//   byte 1  lines to skip (signed)
//   byte 2  file locale: 1033, 1031, 1036, 2055 by its low two bits
//   byte 3  columns: 0 TradeStation, 1 the default, 2 the Zelvaron layout,
//           3 every code once, 4 every code backwards; from 5 on,
//           (byte 3 - 5) % 32 codes from the bytes that follow, each
//           (byte % 18) - 1 (so -1 and 16 occur)
// The file is read twice into one list (replacing, then replacing or
// appending), and once more as a trade file's text (ToTradeText), and the
// lists must stay sound. The reader's shortcuts are
// checked against what they stand for: dates and plain numbers at the
// start of the file against the locale parsers, and column (byte 2 >> 6)
// of every record against the tokenizer's own walk.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codec_1252.h"
#include "platform/date_text.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"
#include "trades/text_file_fmt.h"
#include "trades/tokenizer.h"
#include "trades/trade_list_target.h"
#include "trades/trade_text_reader.h"

namespace {

using namespace keq;

class FuzzTarget : public TradeListTarget {
public:
    explicit FuzzTarget(Lcid lcid) : lcid_(lcid) { }
    Sequence seq;
    Sequence& tradeList() override { return seq; }
    void resetForRead(int32_t size, int32_t keepTrades) override
    {
        seq.Resize(keepTrades, keepTrades, size);
    }
    Lcid fileLcid() const override { return lcid_; }

private:
    Lcid lcid_;
};

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void CheckList(const Sequence& s)
{
    Check(s.HasValidOrder());
    Check(s.tradeCount >= 0 && s.capacity >= s.tradeCount &&
          s.trades.size() == static_cast<size_t>(s.capacity));
    for (int32_t i = 0; i < s.tradeCount; ++i) {
        const Trade& t = s.trades[i];
        Check(std::isfinite(t.profitLoss) && std::isfinite(t.entryPrice) &&
              std::isfinite(t.exitPrice) && std::isfinite(t.stopPrice) && std::isfinite(t.risk) &&
              std::isfinite(t.atr) && std::isfinite(t.currencyConv));
        Check(t.size >= 0 && t.direction >= -1 && t.direction <= 1);
        Check(t.tradeType >= 0 && t.tradeType <= 3 && t.currencyConv != 0.0);
        if (s.chronological)
            Check(t.exitDate.isValid() && t.entryDate.isValid() &&
                  (i == 0 || !(t.exitDate < s.trades[i - 1].exitDate)));
    }
}

TextFileFmt LayoutFrom(const uint8_t* data, size_t size, size_t& used)
{
    TextFileFmt f;
    const uint8_t flags = data[0];
    f.tabDelimiter = flags & 1;
    f.commaDelimiter = (flags >> 1) & 1;
    f.spaceDelimiter = (flags >> 2) & 1;
    f.semicolonDelimiter = (flags >> 3) & 1;
    f.mergeTwoLines = (flags >> 4) & 1;
    f.skipFirstLines = (flags >> 5) & 1;
    f.linesToSkip = static_cast<int8_t>(data[1]);
    used = 4;
    switch (data[3]) {
        case 0:
            f.SetTradeStationPreset();
            break;
        case 1:
            f.SetDefault();
            break;
        case 2:
            f.SetZelvaronPreset();
            break;
        case 3:
        case 4:
            f.columnCount = kTradeColumnCodeCount;
            for (int k = 0; k < kTradeColumnCodeCount; ++k)
                f.columnCodes[k] = data[3] == 3 ? k : kTradeColumnCodeCount - 1 - k;
            break;
        default: {
            const size_t count = std::min<size_t>((data[3] - 5) % 32, size - used);
            f.columnCount = static_cast<int32_t>(count);
            for (size_t k = 0; k < count; ++k)
                f.columnCodes[k] = data[used + k] % 18 - 1;
            used += count;
        }
    }
    // The presets set their own delimiters only in part; keep the header's.
    f.tabDelimiter = flags & 1;
    f.commaDelimiter = (flags >> 1) & 1;
    f.spaceDelimiter = (flags >> 2) & 1;
    f.semicolonDelimiter = (flags >> 3) & 1;
    f.mergeTwoLines = (flags >> 4) & 1;
    f.skipFirstLines = (flags >> 5) & 1;
    return f;
}

// The start of the file as a date text must read as the date parser reads it.
void CheckDates(std::string_view file, Lcid lcid)
{
    const std::string start(TokenizerText(file.substr(0, 40)));
    const std::string text = DecodeWindows1252(start.substr(0, start.find_first_of("\r\n,;\t")));
    TradeDateReader reader(lcid);
    for (unsigned flags : {0u, kDateTimeValueOnly}) {
        OleDate fast, slow;
        const bool fastOk = reader.Read(text, flags, fast);
        const bool slowOk = ParseDateText(text, lcid, flags, slow);
        Check(fastOk == slowOk);
        Check(!fastOk || fast.value() == slow.value());
    }
}

// The first field of the file as a profit must read as the number parser reads it.
void CheckNumber(std::string_view file, const TextFileFmt& layout, Lcid lcid)
{
    std::string line(TokenizerText(file.substr(0, 200)));
    line = line.substr(0, line.find_first_of("\r\n"));
    TextFileFmt one = layout;
    one.mergeTwoLines = 0;
    one.skipFirstLines = 0;
    one.columnCount = 2;
    one.columnCodes[0] = ColProfitLoss;
    one.columnCodes[1] = ColSkip;
    const std::string record = line + "\tx\r\n";
    one.tabDelimiter = 1;
    FuzzTarget target(lcid);
    Check(ReadTradesText(target, record, one, 1, 1) == 1);
    std::string text = GetFieldText(one.DelimiterSet(), record, 0, false);
    double expected = 0.0;
    const bool given = !text.empty() &&
        ParseNumberForLocale(text, GetLocaleCurrencySymbol(lcid), GetLocaleThousandSeparator(lcid),
                             MakeCrtLocale(lcid), expected);
    if (target.seq.tradeCount == 1) {
        Check(target.seq.trades[0].hasProfitLoss == (given ? 1 : 0));
        Check(!given || target.seq.trades[0].profitLoss == expected);
    }
}

std::string SymbolOf(std::string text)
{
    std::erase(text, '"');
    const char* strip = " '\t\r\n";
    const size_t b = text.find_first_not_of(strip);
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(strip) - b + 1);
}

// Column k of every record must be the field the tokenizer's own walk
// gives (read through the symbol rule, which keeps nearly all of it).
void CheckFields(std::string_view file, const TextFileFmt& layout, int k)
{
    TextFileFmt f = layout;
    f.skipFirstLines = 0;
    f.columnCount = k + 1;
    f.columnCodes.fill(ColSkip);
    f.columnCodes[k] = ColSymbol;
    FuzzTarget target(kLcidEnglishUS);
    if (ReadTradesText(target, file, f, 1, 1) != 1)
        return; // an empty file
    const std::string delimiters = f.DelimiterSet();
    const bool merge = f.mergeTwoLines != 0;
    const std::string_view text = TokenizerText(file);
    const int lines = CountTextLines(delimiters, text, merge);
    Check(target.seq.tradeCount == lines);
    size_t start = 0;
    for (int r = 0; r < lines; ++r) {
        const int fields = CountLineFields(delimiters, text, start, merge);
        size_t p = start;
        for (int j = 0; j < k; ++j)
            p = NextFieldStart(delimiters, text, p, start, merge);
        const std::string expected =
            k < fields ? SymbolOf(GetFieldText(delimiters, text, p, merge)) : "";
        Check(target.seq.trades[r].symbol == expected);
        start = SkipLogicalLine(text, start, merge);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const Lcid kLocales[] = {1033, 1031, 1036, 2055};
    const Lcid lcid = kLocales[data[2] & 3];
    size_t used = 0;
    const TextFileFmt layout = LayoutFrom(data, size, used);
    const std::string_view file(reinterpret_cast<const char*>(data) + used, size - used);
    const int append = (data[0] >> 6) & 1;
    const int quiet = (data[0] >> 7) & 1;

    FuzzTarget target(lcid);
    const int first = ReadTradesText(target, file, layout, 1, quiet);
    Check(first == 1);
    CheckList(target.seq);
    const int32_t before = target.seq.tradeCount;
    const int second = ReadTradesText(target, file, layout, append ? 0 : 1, quiet);
    Check(second == 1 || (second == 0 && file.empty() && before > 0));
    CheckList(target.seq);
    if (second == 1)
        Check(target.seq.tradeCount == (append && before > 0 ? 2 * before : before));

    // The same bytes as a trade file hands them over: a marked Unicode
    // text as its 8-bit twin, a binary one not at all.
    std::string decoded(file);
    if (ToTradeText(decoded)) {
        FuzzTarget twin(lcid);
        if (ReadTradesText(twin, decoded, layout, 1, quiet) == 1)
            CheckList(twin.seq);
    } else {
        Check(decoded.size() == file.size() && decoded.find('\0') != std::string::npos);
    }

    CheckDates(file, lcid);
    CheckNumber(file, layout, lcid);
    CheckFields(file, layout, data[2] >> 6);
    return 0;
}
