#include "platform/locale_info.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/uloc.h>

#include "platform/locale_table.h"

namespace keq {
namespace {

using locale_detail::LocaleRecord;

// Deriving a locale from ICU takes a moment and pulls in megabytes of its
// data, so each locale is derived when it is first asked for: a start-up
// needs the user's own locale only, and 1033/1031 need none. Every locale
// ICU offers is derived only when the list of them is wanted (a dialog that
// offers a locale choice). Records are never dropped, so their addresses
// stay valid for the life of the process.
class DerivedLocales {
public:
    const LocaleRecord* find(Lcid lcid)
    {
        // Formatting asks for the same locale thousands of times in a row.
        thread_local Lcid lastId = 0;
        thread_local const LocaleRecord* lastRecord = nullptr;
        thread_local bool lastKnown = false;
        if (lastKnown && lastId == lcid)
            return lastRecord;
        const LocaleRecord* r = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            r = findLocked(lcid);
        }
        lastId = lcid;
        lastRecord = r;
        lastKnown = true;
        return r;
    }

    const std::vector<Lcid>& supported()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!listed_) {
            for (Lcid id : candidates())
                if (!locale_detail::HandWrittenLocale(id) && findLocked(id))
                    supported_.push_back(id);
            for (Lcid id : locale_detail::HandWrittenLcids())
                supported_.push_back(id);
            std::sort(supported_.begin(), supported_.end());
            supported_.erase(std::unique(supported_.begin(), supported_.end()), supported_.end());
            listed_ = true;
        }
        return supported_;
    }

    size_t derivedCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& [id, rec] : records_)
            n += rec != nullptr;
        return n;
    }

private:
    const std::vector<Lcid>& candidates()
    {
        if (!candidates_)
            candidates_ = locale_detail::IcuCandidateLcids();
        return *candidates_;
    }

    // Only ids ICU can name are derived, as for the full list.
    const LocaleRecord* findLocked(Lcid lcid)
    {
        const std::vector<Lcid>& ids = candidates();
        if (!std::binary_search(ids.begin(), ids.end(), lcid))
            return nullptr;
        auto it = records_.find(lcid);
        if (it == records_.end()) {
            std::unique_ptr<const LocaleRecord> rec;
            if (auto derived = locale_detail::DeriveLocaleRecord(lcid))
                rec = std::make_unique<const LocaleRecord>(std::move(*derived));
            it = records_.emplace(lcid, std::move(rec)).first;
        }
        return it->second.get();
    }

    std::mutex mutex_;
    std::optional<std::vector<Lcid>> candidates_;
    std::map<Lcid, std::unique_ptr<const LocaleRecord>> records_; // null: not representable
    std::vector<Lcid> supported_;
    bool listed_ = false;
};

DerivedLocales& Derived()
{
    static DerivedLocales* table = new DerivedLocales; // outlives every thread
    return *table;
}

const LocaleRecord* Find(Lcid lcid)
{
    if (const LocaleRecord* r = locale_detail::HandWrittenLocale(lcid))
        return r;
    return Derived().find(lcid);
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
    return Derived().supported();
}

namespace locale_detail {
size_t DerivedLocaleCount()
{
    return Derived().derivedCount();
}
} // namespace locale_detail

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
