#include "platform/c_format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace keq {
namespace {

// The "C" locale always exists; made once and never freed.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the C locale for its lifetime; other
// threads keep theirs.
class ThreadLocaleC {
public:
    ThreadLocaleC() : previous_(uselocale(CLocale())) { }
    ~ThreadLocaleC() { uselocale(previous_); }
    ThreadLocaleC(const ThreadLocaleC&) = delete;
    ThreadLocaleC& operator=(const ThreadLocaleC&) = delete;

private:
    locale_t previous_;
};

} // namespace

std::string CFormatV(const char* format, va_list args)
{
    const ThreadLocaleC scope;
    char buf[256];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    std::string text;
    if (n < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<std::size_t>(n) < sizeof buf) {
        text.assign(buf, static_cast<std::size_t>(n));
    } else {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

std::string CFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = CFormatV(format, args);
    va_end(args);
    return text;
}

} // namespace keq
