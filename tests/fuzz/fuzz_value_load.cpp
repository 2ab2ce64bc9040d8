// Fuzz target: saved values and variable lists read from arbitrary bytes are
// refused or read without reading past the data, crashing or leaking.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"

// The set-up runs once before any input, so what it allocates is never
// counted against the first input by the leak check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;  // unknown names print warnings
    Code_Variable_Find("score");
    Code_Variable_Find("name");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;

    // The first byte picks the reader; the rest is the saved form.
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size - 1 + 1));
    std::memcpy(copy, data + 1, size - 1);
    Buffer_Standard buffer(copy, static_cast<int64_t>(size - 1), eBuffer_Fixed, 1, true);
    if (data[0] & 1) {
        SValue value;
        if (SValue_Deserialise(&value, &buffer)) SValue_Free(&value);
    } else {
        CVariableList list;
        list.Deserialise(&buffer);
    }
    return 0;
}
