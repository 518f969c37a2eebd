#include "platform/locale_info.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include <unicode/uloc.h>

#include "platform/locale_table.h"

namespace keq {
namespace {

using locale_detail::LocaleRecord;

// Built once, on first use of a locale that is not hand-written: deriving
// every candidate from ICU takes a moment, and 1033/1031 never need it.
struct DerivedTable {
    std::map<Lcid, LocaleRecord> records;
    std::vector<Lcid> supported;
};

const DerivedTable& Derived()
{
    static const DerivedTable table = [] {
        DerivedTable t;
        for (Lcid id : locale_detail::IcuCandidateLcids()) {
            if (locale_detail::HandWrittenLocale(id))
                continue;
            if (auto rec = locale_detail::DeriveLocaleRecord(id))
                t.records.emplace(id, std::move(*rec));
        }
        for (const auto& [id, rec] : t.records)
            t.supported.push_back(id);
        for (Lcid id : locale_detail::HandWrittenLcids())
            t.supported.push_back(id);
        std::sort(t.supported.begin(), t.supported.end());
        t.supported.erase(std::unique(t.supported.begin(), t.supported.end()), t.supported.end());
        return t;
    }();
    return table;
}

const LocaleRecord* Find(Lcid lcid)
{
    if (const LocaleRecord* r = locale_detail::HandWrittenLocale(lcid))
        return r;
    const DerivedTable& t = Derived();
    auto it = t.records.find(lcid);
    return it == t.records.end() ? nullptr : &it->second;
}

// POSIX rule: an empty variable counts as unset.
const char* EnvValue(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

Lcid IcuLcid(const std::string& icuName)
{
    if (icuName.empty())
        return 0;
    return uloc_getLCID(icuName.c_str());
}

} // namespace

std::optional<std::string> LocaleInfo(Lcid lcid, LocaleField field)
{
    const LocaleRecord* r = Find(lcid);
    if (!r)
        return std::nullopt;
    return (*r)[field];
}

std::optional<std::string> LocaleInfoFits(Lcid lcid, LocaleField field, int room)
{
    const LocaleRecord* r = Find(lcid);
    if (!r)
        return std::nullopt;
    const std::string& value = (*r)[field];
    if (Utf16Length(value) + 1 > room)
        return std::nullopt;
    return value;
}

int LocaleInfoInt(Lcid lcid, LocaleField field, int fallback)
{
    const LocaleRecord* r = Find(lcid);
    if (!r)
        return fallback;
    const std::string& value = (*r)[field];
    int result = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || end != value.data() + value.size())
        return fallback;
    return result;
}

bool IsSupportedLcid(Lcid lcid)
{
    return Find(lcid) != nullptr;
}

const std::vector<Lcid>& SupportedLcids()
{
    return Derived().supported;
}

Lcid UserDefaultLcid()
{
    // Windows has a single user locale; LC_ALL overrides LANG as it does
    // for every category.
    const char* name = EnvValue("LC_ALL");
    if (!name)
        name = EnvValue("LANG");
    if (!name)
        return kLcidEnglishUS;
    const Lcid id = LcidFromLocaleName(name);
    return IsSupportedLcid(id) ? id : kLcidEnglishUS;
}

Lcid LcidFromLocaleName(const std::string& name)
{
    // "de_DE.UTF-8@euro" -> "de_DE"; "de-DE" -> "de_DE".
    std::string base = name.substr(0, name.find_first_of(".@"));
    std::replace(base.begin(), base.end(), '-', '_');
    if (base.empty() || base.size() >= ULOC_FULLNAME_CAPACITY || base == "C" || base == "POSIX")
        return 0;
    for (char c : base)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return 0;

    const Lcid direct = IcuLcid(base);
    if (IsSupportedLcid(direct))
        return direct;

    // A bare language ("de") or a script form: take the likely full locale
    // and try it with and without its script.
    char full[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(base.c_str(), full, ULOC_FULLNAME_CAPACITY, &status);
    if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        const Lcid withScript = IcuLcid(full);
        if (IsSupportedLcid(withScript))
            return withScript;
        char lang[ULOC_LANG_CAPACITY] = {}, country[ULOC_COUNTRY_CAPACITY] = {};
        UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR;
        uloc_getLanguage(full, lang, ULOC_LANG_CAPACITY, &s1);
        uloc_getCountry(full, country, ULOC_COUNTRY_CAPACITY, &s2);
        if (U_SUCCESS(s1) && U_SUCCESS(s2) && *lang && *country) {
            const Lcid plain = IcuLcid(std::string(lang) + "_" + country);
            if (IsSupportedLcid(plain))
                return plain;
        }
    }
    return direct;
}

int Utf16Length(const std::string& utf8)
{
    int units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80)
            continue;                 // continuation byte
        units += (c >= 0xF0) ? 2 : 1; // 4-byte sequences need a surrogate pair
    }
    return units;
}

} // namespace keq
