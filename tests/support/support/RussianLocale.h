#pragma once
// The locale of the operators' systems, for the tests that run the program's
// writers under it: a Russian locale writes "0,7" for printf's "%g", and no
// file the program writes may change with it. The test command generates
// the locale (scripts/setup.sh); where it is missing the tests that need it
// fail and say so, since a skip would let the fault they look for pass.

#include <map>
#include <string>

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace orvik::test {

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

// The variables that put a program in the Russian locale, or in the C one.
inline std::map<std::string, std::string> RussianLocaleEnvironment() {
    return {{"LC_ALL", kRussianLocale}, {"LANG", kRussianLocale}};
}
inline std::map<std::string, std::string> CLocaleEnvironment() { return {{"LC_ALL", "C"}, {"LANG", "C"}}; }

#ifndef _WIN32
// Whether this machine has the Russian locale, and its decimal separator
// is the comma (so that a test under it shows what it is meant to).
inline bool HaveRussianLocale() {
    const locale_t russian = ::newlocale(LC_ALL_MASK, kRussianLocale, static_cast<locale_t>(0));
    if (russian == static_cast<locale_t>(0)) return false;
    const std::string point = ::nl_langinfo_l(RADIXCHAR, russian);
    ::freelocale(russian);
    return point == ",";
}
inline constexpr const char* kNoRussianLocale =
    "the locale ru_RU.UTF-8 is not installed (Debian: the package locales, then "
    "localedef -i ru_RU -f UTF-8 ru_RU.UTF-8; scripts/setup.sh test does both)";
#endif

}  // namespace orvik::test
