// The builtin named constants, in the order they are registered. V gives a
// value; UP and DOWN continue a run from the entry before by one up or down.
// All are reals. The last block is the platform-service group's constants.
#include "script/Code_Constants_Table.h"

// Holds the builtin constants as rows that Code_Constant_RegisterBuiltins walks once from first to
// last, carrying one running value. A row either sets that value or moves it by its step, and the
// outcome is added under the row's name, so the order of the rows is part of the data. V sets the
// value and thereby starts a new run, whatever came before: after V("ev_other", 7) the three UP
// rows give ev_draw 8, ev_keypress 9 and ev_keyrelease 10. The cast lets rows be written as plain
// integers though the field is a double.
#define V(name, value) {name, static_cast<double>(value), CONSTANT_VALUE, false}
// The 0.0 only fills the field: registration reads a row's value for CONSTANT_VALUE alone and
// otherwise adds the step to the running value. From bm_normal at 0 the run gives bm_add 1, bm_max
// 2 and bm_subtract 3. A run goes on over line ends and comments until the next row with a value,
// so a row put in or taken out shifts each one behind it up to there. The user events show how far
// this reaches: ev_outside is 0, ev_no_more_health 9, ev_user0 10 and ev_user15 25, and a new row
// before ev_user0 would renumber all sixteen.
#define UP(name) {name, 0.0, CONSTANT_UP, false}
// Works as UP does with the step going the other way, for the cursors, whose numbers are negative.
// From cr_size_nesw at -6 the rows give cr_size_ns -7, cr_size_nwse -8 and cr_size_we -9, and so
// on to cr_size_all at -22. The run has to start with a value of its own at -6: a DOWN straight
// after cr_beam, which is -4, would give -5 and move the whole run by one.
#define DOWN(name) {name, 0.0, CONSTANT_DOWN, false}
// The last field marks a row that is registered only while external calls are enabled.
// Registration works out the running value before it skips such a row, so an UP placed after
// dll_stdcall would be 2 in either case. Code_Constant_RemoveExternalCalls takes the marked rows
// out again later, and finds them by name rather than by value; the mark therefore belongs only on
// a name that no ordinary row shares, or that constant would go too. The argument kinds ty_real
// and ty_string carry no mark and stay in the table without external calls.
#define EXTERNAL(name, value) {name, static_cast<double>(value), CONSTANT_VALUE, true}

