/*
 * Converts between day numbers, seconds since 1970 and calendar fields, with the C library doing
 * the calendar work. One flag picks local time or UTC: Date_BreakDown, Date_Compose and Date_Now
 * read it on each call, so changing it affects later conversions only.
 */
#include "foundation/Date.h"

#include <cmath>

namespace {

bool g_utc = false;

bool InRange(int64_t seconds) { return seconds >= 0 && seconds <= kDateLastSecond; }

}  // namespace

double Date_SecondsToDay(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / 86400.0 + kDateUnixEpochDay; }

int64_t Date_DayToSeconds(double day) {
    const double s = (day - kDateUnixEpochDay) * 86400.0;
    // NaN fails both comparisons, so the negated test catches it too. The limits sit just inside
    // the 64-bit range, beyond which the cast would be undefined.
    if (!(s > -9.2e18 && s < 9.2e18)) return INT64_MIN;
    return static_cast<int64_t>(s);
}

void Date_SetUTC(bool utc) { g_utc = utc; }
bool Date_IsUTC() { return g_utc; }

bool Date_BreakDownUTC(int64_t seconds, std::tm* out) {
    if (!InRange(seconds)) return false;
    const time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, out) != nullptr;
}

bool Date_BreakDown(int64_t seconds, std::tm* out) {
    if (g_utc) return Date_BreakDownUTC(seconds, out);
    if (!InRange(seconds)) return false;
    const time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}

bool Date_ComposeUTC(std::tm* fields, int64_t* seconds) {
    *seconds = static_cast<int64_t>(timegm(fields));
    // The library's error value -1 also fails this check, as does 1969-12-31 23:59:59.
    return InRange(*seconds);
}

bool Date_Compose(std::tm* fields, int64_t* seconds) {
    if (g_utc) return Date_ComposeUTC(fields, seconds);
    // A stale 0 or 1 here could shift the result by an hour.
    fields->tm_isdst = -1;
    *seconds = static_cast<int64_t>(mktime(fields));
    return InRange(*seconds);
}

int64_t Date_NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::tm Date_Now() {
    std::tm out{};
    const time_t t = std::time(nullptr);
    if (g_utc)
        gmtime_r(&t, &out);
    else
        localtime_r(&t, &out);
    return out;
}

bool Date_IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int Date_DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // February 1900 has 28 days, February 2000 has 29.
    return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}
