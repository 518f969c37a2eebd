/*
 * Holds the column layout of a trade text file and moves it between presets, delimiter queries and
 * a document archive. The presets overwrite the options and the leading codes. Clamp brings loaded
 * values into range. UsedColumns bounds every assignment, search, comparison and store of
 * columnCodes, so a raw count outside 0..1000 never indexes past the array. Codes beyond the used
 * count stay in the array and are not compared, assigned or stored.
 */
#include "trades/text_file_fmt.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "platform/archive.h"

namespace keq {

namespace {

// Indexed by code value, so the order must follow the enum: code 9 (ColSkip) gets the single
// blank.
constexpr const char* kColumnLabels[kTradeColumnCodeCount] = {
    "Entry Date",    "Entry Price", "Exit Date",  "Exit Price", "Stop Price", "Long/Short",
    "Profit/Loss",   "Risk",        "Size",       " ",          "Symbol",     "ATR",
    "Currency Conv", "Trade Type",  "Entry Time", "Exit Time",
};

} // namespace

const char* ColumnCodeLabel(int32_t code)
{
    // A negative code or one of 16 or more gets the empty text instead of reading outside the
    // table.
    if (code < 0 || code >= kTradeColumnCodeCount)
        return "";
    return kColumnLabels[code];
}

TextFileFmt::TextFileFmt()
{
    // Every code starts as ColSkip, so any column past what a preset sets reads as skipped.
    columnCodes.fill(ColSkip);
}

TextFileFmt& TextFileFmt::operator=(const TextFileFmt& other)
{
    if (this == &other)
        return *this;
    skipFirstLines = other.skipFirstLines;
    mergeTwoLines = other.mergeTwoLines;
    tabDelimiter = other.tabDelimiter;
    commaDelimiter = other.commaDelimiter;
    spaceDelimiter = other.spaceDelimiter;
    semicolonDelimiter = other.semicolonDelimiter;
    linesToSkip = other.linesToSkip;
    columnCount = other.columnCount;
    const int n = other.UsedColumns();
    // columnCount is copied raw while the copied codes are bounded by the clamped count, e.g. a
    // count of -2 copies no codes.
    std::copy_n(other.columnCodes.begin(), n, columnCodes.begin());
    return *this;
}

void TextFileFmt::SetEmpty()
{
    // Leaves the same state the constructor builds, including all 1000 codes reset to ColSkip.
    skipFirstLines = mergeTwoLines = 0;
    tabDelimiter = spaceDelimiter = semicolonDelimiter = 0;
    commaDelimiter = 1;
    linesToSkip = 0;
    columnCount = 0;
    columnCodes.fill(ColSkip);
}

void TextFileFmt::SetDefault()
{
    static constexpr int32_t kCodes[] = {
        ColSymbol,    ColEntryDate,    ColEntryPrice, ColExitDate, ColExitPrice,
        ColStopPrice, ColLongShort,    ColProfitLoss, ColRisk,     ColSize,
        ColAtr,       ColCurrencyConv, ColTradeType,
    };
    skipFirstLines = mergeTwoLines = 0;
    tabDelimiter = spaceDelimiter = semicolonDelimiter = 0;
    commaDelimiter = 1;
    linesToSkip = 0;
    // The count comes from the table size, 13, so HasColumn(ColExitTime) is false afterwards
    // because code 15 is not among the first 13.
    columnCount = static_cast<int32_t>(std::size(kCodes));
    std::copy(std::begin(kCodes), std::end(kCodes), columnCodes.begin());
}

void TextFileFmt::SetTradeStationPreset()
{
    skipFirstLines = 1;
    linesToSkip = 4;
    mergeTwoLines = 1;
    // Clearing every code first is what makes the 19 unnamed columns of the 26 (0, 3, 5, 8 to 15,
    // 17, 19 to 25) read as skipped.
    columnCodes.fill(ColSkip);
    columnCount = 26;
    columnCodes[1] = ColLongShort;
    columnCodes[2] = ColEntryDate;
    columnCodes[4] = ColEntryPrice;
    columnCodes[6] = ColSize;
    columnCodes[7] = ColProfitLoss;
    columnCodes[16] = ColExitDate;
    columnCodes[18] = ColExitPrice;
}

void TextFileFmt::SetZelvaronPreset()
{
    static constexpr int32_t kCodes[] = {
        ColEntryDate,  ColEntryPrice, ColExitDate, ColExitPrice, ColStopPrice, ColLongShort,
        ColProfitLoss, ColRisk,       ColSize,     ColSymbol,    ColAtr,       ColCurrencyConv,
    };
    skipFirstLines = mergeTwoLines = 0;
    linesToSkip = 0;
    tabDelimiter = spaceDelimiter = semicolonDelimiter = 0;
    commaDelimiter = 1;
    // Unlike SetDefault, all codes are reset before the copy, so positions 12 onward are ColSkip.
    columnCodes.fill(ColSkip);
    columnCount = static_cast<int32_t>(std::size(kCodes));
    std::copy(std::begin(kCodes), std::end(kCodes), columnCodes.begin());
}

void TextFileFmt::Clamp()
{
    // Any nonzero flag, such as -3 or 2, becomes 1.
    for (int32_t* flag : {&skipFirstLines, &mergeTwoLines, &tabDelimiter, &commaDelimiter,
                          &spaceDelimiter, &semicolonDelimiter})
        *flag = *flag != 0 ? 1 : 0;
    // For example a count of -5 becomes 0 and 5000 becomes 1000.
    columnCount = std::clamp<int32_t>(columnCount, 0, kMaxColumns);
    linesToSkip = std::clamp<int32_t>(linesToSkip, 0, kMaxLinesToSkip);
}

int TextFileFmt::UsedColumns() const
{
    // The same bound as Clamp without changing the field, for layouts that were never clamped.
    return std::clamp<int32_t>(columnCount, 0, kMaxColumns);
}

std::string TextFileFmt::DelimiterSet() const
{
    std::string set;
    if (tabDelimiter)
        set += '\t';
    if (commaDelimiter)
        set += ',';
    if (spaceDelimiter)
        set += ' ';
    if (semicolonDelimiter)
        set += ';';
    return set;
}

// The priority differs from DelimiterSet's order: with both comma and tab set this gives ',', and
// only with tab alone does it give a tab.
char TextFileFmt::OutputSeparator() const
{
    if (commaDelimiter)
        return ',';
    if (semicolonDelimiter)
        return ';';
    if (tabDelimiter)
        return '\t';
    if (spaceDelimiter)
        return ' ';
    return ',';
}

bool TextFileFmt::HasColumn(int32_t code) const
{
    const int n = UsedColumns();
    // Only used columns are searched. ColSkip is found whenever some used column is skipped.
    return std::find(columnCodes.begin(), columnCodes.begin() + n, code) != columnCodes.begin() + n;
}

void TextFileFmt::Serialize(Archive& ar)
{
    if (ar.isStoring()) {
        // The stored count is the clamped n, not columnCount, so the count on file always matches
        // the number of codes that follow it.
        const int n = UsedColumns();
        ar.writeInt32(mergeTwoLines);
        ar.writeInt32(linesToSkip);
        ar.writeInt32(skipFirstLines);
        ar.writeInt32(commaDelimiter);
        ar.writeInt32(0);
        ar.writeInt32(semicolonDelimiter);
        ar.writeInt32(spaceDelimiter);
        ar.writeInt32(tabDelimiter);
        ar.writeInt32(n);
        for (int k = 0; k < n; ++k)
            ar.writeInt32(columnCodes[k]);
        return;
    }
    mergeTwoLines = ar.readInt32();
    linesToSkip = ar.readInt32();
    skipFirstLines = ar.readInt32();
    commaDelimiter = ar.readInt32();
    (void)ar.readInt32();
    semicolonDelimiter = ar.readInt32();
    spaceDelimiter = ar.readInt32();
    tabDelimiter = ar.readInt32();
    const int32_t stored = ar.readInt32();
    // Only a positive count is checked, at 4 bytes per code. A zero or negative count reads no
    // codes.
    if (stored > 0)
        ar.checkCount(stored, 4);
    const int keep = std::clamp<int32_t>(stored, 0, kMaxColumns);
    for (int k = 0; k < keep; ++k)
        columnCodes[k] = ar.readInt32();
    // For example a stored count of 1200 reads 1000 codes and skips the remaining 200 × 4 = 800
    // bytes.
    if (stored > keep)
        ar.skip(static_cast<size_t>(stored - keep) * 4);
    // The raw count is kept and then clamped together with the flags, so a loaded layout ends in
    // the same ranges as a preset.
    columnCount = stored;
    Clamp();
}

bool TextFileFmt::SameLayout(const TextFileFmt& other) const
{
    // Raw fields are compared, so counts of -1 and 0 differ even though both use no codes.
    if (skipFirstLines != other.skipFirstLines || mergeTwoLines != other.mergeTwoLines ||
        tabDelimiter != other.tabDelimiter || commaDelimiter != other.commaDelimiter ||
        spaceDelimiter != other.spaceDelimiter || semicolonDelimiter != other.semicolonDelimiter ||
        linesToSkip != other.linesToSkip || columnCount != other.columnCount)
        return false;
    const int n = UsedColumns();
    // Equal counts give both layouts the same n, so other's first n codes are all in range.
    return std::equal(columnCodes.begin(), columnCodes.begin() + n, other.columnCodes.begin());
}

} // namespace keq
