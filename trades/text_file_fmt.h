#pragma once
// Column layout of a trade text file: which delimiters separate its columns,
// how many leading lines are not records, whether a record spans two
// physical lines, and which trade field each column holds.
#include <array>
#include <cstdint>
#include <string>

namespace keq {

class Archive;

// What a column of a trade file holds. The numbers are stored in documents
// and saved layouts, so they never change.
enum TradeColumnCode : int32_t {
    ColEntryDate = 0,
    ColEntryPrice = 1,
    ColExitDate = 2,
    ColExitPrice = 3,
    ColStopPrice = 4,
    ColLongShort = 5,
    ColProfitLoss = 6,
    ColRisk = 7,
    ColSize = 8,
    ColSkip = 9, // ignored on reading, written as a single blank
    ColSymbol = 10,
    ColAtr = 11,
    ColCurrencyConv = 12,
    ColTradeType = 13,
    ColEntryTime = 14,
    ColExitTime = 15,
};

constexpr int kTradeColumnCodeCount = 16;

// The label of a column code as the layout dialog heads its column:
// "Entry Date" ... "Exit Time", a single blank for ColSkip, and the empty
// text for a code outside 0..15.
const char* ColumnCodeLabel(int32_t code);
// What the label chooser offers for ColSkip.
inline constexpr const char* kNoLabelSkipText = "No Label/Skip";

struct TextFileFmt {
    static constexpr int kMaxColumns = 1000;
    static constexpr int kMaxLinesToSkip = 999;

    int32_t skipFirstLines = 0;
    int32_t mergeTwoLines = 0;
    int32_t tabDelimiter = 0;
    int32_t commaDelimiter = 1;
    int32_t spaceDelimiter = 0;
    int32_t semicolonDelimiter = 0;
    int32_t linesToSkip = 0;
    std::array<int32_t, kMaxColumns> columnCodes;
    int32_t columnCount = 0;

    // The empty layout: comma only, no columns, every code ColSkip.
    TextFileFmt();
    TextFileFmt(const TextFileFmt&) = default;
    // Copies the options, the count and the first min(columnCount, 1000)
    // codes; codes of this layout beyond them keep their values.
    TextFileFmt& operator=(const TextFileFmt& other);

    void SetEmpty();
    // The thirteen comma-separated columns a newly created trade file gets:
    // Symbol, Entry Date, Entry Price, Exit Date, Exit Price, Stop Price,
    // Long/Short, Profit/Loss, Risk, Size, ATR, Currency Conv, Trade Type.
    // Codes from position 13 on are left as they were.
    void SetDefault();
    // The trade-list export of TradeStation: four heading lines, records of
    // two physical lines, 26 columns of which Long/Short (1), Entry Date (2),
    // Entry Price (4), Size (6), Profit/Loss (7), Exit Date (16) and Exit
    // Price (18) are read. The delimiter flags stay as they are.
    void SetTradeStationPreset();
    // The columns the Zelvaron3 export function writes, comma-separated:
    // Entry Date, Entry Price, Exit Date, Exit Price, Stop Price, Long/Short,
    // Profit/Loss, Risk, Size, Symbol, ATR, Currency Conv.
    void SetZelvaronPreset();

    // Brings values from outside (documents, saved layouts) into the ranges
    // the readers, the writer and the dialog rely on: columnCount 0..1000,
    // linesToSkip 0..999 and every flag 0 or 1.
    void Clamp();
    // min(max(columnCount, 0), 1000): the number of codes that carry meaning.
    int UsedColumns() const;

    // The characters that separate columns on reading, in the order tab,
    // comma, blank, semicolon (each when its flag is set; may be empty).
    std::string DelimiterSet() const;
    // The one separator the writer puts between columns: comma, else
    // semicolon, else tab, else blank, by the first flag set; comma when none.
    char OutputSeparator() const;
    bool HasColumn(int32_t code) const;

    // The layout as a market-system document stores it: mergeTwoLines,
    // linesToSkip, skipFirstLines, commaDelimiter, a spare 0,
    // semicolonDelimiter, spaceDelimiter, tabDelimiter, columnCount, then
    // columnCount codes (all int32). Loading keeps at most 1000 codes (the
    // rest are read past so the record stays in step) and clamps the values;
    // a count the remaining bytes cannot hold throws ArchiveException.
    void Serialize(Archive& ar);

    // Options, count and used codes equal.
    bool SameLayout(const TextFileFmt& other) const;
};

} // namespace keq
