#pragma once
// The settings store in place of the registry: organisation "Brelloway
// Software", application "KEQ". The workspace section "Settings_v400" holds
// the window layout, the documents open at the last exit, the theme and the
// program's own values "StartHelp" and "Metrics"; "DefaultLayout" holds the
// first docking layout; "Recent File List" the recent files.
#include <QByteArray>
#include <QList>
#include <QSettings>
#include <cstdint>
#include <memory>
#include <vector>

namespace keq::ui {

inline constexpr const char* kOrganisation = "Brelloway Software";
inline constexpr const char* kApplication = "KEQ";
inline constexpr const char* kWorkspaceSection = "Settings_v400";
inline constexpr const char* kDefaultLayoutSection = "DefaultLayout";
inline constexpr const char* kRecentFileSection = "Recent File List";

// The store of the running program (QSettings with the names above).
std::unique_ptr<QSettings> OpenSettings();

// Values of the workspace section that earlier versions wrote and this one
// neither reads nor writes: the tab-group arrangement as serialised lists.
inline constexpr const char* kRetiredWorkspaceKeys[] = {"TabGroups", "TabGroupLengths"};

// Takes the retired values out of the store's file, before anything reads
// the store. QSettings decodes every value of a section as soon as any key
// of it is read, and a serialised list decodes with the entry count it
// claims, however damaged: such a value must not be there to be decoded.
// Everything else in the file stays byte for byte; a file that cannot be
// read or written is left as it is.
void RemoveRetiredSettings();

// `ini`, the text of a settings file in QSettings' INI form, without the
// entries of `section` whose key is one of `keys` (an entry runs on past
// its line end inside quotes and after a backslash, as QSettings reads it).
QByteArray WithoutIniKeys(const QByteArray& ini, const QByteArray& section,
                          const QList<QByteArray>& keys);

// "Metrics": the element count in the archive's count form (a 16-bit word
// below 0xFFFF, else 0xFFFF and a 32-bit count, and 0xFFFFFFFF and a 64-bit
// count beyond that), then each metric number as a little-endian int32.
QByteArray EncodeMetricList(const std::vector<int32_t>& metrics);
// Reads that form. Numbers outside the catalogue (0..104) are dropped, the
// list is capped at `maxCount` entries, and a short or damaged value gives
// an empty list (the caller falls back to the defaults).
std::vector<int32_t> DecodeMetricList(const QByteArray& bytes, std::size_t maxCount = 1000);
// Keeps the numbers of the catalogue, at most `maxCount` of them.
std::vector<int32_t> ValidMetrics(const std::vector<int32_t>& metrics, std::size_t maxCount = 1000);

} // namespace keq::ui
