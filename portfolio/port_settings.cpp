/*
 * Implements the portfolio's per-file settings: the MSSettings parameter tables, PortSettings
 * lookups by entry and by member number, the settings block's archive layout, and the choice of
 * displayed system. Copying, assignment, Reset and loading each end by rebuilding includedIndex
 * from the included flags, so member lookups match the flags. Member lookups go through
 * CheckMember, which throws std::invalid_argument on a bad number. Loading checks counts and
 * methods and throws ArchiveException, keeping what was already read.
 */
#include "portfolio/port_settings.h"

#include <stdexcept>

#include "engine/market_system.h"
#include "platform/archive.h"
#include "portfolio/portfolio.h"

namespace keq {

namespace {

// A settings entry on file: 17 x (6 doubles + flag), method, source, a
// string of at least one byte, included, chart-selected.
constexpr size_t kMinEntryBytes = kPSMethodCount * (kMSParameterRows * 8 + 4) + 4 + 4 + 1 + 4 + 4;

[[noreturn]] void ThrowIndex(const char* what, int32_t index)
{
    // Gives messages such as "portfolio member 5 out of range".
    throw std::invalid_argument(std::string(what) + " " + std::to_string(index) + " out of range");
}

} // namespace

// ---- MSSettings -------------------------------------------------------------

MSSettings::MSSettings()
{
    ClearParameters();
}

void MSSettings::ClearParameters()
{
    for (auto& row : parameters)
        row.fill(0.0);
    optimised.fill(0);
    // Set after the fills, so this is the only nonzero parameter of a cleared entry.
    parameters[2][kPSFixedRatio] = 1.0;
}

void MSSettings::CopyParameters(const MSSettings& other)
{
    parameters = other.parameters;
    optimised = other.optimised;
}

// ---- PortSettings -----------------------------------------------------------

PortSettings::PortSettings(const PortSettings& other)
    : settings(other.settings), displayMode(other.displayMode)
{
    RebuildIncludedIndex();
}

PortSettings& PortSettings::operator=(const PortSettings& other)
{
    if (this != &other) {
        settings = other.settings;
        displayMode = other.displayMode;
        RebuildIncludedIndex();
    }
    return *this;
}

bool PortSettings::operator==(const PortSettings& other) const
{
    return settings == other.settings && displayMode == other.displayMode;
}

void PortSettings::Reset(int32_t n)
{
    settings.clear();
    // A zero or negative n leaves the list empty; converting a negative n to size_t would instead
    // request a huge size.
    if (n > 0)
        settings.resize(static_cast<size_t>(n));
    displayMode = 1;
    RebuildIncludedIndex();
}

void PortSettings::RebuildIncludedIndex()
{
    includedIndex.clear();
    for (size_t k = 0; k < settings.size(); ++k) {
        if (settings[k].included != 0)
            includedIndex.push_back(static_cast<int32_t>(k));
    }
}

MSSettings& PortSettings::Entry(int32_t k)
{
    if (k < 0 || k >= EntryCount())
        ThrowIndex("portfolio settings entry", k);
    return settings[static_cast<size_t>(k)];
}

const MSSettings& PortSettings::Entry(int32_t k) const
{
    // Reuses the checking non-const overload; nothing is modified through it.
    return const_cast<PortSettings*>(this)->Entry(k);
}

void PortSettings::SetFilePath(int32_t k, const std::string& path)
{
    Entry(k).path = path;
}

void PortSettings::CheckMember(int32_t i) const
{
    if (i < 0 || i >= IncludedCount())
        ThrowIndex("portfolio member", i);
    // The index can go stale when settings is resized directly without a rebuild, so the entry
    // number it holds is checked too.
    const int32_t k = includedIndex[static_cast<size_t>(i)];
    if (k < 0 || k >= EntryCount())
        ThrowIndex("portfolio settings entry", k);
}

MSSettings& PortSettings::Member(int32_t i)
{
    CheckMember(i);
    return settings[static_cast<size_t>(includedIndex[static_cast<size_t>(i)])];
}

const MSSettings& PortSettings::Member(int32_t i) const
{
    CheckMember(i);
    return settings[static_cast<size_t>(includedIndex[static_cast<size_t>(i)])];
}

int32_t PortSettings::IsChartSelected(int32_t i) const
{
    // Only negative numbers answer 0; a number past the last member still throws from Member.
    if (i < 0)
        return 0;
    return Member(i).chartSelected;
}

void PortSettings::SetChartSelected(int32_t i, int32_t flag)
{
    Member(i).chartSelected = flag;
}

std::string PortSettings::GetFilePath(int32_t i) const
{
    return Member(i).path;
}

int32_t PortSettings::GetMethod(int32_t i) const
{
    return Member(i).method;
}

double PortSettings::GetOptParam1(int32_t i, int32_t method) const
{
    return Member(i).parameters[3][static_cast<size_t>(method)];
}

double PortSettings::GetOptParam2(int32_t i, int32_t method) const
{
    return Member(i).parameters[4][static_cast<size_t>(method)];
}

double PortSettings::GetOptParam3(int32_t i, int32_t method) const
{
    return Member(i).parameters[5][static_cast<size_t>(method)];
}

int32_t PortSettings::CountChartSelected() const
{
    int32_t n = 0;
    // Counts members, not entries, so excluded files never count even when their flag is set.
    for (int32_t i = 0; i < IncludedCount(); ++i) {
        if (Member(i).chartSelected != 0)
            ++n;
    }
    return n;
}

int32_t PortSettings::FirstChartSelected() const
{
    for (int32_t i = 0; i < IncludedCount(); ++i) {
        if (Member(i).chartSelected != 0)
            return i;
    }
    return -1;
}

void PortSettings::Serialize(Archive& ar)
{
    const int version = ar.objectSchema();
    if (ar.isStoring()) {
        ar.writeInt32(EntryCount());
        for (const MSSettings& e : settings) {
            // On file the order is method-major: each method's 6 rows, then its optimised flag. In
            // memory the array is row-major, so the two loops must stay in this nesting.
            for (int m = 0; m < kPSMethodCount; ++m) {
                for (int row = 0; row < kMSParameterRows; ++row)
                    ar.writeDouble(e.parameters[static_cast<size_t>(row)][static_cast<size_t>(m)]);
                ar.writeInt32(e.optimised[static_cast<size_t>(m)]);
            }
            ar.writeInt32(e.method);
            ar.writeInt32(e.parameterSource);
            ar.writeString(e.path);
            ar.writeInt32(e.included);
            ar.writeInt32(e.chartSelected);
        }
        ar.writeInt32(displayMode);
        return;
    }

    // Resetting first means a document of version 35000 or older ends with no entries and display
    // mode 1.
    Reset(0);
    if (version <= 35000)
        return;
    const int32_t n = ar.readInt32();
    // At 901 bytes per entry (17 x 52 for the tables, plus 4 + 4 + 1 + 4 + 4), a count the
    // remaining bytes cannot hold is rejected before resize allocates.
    ar.checkCount(n, kMinEntryBytes);
    settings.resize(static_cast<size_t>(n));
    // The index list follows the entries even when the block ends early, so
    // the settings never describe more members than they list.
    struct Rebuild {
        PortSettings& s;
        ~Rebuild() { s.RebuildIncludedIndex(); }
    } rebuild{*this};
    for (MSSettings& e : settings) {
        for (int m = 0; m < kPSMethodCount; ++m) {
            for (int row = 0; row < kMSParameterRows; ++row)
                e.parameters[static_cast<size_t>(row)][static_cast<size_t>(m)] = ar.readDouble();
            e.optimised[static_cast<size_t>(m)] = ar.readInt32();
        }
        e.method = ar.readInt32();
        e.parameterSource = ar.readInt32();
        e.path = ar.readString();
        e.included = ar.readInt32();
        e.chartSelected = ar.readInt32();
        // Checked once the whole entry has been read, so a bad method leaves that entry's other
        // fields stored. Later lookups use the method as an index into the 17 columns.
        if (!IsValidPSMethod(e.method))
            throw ArchiveException(ArchiveException::Cause::BadCount,
                                   "position-sizing method out of range");
    }
    displayMode = ar.readInt32();
}

// ---- displayed system ----------------------------------------------------------

const MarketSystem& GetDisplayedSystem(const Portfolio& portfolio)
{
    const PortSettings& s = portfolio.settings;
    // With no member selected, first is -1 and the combined system is shown. With two or more
    // selected, the combined system is shown as well.
    if (s.displayMode == 0 && s.CountChartSelected() <= 1) {
        const int32_t first = s.FirstChartSelected();
        // The member number is also checked against members, which is a separate list from the
        // settings.
        if (first >= 0 && static_cast<size_t>(first) < portfolio.members.size())
            return portfolio.members[static_cast<size_t>(first)];
    }
    return portfolio.combined;
}

MarketSystem& GetDisplayedSystem(Portfolio& portfolio)
{
    // Removing const is sound here because the portfolio passed in is itself non-const.
    return const_cast<MarketSystem&>(GetDisplayedSystem(static_cast<const Portfolio&>(portfolio)));
}

} // namespace keq
