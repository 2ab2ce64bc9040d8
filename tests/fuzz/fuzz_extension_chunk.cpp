// Fuzz target of the extension packages' descriptors (the EXTN chunk): the
// input is a game data file after its eight-byte FORM header (the size field
// is written from the input's length, so that offsets in the bytes are file
// offsets as the packer wrote them). The first EXTN chunk found by walking the
// chunk headers is read (without one, everything after the FORM header is
// taken as its body); the packages are then prepared against an empty game
// folder (every library is looked for, none is found), and what game code
// does with them runs: lookups by name and id, and calls with arguments.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extensions/DLL_Functions.h"
#include "extensions/Extension_Packages.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "gamedata/GameData_View.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"

namespace {

std::string g_gameFolder;

// The EXTN chunk of the file: its body's offset and size.
SChunk FindChunk(const uint8_t* bytes, size_t size) {
    uint64_t at = 8;
    while (at + 8 <= size) {
        uint32_t id, length;
        std::memcpy(&id, bytes + at, 4);
        std::memcpy(&length, bytes + at + 4, 4);
        if (id == ChunkId("EXTN") && at + 8 + length <= size) return SChunk{id, uint32_t(at + 8), length};
        at += 8 + uint64_t(length);
    }
    return SChunk{ChunkId("EXTN"), 8, uint32_t(size - 8)};
}

void UsePackages() {
    std::vector<std::string> names;
    int highest = -1;
    for (const CExtensionPackage* package : Extension_Packages()) {
        if (package == nullptr) continue;
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& f : file.functions) {
                names.push_back(f.name);
                if (f.id > highest) highest = f.id;
            }
    }
    for (const std::string& name : names) {
        const int id = Extension_FindFunctionId(name.c_str());
        const int count = Extension_GetArgumentCount(id);
        volatile const char* shown = Extension_GetFunctionName(id);
        (void)shown;
        SValue args[kExtensionMaxArgumentKinds];
        const int argc = count >= 0 && count <= kExtensionMaxArgumentKinds ? count : 0;
        for (int i = 0; i < argc; ++i) args[i] = SValue_Real(i);
        SValue result = SValue_Real(0);
        Extension_CallFunction(id, argc, args, &result);
        SValue_Free(&result);
    }
    for (int id : {-1, 0, highest, highest + 1}) {
        SValue result = SValue_Real(0);
        Extension_CallFunction(id, 0, nullptr, &result);
        Extension_GetArgumentCount(id);
        Extension_GetFunctionName(id);
        SValue_Free(&result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    Code_ErrorSettings().headless = true;
    char folder[] = "/tmp/wf-fuzz-extn-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    g_gameFolder = folder;
    std::atexit([] { rmdir(g_gameFolder.c_str()); });
    LoadSave_SetGameDirectory(g_gameFolder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20)) return 0;
    const size_t fileSize = size + 8;
    std::vector<uint8_t> bytes(fileSize + 1, 0);
    std::memcpy(bytes.data(), "FORM", 4);
    const uint32_t body = uint32_t(size);
    for (int b = 0; b < 4; ++b) bytes[4 + size_t(b)] = uint8_t(body >> (8 * b));
    if (size > 0) std::memcpy(bytes.data() + 8, data, size);

    CDataView view(bytes.data(), fileSize);
    view.SetChunk("EXTN");
    if (Extension_Load(view, FindChunk(bytes.data(), fileSize)) && Extension_Prepare()) UsePackages();
    Extension_Free();
    DLL_Reset();
    Code_Error_Reset();
    return 0;
}
