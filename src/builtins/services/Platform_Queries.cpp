// Operating-system and device queries for Linux: the locale variables, the
// kernel, /etc/machine-id, the network interfaces and the graphics device.
#include "builtins/services/Platform_Queries.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ds/DS_Pools.h"
#include "graphics/Device_Main.h"
#include "platform/os/OS_System.h"

namespace {

// The language codes game code knows, so that any other locale answers "--".
constexpr const char* kLanguageCodes[] = {
    "af", "sq", "gsw", "am",  "ar",  "hy",  "as",  "az", "ba", "eu", "be", "bn",  "br",  "bg",  "ku", "chr", "ca",
    "zh", "co", "hr",  "cs",  "da",  "prs", "dv",  "nl", "en", "et", "fo", "fil", "fi",  "fr",  "fy", "gl",  "ka",
    "de", "el", "kl",  "gu",  "ha",  "haw", "he",  "hi", "hu", "is", "ig", "id",  "iu",  "ga",  "xh", "zu",  "it",
    "ja", "kn", "kk",  "kh",  "qut", "rw",  "kok", "ko", "ky", "lo", "lv", "lt",  "dsb", "lb",  "mk", "ms",  "ml",
    "mt", "mi", "arn", "mr",  "moh", "mn",  "ne",  "no", "oc", "or", "ps", "pl",  "pt",  "ff",  "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa",  "nso", "tn",  "si", "sk", "sl", "es", "sw",  "sv",  "syr", "tg", "tzm", "ta",
    "tt", "te", "th",  "bo",  "ti",  "tr",  "tk",  "uk", "ur", "ug", "uz", "vi",  "cy",  "wo",  "ii", "yo",
};

// The locale name split as language[_REGION][.codeset][@modifier].
void SplitLocale(const std::string& locale, std::string* language, std::string* region) {
    // For "ca_ES.UTF-8@valencia" the cut falls at index 5 and leaves "ca_ES", which splits into
    // "ca" and "ES". Without a dot or an at sign the position is npos and substr keeps the whole
    // name.
    const size_t end = locale.find_first_of(".@");
    const std::string head = locale.substr(0, end);
    // Searched for in the shortened head, so an underscore in the codeset or modifier is not taken
    // for the start of a region.
    const size_t underscore = head.find('_');
    *language = head.substr(0, underscore);
    *region = underscore == std::string::npos ? std::string() : head.substr(underscore + 1);
}

}  // namespace

int Platform_GetOsVersion() {
    int major = 0;
    int minor = 0;
    if (!OS_GetKernelVersion(&major, &minor)) return -1;
    // Version 5.15 gives 5 × 65536 + 15 = 327695 and 6.1 gives 393217, so a later kernel compares
    // as greater while the minor number stays below 65536.
    return major * 65536 + minor;
}

const char* Platform_GetLanguage() {
    std::string language;
    std::string region;
    SplitLocale(OS_GetLocaleName(), &language, &region);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The Sorbian languages share one code.
    if (language == "hsb") language = "dsb";
    // Returns the table's own literal and not the local string, so the pointer stays valid after
    // the return. The locale "C" becomes "c", matches no entry and gives "--".
    for (const char* code : kLanguageCodes)
        if (language == code) return code;
    return "--";
}

std::string Platform_GetRegion() {
    std::string language;
    std::string region;
    SplitLocale(OS_GetLocaleName(), &language, &region);
    // Unlike the language, the region keeps its letter case and is not compared with a list.
    return region;
}

// Both directions answer a fixed 96; the display is not asked.
int Platform_GetDpiX() { return 96; }
int Platform_GetDpiY() { return 96; }

// Read from the device's parameters on each call, so the answer follows a change made to them.
double Platform_GetBackBufferWidth() { return GR_GraphicsDevice().params.BackBufferWidth; }
double Platform_GetBackBufferHeight() { return GR_GraphicsDevice().params.BackBufferHeight; }

bool Platform_IsNetworkConnected() { return OS_IsNetworkUp(); }

std::string Platform_GetMachineGuid() {
    const std::string id = OS_GetMachineId();
    return id.empty() ? "NOT SUPPORTED" : id;
}

// Each call makes a new map that is not destroyed here; whoever receives the id has to see to
// that.
int32_t Platform_GetInfoMap() {
    const int32_t map = DS_CreateMapFromPairs(0);
    int n = 0;
    // A null list ends the loop at once and leaves the map empty. The number n goes up with each
    // adapter, so both keys of the first one carry 0, as in "video_adapter_0_name".
    for (const SAdapterInfo* a = GR_GraphicsDevice().adapters; a != nullptr; a = a->next, ++n) {
        char key[255];
        std::snprintf(key, sizeof key, "video_adapter_%d_name", n);
        DS_Map_AddString(map, key, a->description);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", n);
        DS_Map_AddString(map, key, a->deviceName);
    }
    return map;
}

// The builtins from here on ignore their arguments and only turn a query's answer into a script
// value. A real holds any 32-bit map id exactly.
void F_OsGetInfo(SValue* result, CInstance*, CInstance*, int, SValue*) {
    SValue_SetReal(result, Platform_GetInfoMap());
}
void F_OsGetLanguage(SValue* result, CInstance*, CInstance*, int, SValue*) {
    SValue_SetString(result, Platform_GetLanguage());
}
void F_OsGetRegion(SValue* result, CInstance*, CInstance*, int, SValue*) {
    // The temporary string lives until the end of the full statement, so its c_str() is valid
    // throughout the call.
    SValue_SetString(result, Platform_GetRegion().c_str());
}
void F_DisplayGetDpiX(SValue* result, CInstance*, CInstance*, int, SValue*) {
    SValue_SetReal(result, Platform_GetDpiX());
}
void F_DisplayGetDpiY(SValue* result, CInstance*, CInstance*, int, SValue*) {
    SValue_SetReal(result, Platform_GetDpiY());
}
void F_OsIsNetworkConnected(SValue* result, CInstance*, CInstance*, int, SValue*) {
    SValue_SetReal(result, Platform_IsNetworkConnected() ? 1 : 0);
}
