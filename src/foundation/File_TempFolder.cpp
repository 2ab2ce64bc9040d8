// The run's temporary folder.
#include "foundation/File_TempFolder.h"

#include <cstdlib>
#include <string>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Text_Block.h"
#include "platform/os/OS_Files.h"

namespace {
std::string g_tempDirectory;
}  // namespace

bool File_CreateTempFolder() {
    // A fatal error or the head-less end leaves through quick_exit, past the
    // shut-down that deletes the folder: it goes then too (after the hooks
    // registered later, which write the files game code left open).
    static const bool hooked = std::at_quick_exit(File_DeleteTempDirectory) == 0;
    (void)hooked;
    File_DeleteTempDirectory();
    g_tempDirectory = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf_ttt_");
    if (g_tempDirectory.empty()) {
        DebugConsole->Output("Unable to create the temporary folder\n");
        return false;
    }
    // Game code writes and reads its files there by full path.
    LoadSave_AddAllowedPath(&g_SaveAllowList, g_tempDirectory.c_str(), true);
    LoadSave_AddAllowedPath(&g_BundleAllowList, g_tempDirectory.c_str(), true);
    return true;
}

char* File_GetTempDirectory() { return g_tempDirectory.empty() ? nullptr : Text_NewBlock(g_tempDirectory + "/"); }

void File_DeleteTempDirectory() {
    if (g_tempDirectory.empty()) return;
    if (!OS_RemoveTree(g_tempDirectory))
        DebugConsole->Output("Unable to remove the temporary folder %s\n", g_tempDirectory.c_str());
    g_tempDirectory.clear();
}
