/*
 * Keeps the state of the trades-file-format dialog apart from its widgets. Two layouts are held:
 * working_, which every edit changes, and result_, which the General preset restores and which
 * Accept sets as the output. FillPreview tokenizes the file bytes with the current delimiters into
 * rows of cell texts, and it also rewrites the working column count and clamps the skip count.
 * Locale state is a list of ids, the selected index into it and the chosen id.
 */
#include "dialogs/trades_file_format_state.h"

#include <algorithm>

#include "platform/paths.h"
#include "trades/locale_number.h"
#include "trades/shared_functions.h"
#include "trades/tokenizer.h"

namespace keq::ui {

// Guesses the delimiter from the extension: comma for "csv", tab for anything else. The column
// count starts at 0 and is set by the first FillPreview.
TradesFileFormatState::TradesFileFormatState(const std::string& path,
                                             std::optional<std::string> fileBytes,
                                             const TextFileFmt& given, bool useGiven, Lcid lcid,
                                             Lcid accountLcid)
    : path_(path), fileBytes_(std::move(fileBytes)), accountLcid_(accountLcid), chosenLcid_(lcid)
{
    working_.commaDelimiter = 0;
    if (useGiven) {
        working_ = given;
        working_.Clamp();
    } else {
        const bool csv = GetFileExtension(path) == "csv";
        working_.commaDelimiter = csv ? 1 : 0;
        working_.tabDelimiter = csv ? 0 : 1;
        working_.columnCount = 0;
    }
    // result_ starts as the initial layout, so choosing General before any other preset brings
    // back this starting layout.
    result_ = working_;
}

std::string TradesFileFormatState::Title() const
{
    if (path_.empty())
        return "Trades File Format";
    return "Trades File Format: " + PathFileName(path_);
}

// When several entries match, the last one wins; when none match, the selection is 0, but
// chosenLcid_ keeps its value.
void TradesFileFormatState::SetLocaleIds(std::vector<Lcid> ids)
{
    localeIds_ = std::move(ids);
    localeSelection_ = 0;
    for (size_t i = 0; i < localeIds_.size(); ++i)
        if (localeIds_[i] == chosenLcid_)
            localeSelection_ = static_cast<int>(i);
}

void TradesFileFormatState::SelectLocale(int index)
{
    // Out-of-range indexes, such as -1 from a cleared combo, leave the locale unchanged.
    if (index < 0 || index >= static_cast<int>(localeIds_.size()))
        return;
    localeSelection_ = index;
    chosenLcid_ = localeIds_[index];
}

// When leaving General, its edits are stored in result_ so that choosing General again restores
// them; for example, labels set under General come back after a trip through another preset.
void TradesFileFormatState::KeepGeneralPreset()
{
    if (presetIndex_ == kPresetGeneral)
        result_ = working_;
}

void TradesFileFormatState::ApplyPreset(int item)
{
    if (item < 0)
        return;
    KeepGeneralPreset();
    // Every saved layout is recorded as kPresetSaved; the labels are cleared for every preset and
    // are then replaced only by presets that supply their own.
    presetIndex_ = std::min(item, static_cast<int>(kPresetSaved));
    working_.columnCodes.fill(ColSkip);
    switch (item) {
        case kPresetTradeStation:
            working_.SetTradeStationPreset();
            break;
        case kPresetZelvaron: {
            working_.SetZelvaronPreset();
            // The id is set even when the installed list lacks it; the combo selection then stays
            // where it was.
            chosenLcid_ = kZelvaronPresetLcid;
            for (size_t i = 0; i < localeIds_.size(); ++i)
                if (localeIds_[i] == kZelvaronPresetLcid)
                    localeSelection_ = static_cast<int>(i);
            break;
        }
        case kPresetGeneral:
            working_ = result_;
            break;
        case kPresetNone:
            // The None preset keeps the delimiters and clears only skipping, merging and the
            // column count.
            working_.skipFirstLines = working_.mergeTwoLines = working_.linesToSkip = 0;
            working_.columnCount = 0;
            break;
        default: {
            // A saved index with no layout leaves the options as they were and every label
            // cleared.
            const size_t k = static_cast<size_t>(item - kPresetSaved);
            if (k < saved_.size()) {
                working_ = saved_[k];
                working_.Clamp();
            }
            break;
        }
    }
    FillPreview();
}

// Like the None preset, but it also sets presetIndex_ itself, since the dialog blocks the combo
// signal.
void TradesFileFormatState::ClearFormat()
{
    KeepGeneralPreset();
    working_.skipFirstLines = working_.mergeTwoLines = working_.linesToSkip = 0;
    working_.columnCount = 0;
    working_.columnCodes.fill(ColSkip);
    presetIndex_ = kPresetNone;
    FillPreview();
}

void TradesFileFormatState::FillPreview()
{
    if (!fileBytes_)
        return;
    const std::string_view text = TokenizerText(*fileBytes_);
    const std::string delimiters = working_.DelimiterSet();

    const int physicalLines = CountTextLines(delimiters, text, false);
    // The skip count is clamped to the file's physical lines even when skipping is off, so the
    // stored value never exceeds the file.
    working_.linesToSkip = std::clamp<int32_t>(working_.linesToSkip, 0, physicalLines);
    size_t start = 0;
    if (working_.skipFirstLines)
        for (int i = 0; i < working_.linesToSkip; ++i)
            start = SkipLogicalLine(text, start, false);

    const bool merge = working_.mergeTwoLines != 0;
    int widest = 0;
    // Each step covers one logical line, or a merged pair when merge is on; the widest line sets
    // the column count, capped at kMaxColumns.
    for (size_t p = start; p < text.size(); p = SkipLogicalLine(text, p, merge))
        widest = std::max(widest, CountLineFields(delimiters, text, p, merge));
    working_.columnCount = std::min(widest, static_cast<int>(TextFileFmt::kMaxColumns));

    const int n = CountTextLines(delimiters, text.substr(start), merge);
    rows_.clear();
    rows_.reserve(static_cast<size_t>(n));
    size_t line = start;
    for (int f = 0; f < n; ++f) {
        std::vector<std::string> cells;
        // Every row starts with a 1-based line number in the account locale, which becomes grid
        // column 0.
        cells.push_back(FormatLocaleNumber(f + 1, false, false, accountLcid_));
        const size_t end = SkipLogicalLine(text, line, merge);
        size_t p = line;
        int count = 0;
        // A do-while, so even an empty line yields one field; a row is cut off at kMaxLineFields
        // fields and can be longer or shorter than the column count.
        do {
            cells.push_back(GetFieldText(delimiters, text, p, merge));
            p = NextFieldStartBefore(delimiters, text, p, end);
            ++count;
        } while (p < end && p < text.size() && count < kMaxLineFields);
        rows_.push_back(std::move(cells));
        line = end;
    }
}

std::string TradesFileFormatState::CellText(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0)
        return {};
    const std::vector<std::string>& cells = rows_[static_cast<size_t>(row)];
    // Rows shorter than the grid show blank cells instead of failing.
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)]
                                                      : std::string();
}

