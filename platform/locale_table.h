#pragma once
// Internal to the locale layer: the record behind every supported LCID and
// the two sources that fill it (hand-written Windows values, and ICU).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq::locale_detail {

constexpr int kLocaleFieldCount = static_cast<int>(LocaleField::SABBREVDAYNAME7) + 1;

struct LocaleRecord {
    Lcid lcid = 0;
    std::array<std::string, kLocaleFieldCount> fields;

    const std::string& operator[](LocaleField f) const { return fields[static_cast<int>(f)]; }
    std::string& operator[](LocaleField f) { return fields[static_cast<int>(f)]; }
};

// Locales whose every field is the Windows value, written by hand.
const LocaleRecord* HandWrittenLocale(Lcid lcid);
const std::vector<Lcid>& HandWrittenLcids();

// Every LCID ICU can name (ascending, without duplicates).
std::vector<Lcid> IcuCandidateLcids();
// The record ICU's data gives for `lcid`, with the Windows overrides
// applied; nothing when the locale cannot be represented within the rules
// the date and number text rely on.
std::optional<LocaleRecord> DeriveLocaleRecord(Lcid lcid);

// How many locales have been derived from ICU in this process so far.
size_t DerivedLocaleCount();

} // namespace keq::locale_detail
