// Fuzz target of json_decode, the reader of texts that games take from the
// network (HTTP bodies) and from files: any bytes go through the builtin as
// game code calls it. Nothing may read outside the text, and a map it makes
// writes back (json_encode) as a text that reads again as a map. Every
// container it made is destroyed after each input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Fuzz_Console.h"
#include "builtins/files/Function_File.h"
#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Code_Error.h"
#include "value/SValue.h"

namespace {

// json_decode of the text, as the builtin answers it: a map id or -1.
int32_t Decode(const std::string& text) {
    SValue arg = SValue_Real(0.0);
    SValue_SetString(&arg, text.c_str());
    SValue result = SValue_Real(0.0);
    F_JsonDecode(&result, nullptr, nullptr, 1, &arg);
    SValue_Free(&arg);
    const int32_t id = result.Kind() == VALUE_REAL ? static_cast<int32_t>(result.real) : -2;
    SValue_Free(&result);
    Code_ErrorState().quitting = false;
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Fuzz_SilenceGame(), true);
    (void)ready;
    if (size > 65536) return 0;
    // The builtin reads a text up to its first zero byte, as game strings are.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const int32_t id = Decode(text);
    if (id < -1) std::abort();  // not a map id nor -1
    if (id >= 0) {
        bool refused = false;
        char* written = Json_EncodeMapId(id, &refused);
        if (written == nullptr && !refused) std::abort();  // the map just made is gone
        if (written != nullptr) {
            if (written[0] != '{' || Decode(written) < 0) std::abort();  // its own text does not read back
            MEM_FREE(written);
        }
    }
    DS_Pools_Reset();
    return 0;
}
