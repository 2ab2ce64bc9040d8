// UTF-8 counting and comparing of 16-bit code points.
#include "foundation/UTF8.h"

int UTF8_Length(const char* text) {
    if (text == nullptr) return 0;
    int count = 0;
    const char* p = text;
    while (*p != '\0') {
        const int size = UTF8_LeadSize(static_cast<unsigned char>(*p));
        ++p;
        // The continuation bytes are skipped unread, but never a terminator.
        for (int k = 1; k < size && *p != '\0'; ++k) ++p;
        ++count;
    }
    return count;
}

int UTF8_CompareN(const char* a, const char* b, int n) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int i = 0; i < n; ++i) {
        const int ca = UTF8_Decode(&a);
        const int cb = UTF8_Decode(&b);
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}
