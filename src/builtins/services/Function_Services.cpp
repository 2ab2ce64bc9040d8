/*
 * Answers script calls for platform services, many of them with a constant, an argument check or a
 * console line and nothing more. The routines that do more are F_ZarnUrlOpen, which resolves its
 * text to an address for OpenURL, the cloud routines, which hand out a request id, and the timer,
 * config and achievement queries, which read the runtime. Where Arg_CheckCount is used, the count
 * is tested first, then the types, then the slot range, and a failed check leaves result as the
 * caller passed it. Zarn_SetResult and Zarn_Tile are the bodies behind the header's templates.
 */
#include "builtins/services/Function_Services.h"

#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Support_Process.h"
#include "foundation/Timing.h"
#include "gamedata/GameData_File.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "world/async/Async_Requests.h"
#include "world/saves/Achievement_Cache.h"

namespace {

// Hands the URL to the desktop's opener as its one argument, never through
// a shell; a URL that starts like an option or holds control characters is
// refused, and a head-less run opens nothing.
bool OpenURL(const std::string& url) {
    if (url.empty() || url[0] == '-') return false;
    // Bytes are read as unsigned so that UTF-8 text passes: as a signed char, 0xC3 would be -61
    // and count as a control character.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return false;
    // The false given here reaches the script as 1, the same as a refused address; only the
    // console line tells the two apart.
    if (OS_IsHeadless()) {
        DebugConsole->Output("Not opening '%s' in a head-less run\n", url.c_str());
        return false;
    }
    return Support_ExecuteArgv({"xdg-open", url}, nullptr, false);
}

void TypeError() { Code_ReportRuntimeError("Illegal argument type", false); }

// True for no arguments at all, so the callers settle the count before they ask.
bool AllReals(int argc, const SValue* args) {
    for (int i = 0; i < argc; ++i)
        if (!Arg_IsReal(argc, args, i)) return false;
    return true;
}

// The advertising slot, truncated, in 0 to 4.
bool SlotOk(int argc, const SValue* args, int i) {
    // Truncation comes before the range test, so 4.9 counts as slot 4 and -0.5 as slot 0, while
    // 5.0 is refused. The callers ignore the returned bool; the reported error is the whole
    // effect.
    const int slot = Arg_Trunc(argc, args, i);
    if (slot >= 0 && slot <= 4) return true;
    Code_ReportRuntimeError("Illegal advertising slot number", false);
    return false;
}

}  // namespace

// Any kind other than 1 or 2 gives real 0. F_ZarnCount calls this only once the argument count has
// matched.
void Zarn_SetResult(SValue* result, int kind) {
    if (kind == 1)
        SValue_SetString(result, "");
    else
        SValue_SetReal(result, kind == 2 ? -1.0 : 0.0);
}

// These three look at neither the count nor the arguments, unlike the F_ZarnCount routines that
// give the same answers.
WF_BUILTIN(F_ZarnZero) { SValue_SetReal(result, 0.0); }
WF_BUILTIN(F_ZarnEmptyString) { SValue_SetString(result, ""); }
WF_BUILTIN(F_ZarnMinusOne) { SValue_SetReal(result, -1.0); }

WF_BUILTIN(F_ZarnAchievementAvailable) {
    if (Arg_CheckCount(argc, 0)) SValue_SetReal(result, Achievements_Available() ? 1.0 : 0.0);
}
// achievement_post, achievement_increment, achievement_post_score: no
// service to post to here.
WF_BUILTIN(F_ZarnAchievementPost) {
    // Wants a string and a real. The result is not written, even when both are right.
    if (!Arg_CheckCount(argc, 2)) return;
    if (!Arg_IsString(argc, args, 0) || !Arg_IsReal(argc, args, 1)) TypeError();
}
WF_BUILTIN(F_ZarnAchievementEvent) { OutputConsole->Output("Calling F_Zarn_AchievementEvent\n"); }
WF_BUILTIN(F_ZarnAchievementMapLeaderboard) {
    // Two or three arguments are accepted. For other counts the check is called with 3 just to
    // make it fail, since argc cannot be 3 at this point.
    if (argc != 2 && argc != 3) Arg_CheckCount(argc, 3);
}

