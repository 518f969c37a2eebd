#pragma once
// Windows locale data keyed by locale id (LCID), standing in for
// GetLocaleInfoW, GetUserDefaultLCID and EnumSystemLocalesW. Documents and
// trade files store LCIDs, so the ids are the Windows ones.
//
// Values for 1033 and 1031 are exactly the Windows ones; the other
// supported locales take names, separators, month and day names from ICU
// (Gregorian calendar, Latin digits) with the Windows order indexes derived
// from the CLDR patterns and a small override table where Windows differs.
// Every supported locale writes dates with d/dd, M/MM, yyyy, h/hh/H/HH, mm,
// ss and tt only, and with separators and AM/PM designators that survive
// the 8-bit trade files (a 12-hour clock whose designators do not becomes
// a 24-hour one), so that its date text reads back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keq {

using Lcid = uint32_t;
constexpr Lcid kLcidEnglishUS = 1033;
constexpr Lcid kLcidGerman = 1031;

// The GetLocaleInfo fields the system reads. Index fields (I...) are
// returned as their decimal text, as Windows does.
enum class LocaleField {
    ILZERO,
    INEGNUMBER,
    SGROUPING,
    SDECIMAL,
    STHOUSAND,
    IDIGITS,
    SNEGATIVESIGN,
    SPOSITIVESIGN,
    SCURRENCY,
    ICURRENCY,
    INEGCURR,
    ICURRDIGITS,
    SMONDECIMALSEP,
    SMONTHOUSANDSEP,
    SMONGROUPING,
    SLANGUAGE,
    SENGLANGUAGE,
    SABBREVCTRYNAME,
    SENGCOUNTRY,
    IDEFAULTANSICODEPAGE,
    IDEFAULTCODEPAGE,
    SSHORTDATE,
    SLONGDATE,
    STIMEFORMAT,
    S1159,
    S2359,
    IDATE,
    SDATE,
    STIME,
    SMONTHNAME1,
    SMONTHNAME2,
    SMONTHNAME3,
    SMONTHNAME4,
    SMONTHNAME5,
    SMONTHNAME6,
    SMONTHNAME7,
    SMONTHNAME8,
    SMONTHNAME9,
    SMONTHNAME10,
    SMONTHNAME11,
    SMONTHNAME12,
    SABBREVMONTHNAME1,
    SABBREVMONTHNAME2,
    SABBREVMONTHNAME3,
    SABBREVMONTHNAME4,
    SABBREVMONTHNAME5,
    SABBREVMONTHNAME6,
    SABBREVMONTHNAME7,
    SABBREVMONTHNAME8,
    SABBREVMONTHNAME9,
    SABBREVMONTHNAME10,
    SABBREVMONTHNAME11,
    SABBREVMONTHNAME12,
    SDAYNAME1,
    SDAYNAME2,
    SDAYNAME3,
    SDAYNAME4,
    SDAYNAME5,
    SDAYNAME6,
    SDAYNAME7, // 1 = Monday
    SABBREVDAYNAME1,
    SABBREVDAYNAME2,
    SABBREVDAYNAME3,
    SABBREVDAYNAME4,
    SABBREVDAYNAME5,
    SABBREVDAYNAME6,
    SABBREVDAYNAME7,
};

// The field as UTF-8, or nothing when the locale is not supported.
std::optional<std::string> LocaleInfo(Lcid lcid, LocaleField field);

// GetLocaleInfoW's buffer rule: the value fits when its length in UTF-16
// units plus the terminator is at most `room` characters. Returns nothing
// when it does not fit or the locale is not supported.
std::optional<std::string> LocaleInfoFits(Lcid lcid, LocaleField field, int room);

// Integer value of an index field (ILZERO, INEGNUMBER, ...); `fallback`
// when the locale is not supported.
int LocaleInfoInt(Lcid lcid, LocaleField field, int fallback = 0);

bool IsSupportedLcid(Lcid lcid);
// Every supported id, ascending (stands in for EnumSystemLocalesW).
const std::vector<Lcid>& SupportedLcids();
// The user's default id from LC_ALL, else LANG (Windows has one user
// locale, not one per category); 1033 for C/POSIX
// or anything not supported.
Lcid UserDefaultLcid();
// Maps a POSIX/ICU locale name ("de_DE.UTF-8", "de-DE", "de_DE") to an id;
// a bare language ("de") takes its likely country. 0 when unknown.
Lcid LcidFromLocaleName(const std::string& name);

// UTF-16 length of a UTF-8 string (for the buffer rules above).
int Utf16Length(const std::string& utf8);

} // namespace keq
