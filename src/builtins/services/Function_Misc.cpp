// The "Misc.." group: events, external functions, variables by name, debug
// output, the window handle, program priority and title, the clipboard, and
// dates and times.
#include "builtins/services/Function_Misc.h"
#include "builtins/Builtin_Registrars.h"
#include "builtins/input/Function_Input.h"
#include "builtins/math/Function_Date.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_File.h"
#include "script/VM_Exec.h"
#include "world/events/Event_Class.h"

namespace {

// The group's builtins in registration order, which fixes their ids; a null
// routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kEventRows[] = {
    {"event_inherited", 0, &F_EventInherited},
    {"event_perform", 2, &F_EventPerform},
    {"event_user", 1, &F_EventUser},
    {"event_perform_object", 3, &F_EventPerformObject},
};

// Left out with -steam (no DLL calls), together with their constants.
constexpr SBuiltinRow kExternalRows[] = {
    {"external_define", -1, &F_ExternalDefine}, {"external_call", -1, &F_ExternalCall},
    {"external_free", 1, &F_ExternalFree},      {"external_define0", 3, &F_ExternalDefineK<0>},
    {"external_call0", 1, &F_ExternalCallK<0>}, {"external_define1", 4, &F_ExternalDefineK<1>},
    {"external_call1", 2, &F_ExternalCallK<1>}, {"external_define2", 5, &F_ExternalDefineK<2>},
    {"external_call2", 3, &F_ExternalCallK<2>}, {"external_define3", 6, &F_ExternalDefineK<3>},
    {"external_call3", 4, &F_ExternalCallK<3>}, {"external_define4", 7, &F_ExternalDefineK<4>},
    {"external_call4", 5, &F_ExternalCallK<4>}, {"external_define5", 3, &F_ExternalDefineK<5>},
    {"external_call5", 6, &F_ExternalCallK<5>}, {"external_define6", 3, &F_ExternalDefineK<6>},
    {"external_call6", 7, &F_ExternalCallK<6>}, {"external_define7", 3, &F_ExternalDefineK<7>},
    {"external_call7", 8, &F_ExternalCallK<7>}, {"external_define8", 3, &F_ExternalDefineK<8>},
    {"external_call8", 9, &F_ExternalCallK<8>},
};

