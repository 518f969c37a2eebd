#pragma once
// The per-file settings of a portfolio. A portfolio is a list of
// market-system documents; every file of the list has one MSSettings
// (included or not), and the included ones are the portfolio's members.
//
// Two numberings, never to be mixed:
//   entry number k  - position in the settings array (every file);
//   member number i - position among the included files only.
// includedIndex[i] is the entry number of member i. It is always rebuilt
// from the included flags (RebuildIncludedIndex), never edited by hand.
//
// Out-of-range entry or member numbers throw std::invalid_argument; the one
// exception is IsChartSelected(i < 0), which answers 0. The parameter-table
// accessors do not check the method number: callers pass 0..16.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ps_method.h"

namespace keq {

class Archive;
class MarketSystem;
class Portfolio;

// Where the parameters of a member's method come from.
enum PSParameterSource : int32_t {
    kPSSourceUser = 0,         // "User Selected": rows 0-2
    kPSSourceMarketSystem = 1, // "Market System File": the member's own document
    kPSSourceOptimised = 2,    // "Portfolio Optimization": rows 3-5 when optimised
};

// Rows of MSSettings::parameters: 0-2 the user's parameters 1-3, 3-5 the
// portfolio optimiser's parameters 1-3.
constexpr int kMSParameterRows = 6;
constexpr int kMSFirstOptimisedRow = 3;

struct MSSettings {
    // All parameters 0 except user parameter 3 of Fixed Ratio (1.0); method
    // Undefined, source "User Selected", empty path, included, not charted.
    MSSettings();

    // Every parameter 0 and every optimised flag 0, then user parameter 3 of
    // Fixed Ratio = 1.0. Method, source, path and flags stay.
    void ClearParameters();
    // Copies the 6 x 17 parameters and the 17 optimised flags only.
    void CopyParameters(const MSSettings& other);

    bool operator==(const MSSettings& other) const = default;

    // parameters[row][method]
    std::array<std::array<double, kPSMethodCount>, kMSParameterRows> parameters{};
    std::array<int32_t, kPSMethodCount> optimised{}; // rows 3-5 of that method hold a result
    int32_t method = kPSUndefined; // replaced by the file's own method on first load
    int32_t parameterSource = kPSSourceUser;
    std::string path; // full path of the market-system document
    int32_t included = 1;
    int32_t chartSelected = 0; // its curve is plotted when the display mode is 0
};

class PortSettings {
public:
    // No entries, display mode 1.
    PortSettings() { Reset(0); }
    // Copies every entry and the display mode; the index list is rebuilt
    // from the included flags, not copied.
    PortSettings(const PortSettings& other);
    PortSettings& operator=(const PortSettings& other);
    PortSettings(PortSettings&&) noexcept = default;
    PortSettings& operator=(PortSettings&&) noexcept = default;

    // Entries and display mode equal (the index list follows from them).
    bool operator==(const PortSettings& other) const;

    // n default entries (all included), display mode 1, index list 0..n-1.
    void Reset(int32_t n);
    // includedIndex := every k with a nonzero included flag, increasing.
    void RebuildIncludedIndex();

    // By entry number.
    void SetFilePath(int32_t k, const std::string& path);
    MSSettings& Entry(int32_t k);
    const MSSettings& Entry(int32_t k) const;

    // By member number.
    MSSettings& Member(int32_t i);
    const MSSettings& Member(int32_t i) const;
    int32_t IsChartSelected(int32_t i) const; // 0 for i < 0
    void SetChartSelected(int32_t i, int32_t flag);
    std::string GetFilePath(int32_t i) const;
    int32_t GetMethod(int32_t i) const;
    double GetOptParam1(int32_t i, int32_t method) const;
    double GetOptParam2(int32_t i, int32_t method) const;
    double GetOptParam3(int32_t i, int32_t method) const;

    int32_t CountChartSelected() const;
    // Member number of the first chart-selected member, -1 when none.
    int32_t FirstChartSelected() const;

    int32_t EntryCount() const { return static_cast<int32_t>(settings.size()); }
    int32_t IncludedCount() const { return static_cast<int32_t>(includedIndex.size()); }

    // The settings block of a portfolio document (storing, or loading when
    // the archive's object schema is above 35000; older documents reset to
    // no entries and read nothing). Loading validates its counts and throws
    // ArchiveException on a damaged block; what was read stays.
    void Serialize(Archive& ar);

    std::vector<MSSettings> settings;   // one per file, in file-list order
    std::vector<int32_t> includedIndex; // member number -> entry number
    int32_t displayMode = 1;            // 1 whole portfolio, 0 chart-selected members

private:
    void CheckMember(int32_t i) const;
};

// A row of the file lists the portfolio dialogs edit.
struct PortFile {
    std::string path;
    std::string description; // the document's chart title
    int32_t included = 1;
    int32_t chartSelected = 0;
};

// The system whose results the portfolio view shows for the current chart
// selection: member FirstChartSelected() when the display mode is 0 and
// exactly one member is selected, otherwise the combined system.
const MarketSystem& GetDisplayedSystem(const Portfolio& portfolio);
MarketSystem& GetDisplayedSystem(Portfolio& portfolio);

} // namespace keq
