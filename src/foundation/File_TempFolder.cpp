// The run's temporary folder.
#include "foundation/File_TempFolder.h"

#include <cstdlib>
#include <string>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Text_Block.h"
#include "platform/os/OS_Files.h"

namespace {

// The run's temporary folder ("" when there is none) and whether the quick
// exit deletes it.
struct STempFolder {
    std::string directory;
    bool hooked = false;
};
STempFolder g_temp;

}  // namespace

bool File_CreateTempFolder() {
    // A fatal error or the head-less end leaves through quick_exit, past the
    // shut-down that deletes the folder: it goes then too (after the hooks
    // registered later, which write the files game code left open).
    if (!g_temp.hooked) g_temp.hooked = std::at_quick_exit(File_DeleteTempDirectory) == 0;
    File_DeleteTempDirectory();
    g_temp.directory = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf_ttt_");
    if (g_temp.directory.empty()) {
        DebugConsole->Output("Unable to create the temporary folder\n");
        return false;
    }
    // Game code writes and reads its files there by full path.
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), g_temp.directory.c_str(), true);
    LoadSave_AddAllowedPath(&LoadSave_BundleAllowList(), g_temp.directory.c_str(), true);
    return true;
}

char* File_GetTempDirectory() { return g_temp.directory.empty() ? nullptr : Text_NewBlock(g_temp.directory + "/"); }

void File_DeleteTempDirectory() {
    if (g_temp.directory.empty()) return;
    if (!OS_RemoveTree(g_temp.directory))
        DebugConsole->Output("Unable to remove the temporary folder %s\n", g_temp.directory.c_str());
    g_temp.directory.clear();
}
