// The date and time builtins of the "Misc.." group.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_DATE_BUILTINS(X)                                                                                       \
    X(DateCurrentDatetime) X(DateCreateDatetime) X(DateCreateDate) X(DateCreateTime) X(DateValidDatetime)         \
    X(DateValidDate) X(DateValidTime) X(DateIncYear) X(DateIncMonth) X(DateIncWeek) X(DateIncDay) X(DateIncHour)  \
    X(DateIncMinute) X(DateIncSecond) X(DateGetYear) X(DateGetMonth) X(DateGetWeek) X(DateGetDay) X(DateGetHour)  \
    X(DateGetMinute) X(DateGetSecond) X(DateGetWeekday) X(DateGetDayOfYear) X(DateGetHourOfYear)                  \
    X(DateGetMinuteOfYear) X(DateGetSecondOfYear) X(DateYearSpan) X(DateMonthSpan) X(DateWeekSpan) X(DateDaySpan) \
    X(DateHourSpan) X(DateMinuteSpan) X(DateSecondSpan) X(DateCompareDatetime) X(DateCompareDate)                 \
    X(DateCompareTime) X(DateDateOf) X(DateTimeOf) X(DateDatetimeString) X(DateDateString) X(DateTimeString)      \
    X(DateDaysInMonth) X(DateDaysInYear) X(DateLeapYear) X(DateIsToday) X(DateSetTimezone) X(DateGetTimezone)
// clang-format on

WF_DATE_BUILTINS(WF_DECLARE_BUILTIN)