WF_BUILTIN(F_ZarnCloudFileSave) {
    if (!Arg_CheckCount(argc, 2)) return;
    if (!Arg_IsString(argc, args, 0)) {  // a name that is not a text is never read as one
        TypeError();
        return;
    }
    const char* name = Arg_Text(argc, args, 0);
    // The file is only looked for, in the save area and then in the game folder; its contents are
    // not read here.
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The id is drawn after the checks, so a refused call uses none up.
    SValue_SetReal(result, Async_NextRequestId());
}
WF_BUILTIN(F_ZarnCloudStringSave) {
    if (!Arg_CheckCount(argc, 2)) return;
    if (!Arg_IsString(argc, args, 0) && !Arg_IsString(argc, args, 1)) {
        TypeError();
        return;
    }
    SValue_SetReal(result, Async_NextRequestId());
}
WF_BUILTIN(F_ZarnCloudSynchronise) { SValue_SetReal(result, Async_NextRequestId()); }

// url_open and its kin (the target and options are not used): a web address
// goes to the browser as it is; a plain name opens the file of that name in
// the save area or the game folder.
WF_BUILTIN(F_ZarnUrlOpen) {
    // Only a lower limit is tested, because the optional target and options may follow the
    // address.
    if (argc < 1) {
        Code_ReportRuntimeError("Illegal argument count", false);
        return;
    }
    if (!Arg_IsString(argc, args, 0)) {
        TypeError();
        return;
    }
    const std::string u = Arg_Text(argc, args, 0);
    const size_t colon = u.find(':');
    std::string url;
    // A colon at index 1 follows a single letter, as in the drive path "C:\notes.txt", so such
    // text is looked up as a file name. In "http:" the colon is at index 4 and the text is taken
    // as an address.
    if (colon == std::string::npos || colon == 1) {
        std::string path;
        // The save area is asked first, so a saved file hides a bundled one of the same name.
        if (LoadSave_SaveFileExists(u.c_str()))
            path = LoadSave_MapSavePath(u.c_str());
        else if (LoadSave_BundleFileExists(u.c_str()))
            path = LoadSave_MapBundlePath(u.c_str());
        else {
            Code_ReportRuntimeError(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
                "file.",
                false);
            SValue_SetReal(result, 1.0);
            return;
        }
        url = "file:/" + path;
    } else if (strncasecmp(u.c_str(), "file:/", 6) == 0) {
        // The first six characters are compared without regard to case, so "FILE:/x" ends here
        // too.
        Code_ReportRuntimeError("file URI protocol not support.", false);
        SValue_SetReal(result, 1.0);
        return;
    } else {
        url = u;
    }
    // The script sees 0 for success and 1 for failure, the reverse of OpenURL's bool. The error
    // paths above give 1 as well.
    SValue_SetReal(result, OpenURL(url) ? 0.0 : 1.0);
}
WF_BUILTIN(F_ZarnUrlGetDomain) { SValue_SetString(result, "localhost"); }

WF_BUILTIN(F_ZarnZarnEnableAds) {
    // Five reals are accepted and then left unused; no slot range is tested here.
    if (Arg_CheckCount(argc, 5) && !AllReals(argc, args)) TypeError();
}
WF_BUILTIN(F_ZarnAdsEnable) {
    if (Arg_CheckCount(argc, 3) && !AllReals(argc, args)) TypeError();
}
WF_BUILTIN(F_ZarnAdsDisable) {
    if (!Arg_CheckCount(argc, 1)) return;
    // The type test comes first so that SlotOk truncates nothing but a real.
    if (!AllReals(argc, args))
        TypeError();
    else
        SlotOk(argc, args, 0);
}
WF_BUILTIN(F_ZarnAdsMove) {
    if (!Arg_CheckCount(argc, 3)) return;
    if (!AllReals(argc, args))
        TypeError();
    else
        SlotOk(argc, args, 2);
}
WF_BUILTIN(F_ZarnAdsSlotQuery) {
    if (!Arg_CheckCount(argc, 1)) return;
    if (!AllReals(argc, args))
        TypeError();
    else
        SlotOk(argc, args, 0);
}
WF_BUILTIN(F_ZarnLeaveRating) {
    if (!Arg_CheckCount(argc, 4)) return;
    // Stops at the first argument that is not a string, so one error is reported however many are
    // wrong.
    for (int i = 0; i < 4; ++i)
        if (!Arg_IsString(argc, args, i)) {
            TypeError();
            return;
        }
}
WF_BUILTIN(F_ZarnFacebookStatus) { SValue_SetString(result, "IDLE"); }

