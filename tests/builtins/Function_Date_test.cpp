// The date and time builtins: day numbers made and taken apart under UTC and
// under a zone with daylight saving, checked against tables from Python's
// time module (mktime/localtime in the same zone); validity, increments,
// spans, comparisons, text forms and the failure answers.
#include <cstdlib>
#include <ctime>

#include "builtins/Math_TestSupport.h"
#include "foundation/Date.h"

namespace {

// TZ and the zone switch for the test, both put back afterwards.
class ZoneGuard {
public:
    // The old switch is read in the initialiser list, before Date_SetUTC overwrites it. TZ is
    // copied into a string because the pointer from getenv may go stale once setenv runs, and
    // tzset makes the C library take up the new zone.
    ZoneGuard(const char* tz, bool utcSwitch) : m_utc(Date_IsUTC()) {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (m_hadTz) m_oldTz = old;
        setenv("TZ", tz, 1);
        tzset();
        Date_SetUTC(utcSwitch);
    }
    // A TZ that was not set is removed again rather than set to an empty text, since the C library
    // treats the two differently. tzset must follow the change, or the old zone rules would stay
    // in force for later tests.
    ~ZoneGuard() {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        Date_SetUTC(m_utc);
    }

private:
    bool m_utc, m_hadTz = false;
    // Holds a value only when m_hadTz is true.
    std::string m_oldTz;
};

// One moment written three ways: the civil time given to date_create_datetime, the day number it
// must give, and what the getters must read back from that number.
struct SDateRow {
    int y, mo, d, h, mi, s;
    // Carries half a second on top of the whole second, 0.5 / 86400 = 0.0000058 of a day, so
    // rounding in the fraction cannot drop a getter into the second before. Midnight of 2000-01-01
    // under UTC is therefore 36526.0000058 and not 36526.
    double day;     // date_create_datetime
    // In the order of kGetters. Weekday 0 is Sunday, and the week counts whole sevens from a
    // zero-based day: 29 February 2012 is day 59 from zero, and 59 / 7 gives week 8.
    int fields[8];  // year month day hour minute second weekday week
    // The day counts from 1 but the seconds from 0: the last second of 29 February 2012 is day 60
    // and second 59 * 86400 + 86399 = 5183999.
    int dayOfYear, secondOfYear;
};

class DateBuiltins : public MathBuiltins {
protected:
    DateBuiltins() { InitMiscFunctions(); }
    template <size_t N>
    void CheckTable(const SDateRow (&rows)[N]);
};

// python3: TZ=<zone>; secs = mktime((y,mo,d,h,mi,s,0,0,-1)); day = (secs + 0.5) / 86400 + 25569;
// the fields of localtime(secs); weekday (tm_wday + 1) % 7; week tm_yday // 7.
const SDateRow kUTC[] = {
    {1970, 1, 1, 0, 0, 0, 25569.000005787038, {1970, 1, 1, 0, 0, 0, 4, 0}, 1, 0},
    {2000, 1, 1, 0, 0, 0, 36526.000005787035, {2000, 1, 1, 0, 0, 0, 6, 0}, 1, 0},
    {2012, 2, 29, 23, 59, 59, 40968.999994212965, {2012, 2, 29, 23, 59, 59, 3, 8}, 60, 5183999},
    {2013, 1, 31, 12, 30, 0, 41305.520839120371, {2013, 1, 31, 12, 30, 0, 4, 4}, 31, 2637000},
    {2021, 3, 28, 1, 30, 0, 44283.062505787035, {2021, 3, 28, 1, 30, 0, 0, 12}, 87, 7435800},
    {2021, 10, 31, 2, 30, 0, 44500.104172453706, {2021, 10, 31, 2, 30, 0, 0, 43}, 304, 26188200},
    {2021, 7, 4, 15, 5, 9, 44381.628582175923, {2021, 7, 4, 15, 5, 9, 0, 26}, 185, 15951909},
    {1999, 12, 31, 23, 59, 59, 36525.999994212965, {1999, 12, 31, 23, 59, 59, 5, 52}, 365, 31535999},
    {2038, 1, 19, 3, 14, 8, 50424.134820601852, {2038, 1, 19, 3, 14, 8, 2, 2}, 19, 1566848},
    {2999, 12, 31, 0, 0, 0, 401768.00000578706, {2999, 12, 31, 0, 0, 0, 2, 52}, 365, 31449600},
};
// The two rows of 28 March 2021 stand on either side of the spring change: 1:30 and 3:30 are one
// hour apart as day numbers (0.0417) but 7200 apart in secondOfYear, which follows the wall clock.
// 2:30 on 31 October happens twice, and the row expects the earlier one, 0:30 UTC.
const SDateRow kBerlin[] = {
    {2000, 1, 1, 0, 0, 0, 36525.958339120371, {2000, 1, 1, 0, 0, 0, 6, 0}, 1, 0},
    {2012, 2, 29, 23, 59, 59, 40968.958327546294, {2012, 2, 29, 23, 59, 59, 3, 8}, 60, 5183999},
    {2021, 3, 28, 1, 30, 0, 44283.020839120371, {2021, 3, 28, 1, 30, 0, 0, 12}, 87, 7435800},
    {2021, 3, 28, 3, 30, 0, 44283.062505787035, {2021, 3, 28, 3, 30, 0, 0, 12}, 87, 7443000},
    {2021, 10, 31, 2, 30, 0, 44500.020839120371, {2021, 10, 31, 2, 30, 0, 0, 43}, 304, 26188200},
    {2021, 7, 4, 15, 5, 9, 44381.545248842594, {2021, 7, 4, 15, 5, 9, 0, 26}, 185, 15951909},
    {2038, 1, 19, 3, 14, 8, 50424.093153935188, {2038, 1, 19, 3, 14, 8, 2, 2}, 19, 1566848},
};

// The position here is the index into SDateRow::fields, so both must be reordered together.
const char* const kGetters[] = {"date_get_year",   "date_get_month",  "date_get_day",     "date_get_hour",
                                "date_get_minute", "date_get_second", "date_get_weekday", "date_get_week"};

// Taking the array by reference lets N be deduced, so tables of different lengths share one check.
template <size_t N>
void DateBuiltins::CheckTable(const SDateRow (&rows)[N]) {
    DateBuiltins& t = *this;
    for (const SDateRow& r : rows) {
        // The getters below are fed the table's day and not this result, so a wrong conversion one
        // way cannot hide a wrong one the other way.
        const double day = t.Real("date_create_datetime", {r.y, r.mo, r.d, r.h, r.mi, r.s});
        // 1e-9 of a day is about 0.09 milliseconds, tight enough to notice if the half second were
        // missing.
        EXPECT_NEAR(day, r.day, 1e-9) << r.y << "-" << r.mo << "-" << r.d << " " << r.h << ":" << r.mi;
        for (int f = 0; f < 8; ++f) EXPECT_EQ(t.Real(kGetters[f], {r.day}), r.fields[f]) << kGetters[f] << " " << r.day;
        EXPECT_EQ(t.Real("date_get_day_of_year", {r.day}), r.dayOfYear) << r.day;
        EXPECT_EQ(t.Real("date_get_second_of_year", {r.day}), r.secondOfYear) << r.day;
        // Integer division drops the unfinished minute, and the next check the unfinished hour:
        // 5183999 gives minute 86399 and hour 1439.
        EXPECT_EQ(t.Real("date_get_minute_of_year", {r.day}), r.secondOfYear / 60) << r.day;
        EXPECT_EQ(t.Real("date_get_hour_of_year", {r.day}), r.secondOfYear / 3600) << r.day;
    }
}

TEST_F(DateBuiltins, TablesUnderUTC) {
    // The guard needs a name: an unnamed temporary would put the zone back before the table is
    // checked.
    ZoneGuard zone("UTC", true);
    CheckTable(kUTC);
    EXPECT_EQ(Real("date_create_date", {2000, 1, 1}), 36526.000005787035);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(DateBuiltins, TablesInAZoneWithDaylightSaving) {
    ZoneGuard zone("Europe/Berlin", false);
    CheckTable(kBerlin);
    // The switch on UTC breaks the same number down as UTC.
    Call("date_set_timezone", {0.6});
    // 0.6 turns the switch on and 0.4 turns it off, so the argument is rounded and not merely
    // tested for being non-zero.
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
    // The number is midnight of 2000-01-01 in Berlin, which is 23:00 of the day before in UTC.
    EXPECT_EQ(Real("date_get_hour", {36525.958339120371}), 23);
    Call("date_set_timezone", {0.4});
    EXPECT_EQ(Real("date_get_timezone", {}), 0);
    EXPECT_EQ(NewErrors(), "");
    // Midnight of 1970-01-01 in Berlin lies before the epoch: fatal.
    Call("date_create_datetime", {1970, 1, 1, 0, 0, 0});
    // Berlin is an hour ahead of UTC on that date, so the time comes out as -3600 seconds.
    EXPECT_NE(NewErrors().find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"),
              std::string::npos);
    errors.Rearm();
}

TEST_F(DateBuiltins, ValidityIncrementsAndFailures) {
    ZoneGuard zone("UTC", true);
    // A day before the epoch has a different answer in each getter: -1 for the hour, 0 for the day
    // of the year, 365 for the days in the year. The week span from 14 back to 0 is still 2,
    // date_compare_date ignores the fraction (1.9 equals 1.1) and date_compare_time ignores the
    // whole days (0.25 is before 0.75).
    const struct {
        const char* name;
        // The arrays behind these lists live as long as cases itself, because the aggregate is
        // initialised directly from the braces.
        std::initializer_list<Value> args;
        double expected;
    } cases[] = {
        {"date_valid_date", {2012, 2, 29}, 1},
        {"date_valid_date", {2100, 2, 29}, 0},
        {"date_valid_date", {1969, 12, 31}, 0},
        {"date_valid_date", {2012, 1.5, 1}, 0},
        {"date_valid_date", {"2012", 1, 1}, 0},
        {"date_valid_date", {2012, 1}, 0},
        {"date_valid_time", {24, 0, 0}, 0},
        {"date_valid_time", {0, -1, 0}, 0},
        {"date_valid_time", {23, 59, 59}, 1},
        {"date_valid_datetime", {2012, 2, 29, 23, 59, 59}, 1},
        {"date_valid_datetime", {2012, 2, 29, 23, 60, 59}, 0},
        {"date_get_hour", {-1.0}, -1},
        {"date_get_day_of_year", {-1.0}, 0},
        {"date_days_in_month", {25568.0}, 0},
        {"date_days_in_month", {36572.5}, 29},  // 2000-02-15
        {"date_days_in_year", {-1.0}, 365},
        {"date_days_in_year", {36572.5}, 366},
        {"date_leap_year", {36572.5}, 1},
        {"date_inc_year", {-1.0, 1}, -1},
        {"date_year_span", {0.0, 365.25}, 1},
        {"date_week_span", {14.0, 0.0}, 2},
        {"date_second_span", {1.0, 1.5}, 43200},
        {"date_compare_date", {1.9, 1.1}, 0},
        {"date_compare_time", {1.25, 2.75}, -1},
        {"date_compare_datetime", {2.0, 1.0}, 1},
        {"date_date_of", {41305.75}, 41305},
        {"date_time_of", {41305.75}, 0.75},
        {"date_is_today", {-1.0}, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Real(c.name, c.args), c.expected) << c.name;

    // Increments move one field and normalise through UTC.
    const double jan31 = Real("date_create_datetime", {2013, 1, 31, 10, 0, 0});
    // 31 January plus a month is 31 February; 2013 has 28 days there, so the three left over run
    // on to 3 March.
    const double mar3 = Real("date_inc_month", {jan31, 1});
    EXPECT_EQ(Real("date_get_month", {mar3}), 3);
    EXPECT_EQ(Real("date_get_day", {mar3}), 3);
    EXPECT_EQ(Real("date_get_day", {Real("date_inc_day", {jan31, 1.9})}), 1);     // Feb 1: truncated
    EXPECT_EQ(Real("date_get_hour", {Real("date_inc_hour", {jan31, 1.5})}), 12);  // rounded to 2
    EXPECT_EQ(Real("date_get_year", {Real("date_inc_year", {jan31, -3})}), 2010);
    EXPECT_EQ(Real("date_get_day", {Real("date_inc_week", {jan31, 1})}), 7);
    EXPECT_EQ(Real("date_get_second", {Real("date_inc_second", {jan31, 61})}), 1);

    // The time of day as a fraction of a day, as date_time_of gives it.
    EXPECT_NEAR(Real("date_create_time", {12, 0, 0}), 0.5, 1e-5);
    // The tolerance is far below the half second's 0.0000058, so both sides must carry the same
    // offset.
    EXPECT_NEAR(Real("date_create_time", {18, 30, 0}),
                Real("date_time_of", {Real("date_create_datetime", {2013, 1, 31, 18, 30, 0})}), 1e-12);

    const double now = Real("date_current_datetime", {});
    EXPECT_EQ(Real("date_is_today", {now}), 1);
    // Two seconds of slack cover the clock moving between the calls. The current date thus keeps
    // its time of day instead of falling back to midnight.
    EXPECT_NEAR(Real("date_current_date", {}), now, 2.0 / 86400);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(DateBuiltins, TextFormsFollowTheCLibrary) {
    ZoneGuard zone("UTC", true);
    const char* lcAll = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string saved = lcAll != nullptr ? lcAll : "";
    setenv("LC_ALL", "C", 1);
    // python3: time.strftime('%c' / '%x' / '%X', time.gmtime(1000000000))
    const double day = 37143.07407986111;
    // The fraction without its half second is 6400 / 86400, which is 1:46:40.
    EXPECT_EQ(Text("date_datetime_string", {day}), "Sun Sep  9 01:46:40 2001");
    EXPECT_EQ(Text("date_date_string", {day}), "09/09/01");
    EXPECT_EQ(Text("date_time_string", {day}), "01:46:40");
    EXPECT_EQ(Text("date_datetime_string", {-1.0}), "invalid time");
    // The old pointer serves only to tell set from unset here; the text comes from the copy.
    if (lcAll != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