// Each row gives the name game code uses, the number of arguments and the routine; external_define
// and external_call above have -1 because their count varies and the routines check it themselves.
// The order matters as it does for the other tables: a row inserted in the middle moves the ids of
// those after it. The three date_current_ names share one routine, so they answer the same kind of
// value, date and time together. The variable_global_ and variable_local_ families run in
// parallel, with one more argument for each array index.
constexpr SBuiltinRow kMiscRows[] = {
    {"window_handle", 0, F_WindowHandle},
    {"window_device", 0, F_WindowDevice},
    {"show_debug_message", 1, &F_ShowDebugMessage},
    {"show_debug_overlay", 1, &F_ShowDebugOverlay},
    {"set_program_priority", 1, F_SetProgramPriority},
    {"set_application_title", 1, F_SetApplicationTitle},
    {"variable_global_exists", 1, &F_VariableGlobalExists},
    {"variable_global_get", 1, &F_VariableGlobalGet},
    {"variable_global_array_get", 2, &F_VariableGlobalArrayGet},
    {"variable_global_array2_get", 3, &F_VariableGlobalArray2Get},
    {"variable_global_set", 2, &F_VariableGlobalSet},
    {"variable_global_array_set", 3, &F_VariableGlobalArraySet},
    {"variable_global_array2_set", 4, &F_VariableGlobalArray2Set},
    {"variable_local_exists", 1, &F_VariableLocalExists},
    {"variable_local_get", 1, &F_VariableLocalGet},
    {"variable_local_array_get", 2, &F_VariableLocalArrayGet},
    {"variable_local_array2_get", 3, &F_VariableLocalArray2Get},
    {"variable_local_set", 2, &F_VariableLocalSet},
    {"variable_local_array_set", 3, &F_VariableLocalArraySet},
    {"variable_local_array2_set", 4, &F_VariableLocalArray2Set},
    {"clipboard_has_text", 0, F_ClipboardHasText},
    {"clipboard_set_text", 1, F_ClipboardSetText},
    {"clipboard_get_text", 0, F_ClipboardGetText},
    {"date_current_datetime", 0, &F_DateCurrentDatetime},
    {"date_current_date", 0, &F_DateCurrentDatetime},
    {"date_current_time", 0, &F_DateCurrentDatetime},
    {"date_create_datetime", 6, &F_DateCreateDatetime},
    {"date_create_date", 3, &F_DateCreateDate},
    {"date_create_time", 3, &F_DateCreateTime},
    {"date_valid_datetime", 6, &F_DateValidDatetime},
    {"date_valid_date", 3, &F_DateValidDate},
    {"date_valid_time", 3, &F_DateValidTime},
    {"date_inc_year", 2, &F_DateIncYear},
    {"date_inc_month", 2, &F_DateIncMonth},
    {"date_inc_week", 2, &F_DateIncWeek},
    {"date_inc_day", 2, &F_DateIncDay},
    {"date_inc_hour", 2, &F_DateIncHour},
    {"date_inc_minute", 2, &F_DateIncMinute},
    {"date_inc_second", 2, &F_DateIncSecond},
    {"date_get_year", 1, &F_DateGetYear},
    {"date_get_month", 1, &F_DateGetMonth},
    {"date_get_week", 1, &F_DateGetWeek},
    {"date_get_day", 1, &F_DateGetDay},
    {"date_get_hour", 1, &F_DateGetHour},
    {"date_get_minute", 1, &F_DateGetMinute},
    {"date_get_second", 1, &F_DateGetSecond},
    {"date_get_weekday", 1, &F_DateGetWeekday},
    {"date_get_day_of_year", 1, &F_DateGetDayOfYear},
    {"date_get_hour_of_year", 1, &F_DateGetHourOfYear},
    {"date_get_minute_of_year", 1, &F_DateGetMinuteOfYear},
    {"date_get_second_of_year", 1, &F_DateGetSecondOfYear},
    {"date_year_span", 2, &F_DateYearSpan},
    {"date_month_span", 2, &F_DateMonthSpan},
    {"date_week_span", 2, &F_DateWeekSpan},
    {"date_day_span", 2, &F_DateDaySpan},
    {"date_hour_span", 2, &F_DateHourSpan},
    {"date_minute_span", 2, &F_DateMinuteSpan},
    {"date_second_span", 2, &F_DateSecondSpan},
    {"date_compare_datetime", 2, &F_DateCompareDatetime},
    {"date_compare_date", 2, &F_DateCompareDate},
    {"date_compare_time", 2, &F_DateCompareTime},
    {"date_date_of", 1, &F_DateDateOf},
    {"date_time_of", 1, &F_DateTimeOf},
    {"date_datetime_string", 1, &F_DateDatetimeString},
    {"date_date_string", 1, &F_DateDateString},
    {"date_time_string", 1, &F_DateTimeString},
    {"date_days_in_month", 1, &F_DateDaysInMonth},
    {"date_days_in_year", 1, &F_DateDaysInYear},
    {"date_leap_year", 1, &F_DateLeapYear},
    {"date_is_today", 1, &F_DateIsToday},
    {"date_set_timezone", 1, &F_DateSetTimezone},
    {"date_get_timezone", 0, &F_DateGetTimezone},
};

}  // namespace

// Registers the group in three steps whose order decides the ids: events, then external functions
// when allowed, then the rest. The 21 external rows sit in the middle, so leaving them out moves
// the ids of kMiscRows by 21 while the event ids stay put. Code that needs an id should therefore
// look it up by name, as is done here.
void InitMiscFunctions() {
    // These rows go in before the lookups below, which can only find names already registered.
    Code_Function_AddRows(kEventRows);
    // The machine runs the parent's handler itself, as a frame of the caller.
    int inherited = -1;
    // The id is handed over only when the name was found, so the machine is never given the -1
    // placeholder from here. Looking it up by name keeps this right if the rows are reordered.
    if (Code_Function_Find("event_inherited", &inherited)) VM_SetInheritedFunction(inherited);
    // And the handlers event_perform and event_user name.
    int perform = -1, user = -1;
    // The results of these two lookups are not tested; they rely on both names being in
    // kEventRows, added at the top of this function. Renaming or removing either row means
    // changing this code too.
    Code_Function_Find("event_perform", &perform);
    Code_Function_Find("event_user", &user);
    // event_perform takes both an event type and a number, while event_user takes only the number
    // of a user event. The two constants supply the rest: event_user(3) stands for event_perform
    // with EVENT_OTHER and OTHER_USER_0 + 3.
    VM_SetPerformFunctions(perform, user, EVENT_OTHER, OTHER_USER_0);
    // Left out under -steam, for a game whose header says so and for a game
    // another game started: a game naming them fails as with any unknown name.
    if (!CommandLineOption().steam && !GameData().dllBuiltinsOff) Code_Function_AddRows(kExternalRows);
    // Added whatever the options say, and last, so the optional external rows keep their place in
    // front. Clipboard, date and variable builtins thus exist even in a game that has no DLL
    // calls.
    Code_Function_AddRows(kMiscRows);
}
