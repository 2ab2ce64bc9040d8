// Environment variables and the "#" line breaks of message texts.
#include "foundation/Support.h"

#include <string>

#include "foundation/Text_Block.h"
#include "foundation/UTF8.h"
#include "platform/os/OS_Files.h"

char* Support_GetEnvironmentVariable(const char* name) {
    std::string value;
    if (name == nullptr || !OS_GetEnvironmentVariable(name, value)) return nullptr;
    return Text_NewBlock(value);
}

int Support_HashToNewline(char* text) {
    if (text == nullptr) return 0;
    // "#" and "\" are single bytes that never occur inside a multi-byte
    // UTF-8 character, so every other byte is copied as it is.
    char* out = text;
    bool afterBackslash = false;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in == '#' && afterBackslash) {
            out[-1] = '#';  // the backslash becomes the "#"
            afterBackslash = false;
            continue;
        }
        *out++ = *in == '#' ? '\r' : *in;
        afterBackslash = *in == '\\';
    }
    *out = '\0';
    return UTF8_Length(text);
}
