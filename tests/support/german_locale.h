// A German locale (ISO 8859-1, decimal comma, German day names) built once per test process with
// localedef into a private folder and reached through LOCPATH, so tests can show that the
// engine's texts do not follow the process locale on machines that have no such locale
// installed. One test thread uses it.
#pragma once

namespace vrex_test {

inline constexpr const char* kGermanLocale = "de_DE.ISO-8859-1";

// Builds the locale on the first call (later calls answer the first result) and points LOCPATH
// at it; false when localedef or the locale sources are missing. setlocale(..., kGermanLocale)
// then selects it.
bool german_locale_available();

} // namespace vrex_test
