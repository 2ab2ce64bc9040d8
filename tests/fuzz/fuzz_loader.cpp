// Fuzz target of the game-data loader: any bytes go through both passes and
// the debug-information reader (with the object, room and timeline readers);
// a damaged file must fail cleanly.
#include <cstdint>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"

namespace {
uint8_t* Copy(const uint8_t* data, size_t size) {
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_RAW(size + 1));
    if (size) std::memcpy(block, data, size);
    return block;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Console_Settings().headless = true;
        OS_SetHeadless(true);
        Code_ErrorSettings().headless = true;
        GameData_Init();
        Room_Install();
        Object_Install();
        Event_Install();
        return true;
    }();
    (void)ready;

    uint8_t* bytes = Copy(data, size);
    GameData_SetFile(bytes, size, "fuzz.win");
    if (Runner_PreloadChunks(bytes, size)) Runner_LoadChunks(bytes, size);
    DebugInfo_Load(Copy(data, size), size);
    Runner_FreeGameData();
    Room_Free();
    Object_Shutdown();
    Code_Error_Reset();
    return 0;
}
