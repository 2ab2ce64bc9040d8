/*
 * Parses reals and integers by handing the C library's locale-taking functions one shared "C"
 * locale, made on the first call and kept for the process's life.
 */
#include "foundation/Number_Parse.h"

#include <locale.h>
#include <stdlib.h>

namespace {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

double Number_ParseReal(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

int64_t Number_ParseInt(const char* text, int base, char** end) { return strtoll_l(text, end, base, CLocale()); }

uint64_t Number_ParseUnsigned(const char* text, int base, char** end) { return strtoull_l(text, end, base, CLocale()); }
