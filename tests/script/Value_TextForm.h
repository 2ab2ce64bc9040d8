// The text form of a value as a std::string, for comparisons in tests.
#pragma once

#include <string>

#include "foundation/MemoryManager.h"
#include "value/SValue.h"

inline std::string ValueText(const SValue& value) {
    char* text = SValue_ToNewString(&value);
    std::string out = text;
    MEM_FREE(text);
    return out;
}