// Names are the keys, and values may repeat: c_ltgray and c_silver are the same colour, and
// fa_center and fa_readonly are both 1. A name listed twice would keep one entry with the later
// value. Colours put blue in the high byte, so c_orange, 4235519, is red 255 + green 160 * 256 +
// blue 64 * 65536. A group with a gap or numbers out of order needs a fresh V: ev_joystick1_down
// ends at 19 and ev_joystick1_button1 starts at 21, and phy_joint_motor_torque restates 9 because
// the row before it is 7.
const SBuiltinConstant g_BuiltinConstants[] = {
    // instance selectors
    V("self", -1), V("other", -2), V("all", -3), V("noone", -4), V("global", -5), V("local", -7),
    // truth and pi (the single-precision pi widened to double)
    V("true", 1), V("false", 0), V("pi", 3.1415927410125732),
    // primitive kinds
    V("pr_pointlist", 1), UP("pr_linelist"), UP("pr_linestrip"), UP("pr_trianglelist"),
    UP("pr_trianglestrip"), UP("pr_trianglefan"),
    // colours (BGR: red in the low byte)
    V("c_aqua", 16776960), V("c_black", 0), V("c_blue", 16711680), V("c_dkgray", 4210752),
    V("c_fuchsia", 16711935), V("c_gray", 8421504), V("c_green", 32768), V("c_lime", 65280),
    V("c_ltgray", 12632256), V("c_maroon", 128), V("c_navy", 8388608), V("c_olive", 32896),
    V("c_purple", 8388736), V("c_red", 255), V("c_silver", 12632256), V("c_teal", 8421376),
    V("c_white", 16777215), V("c_yellow", 65535), V("c_orange", 4235519),
    // blend modes
    V("bm_normal", 0), UP("bm_add"), UP("bm_max"), UP("bm_subtract"),
    // blend factors (the inverse destination factor has only the "colour" spelling)
    V("bm_zero", 1), V("bm_one", 2), V("bm_src_color", 3), V("bm_src_colour", 3),
    V("bm_inv_src_color", 4), V("bm_inv_src_colour", 4), V("bm_src_alpha", 5),
    V("bm_inv_src_alpha", 6), V("bm_dest_alpha", 7), V("bm_inv_dest_alpha", 8),
    V("bm_dest_color", 9), V("bm_dest_colour", 9), V("bm_inv_dest_colour", 10),
    V("bm_src_alpha_sat", 11),
    // sound effects
    V("se_none", 0), V("se_chorus", 1), V("se_echo", 2), V("se_flanger", 4), V("se_gargle", 8),
    V("se_reverb", 16), V("se_compressor", 32), V("se_equalizer", 64),
    // text alignment
    V("fa_left", 0), UP("fa_center"), UP("fa_right"),
    V("fa_top", 0), UP("fa_middle"), UP("fa_bottom"),
    // mouse buttons
    V("mb_any", -1), UP("mb_none"), UP("mb_left"), UP("mb_right"), UP("mb_middle"),
    // keys (virtual-key codes)
    V("vk_nokey", 0), V("vk_anykey", 1), V("vk_enter", 13), V("vk_return", 13),
    V("vk_shift", 16), UP("vk_control"), UP("vk_alt"),
    V("vk_escape", 27), V("vk_space", 32), V("vk_backspace", 8), V("vk_tab", 9), V("vk_pause", 19),
    V("vk_printscreen", 44), V("vk_left", 37), V("vk_right", 39), V("vk_up", 38), V("vk_down", 40),
    V("vk_home", 36), V("vk_end", 35), V("vk_delete", 46), V("vk_insert", 45), V("vk_pageup", 33),
    V("vk_pagedown", 34),
    V("vk_f1", 112), UP("vk_f2"), UP("vk_f3"), UP("vk_f4"), UP("vk_f5"), UP("vk_f6"), UP("vk_f7"),
    UP("vk_f8"), UP("vk_f9"), UP("vk_f10"), UP("vk_f11"), UP("vk_f12"),
    V("vk_numpad0", 96), UP("vk_numpad1"), UP("vk_numpad2"), UP("vk_numpad3"), UP("vk_numpad4"),
    UP("vk_numpad5"), UP("vk_numpad6"), UP("vk_numpad7"), UP("vk_numpad8"), UP("vk_numpad9"),
    V("vk_divide", 111), V("vk_multiply", 106), V("vk_subtract", 109), V("vk_add", 107),
    V("vk_decimal", 110), V("vk_lshift", 160), V("vk_lcontrol", 162), V("vk_lalt", 164),
    V("vk_rshift", 161), V("vk_rcontrol", 163), V("vk_ralt", 165),
    // gamepad buttons and axes
    V("gp_face1", 32769), UP("gp_face2"), UP("gp_face3"), UP("gp_face4"), UP("gp_shoulderl"),
    UP("gp_shoulderr"), UP("gp_shoulderlb"), UP("gp_shoulderrb"), UP("gp_select"), UP("gp_start"),
    UP("gp_stickl"), UP("gp_stickr"), UP("gp_padu"), UP("gp_padd"), UP("gp_padl"), UP("gp_padr"),
    UP("gp_axislh"), UP("gp_axislv"), UP("gp_axisrh"), UP("gp_axisrv"),
    // event types
    V("ev_create", 0), V("ev_destroy", 1), V("ev_step", 3), V("ev_alarm", 2), V("ev_keyboard", 5),
    V("ev_mouse", 6), V("ev_collision", 4),
    V("ev_other", 7), UP("ev_draw"), UP("ev_keypress"), UP("ev_keyrelease"),
    // mouse event numbers
    V("ev_left_button", 0), UP("ev_right_button"), UP("ev_middle_button"), UP("ev_no_button"),
    UP("ev_left_press"), UP("ev_right_press"), UP("ev_middle_press"), UP("ev_left_release"),
    UP("ev_right_release"), UP("ev_middle_release"), UP("ev_mouse_enter"), UP("ev_mouse_leave"),
    UP("ev_global_press"), UP("ev_global_release"),
    V("ev_joystick1_left", 16), UP("ev_joystick1_right"), UP("ev_joystick1_up"), UP("ev_joystick1_down"),
    V("ev_joystick1_button1", 21), UP("ev_joystick1_button2"), UP("ev_joystick1_button3"),
    UP("ev_joystick1_button4"), UP("ev_joystick1_button5"), UP("ev_joystick1_button6"),
    UP("ev_joystick1_button7"), UP("ev_joystick1_button8"),
    V("ev_joystick2_left", 31), UP("ev_joystick2_right"), UP("ev_joystick2_up"), UP("ev_joystick2_down"),
    V("ev_joystick2_button1", 36), UP("ev_joystick2_button2"), UP("ev_joystick2_button3"),
    UP("ev_joystick2_button4"), UP("ev_joystick2_button5"), UP("ev_joystick2_button6"),
    UP("ev_joystick2_button7"), UP("ev_joystick2_button8"),
    V("ev_global_left_button", 50), UP("ev_global_right_button"), UP("ev_global_middle_button"),
    UP("ev_global_left_press"), UP("ev_global_right_press"), UP("ev_global_middle_press"),
    UP("ev_global_left_release"), UP("ev_global_right_release"), UP("ev_global_middle_release"),
    V("ev_mouse_wheel_up", 60), V("ev_mouse_wheel_down", 61),
    // other event numbers
    V("ev_outside", 0), UP("ev_boundary"), UP("ev_game_start"), UP("ev_game_end"), UP("ev_room_start"),
    UP("ev_room_end"), UP("ev_no_more_lives"), UP("ev_animation_end"), UP("ev_end_of_path"),
    UP("ev_no_more_health"),
    UP("ev_user0"), UP("ev_user1"), UP("ev_user2"), UP("ev_user3"), UP("ev_user4"), UP("ev_user5"),
    UP("ev_user6"), UP("ev_user7"), UP("ev_user8"), UP("ev_user9"), UP("ev_user10"), UP("ev_user11"),
    UP("ev_user12"), UP("ev_user13"), UP("ev_user14"), UP("ev_user15"),
    V("ev_close_button", 30),
    // step and draw event numbers
    V("ev_step_normal", 0), UP("ev_step_begin"), UP("ev_step_end"), V("ev_gui", 64),
    // argument kinds of external functions
    V("ty_real", 0), V("ty_string", 1),
    // calling conventions of external functions (only while external calls are enabled)
    EXTERNAL("dll_cdecl", 0), EXTERNAL("dll_stdcall", 1),
    // file attributes
    V("fa_readonly", 1), V("fa_hidden", 2), V("fa_sysfile", 4), V("fa_volumeid", 8),
    V("fa_directory", 16), V("fa_archive", 32),
    // cursors (no name has -5)
    V("cr_default", 0), V("cr_none", -1), V("cr_arrow", -2), V("cr_cross", -3), V("cr_beam", -4),
    V("cr_size_nesw", -6), DOWN("cr_size_ns"), DOWN("cr_size_nwse"), DOWN("cr_size_we"),
    DOWN("cr_uparrow"), DOWN("cr_hourglass"), DOWN("cr_drag"), DOWN("cr_nodrop"), DOWN("cr_hsplit"),
    DOWN("cr_vsplit"), DOWN("cr_multidrag"), DOWN("cr_sqlwait"), DOWN("cr_no"), DOWN("cr_appstart"),
    DOWN("cr_help"), DOWN("cr_handpoint"), DOWN("cr_size_all"),
    // particle shapes
    V("pt_shape_pixel", 0), UP("pt_shape_disk"), UP("pt_shape_square"), UP("pt_shape_line"),
    UP("pt_shape_star"), UP("pt_shape_circle"), UP("pt_shape_ring"), UP("pt_shape_sphere"),
    UP("pt_shape_flare"), UP("pt_shape_spark"), UP("pt_shape_explosion"), UP("pt_shape_cloud"),
    UP("pt_shape_smoke"), UP("pt_shape_snow"),
    // particle systems
    V("ps_distr_linear", 0), UP("ps_distr_gaussian"), UP("ps_distr_invgaussian"),
    V("ps_shape_rectangle", 0), UP("ps_shape_ellipse"), UP("ps_shape_diamond"), UP("ps_shape_line"),
    V("ps_force_constant", 0), UP("ps_force_linear"), UP("ps_force_quadratic"),
    V("ps_deflect_vertical", 0), V("ps_deflect_horizontal", 1),
    V("ps_change_all", 0), UP("ps_change_shape"), UP("ps_change_motion"),
    // effects
    V("ef_explosion", 0), UP("ef_ring"), UP("ef_ellipse"), UP("ef_firework"), UP("ef_smoke"),
    UP("ef_smokeup"), UP("ef_star"), UP("ef_spark"), UP("ef_flare"), UP("ef_cloud"), UP("ef_rain"),
    UP("ef_snow"),
    // display orientations
    V("display_landscape", 0), UP("display_portrait"), UP("display_landscape_flipped"),
    UP("display_portrait_flipped"),
    // physics joint properties
    V("phy_joint_anchor_1_x", 0), UP("phy_joint_anchor_1_y"), UP("phy_joint_anchor_2_x"),
    UP("phy_joint_anchor_2_y"), UP("phy_joint_reaction_force_x"), UP("phy_joint_reaction_force_y"),
    UP("phy_joint_reaction_torque"),
    V("phy_joint_angle", 8), V("phy_joint_motor_speed", 7),
    V("phy_joint_motor_torque", 9), UP("phy_joint_max_motor_torque"), UP("phy_joint_translation"),
    UP("phy_joint_speed"), UP("phy_joint_motor_force"), UP("phy_joint_max_motor_force"),
    UP("phy_joint_length_1"), UP("phy_joint_length_2"), UP("phy_joint_damping_ratio"),
    UP("phy_joint_frequency"),
    // physics debug drawing (bits)
    V("phy_debug_render_shapes", 1), V("phy_debug_render_joints", 2), V("phy_debug_render_coms", 4),
    V("phy_debug_render_aabb", 8), V("phy_debug_render_obb", 16), V("phy_debug_render_core_shapes", 32),
    V("phy_debug_render_collision_pairs", 64),
    // audio
    V("audio_falloff_none", 0), UP("audio_falloff_inverse_distance"),
    UP("audio_falloff_inverse_distance_clamped"), UP("audio_falloff_linear_distance"),
    UP("audio_falloff_linear_distance_clamped"), UP("audio_falloff_exponent_distance"),
    UP("audio_falloff_exponent_distance_clamped"),
    V("audio_old_system", 0), V("audio_new_system", 1),
    V("audio_mono", 0), UP("audio_stereo"), UP("audio_3d"),
    // Steam overlay and leaderboards
    V("ov_friends", 0), UP("ov_community"), UP("ov_players"), UP("ov_settings"), UP("ov_gamegroup"),
    UP("ov_achievements"),
    V("lb_sort_none", 0), UP("lb_sort_ascending"), UP("lb_sort_descending"),
    V("lb_disp_none", 0), UP("lb_disp_numeric"), UP("lb_disp_time_sec"), UP("lb_disp_time_ms"),
    // Steam user-generated content (the names are spelled as games use them)
    V("ugc_result_success", 1), V("ugc_filetype_community", 0), V("ugc_filetype_microtrans", 1),
    V("ugc_visiblity_public", 0), UP("ugc_visiblity_friends_only"), UP("ugc_visiblity_private"),
    V("ugc_query_RankedByVote", 0), UP("ugc_query_RankedByPublicationDate"),
    UP("ugc_query_AcceptedForGameRankedByAcceptanceDate"), UP("ugc_query_RankedByTrend"),
    UP("ugc_query_FavoritedByFriendsRankedByPublicationDate"),
    UP("ugc_query_CreatedByFriendsRankedByPublicationDate"), UP("ugc_query_RankedByNumTimesReported"),
    UP("ugc_query_CreatedByFollowedUsersRankedByPublicationDate"), UP("ugc_query_NotYetRated"),
    UP("ugc_query_RankedByTotalVotesAsc"), UP("ugc_query_RankedByVotesUp"),
    UP("ugc_query_RankedByTextSearch"),
    V("ugc_sortorder_CreationOrderDesc", 0), UP("ugc_sortorder_CreationOrderAsc"),
    UP("ugc_sortorder_TitleAsc"), UP("ugc_sortorder_LastUpdatedDesc"),
    UP("ugc_sortorder_SubscriptionDateDesc"), UP("ugc_sortorder_VoteScoreDesc"),
    UP("ugc_sortorder_ForModeration"),
    V("ugc_list_Published", 0), UP("ugc_list_VotedOn"), UP("ugc_list_VotedUp"), UP("ugc_list_VotedDown"),
    UP("ugc_list_WillVoteLater"), UP("ugc_list_Favorited"), UP("ugc_list_Subscribed"),
    UP("ugc_list_UsedOrPlayed"), UP("ugc_list_Followed"),
    V("ugc_match_Items", 0), UP("ugc_match_Items_Mtx"), UP("ugc_match_Items_ReadyToUse"),
    UP("ugc_match_Collections"), UP("ugc_match_Artwork"), UP("ugc_match_Videos"),
    UP("ugc_match_Screenshots"), UP("ugc_match_AllGuides"), UP("ugc_match_WebGuides"),
    UP("ugc_match_IntegratedGuides"), UP("ugc_match_UsableInGame"), UP("ugc_match_ControllerBindings"),
    // time zones
    V("timezone_local", 0), V("timezone_utc", 1),

    // ---- the platform-service group's constants ----
    // operating systems
    V("os_unknown", -1), V("os_win32", 0), V("os_windows", 0), V("os_macosx", 1), V("os_psp", 2),
    V("os_ios", 3), V("os_android", 4), V("os_symbian", 5), V("os_linux", 6), V("os_winphone", 7),
    V("os_tizen", 8), V("os_win8native", 9),
    V("os_llvm_win32", 65536), UP("os_llvm_macosx"), UP("os_llvm_psp"), UP("os_llvm_ios"),
    UP("os_llvm_android"), UP("os_llvm_symbian"), UP("os_llvm_linux"), UP("os_llvm_winphone"),
    // devices
    V("device_ios_unknown", -1), V("device_ios_iphone", 0), V("device_ios_iphone_retina", 1),
    V("device_ios_ipad", 2), V("device_ios_ipad_retina", 3), V("device_ios_iphone5", 4),
    V("device_emulator", 256), V("device_tablet", 2),
    // browsers
    V("browser_not_a_browser", -1), V("browser_unknown", 0), V("browser_ie", 1), V("browser_firefox", 2),
    V("browser_chrome", 3), V("browser_safari", 4), V("browser_safari_mobile", 5), V("browser_opera", 6),
    V("browser_android_default", 7), V("browser_windows_store", 8), V("browser_tizen", 9),
    V("browser_ie_mobile", 10),
    // achievements, leaderboards and challenges
    V("leaderboard_type_number", 0), V("leaderboard_type_time_mins_secs", 1),
    V("achievement_our_info", 1002), V("achievement_friends_info", 1003),
    V("achievement_leaderboard_info", 1004), V("achievement_achievement_info", 1005),
    V("achievement_pic_loaded", 1006), V("achievement_challenge_completed", 1007),
    V("achievement_challenge_completed_by_remote", 1008), V("achievement_challenge_received", 1009),
    V("achievement_challenge_list_received", 1010), V("achievement_challenge_launched", 1011),
    V("achievement_filter_all_players", 0), V("achievement_filter_friends_only", 1),
    V("achievement_filter_favorites_only", 2),
    V("achievement_type_achievement_challenge", 0), V("achievement_type_achievement_score", 1),
    V("of_challenge_win", 0), V("of_challenge_lose", 1), V("of_challenge_tie", 2),
    // asset kinds
    V("asset_unknown", -1), V("asset_object", 0), V("asset_sprite", 1), V("asset_sound", 2),
    V("asset_room", 3), V("asset_background", 4), V("asset_path", 5), V("asset_script", 6),
    V("asset_font", 7), V("asset_timeline", 8),
    // ds kinds
    V("ds_type_map", 1), V("ds_type_list", 2), V("ds_type_stack", 3), V("ds_type_queue", 4),
    V("ds_type_grid", 5), V("ds_type_priority", 6),
    // buffer kinds, item types and seek bases
    V("buffer_fixed", 0), V("buffer_grow", 1), V("buffer_wrap", 2), V("buffer_fast", 3),
    V("buffer_vbuffer", 4),
    V("buffer_u8", 1), V("buffer_s8", 2), V("buffer_u16", 3), V("buffer_s16", 4),
    V("buffer_u32", 5), V("buffer_s32", 6), V("buffer_f16", 7), V("buffer_f32", 8),
    V("buffer_f64", 9), V("buffer_bool", 10), V("buffer_string", 11), V("buffer_u64", 12),
    V("buffer_text", 13),
    V("buffer_seek_start", 0), V("buffer_seek_relative", 1), V("buffer_seek_end", 2),
    // social login modes
    V("fb_login_default", 0), V("fb_login_fallback_to_webview", 1),
    V("fb_login_no_fallback_to_webview", 2), V("fb_login_forcing_webview", 3),
    V("fb_login_use_system_account", 4), V("fb_login_forcing_safari", 5),
};

// Taken from the array itself, so a row added above is counted without further change, and the
// comma after the last row adds none. It has to stand below the array in this file, because the
// row count is known only once the initialiser has been read. The cast to int matches the index of
// the loops in Code_Constants.cpp that run from 0 up to this count. A const at namespace scope is
// local to its file unless declared extern, so those loops depend on such a declaration coming
// first. The value is a compile-time constant and is ready before any start-up code runs.
const int g_BuiltinConstantCount = static_cast<int>(sizeof(g_BuiltinConstants) / sizeof(g_BuiltinConstants[0]));
