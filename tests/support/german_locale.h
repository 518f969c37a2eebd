#pragma once
// Test support: the process locale of a German desktop (decimal comma,
// point for thousands) for one scope, as a GUI toolkit sets it from the
// environment at start-up. The install script generates de_DE.UTF-8, so
// under CI a missing locale fails the test instead of skipping it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace keq::test {

class ScopedGermanLocale {
public:
    ScopedGermanLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current ? current : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~ScopedGermanLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

inline bool RunningUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

} // namespace keq::test

// Skips the test when de_DE.UTF-8 is not installed, except under CI, where
// scripts/install-deps.sh must have generated it.
#define KEQ_NEED_GERMAN_LOCALE(scope)                                                              \
    do {                                                                                           \
        if (!(scope).active()) {                                                                   \
            if (::keq::test::RunningUnderCi())                                                     \
                FAIL() << "de_DE.UTF-8 is missing; scripts/install-deps.sh generates it";          \
            GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it)";     \
        }                                                                                          \
    } while (false)
