#pragma once
// What the Trades File Format dialog shows and changes, without a window:
// the working layout bound to its controls, the result layout (which is
// also the memory of the "General text file" preset), the preset choice,
// the chosen locale and the preview of the file split by the current
// delimiters. The dialog is a thin view over this; tests drive it directly.
#include <optional>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "trades/text_file_fmt.h"

namespace keq::ui {

// Items of the preset list before the saved layouts.
enum TradesFilePreset : int {
    kPresetTradeStation = 0,
    kPresetZelvaron = 1,
    kPresetGeneral = 2,
    kPresetNone = 3,
    kPresetSaved = 4, // 4 + k: saved layout k
};

inline constexpr const char* kPresetNames[4] = {"TradeStation Trades List", "Zelvaron3 function",
                                                "General text file", "None"};

// The locale the "Zelvaron3 function" preset chooses.
constexpr Lcid kZelvaronPresetLcid = 1033;

class TradesFileFormatState {
public:
    // `fileBytes`: the file's bytes, or nothing when it could not be read
    // (the preview then stays empty but the layout can still be chosen).
    // With `useGiven` the working layout starts as `given`; otherwise the
    // path's extension decides: "csv" gives Comma only, anything else Tab
    // only, and no columns.
    TradesFileFormatState(const std::string& path, std::optional<std::string> fileBytes,
                          const TextFileFmt& given, bool useGiven, Lcid lcid, Lcid accountLcid);

    // "Trades File Format", or "Trades File Format: <file name>".
    std::string Title() const;

    // ---- locale list -------------------------------------------------------
    // The ids behind the locale list, in its order; the selection becomes
    // the last position holding the chosen id (0 when none does).
    void SetLocaleIds(std::vector<Lcid> ids);
    int LocaleSelection() const { return localeSelection_; }
    void SelectLocale(int index);
    Lcid ChosenLcid() const { return chosenLcid_; }

    // ---- presets -----------------------------------------------------------
    // Saved layouts, entry k belonging to preset item 4 + k.
    void SetSavedLayouts(std::vector<TextFileFmt> layouts) { saved_ = std::move(layouts); }
    void AddSavedLayout(const TextFileFmt& layout) { saved_.push_back(layout); }
    int PresetIndex() const { return presetIndex_; }
    // Applies preset `item` (0..3, or 4 + k). Leaving "General text file"
    // first keeps the working layout as that preset. The preview is rebuilt.
    void ApplyPreset(int item);
    // Options and columns cleared (delimiters kept); preset "None".
    void ClearFormat();

    // ---- options -----------------------------------------------------------
    TextFileFmt& Working() { return working_; }
    const TextFileFmt& Working() const { return working_; }
    const TextFileFmt& Result() const { return result_; }

    // ---- preview -----------------------------------------------------------
    // Rebuilds the rows from the file and the working options: clamps and
    // stores linesToSkip, sets the working column count to the widest line's
    // field count and splits every logical line. Nothing happens when the
    // file could not be read.
    void FillPreview();
    bool HasFileText() const { return fileBytes_.has_value(); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Columns of the grid: the line-number column and one per data column.
    int GridColumnCount() const { return working_.UsedColumns() + 1; }
    // The text of a grid cell: column 0 is the line number in the account
    // locale, column c the field c - 1; empty beyond a row's fields.
    std::string CellText(int row, int column) const;
    // The heading of grid column c: "Line" for 0, else the label of its code.
    std::string Heading(int column) const;

    // ---- labelling ---------------------------------------------------------
    // Codes offered when the heading of data column c is clicked, in code
    // order: ColSkip and every code no counted column carries.
    std::vector<int32_t> OfferedCodes() const;
    // The names of the offered codes ("No Label/Skip" for ColSkip).
    static std::vector<std::string> OfferedNames(const std::vector<int32_t>& codes);
    // Gives grid column `column` (1 and up) the code offered at `choice`,
    // clamped to the offered list.
    void LabelColumn(int column, const std::vector<int32_t>& offered, int choice);
    // At least one counted column carries a label.
    bool AnyColumnLabelled() const;

    // OK: trailing unlabelled columns dropped, the working layout becomes
    // the result.
    void Accept();

private:
    void KeepGeneralPreset();

    std::string path_;
    std::optional<std::string> fileBytes_;
    Lcid accountLcid_;
    Lcid chosenLcid_;
    std::vector<Lcid> localeIds_;
    int localeSelection_ = 0;
    TextFileFmt working_;
    TextFileFmt result_;
    int presetIndex_ = kPresetGeneral;
    std::vector<TextFileFmt> saved_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace keq::ui
