// Arbitrary bytes as bytecode: the load-time check refuses or accepts them
// without reading outside the code, and the disassembler lists any of them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/VM_Asm.h"
#include "script/VM_Exec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kStrings[4] = {"a", "b", "c", "d"};
    static bool strings = false;
    if (!strings) {
        VM_Strings_SetFile(4, kStrings);  // borrowed texts: nothing to free
        strings = true;
    }
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
    char err[256];
    VM_Verify(&code, err, sizeof err);
    (void)VM_Disassemble(words.data(), words.size());
    return 0;
}
