// The game's folder, the save area's prefix, the executable's path, and the
// release-mode switch of the builtins.
#include "world/Main_Entry.h"

#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "platform/os/OS_Folders.h"

namespace {

struct SReleaseModeBuiltin {
    std::string name;
    BuiltinFn checking;
    BuiltinFn fast;
};
// A static inside the function is built at first use, so a registration made during static
// initialisation finds a constructed list.
std::vector<SReleaseModeBuiltin>& ReleaseModeBuiltins() {
    static std::vector<SReleaseModeBuiltin> list;
    return list;
}
bool g_checking = true;

}  // namespace

std::string Main_GetGameDirectory() {
    const std::string& game = CommandLineOption().game;
    size_t cut = game.find_last_of('/');
    // The backslash is tried just when there is no forward slash. The cut keeps the separator:
    // "games/demo/data.bin" gives "games/demo/", and a bare "data.bin" gives an empty string.
    if (cut == std::string::npos) cut = game.find_last_of('\\');
    return cut == std::string::npos ? std::string() : game.substr(0, cut + 1);
}

std::string Main_GetSavePrePend() { return LoadSave_GetSavePrefix(); }

std::string Main_GetExePath() { return OS_ExecutablePath(); }

// Stores the pair without switching anything; it takes effect at the next Main_SetReleaseMode. A
// null argument drops the registration silently.
void Main_AddReleaseModeBuiltin(const char* name, BuiltinFn checking, BuiltinFn fast) {
    if (name == nullptr || checking == nullptr || fast == nullptr) return;
    ReleaseModeBuiltins().push_back({name, checking, fast});
}

void Main_SetReleaseMode(bool checking) {
    g_checking = checking;
    for (const SReleaseModeBuiltin& b : ReleaseModeBuiltins())
        Code_Function_Replace(b.name.c_str(), checking ? b.checking : b.fast);
}

bool Main_ReleaseModeChecking() { return g_checking; }
