#include "trades/trade_text_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "platform/codec_1252.h"
#include "platform/date_text.h"
#include "platform/paths.h"
#include "platform/save_file.h"
#include "trades/backup_name.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"
#include "trades/shared_functions.h"
#include "trades/trade.h"

namespace keq {

namespace {

constexpr const char* kXmlCannotStoreText =
    "Modified trades cannot be stored in xml file. Select new Data Source file to save trades "
    "to? Click 'No' to keep Data Source and save trades to back-up file.";
constexpr const char* kBackingUpText = "Backing up trades to %s. Data Source will be unchanged.";
constexpr const char* kCantOpenFileText =
    "Can't open file. Possible reasons: (1) file is already open or (2) don't have permission.";
constexpr const char* kReplaceContentsText = "Are you sure you want to replace contents of %s?";
constexpr const char* kCantOpenSelectedText =
    "Can't open selected file. Please select another file.";
constexpr const char* kCantWriteTradesText =
    "Can't open trades file for writing. Possible reasons: (1) file is already open or (2) don't "
    "have permission.";

std::string WithName(const char* pattern, const std::string& name)
{
    std::string text = pattern;
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    out += text;
    out += '"';
}

// A quote inside the symbol would turn the reader's quote state around and
// swallow the following columns; a line break or zero byte would end the
// record or the whole text. The reader drops quotes from symbols anyway.
std::string SymbolForFile(const std::string& symbol)
{
    std::string out;
    out.reserve(symbol.size());
    for (char c : symbol) {
        if (c == '"')
            continue;
        out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
    }
    return out;
}

struct ColumnContext {
    const Sequence& seq;
    Lcid lcid;
    unsigned entryDateFlags; // date only when an Entry Time column carries the time
    unsigned exitDateFlags;
    bool sizeCarriesDirection; // no Long/Short column: shorts have negative sizes
    bool blankSeparates;       // a blank is one of the layout's delimiters
};

void AppendNumberIf(std::string& out, bool given, double value, Lcid lcid)
{
    if (given)
        AppendQuoted(out, FormatFileNumber(value, lcid));
}

void AppendColumn(std::string& out, const ColumnContext& cx, int32_t index, const Trade& t,
                  int32_t code)
{
    switch (code) {
        case ColEntryDate:
            AppendQuoted(out, FormatDateText(t.entryDate, cx.lcid, cx.entryDateFlags));
            break;
        case ColExitDate:
            AppendQuoted(out, FormatDateText(t.exitDate, cx.lcid, cx.exitDateFlags));
            break;
        case ColEntryTime:
            AppendQuoted(out, FormatDateText(t.entryDate, cx.lcid, kDateTimeValueOnly));
            break;
        case ColExitTime:
            AppendQuoted(out, FormatDateText(t.exitDate, cx.lcid, kDateTimeValueOnly));
            break;
        case ColEntryPrice:
            AppendNumberIf(out, t.hasEntryPrice != 0, t.entryPrice, cx.lcid);
            break;
        case ColExitPrice:
            AppendNumberIf(out, t.hasExitPrice != 0, t.exitPrice, cx.lcid);
            break;
        case ColStopPrice:
            AppendNumberIf(out, t.hasStopPrice != 0, t.stopPrice, cx.lcid);
            break;
        case ColProfitLoss:
            AppendNumberIf(out, t.hasProfitLoss != 0,
                           index < cx.seq.tradeCount ? t.profitLoss : 0.0, cx.lcid);
            break;
        case ColRisk:
            if (index < cx.seq.riskCount && t.hasRisk)
                AppendQuoted(out, FormatFileNumber(t.risk, cx.lcid));
            else
                out += FormatFileNumber(0.0, cx.lcid);
            break;
        case ColLongShort:
            out += std::to_string(t.direction);
            break;
        case ColSize: {
            const int64_t size = t.size;
            out += std::to_string(cx.sizeCarriesDirection && t.direction < 0 ? -size : size);
            break;
        }
        case ColSkip:
            // Where a blank separates columns, a blank here would read back as
            // one more column and shift every column after it.
            if (!cx.blankSeparates)
                out += ' ';
            break;
        case ColSymbol:
            AppendQuoted(out, SymbolForFile(t.symbol));
            break;
        case ColAtr:
            AppendQuoted(out, FormatFileNumber(t.atr, cx.lcid));
            break;
        case ColCurrencyConv:
            AppendQuoted(
                out,
                FormatFileNumber(std::fabs(t.currencyConv) > 0.0 ? t.currencyConv : 1.0, cx.lcid));
            break;
        case ColTradeType:
            out += std::to_string(t.tradeType);
            break;
        default:
            break;
    }
}

// The file is replaced by renaming a new one over it in the folder of the
// file the path leads to (through any link), which needs that folder to be
// writable rather than the file.
bool CanReplace(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    const std::string folder = PathFolder(ec ? path : resolved.string());
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// The file an unlinked market system is to be linked to, and what checking
// it for writing made (removed again when the trades cannot be written).
struct ChosenTradeFile {
    std::string path;
    WriteProbe probe;
};

// A file the check opened may be linked when the trades can replace it: a
// file the check made, or an existing one (empty or with content) only
// where its folder lets the new text be renamed over it.
bool MayTake(const std::string& path, const WriteProbe& probe)
{
    return !probe.made.empty() || CanReplace(path);
}

// One the user picks, else a back-up copy beside it (or beside
// `currentPath`). Nothing when no file could be had; every failure but the
// user's own No has been told.
std::optional<ChosenTradeFile> ChooseNewTradeFile(const std::string& currentPath,
                                                  const std::string& backupFolder,
                                                  TradeFilePrompts& prompts)
{
    std::string target = currentPath;
    bool told = false;
    const std::optional<std::string> chosen =
        prompts.chooseSaveFile(kTradeFileDialogTitle, kTradeFileDefaultExtension,
                               kTradeFileDialogFilter, MakeBackupTradesFileName("", backupFolder));
    if (chosen && !chosen->empty()) {
        target = *chosen;
        const WriteProbe probe = ProbeForWriting(target);
        const bool isXml = GetFileExtension(target) == "xml";
        if (!probe.opened) {
            ShowMessageBox(kTradeFileDialogTitle, kCantOpenFileText, MbOk, MbIconExclamation);
            told = true;
        } else if (isXml) {
            // An XML list is never overwritten; do not leave behind an empty
            // one we made, nor take away a link the user chose.
            RemoveProbedFile(probe);
        } else if (probe.empty ||
                   ShowMessageBox(kTradeFileDialogTitle,
                                  WithName(kReplaceContentsText, GetFileName(target)), MbYesNo,
                                  MbIconQuestion) == IdYes) {
            // The old contents stay until the new text replaces them whole.
            if (MayTake(target, probe))
                return ChosenTradeFile{AbsolutePath(target), probe};
            ShowMessageBox(kTradeFileDialogTitle, kCantOpenSelectedText, MbOk, MbIconExclamation);
            told = true;
        }
    }

    target = MakeBackupTradesFileName(target, backupFolder);
    const WriteProbe probe = ProbeForWriting(target);
    if (!probe.opened) {
        // Nothing at all can be written: the caller's save fails, and says
        // why unless the chosen file already did.
        if (!told)
            ShowMessageBox(kCantOpenFileText, MbOk, MbIconExclamation);
        return std::nullopt;
    }
    target = AbsolutePath(target);
    if (!probe.empty &&
        ShowMessageBox(WithName(kReplaceContentsText, target), MbYesNo, MbIconQuestion) != IdYes)
        return std::nullopt;
    if (MayTake(target, probe))
        return ChosenTradeFile{target, probe};
    ShowMessageBox(kCantOpenSelectedText, MbOk, MbIconExclamation);
    return std::nullopt;
}

} // namespace

std::string BuildTradesText(const Sequence& trades, const TextFileFmt& layout, Lcid fileLcid)
{
    const int columns = layout.UsedColumns();
    const char separator = layout.OutputSeparator();
    const ColumnContext cx{
        trades,
        fileLcid,
        layout.HasColumn(ColEntryTime) ? kDateDateValueOnly : 0u,
        layout.HasColumn(ColExitTime) ? kDateDateValueOnly : 0u,
        layout.HasColumn(ColSize) && !layout.HasColumn(ColLongShort),
        layout.spaceDelimiter != 0,
    };

    std::string text;
    if (layout.skipFirstLines) {
        const int skip = std::clamp<int32_t>(layout.linesToSkip, 0, TextFileFmt::kMaxLinesToSkip);
        for (int i = 0; i < skip; ++i)
            text += "Skip this line.\r\n";
    }

    const int32_t slots = static_cast<int32_t>(std::min<int64_t>(
        std::max<int32_t>(trades.capacity, 0), static_cast<int64_t>(trades.trades.size())));
    for (int32_t i = 0; i < slots; ++i) {
        const Trade& t = trades.trades[static_cast<size_t>(i)];
        for (int k = 0; k < columns; ++k) {
            AppendColumn(text, cx, i, t, layout.columnCodes[static_cast<size_t>(k)]);
            if (k + 1 < columns)
                text += separator;
        }
        text += "\r\n";
        if (layout.mergeTwoLines)
            text += "blank line\r\n";
    }
    return EncodeWindows1252(text);
}

int SaveTradesFile(TradeFileLink& link, const Sequence& trades, TradeFilePrompts& prompts)
{
    // A save that writes nothing leaves the link as it was: linking to a file
    // that never got the trades would let the document reopen without them.
    const TradeFileLink before = link;
    std::string writePath = link.path;
    const std::string backupFolder =
        link.documentFolder.empty() ? DocumentsFolder() : link.documentFolder;

    if (link.tradesLinked && GetFileExtension(link.path) == "xml") {
        if (ShowMessageBox(kXmlCannotStoreText, MbYesNo, MbIconQuestion) == IdYes) {
            link.tradesLinked = 0;
        } else {
            // This write only: the market system stays linked to the list.
            writePath = MakeBackupTradesFileName(link.path, backupFolder);
            ShowMessageBox(WithName(kBackingUpText, writePath), MbOk, MbIconProgram);
        }
    }

    WriteProbe made;
    if (!link.tradesLinked) {
        const std::optional<ChosenTradeFile> target =
            ChooseNewTradeFile(link.path, backupFolder, prompts);
        if (!target) {
            link = before;
            return 0;
        }
        link.tradesLinked = 1;
        link.path = target->path;
        link.layout.SetDefault();
        writePath = target->path;
        made = target->probe;
    }

    // Built before the file is touched: the linked file is the only copy of
    // the trades, so it is replaced whole or not at all.
    const std::string bytes = BuildTradesText(trades, link.layout, link.fileLcid);
    if (!SaveFileAtomically(writePath, bytes, nullptr)) {
        ShowMessageBox(kCantWriteTradesText, MbOk, MbIconExclamation);
        // Neither the empty file the check made nor a link to it stays.
        RemoveProbedFile(made);
        link = before;
        return 0;
    }
    return 1;
}

} // namespace keq
