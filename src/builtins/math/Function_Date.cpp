// The date and time builtins: day numbers built, checked, moved, taken apart,
// compared and written out (foundation/Date.h holds the representation).
#include "builtins/math/Function_Date.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/Date.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Moves between day numbers, the reals that scripts hold, and std::tm calendar fields. A date goes
// through Date_DayToSeconds and a breakdown into a std::tm, a getter lambda or a field change
// works on that, and new dates return through Date_SecondsToDay. BreakDown and Create follow the
// switch that F_DateSetTimezone sets, while Increment stays in UTC both ways. Comparisons, spans
// and the date and time split work on the plain day number with no calendar involved.
constexpr const char* kInvalidConversion = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

void SetReal(SValue* result, double d) { SValue_SetReal(result, d); }

// A day number broken down by the switch; false when it cannot be.
bool BreakDown(int argc, const SValue* args, std::tm* out) {
    return Date_BreakDown(Date_DayToSeconds(Arg_Real(argc, args, 0)), out);
}

// Composes by the switch; a moment outside 1970 to 3000 ends the game.
void Create(SValue* result, std::tm* fields) {
    int64_t seconds = 0;
    if (!Date_Compose(fields, &seconds)) {
        // The return leaves result unwritten, so no day number is made up for fields that would
        // not compose.
        VM_Error("%s", kInvalidConversion);
        return;
    }
    SetReal(result, Date_SecondsToDay(seconds));
}

// The three or six arguments are exactly that many integral reals.
bool IntegralArgs(int argc, const SValue* args, int count, int* out) {
    if (argc != count) return false;
    for (int i = 0; i < count; ++i) {
        if (!Arg_IsReal(argc, args, i)) return false;
        const double d = args[i].real;
        // NaN fails the first test because it differs from itself, and infinity fails the second.
        // The limit keeps the cast to int in range; 5.5 is refused rather than cut to 5.
        if (d != std::trunc(d) || !(std::fabs(d) < 2147483647.0)) return false;
        out[i] = static_cast<int>(d);
    }
    return true;
}

// The month is tested before Date_DaysInMonth is asked, so that call only sees months 1 to 12. The
// 29th of February passes for 2024 and fails for 2023.
bool ValidDate(int year, int month, int day) {
    if (year < 0) return false;
    return month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month) && year >= 1970;
}
// Second 60 and hour 24 are refused; midnight is 0, 0, 0.
bool ValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Broken down as UTC, one field moved, composed back as UTC; -1 when the
// date cannot be broken down.
void Increment(SValue* result, int argc, const SValue* args, int std::tm::*field, int64_t amount) {
    std::tm t{};
    if (!Date_BreakDownUTC(Date_DayToSeconds(Arg_Real(argc, args, 0)), &t)) {
        SetReal(result, -1.0);
        return;
    }
    // The sum is taken in 64 bits and then held to the int range, because a week count times seven
    // can exceed an int. Only this one field changes here; carrying something like day 35 into the
    // next month is left to Date_ComposeUTC.
    const int64_t moved = static_cast<int64_t>(t.*field) + amount;
    t.*field = static_cast<int>(moved < INT32_MIN ? INT32_MIN : moved > INT32_MAX ? INT32_MAX : moved);
    int64_t seconds = 0;
    Date_ComposeUTC(&t, &seconds);
    SetReal(result, Date_SecondsToDay(seconds));
}

// A broken-down field, or the failure answer.
template <typename F>
void Get(SValue* result, int argc, const SValue* args, double failure, F field) {
    std::tm t{};
    // The field function runs only after a successful breakdown, so it can rely on filled fields.
    // It may return int or int64_t, as both are widened here.
    SetReal(result, BreakDown(argc, args, &t) ? static_cast<double>(field(t)) : failure);
}

// Seconds since January 1 00:00:00 of the date's year.
int64_t SecondOfYear(const std::tm& t) {
    const int year = t.tm_year + 1900;
    int64_t days = 0;
    // tm_mon counts from 0, so the loop adds just the finished months. For 2 February 01:00:00 it
    // adds 31, the next line adds 1, and (32 * 24 + 1) * 3600 gives 2768400.
    for (int m = 1; m <= t.tm_mon; ++m) days += Date_DaysInMonth(year, m);
    days += t.tm_mday - 1;
    return (days * 24 + t.tm_hour) * 3600 + t.tm_min * 60 + t.tm_sec;
}

// The absolute value makes a span independent of argument order: 10.5 and 12 give 1.5 either way.
double Span(int argc, const SValue* args) { return std::fabs(Arg_Real(argc, args, 0) - Arg_Real(argc, args, 1)); }

// There is no tolerance, and a NaN on either side fails both tests and so answers 0, as equal
// values do.
double Compare(double a, double b) { return a > b ? 1.0 : a < b ? -1.0 : 0.0; }

