// The absent-platform group: names of a platform this runner does not offer,
// each with its own argument count, all answering through one routine.
#include "builtins/Builtin_Registrars.h"
#include "foundation/Console.h"

namespace {

// Every row of kWin8Rows leads here. The routine sees neither the name that was called nor the
// arguments, so it cannot answer one builtin differently from another; a name that needs its own
// answer needs its own routine in its row.
void F_Win8NotSupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
    *result = SValue_Real(0.0);
    // The script gets real 0, which reads as false for a question such as
    // win8_device_touchscreen_available, and the console line is the only sign that the call did
    // nothing.
    DebugConsole->Output("Windows8 functionality not supported\n");
}

// Each row holds the script name, its argument count and the routine. The counts run from 0 to 8
// and stand only here, as the routine itself does not test them.
constexpr SBuiltinRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", 4, &F_Win8NotSupported},
    {"win8_livetile_tile_clear", 0, &F_Win8NotSupported},
    {"win8_livetile_badge_notification", 1, &F_Win8NotSupported},
    {"win8_livetile_badge_clear", 0, &F_Win8NotSupported},
    {"win8_livetile_queue_enable", 1, &F_Win8NotSupported},
    {"win8_appbar_enable", 1, &F_Win8NotSupported},
    {"win8_appbar_add_element", 6, &F_Win8NotSupported},
    {"win8_appbar_remove_element", 1, &F_Win8NotSupported},
    {"win8_share_image", 3, &F_Win8NotSupported},
    {"win8_share_screenshot", 2, &F_Win8NotSupported},
    {"win8_share_file", 3, &F_Win8NotSupported},
    {"win8_share_url", 3, &F_Win8NotSupported},
    {"win8_share_text", 3, &F_Win8NotSupported},
    {"win8_settingscharm_add_entry", 2, &F_Win8NotSupported},
    {"win8_settingscharm_add_html_entry", 3, &F_Win8NotSupported},
    {"win8_settingscharm_add_xaml_entry", 4, &F_Win8NotSupported},
    {"win8_settingscharm_set_xaml_property", 4, &F_Win8NotSupported},
    {"win8_settingscharm_get_xaml_property", 3, &F_Win8NotSupported},
    {"win8_settingscharm_remove_entry", 1, &F_Win8NotSupported},
    {"win8_search_enable", 1, &F_Win8NotSupported},
    {"win8_search_disable", 0, &F_Win8NotSupported},
    {"win8_search_add_suggestions", 1, &F_Win8NotSupported},
    {"win8_device_touchscreen_available", 0, &F_Win8NotSupported},
    {"win8_secondarytile_pin", 8, &F_Win8NotSupported},
    {"win8_secondarytile_delete", 1, &F_Win8NotSupported},
    {"win8_secondarytile_badge_notification", 2, &F_Win8NotSupported},
    {"win8_livetile_notification_begin", 1, &F_Win8NotSupported},
    {"win8_livetile_notification_secondary_begin", 2, &F_Win8NotSupported},
    {"win8_livetile_notification_expiry", 1, &F_Win8NotSupported},
    {"win8_livetile_notification_tag", 1, &F_Win8NotSupported},
    {"win8_livetile_notification_text_add", 1, &F_Win8NotSupported},
    {"win8_livetile_notification_image_add", 1, &F_Win8NotSupported},
    {"win8_livetile_notification_end", 0, &F_Win8NotSupported},
};

}  // namespace

// Registers the whole table in one call. No count or end row is passed, so a row added above needs
// no change here.
void InitWin8Functions() { Code_Function_AddRows(kWin8Rows); }
