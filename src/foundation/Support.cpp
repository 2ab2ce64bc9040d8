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
    const char* in = text;
    char* out = text;
    int count = 0;
    bool afterBackslash = false;
    // Each character written takes no more bytes than it was read from, so
    // the text can be rewritten in place.
    while (*in != '\0') {
        const char* start = in;
        const uint16_t c = UTF8_Decode(&in);
        if (c == '#') {
            if (afterBackslash) {
                out[-1] = '#';  // the backslash becomes the "#"
                afterBackslash = false;
                continue;
            }
            *out++ = '\r';
        } else if (in - start < UTF8_CharSize(c)) {
            // A character cut short by the terminator: keep its bytes.
            while (start < in) *out++ = *start++;
        } else {
            UTF8_Encode(&out, c);
        }
        afterBackslash = c == '\\';
        ++count;
    }
    *out = '\0';
    return count;
}

bool Support_IsBigEndian() { return false; }