// Formats under the user's locale for dates and times, then back to "C".
void Format(SValue* result, int argc, const SValue* args, const char* format) {
    std::tm t{};
    if (!BreakDown(argc, args, &t)) {
        SValue_SetString(result, "invalid time");
        return;
    }
    char text[1024];
    // setlocale acts on the whole process, so the change is kept to this one strftime call. Only
    // LC_TIME is touched, which leaves number formatting as it was.
    std::setlocale(LC_TIME, "");
    const size_t n = std::strftime(text, sizeof text, format, &t);
    std::setlocale(LC_TIME, "C");
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so ending
    // it at n gives an empty string then.
    text[n] = '\0';
    SValue_SetString(result, text);
}

}  // namespace

WF_BUILTIN(F_DateCurrentDatetime) { SetReal(result, Date_SecondsToDay(Date_NowSeconds())); }

WF_BUILTIN(F_DateCreateDatetime) {
    std::tm t{};
    // A year before 1900 is raised to 1900, which F_DateCreateDate does not do. The remaining
    // fields are truncated, so a month of 2.9 counts as February.
    const int year = Arg_Round(argc, args, 0) - 1900;
    t.tm_year = year < 0 ? 0 : year;
    t.tm_mon = Arg_Trunc(argc, args, 1) - 1;
    t.tm_mday = Arg_Trunc(argc, args, 2);
    t.tm_hour = Arg_Trunc(argc, args, 3);
    t.tm_min = Arg_Trunc(argc, args, 4);
    t.tm_sec = Arg_Trunc(argc, args, 5);
    Create(result, &t);
}

// The time fields stay 0 from the initialiser, so the moment composed is midnight.
WF_BUILTIN(F_DateCreateDate) {
    std::tm t{};
    t.tm_year = Arg_Round(argc, args, 0) - 1900;
    t.tm_mon = Arg_Round(argc, args, 1) - 1;
    t.tm_mday = Arg_Round(argc, args, 2);
    Create(result, &t);
}

// The time of day as a fraction of a day, the form date_time_of answers (the
// half second as every day number carries it).
WF_BUILTIN(F_DateCreateTime) {
    // Summing in double leaves the hours unbounded: 12, 0, 0 gives 43200.5 / 86400, just over 0.5,
    // and 25 hours gives a little over 1.04.
    const double seconds = static_cast<double>(Arg_Round(argc, args, 0)) * 3600.0 +
                           static_cast<double>(Arg_Round(argc, args, 1)) * 60.0 + Arg_Round(argc, args, 2);
    SetReal(result, (seconds + 0.5) / 86400.0);
}

WF_BUILTIN(F_DateValidDatetime) {
    // v is filled only when IntegralArgs succeeds; the && order keeps it from being read
    // otherwise.
    int v[6];
    SetReal(result, IntegralArgs(argc, args, 6, v) && ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]));
}
WF_BUILTIN(F_DateValidDate) {
    int v[3];
    SetReal(result, IntegralArgs(argc, args, 3, v) && ValidDate(v[0], v[1], v[2]));
}
WF_BUILTIN(F_DateValidTime) {
    int v[3];
    SetReal(result, IntegralArgs(argc, args, 3, v) && ValidTime(v[0], v[1], v[2]));
}

WF_BUILTIN(F_DateIncYear) { Increment(result, argc, args, &std::tm::tm_year, Arg_Round(argc, args, 1)); }
WF_BUILTIN(F_DateIncMonth) { Increment(result, argc, args, &std::tm::tm_mon, Arg_Round(argc, args, 1)); }
// 7LL makes the product 64-bit before Increment limits it.
WF_BUILTIN(F_DateIncWeek) { Increment(result, argc, args, &std::tm::tm_mday, 7LL * Arg_Round(argc, args, 1)); }
// Days are truncated where the neighbouring builtins round, so 1.9 moves the date by one day.
WF_BUILTIN(F_DateIncDay) { Increment(result, argc, args, &std::tm::tm_mday, Arg_Trunc(argc, args, 1)); }
WF_BUILTIN(F_DateIncHour) { Increment(result, argc, args, &std::tm::tm_hour, Arg_Round(argc, args, 1)); }
WF_BUILTIN(F_DateIncMinute) { Increment(result, argc, args, &std::tm::tm_min, Arg_Round(argc, args, 1)); }
WF_BUILTIN(F_DateIncSecond) { Increment(result, argc, args, &std::tm::tm_sec, Arg_Round(argc, args, 1)); }

