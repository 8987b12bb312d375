// c_number: strtod and snprintf with one "C" locale object kept for the life of the process.
#include "calendar/c_number.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/util/panic.h"

locale_t c_locale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            PANIC("newlocale");
        return l;
    }();
    return locale;
}

double strtod_c(const char* text, char** end) {
    return strtod_l(text, end, c_locale());
}

int snprintf_c(char* out, size_t size, const char* format, ...) {
    locale_t previous = uselocale(c_locale());
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(out, size, format, ap);
    va_end(ap);
    uselocale(previous);
    return n;
}