std::string TradesFileFormatState::Heading(int column) const
{
    if (column == 0)
        return "Line";
    // Columns past the used layout columns have empty headings; grid column c shows the label of
    // layout column c - 1.
    if (column < 0 || column > working_.UsedColumns())
        return {};
    return ColumnCodeLabel(working_.columnCodes[static_cast<size_t>(column - 1)]);
}

std::vector<int32_t> TradesFileFormatState::OfferedCodes() const
{
    std::vector<int32_t> codes;
    // Skip is always offered; any other code is offered only while the layout lacks it, so a
    // column's own current label is not offered again.
    for (int32_t code = 0; code < kTradeColumnCodeCount; ++code)
        if (code == ColSkip || !working_.HasColumn(code))
            codes.push_back(code);
    return codes;
}

std::vector<std::string> TradesFileFormatState::OfferedNames(const std::vector<int32_t>& codes)
{
    std::vector<std::string> names;
    names.reserve(codes.size());
    for (int32_t code : codes)
        names.emplace_back(code == ColSkip ? kNoLabelSkipText : ColumnCodeLabel(code));
    return names;
}

void TradesFileFormatState::LabelColumn(int column, const std::vector<int32_t>& offered, int choice)
{
    // column is a 1-based layout column, which is the same as the grid column. The choice is
    // clamped, so with 5 offered codes a choice of 7 becomes index 4.
    if (column < 1 || column > TextFileFmt::kMaxColumns || offered.empty())
        return;
    choice = std::clamp(choice, 0, static_cast<int>(offered.size()) - 1);
    working_.columnCodes[static_cast<size_t>(column - 1)] = offered[static_cast<size_t>(choice)];
}

bool TradesFileFormatState::AnyColumnLabelled() const
{
    const int n = working_.UsedColumns();
    // Only the used columns count; labels left beyond the column count are ignored.
    return std::any_of(working_.columnCodes.begin(), working_.columnCodes.begin() + n,
                       [](int32_t code) { return code != ColSkip; });
}

void TradesFileFormatState::Accept()
{
    // Trailing Skip columns are dropped; for example, 6 columns labelled A, B, Skip, C, Skip, Skip
    // end with a column count of 4.
    while (working_.columnCount > 0 &&
           working_.columnCodes[static_cast<size_t>(working_.columnCount - 1)] == ColSkip)
        --working_.columnCount;
    result_ = working_;
}

} // namespace keq::ui