WF_BUILTIN(F_DateGetYear) {
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_year + 1900; });
}
WF_BUILTIN(F_DateGetMonth) {
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_mon + 1; });
}
WF_BUILTIN(F_DateGetWeek) {
    // Weeks are blocks of seven days from January 1, counted from 0: January 7 is in week 0,
    // January 8 in week 1.
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_yday / 7; });
}
WF_BUILTIN(F_DateGetDay) {
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_mday; });
}
WF_BUILTIN(F_DateGetHour) {
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_hour; });
}
WF_BUILTIN(F_DateGetMinute) {
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_min; });
}
WF_BUILTIN(F_DateGetSecond) {
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_sec; });
}
WF_BUILTIN(F_DateGetWeekday) {
    // Sunday is 0 and Saturday 6.
    Get(result, argc, args, -1, [](const std::tm& t) { return t.tm_wday; });
}
WF_BUILTIN(F_DateGetDayOfYear) {
    // The day counts from 1, while the hour, minute and second of the year below count from 0.
    Get(result, argc, args, 0, [](const std::tm& t) { return SecondOfYear(t) / 86400 + 1; });
}
WF_BUILTIN(F_DateGetHourOfYear) {
    Get(result, argc, args, 0, [](const std::tm& t) { return SecondOfYear(t) / 3600; });
}
WF_BUILTIN(F_DateGetMinuteOfYear) {
    Get(result, argc, args, 0, [](const std::tm& t) { return SecondOfYear(t) / 60; });
}
WF_BUILTIN(F_DateGetSecondOfYear) {
    Get(result, argc, args, 0, [](const std::tm& t) { return SecondOfYear(t); });
}

// The factor is 1 / 365.25, so 730.5 days make 2 years; the result keeps its fraction.
WF_BUILTIN(F_DateYearSpan) { SetReal(result, Span(argc, args) * 0.0027378507871321013); }
WF_BUILTIN(F_DateMonthSpan) { SetReal(result, Span(argc, args) * 0.03285420944558522); }
WF_BUILTIN(F_DateWeekSpan) { SetReal(result, Span(argc, args) / 7.0); }
WF_BUILTIN(F_DateDaySpan) { SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1))); }
WF_BUILTIN(F_DateHourSpan) { SetReal(result, Span(argc, args) * 24.0); }
WF_BUILTIN(F_DateMinuteSpan) { SetReal(result, Span(argc, args) * 1440.0); }
WF_BUILTIN(F_DateSecondSpan) { SetReal(result, Span(argc, args) * 86400.0); }

WF_BUILTIN(F_DateCompareDatetime) { SetReal(result, Compare(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1))); }
WF_BUILTIN(F_DateCompareDate) {
    // Dropping the fraction makes 100.2 and 100.9 equal.
    SetReal(result, Compare(std::trunc(Arg_Real(argc, args, 0)), std::trunc(Arg_Real(argc, args, 1))));
}
WF_BUILTIN(F_DateCompareTime) {
    const double a = Arg_Real(argc, args, 0), b = Arg_Real(argc, args, 1);
    // Only the fractions count: 100.25 against 99.75 compares 0.25 with 0.75 and answers -1.
    SetReal(result, Compare(a - std::trunc(a), b - std::trunc(b)));
}
WF_BUILTIN(F_DateDateOf) { SetReal(result, std::trunc(Arg_Real(argc, args, 0))); }
WF_BUILTIN(F_DateTimeOf) {
    const double d = Arg_Real(argc, args, 0);
    SetReal(result, d - std::trunc(d));
}

// These conversions use the locale's own layout, so the text differs between users and is not fit
// for parsing back.
WF_BUILTIN(F_DateDatetimeString) { Format(result, argc, args, "%c"); }
WF_BUILTIN(F_DateDateString) { Format(result, argc, args, "%x"); }
WF_BUILTIN(F_DateTimeString) { Format(result, argc, args, "%X"); }

WF_BUILTIN(F_DateDaysInMonth) {
    Get(result, argc, args, 0, [](const std::tm& t) { return Date_DaysInMonth(t.tm_year + 1900, t.tm_mon + 1); });
}
WF_BUILTIN(F_DateDaysInYear) {
    Get(result, argc, args, 365, [](const std::tm& t) { return Date_IsLeapYear(t.tm_year + 1900) ? 366 : 365; });
}
WF_BUILTIN(F_DateLeapYear) {
    Get(result, argc, args, 0, [](const std::tm& t) { return Date_IsLeapYear(t.tm_year + 1900) ? 1 : 0; });
}
WF_BUILTIN(F_DateIsToday) {
    Get(result, argc, args, 0, [](const std::tm& t) {
        // Calendar fields are compared rather than day numbers, so the time of day plays no part.
        const std::tm now = Date_Now();
        return t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday ? 1 : 0;
    });
}
// Any argument that rounds to nonzero selects UTC. Day numbers already held do not change, only
// how later calls break them down or compose them.
WF_BUILTIN(F_DateSetTimezone) { Date_SetUTC(Arg_Round(argc, args, 0) != 0); }
WF_BUILTIN(F_DateGetTimezone) { SetReal(result, Date_IsUTC() ? 1.0 : 0.0); }
