#pragma once
// Writing a market system's trades back to its text file: the file's bytes
// in a column layout and file locale, and the choice of the file to write
// to (the linked file, a new one the user picks, or a back-up copy).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/locale_info.h"
#include "trades/text_file_fmt.h"

namespace keq {

class Sequence;

// The whole trade file as Windows-1252 bytes, one record per stored trade
// slot (index 0 to capacity - 1, whatever the order permutation says):
//  - with skipFirstLines, linesToSkip (0..999) lines "Skip this line.";
//  - each record holds the text of every used column code, separated by the
//    layout's output separator, and ends in CR LF; with mergeTwoLines a
//    second line "blank line" follows;
//  - dates and times are the file locale's date text in double quotes (a
//    date column holds the date alone when the layout also has the matching
//    time column); prices, stop, P/L, risk, ATR and currency factor are the
//    shortest text that reads back to the same double (no grouping), in
//    double quotes; direction, size and trade type are plain integers;
//  - a record whose value is not given leaves its column empty, except
//    risk, written as an unquoted 0;
//  - a skipped column (ColSkip) holds a single blank, or nothing when a
//    blank is one of the layout's delimiters (it would read as a column).
// When the layout has a Size column but no Long/Short column, the size of a
// short trade is written negative: that is how such a file tells shorts.
// Double quotes are left out of symbols and line breaks in them become
// blanks, so a symbol can never spill into the next column or record.
// Characters Windows-1252 lacks become '?'.
std::string BuildTradesText(const Sequence& trades, const TextFileFmt& layout, Lcid fileLcid);

// What a market system knows of its trade file; it holds one and lends it
// to SaveTradesFile, which may change the path, the linked flag and the
// layout.
struct TradeFileLink {
    std::string path = "Undef";     // the trade file; "Undef" until one is linked
    int32_t tradesLinked = 0;       // the trades belong to `path`
    TextFileFmt layout;             // how `path` is laid out
    Lcid fileLcid = kLcidEnglishUS; // dates and numbers of the file
    // Folder of the document, where back-up copies without a data file go
    // ("" for a document never saved: the user's documents folder is used).
    std::string documentFolder;
};

// The save-file dialog SaveTradesFile shows when the trades have no file.
// The GUI installs a real dialog; tests script the answers.
class TradeFilePrompts {
public:
    virtual ~TradeFilePrompts() = default;
    // Asks for a file to write to. `filter` is in the Windows form
    // "Name (*.ext)|*.ext|...||"; `proposedName` may carry a folder, which
    // the dialog should open in. Returns the chosen path, with the chosen
    // type's extension (`defaultExtension` under a type that names none)
    // added unless the name ends in a known one, or nothing when the user
    // cancelled. The dialog must not ask about replacing an existing file:
    // SaveTradesFile asks itself.
    virtual std::optional<std::string> chooseSaveFile(const std::string& title,
                                                      const std::string& defaultExtension,
                                                      const std::string& filter,
                                                      const std::string& proposedName) = 0;
};

inline constexpr const char* kTradeFileDialogTitle = "Select text file for trades";
inline constexpr const char* kTradeFileDefaultExtension = "csv";
inline constexpr const char* kTradeFileDialogFilter =
    "Comma Separated Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

// Writes the trades to their file and returns 1, or 0 when nothing was
// written (the reason has been shown).
//  - A link to an XML list, which cannot be written, asks whether to pick a
//    new data source (Yes: go on as unlinked) or to write a back-up copy
//    beside the list this once (No: the link stays).
//  - Without a link, the user picks a file (an existing one with content
//    only after confirming its replacement, and an existing one only where
//    its folder lets it be replaced); a cancelled or failed choice falls
//    back to a back-up copy. The chosen file is linked and gets the default
//    layout.
//  - The text is built first and then replaces the file atomically, so a
//    failed write leaves the old file whole.
//  - Whatever writes nothing leaves `link` as it was, and removes the empty
//    file the check of a chosen file made; every cause but the user's own
//    No to replacing a back-up copy has been told.
// Messages go through ShowMessageBox.
int SaveTradesFile(TradeFileLink& link, const Sequence& trades, TradeFilePrompts& prompts);

} // namespace keq
