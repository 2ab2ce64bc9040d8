// Base64 and the MD5 and SHA-1 digests of texts and files, the release-mode
// switch, and running another game file from inside a game.
#include "builtins/text/Function_Encoding.h"

#include <cstring>
#include <vector>

#include "builtins/Builtin_Groups.h"
#include "foundation/Base64.h"
#include "foundation/LoadSave.h"
#include "foundation/MD5.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/SHA1.h"
#include "foundation/UTF8.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/run/Main_Entry.h"

namespace {

// The one string argument's text; null for any other call.
const char* OneText(int argc, const SValue* args) {
    if (argc != 1 || !Arg_IsString(argc, args, 0)) return nullptr;
    return args[0].str != nullptr ? args[0].str : "";
}

std::string MD5Text(const void* bytes, size_t n) {
    SMD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, bytes, n);
    MD5_Final(&ctx);
    char text[33];
    MD5_ToText(&ctx, text);
    return text;
}

std::string SHA1Text(const void* bytes, size_t n) {
    SSHA1Context ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, bytes, n);
    if (!SHA1_Final(&ctx)) return "";
    char text[41];
    SHA1_ToText(&ctx, text);
    return text;
}

using DigestFn = std::string (*)(const void*, size_t);

// A whole file: the save area's copy first, then the game folder's; the
// empty string when neither is there or it cannot be read.
std::string FileDigest(const char* name, DigestFn digest) {
    size_t n = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(name, &n);
    if (bytes == nullptr) return "";
    std::string text = digest(bytes, n);
    MEM_FREE(bytes);
    return text;
}

void Digest(SValue* result, int argc, const SValue* args, DigestFn digest, bool unicode) {
    const char* text = OneText(argc, args);
    if (text == nullptr) {
        SValue_SetString(result, "");
        return;
    }
    if (unicode) {
        const std::string units = Text_ToUTF16LE(text);
        SValue_SetString(result, digest(units.data(), units.size()).c_str());
    } else {
        SValue_SetString(result, digest(text, std::strlen(text)).c_str());
    }
}

void DigestFile(SValue* result, int argc, const SValue* args, DigestFn digest) {
    const char* name = OneText(argc, args);
    SValue_SetString(result, name == nullptr ? "" : FileDigest(name, digest).c_str());
}

}  // namespace

std::string Text_ToUTF16LE(const char* text) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    while (*p != 0) {
        // Four-byte sequences (beyond what the runner's own decoder reads)
        // become surrogate pairs.
        if (*p >= 0xF0 && *p < 0xF8 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
            const uint32_t c = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            p += 4;
            if (c >= 0x10000 && c <= 0x10FFFF) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(0xFFFD);
            }
            continue;
        }
        const char* cursor = reinterpret_cast<const char*>(p);
        unit(UTF8_Decode(&cursor));
        p = reinterpret_cast<const unsigned char*>(cursor);
    }
    return out;
}

WF_BUILTIN(F_Base64Encode) {
    const char* text = OneText(argc, args);
    if (text == nullptr) {
        SValue_SetString(result, "");
        return;
    }
    const size_t n = std::strlen(text);
    std::vector<char> out(Base64_EncodedRoom(n), '\0');
    Base64_Encode(text, n, out.data());
    SValue_SetString(result, out.data());
}

WF_BUILTIN(F_Base64Decode) {
    const char* text = OneText(argc, args);
    if (text == nullptr) {
        SValue_SetString(result, "");
        return;
    }
    const size_t room = 3 * std::strlen(text) / 4 + 4;
    std::vector<char> out(room, '\0');
    Base64_Decode(text, room, out.data(), true);
    SValue_SetString(result, out.data());  // up to the first NUL of the bytes
}

WF_BUILTIN(F_MD5StringUTF8) { Digest(result, argc, args, MD5Text, false); }
WF_BUILTIN(F_MD5StringUnicode) { Digest(result, argc, args, MD5Text, true); }
WF_BUILTIN(F_MD5File) { DigestFile(result, argc, args, MD5Text); }
WF_BUILTIN(F_SHA1StringUTF8) { Digest(result, argc, args, SHA1Text, false); }
WF_BUILTIN(F_SHA1StringUnicode) { Digest(result, argc, args, SHA1Text, true); }
WF_BUILTIN(F_SHA1File) { DigestFile(result, argc, args, SHA1Text); }

WF_BUILTIN(F_ReleaseMode) {
    if (argc != 1 || !Arg_IsReal(argc, args, 0)) {
        Code_ShowError("Too few arguments to wfl_release_mode()", false);
        return;
    }
    Main_SetReleaseMode(args[0].real <= 0.5 ? 1 : 0);
}

// Another game file runs when this one has ended; the first game of the
// process is the one to come back to.
WF_BUILTIN(F_PlayerRun) {
    if (argc != 4) {
        Code_ShowError("Incorrect arguments to player_run()", false);
        if (argc < 2) return;
    }
    const char* name = Arg_Text(argc, args, 0);
    std::string game;
    if (LoadSave_SaveFileExists(name))
        game = LoadSave_MapSavePath(name);
    else if (LoadSave_BundleFileExists(name))
        game = LoadSave_MapBundlePath(name);
    else
        game = LoadSave_MapSavePath(name);
    if (game.empty()) return;  // refused by the file layer: nothing to run
    // The next game saves into this folder of the save area ("" or a refused
    // name: into its own).
    const char* folder = Arg_Text(argc, args, 1);
    Main_RequestGameChange(game, folder[0] != '\0' ? LoadSave_MapSavePath(folder) : std::string());
}

WF_BUILTIN(F_PlayerRestarted) { SValue_SetReal(result, Main_FirstPass() ? 0.0 : 1.0); }

WF_BUILTIN(F_PlayerLaunchArgs) { SValue_SetString(result, CommandLineOption().playerLaunchArgs.c_str()); }
