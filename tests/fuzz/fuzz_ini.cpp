// Parses arbitrary text as an INI document, and checks that what the
// document writes reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/IniFile.h"
#include "foundation/MemoryManager.h"

namespace {

std::string Write(IniFile& ini) {
    char* text = ini.Serialise();
    std::string out(text);
    MEM_FREE(text);
    return out;
}

bool HasUnwritableValue(const IniFile& ini) {
    for (const IniSection* s = ini.FirstSection(); s != nullptr; s = s->pNext)
        for (const IniKey* k = s->pKeys; k != nullptr; k = k->pNext)
            if (std::strchr(k->pValue, '"') != nullptr && std::strchr(k->pValue, '\'') != nullptr) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.LoadFromString(text.c_str());
    ini.ReadInt("a", "b", 0);
    const std::string once = Write(ini);
    if (HasUnwritableValue(ini)) return 0;

    // Writing reverses the order; two rounds restore it.
    IniFile second;
    second.LoadFromString(once.c_str());
    const std::string twice = Write(second);
    IniFile third;
    third.LoadFromString(twice.c_str());
    if (Write(third) != once) std::abort();
    return 0;
}
