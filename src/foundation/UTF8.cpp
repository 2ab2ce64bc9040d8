// UTF-8 decoding, encoding, counting and comparing of 16-bit code points.
#include "foundation/UTF8.h"

namespace {

// The number of bytes that the lead byte announces: 1, 2 or 3.
inline int LeadSize(unsigned char lead) {
    if (lead < 0x80) return 1;
    return (lead & 0x20) != 0 ? 3 : 2;
}

}  // namespace

uint16_t UTF8_Decode(const char** cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    unsigned char lead = p[0];
    int size = LeadSize(lead);
    uint32_t c;
    if (size == 1) {
        c = lead;
        if (lead != 0) ++p;
    } else if (p[1] == 0) {
        c = 0xFFFD;  // cut short by the terminator: stop on it
        ++p;
    } else if (size == 2) {
        c = (static_cast<uint32_t>(lead & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
    } else if (p[2] == 0) {
        c = 0xFFFD;
        p += 2;
    } else {
        c = (static_cast<uint32_t>(lead & 0x0F) << 12) | (static_cast<uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        p += 3;
    }
    *cursor = reinterpret_cast<const char*>(p);
    return static_cast<uint16_t>(c);
}

void UTF8_Encode(char** cursor, uint16_t codePoint) {
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    const uint32_t c = codePoint;
    if (c < 0x80) {
        *p++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
        *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(p);
}

int UTF8_CharSize(uint16_t codePoint) {
    if (codePoint < 0x80) return 1;
    return codePoint < 0x800 ? 2 : 3;
}

int UTF8_Length(const char* text) {
    if (text == nullptr) return 0;
    int count = 0;
    const char* p = text;
    while (*p != '\0') {
        UTF8_Decode(&p);
        ++count;
    }
    return count;
}

int UTF8_CompareN(const char* a, const char* b, int n) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int i = 0; i < n; ++i) {
        const char* pa = a;
        const char* pb = b;
        int ca = UTF8_Decode(&pa);
        int cb = UTF8_Decode(&pb);
        if (ca != cb || ca == 0) return ca - cb;
        a = pa;
        b = pb;
    }
    return 0;
}

int UTF8_Compare(const char* a, const char* b) { return UTF8_CompareN(a, b, 0x7fffffff); }
