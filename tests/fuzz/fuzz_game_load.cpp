// Fuzz target: a saved game read from arbitrary bytes is refused or applied
// without reading past the data, crashing or leaking.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Variable_Main.h"
#include "world/objects/Object_Main.h"
#include "world/saves/Game_Save.h"

// The set-up runs once before any input, so what it allocates is never
// counted against the first input by the leak check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;  // unknown names print warnings
    Code_Variable_Find("score_kept");
    Variable_Global_Init();
    // Two objects for the instances to belong to, never freed: held here as
    // well, so that the leak check still finds them once the game's table
    // is gone at exit (instances find their object by index, holding none).
    static CObjectType* held[2];
    for (CObjectType*& object : held) object = Object_Get(Object_Add());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;

    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size + 1));
    if (size > 0) std::memcpy(copy, data, size);
    Buffer_Standard buffer(copy, static_cast<int64_t>(size), eBuffer_Fixed, 1, true);
    Run_LoadSavedGame(&buffer);
    return 0;
}
