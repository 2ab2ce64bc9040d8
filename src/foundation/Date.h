// Dates and times as game code keeps them: a real counting days from
// 1899-12-30 00:00, the fraction being the time of day (day 25569 is
// 1970-01-01 00:00 UTC), the conversions to and from seconds since 1970 and
// to broken-down calendar fields, and the process-wide switch between local
// time and UTC.
#pragma once

#include <cstdint>
#include <ctime>

constexpr double kDateUnixEpochDay = 25569.0;
constexpr int64_t kDateLastSecond = 32535215999LL;  // 3000-12-31 23:59:59 UTC

// Seconds to a day number: (seconds + 0.5) / 86400 + 25569; the half second
// makes the way back land on the same second.
double Date_SecondsToDay(int64_t seconds);
// A day number to seconds: (day - 25569) * 86400 truncated toward zero
// (NaN and values out of range give the smallest 64-bit integer).
int64_t Date_DayToSeconds(double day);

// The switch: false (the start) for local time, true for UTC.
void Date_SetUTC(bool utc);
bool Date_IsUTC();

// Breaks seconds down by the switch, or always as UTC; false for moments
// before 1970 or after the year 3000.
bool Date_BreakDown(int64_t seconds, std::tm* out);
bool Date_BreakDownUTC(int64_t seconds, std::tm* out);
// The inverse by the switch (the daylight-saving flag left to the library)
// or as UTC; out-of-range fields are normalised into the larger ones. False
// when the moment lies before 1970 or after the year 3000 (*seconds is set
// in every case).
bool Date_Compose(std::tm* fields, int64_t* seconds);
bool Date_ComposeUTC(std::tm* fields, int64_t* seconds);

// The current time broken down by the switch.
std::tm Date_Now();
// The current time in seconds since 1970 UTC.
int64_t Date_NowSeconds();

// Divisible by 4 and either not by 100 or by 400.
bool Date_IsLeapYear(int year);
// 28 to 31 for month 1 to 12 of the year; 0 for another month.
int Date_DaysInMonth(int year, int month);
