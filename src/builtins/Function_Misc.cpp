// The "Misc.." group: events, external functions, variables by name, debug
// output, the window handle, program priority and title, the clipboard, and
// dates and times.
#include "builtins/Builtin_Registrars.h"
#include "builtins/Function_Misc.h"
#include "foundation/Run_CommandLine.h"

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
    {"external_define", -1, &F_ExternalDefine},
    {"external_call", -1, &F_ExternalCall},
    {"external_free", 1, &F_ExternalFree},
    {"external_define0", 3, &F_ExternalDefineK<0>},
    {"external_call0", 1, &F_ExternalCallK<0>},
    {"external_define1", 4, &F_ExternalDefineK<1>},
    {"external_call1", 2, &F_ExternalCallK<1>},
    {"external_define2", 5, &F_ExternalDefineK<2>},
    {"external_call2", 3, &F_ExternalCallK<2>},
    {"external_define3", 6, &F_ExternalDefineK<3>},
    {"external_call3", 4, &F_ExternalCallK<3>},
    {"external_define4", 7, &F_ExternalDefineK<4>},
    {"external_call4", 5, &F_ExternalCallK<4>},
    {"external_define5", 3, &F_ExternalDefineK<5>},
    {"external_call5", 6, &F_ExternalCallK<5>},
    {"external_define6", 3, &F_ExternalDefineK<6>},
    {"external_call6", 7, &F_ExternalCallK<6>},
    {"external_define7", 3, &F_ExternalDefineK<7>},
    {"external_call7", 8, &F_ExternalCallK<7>},
    {"external_define8", 3, &F_ExternalDefineK<8>},
    {"external_call8", 9, &F_ExternalCallK<8>},
};

// Each row holds the builtin's name, its argument count and its routine. In the variable rows the
// count follows from the form: a plain get takes the name, an array get adds one index and an
// array2 get adds two, so 1, 2 and 3. The matching set takes the value as well, so 2, 3 and 4. The
// global and local halves mirror each other row for row, so a change to one usually needs its
// twin. Filling in a null routine leaves the ids alone, while inserting, removing or moving a row
// shifts those after it.
constexpr SBuiltinRow kMiscRows[] = {
    {"window_handle", 0, nullptr},
    {"window_device", 0, nullptr},
    {"show_debug_message", 1, &F_ShowDebugMessage},
    {"show_debug_overlay", 1, nullptr},
    {"set_program_priority", 1, nullptr},
    {"set_application_title", 1, nullptr},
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
    {"clipboard_has_text", 0, nullptr},
    {"clipboard_set_text", 1, nullptr},
    {"clipboard_get_text", 0, nullptr},
    {"date_current_datetime", 0, nullptr},
    {"date_current_date", 0, nullptr},
    {"date_current_time", 0, nullptr},
    {"date_create_datetime", 6, nullptr},
    {"date_create_date", 3, nullptr},
    {"date_create_time", 3, nullptr},
    {"date_valid_datetime", 6, nullptr},
    {"date_valid_date", 3, nullptr},
    {"date_valid_time", 3, nullptr},
    {"date_inc_year", 2, nullptr},
    {"date_inc_month", 2, nullptr},
    {"date_inc_week", 2, nullptr},
    {"date_inc_day", 2, nullptr},
    {"date_inc_hour", 2, nullptr},
    {"date_inc_minute", 2, nullptr},
    {"date_inc_second", 2, nullptr},
    {"date_get_year", 1, nullptr},
    {"date_get_month", 1, nullptr},
    {"date_get_week", 1, nullptr},
    {"date_get_day", 1, nullptr},
    {"date_get_hour", 1, nullptr},
    {"date_get_minute", 1, nullptr},
    {"date_get_second", 1, nullptr},
    {"date_get_weekday", 1, nullptr},
    {"date_get_day_of_year", 1, nullptr},
    {"date_get_hour_of_year", 1, nullptr},
    {"date_get_minute_of_year", 1, nullptr},
    {"date_get_second_of_year", 1, nullptr},
    {"date_year_span", 2, nullptr},
    {"date_month_span", 2, nullptr},
    {"date_week_span", 2, nullptr},
    {"date_day_span", 2, nullptr},
    {"date_hour_span", 2, nullptr},
    {"date_minute_span", 2, nullptr},
    {"date_second_span", 2, nullptr},
    {"date_compare_datetime", 2, nullptr},
    {"date_compare_date", 2, nullptr},
    {"date_compare_time", 2, nullptr},
    {"date_date_of", 1, nullptr},
    {"date_time_of", 1, nullptr},
    {"date_datetime_string", 1, nullptr},
    {"date_date_string", 1, nullptr},
    {"date_time_string", 1, nullptr},
    {"date_days_in_month", 1, nullptr},
    {"date_days_in_year", 1, nullptr},
    {"date_leap_year", 1, nullptr},
    {"date_is_today", 1, nullptr},
    {"date_set_timezone", 1, nullptr},
    {"date_get_timezone", 0, nullptr},
};

}  // namespace

// Registers the three tables in a fixed sequence. As ids follow from registration order, the order
// of these calls matters as much as the order of rows inside a table: swapping two calls would
// renumber the builtins of both tables. The tables are compile-time constants, so the decision
// made here at run time is whether the external table takes part.
void InitMiscFunctions() {
    // The four event rows come first, ahead of the conditional table, so their ids are the same
    // with and without -steam.
    Code_Function_AddRows(kEventRows);
    // This table has 21 rows, so with -steam each row of kMiscRows is registered 21 places earlier
    // than without it. An id noted in one mode must not be used in the other for those rows. The
    // numbered call rows count K values plus one more argument, so external_call3 takes 4. The
    // numbered define rows count K + 3 up to K = 4, so external_define4 takes 7, and a flat 3 from
    // K = 5 on.
    if (!CommandLineOption().steam) Code_Function_AddRows(kExternalRows);
    // Registered last, so the first row, window_handle, stands 4 places after the start of the
    // group with -steam and 25 places after it otherwise.
    Code_Function_AddRows(kMiscRows);
}