WF_BUILTIN(F_ZarnAnalyticsEvent) { SValue_SetString(result, ""); }
WF_BUILTIN(F_ZarnAnalyticsEventExt) {
    // Set before the checks, so that each way out below answers with the empty string.
    SValue_SetString(result, "");
    if (argc < 1 || !Arg_IsString(argc, args, 0)) return;
    // Parameters come in pairs after the event name. With argc 5 the loop checks arguments 1 and
    // 2, then 3 and 4; with argc 4 it checks one pair and does not look at the last argument.
    for (int p = 0; p < (argc - 1) / 2; ++p) {
        if (!Arg_IsString(argc, args, 1 + 2 * p) || !Arg_IsReal(argc, args, 2 + 2 * p)) {
            Code_ShowError("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

WF_BUILTIN(F_ZarnGetTimer) {
    if (Arg_CheckCount(argc, 0)) SValue_SetReal(result, static_cast<double>(Timing_Time()));
}
WF_BUILTIN(F_ZarnGetConfig) {
    if (Arg_CheckCount(argc, 0)) SValue_SetString(result, GameData().header.configName.c_str());
}
WF_BUILTIN(F_ZarnOsLockOrientation) { Arg_GetInt32(args, 0); }

WF_BUILTIN(F_ZarnImmersionPlayEffect) {
    if (argc < 1) Code_ShowError("Too few arguments to immersion_play()", false);
}

namespace {
constexpr const char* kNotSupported = "Windows Phone functionality not supported on this platform\n";
}

// The index is the template argument of F_ZarnTile, so the order of the rows is part of the
// contract: 1 is the count and 10 the background colour. A row inserted in the middle would shift
// the ones after it to the wrong builtin.
void Zarn_Tile(int index, int argc, const SValue* args) {
    static const struct {
        bool real;
        const char* line;
    } kTiles[] = {
        {false, "incorrect arguments to winphone_tile_title( title )\n"},
        {true, "incorrect arguments to winphone_tile_count( count )\n"},
        {false, "incorrect arguments to winphone_tile_back_title( title )\n"},
        {false, "incorrect arguments to winphone_tile_back_content( content )\n"},
        {false, "incorrect arguments to winphone_tile_back_content_wide( content )\n"},
        {false, "incorrect arguments to winphone_tile_front_image( filename )\n"},
        {false, "incorrect arguments to winphone_tile_front_image_small( filename )\n"},
        {false, "incorrect arguments to winphone_tile_front_image_wide( filename )\n"},
        {false, "incorrect arguments to winphone_tile_back_image( filename )\n"},
        {false, "incorrect arguments to winphone_tile_back_image_wide( filename )\n"},
        {true, "incorrect arguments to winphone_tile_background_color( color )\n"},
        {false, "incorrect arguments to winphone_tile_icon_image( filename )\n"},
        {false, "incorrect arguments to winphone_tile_small_icon_image( filename )\n"},
        {false, "incorrect arguments to winphone_tile_small_background_image( filename )\n"},
    };
    if (index < 0 || index >= static_cast<int>(sizeof kTiles / sizeof kTiles[0])) return;
    // The count is tested first, so the type check looks only at an argument that exists. The
    // row's flag picks the type wanted.
    const bool ok = argc == 1 && (kTiles[index].real ? Arg_IsReal(argc, args, 0) : Arg_IsString(argc, args, 0));
    DebugConsole->Output("%s", ok ? kNotSupported : kTiles[index].line);
}

WF_BUILTIN(F_ZarnTileWideContent) {
    if (argc == 2 && (Arg_IsString(argc, args, 0) || Arg_IsReal(argc, args, 1))) {
        DebugConsole->Output("%s", kNotSupported);
        return;
    }
    DebugConsole->Output("incorrect arguments to winphone_tile_wide_content( content, index )\n");
    Code_ReportRuntimeError(argc == 2 ? "Illegal argument type" : "Illegal argument count", false);
}
WF_BUILTIN(F_ZarnTileCycleImages) {
    // One to nine names are accepted, but only the first is checked to be a string.
    if (argc >= 1 && argc <= 9 && Arg_IsString(argc, args, 0)) {
        DebugConsole->Output("%s", kNotSupported);
        return;
    }
    DebugConsole->Output(
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Code_ReportRuntimeError("Illegal argument count", false);
}
