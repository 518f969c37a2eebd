// The locales whose values are exactly those Windows reports. Every
// document made on the reference systems uses one of these two, so their
// number and date texts must match byte for byte.
#include <initializer_list>
#include <utility>

#include "platform/locale_table.h"

namespace keq::locale_detail {
namespace {

using F = LocaleField;

void SetNames(LocaleRecord& r, const std::array<const char*, 12>& months,
              const std::array<const char*, 12>& abbrevMonths,
              const std::array<const char*, 7>& days, const std::array<const char*, 7>& abbrevDays)
{
    for (int i = 0; i < 12; ++i) {
        r.fields[static_cast<int>(F::SMONTHNAME1) + i] = months[i];
        r.fields[static_cast<int>(F::SABBREVMONTHNAME1) + i] = abbrevMonths[i];
    }
    for (int i = 0; i < 7; ++i) {
        r.fields[static_cast<int>(F::SDAYNAME1) + i] = days[i];
        r.fields[static_cast<int>(F::SABBREVDAYNAME1) + i] = abbrevDays[i];
    }
}

LocaleRecord Make(Lcid lcid, std::initializer_list<std::pair<F, const char*>> values)
{
    LocaleRecord r;
    r.lcid = lcid;
    for (const auto& [field, text] : values)
        r[field] = text;
    return r;
}

LocaleRecord EnglishUnitedStates()
{
    LocaleRecord r = Make(kLcidEnglishUS,
                          {
                              {F::ILZERO, "1"},
                              {F::INEGNUMBER, "1"},
                              {F::SGROUPING, "3;0"},
                              {F::SDECIMAL, "."},
                              {F::STHOUSAND, ","},
                              {F::IDIGITS, "2"},
                              {F::SNEGATIVESIGN, "-"},
                              {F::SPOSITIVESIGN, ""},
                              {F::SCURRENCY, "$"},
                              {F::ICURRENCY, "0"},
                              {F::INEGCURR, "0"},
                              {F::ICURRDIGITS, "2"},
                              {F::SMONDECIMALSEP, "."},
                              {F::SMONTHOUSANDSEP, ","},
                              {F::SMONGROUPING, "3;0"},
                              {F::SLANGUAGE, "English (United States)"},
                              {F::SENGLANGUAGE, "English"},
                              {F::SABBREVCTRYNAME, "USA"},
                              {F::SENGCOUNTRY, "United States"},
                              {F::IDEFAULTANSICODEPAGE, "1252"},
                              {F::IDEFAULTCODEPAGE, "437"},
                              {F::SSHORTDATE, "M/d/yyyy"},
                              {F::SLONGDATE, "dddd, MMMM d, yyyy"},
                              {F::STIMEFORMAT, "h:mm:ss tt"},
                              {F::S1159, "AM"},
                              {F::S2359, "PM"},
                              {F::IDATE, "0"},
                              {F::SDATE, "/"},
                              {F::STIME, ":"},
                          });
    SetNames(r,
             {"January", "February", "March", "April", "May", "June", "July", "August", "September",
              "October", "November", "December"},
             {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
             {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    return r;
}

LocaleRecord GermanGermany()
{
    LocaleRecord r = Make(kLcidGerman,
                          {
                              {F::ILZERO, "1"},
                              {F::INEGNUMBER, "1"},
                              {F::SGROUPING, "3;0"},
                              {F::SDECIMAL, ","},
                              {F::STHOUSAND, "."},
                              {F::IDIGITS, "2"},
                              {F::SNEGATIVESIGN, "-"},
                              {F::SPOSITIVESIGN, ""},
                              {F::SCURRENCY, "\u20AC"},
                              {F::ICURRENCY, "3"},
                              {F::INEGCURR, "8"},
                              {F::ICURRDIGITS, "2"},
                              {F::SMONDECIMALSEP, ","},
                              {F::SMONTHOUSANDSEP, "."},
                              {F::SMONGROUPING, "3;0"},
                              {F::SLANGUAGE, "German (Germany)"},
                              {F::SENGLANGUAGE, "German"},
                              {F::SABBREVCTRYNAME, "DEU"},
                              {F::SENGCOUNTRY, "Germany"},
                              {F::IDEFAULTANSICODEPAGE, "1252"},
                              {F::IDEFAULTCODEPAGE, "850"},
                              {F::SSHORTDATE, "dd.MM.yyyy"},
                              {F::SLONGDATE, "dddd, d. MMMM yyyy"},
                              {F::STIMEFORMAT, "HH:mm:ss"},
                              {F::S1159, ""},
                              {F::S2359, ""},
                              {F::IDATE, "1"},
                              {F::SDATE, "."},
                              {F::STIME, ":"},
                          });
    SetNames(
        r,
        {"Januar", "Februar", "M\u00E4rz", "April", "Mai", "Juni", "Juli", "August", "September",
         "Oktober", "November", "Dezember"},
        {"Jan", "Feb", "M\u00E4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
        {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"},
        {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"});
    return r;
}

} // namespace

const LocaleRecord* HandWrittenLocale(Lcid lcid)
{
    static const LocaleRecord english = EnglishUnitedStates();
    static const LocaleRecord german = GermanGermany();
    if (lcid == kLcidEnglishUS)
        return &english;
    if (lcid == kLcidGerman)
        return &german;
    return nullptr;
}

const std::vector<Lcid>& HandWrittenLcids()
{
    static const std::vector<Lcid> ids{kLcidGerman, kLcidEnglishUS};
    return ids;
}

} // namespace keq::locale_detail
