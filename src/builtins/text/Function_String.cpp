// Conversions between values and text, number formatting, characters and
// bytes, and the string_* builtins of the "Math.." group. Texts are UTF-8;
// positions and counts are characters, 1-based, rounded with halves to the
// even neighbour, except where a builtin's name says "byte". Every string
// result is a new memory-manager block; "the empty result" is a string value
// without text, which reads as "".
//
// Every walk is linear in the text: searches resume where they stopped and
// results grow geometrically, so a 100 MB text costs 100 times a 1 MB one.
// A character found by its position starts from the position looked up last
// (Text_Position.h), so a scan by position is linear too.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/math/Function_Math.h"
#include "builtins/text/Text_Position.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// The longest text a string builtin makes; a longer one is a runtime error.
constexpr size_t kTextMax = size_t{1} << 30;

// A string value without text.
void EmptyResult(SValue* result) {
    SValue_Release(result);
    result->kind = VALUE_STRING;
    result->str = nullptr;
}

// Decodes characters from `from` up to `to` (both on character starts) and
// encodes them again at `out`; answers the new end. The output takes at most
// the input's bytes plus 2 (a character cut short by the terminator, at the
// very end, becomes U+FFFD).
char* Reencode(char* out, const char* from, const char* to) {
    while (from < to) {
        const unsigned char b = static_cast<unsigned char>(*from);
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
            ++from;
        } else {
            UTF8_Encode(&out, UTF8_Decode(&from));
        }
    }
    return out;
}
constexpr size_t kReencodeSlack = 2;

// Skips up to n characters (never past the terminator).
const char* SkipChars(const char* p, int64_t n) {
    for (; n > 0 && *p != '\0'; --n) {
        const int size = UTF8_LeadSize(static_cast<unsigned char>(*p));
        ++p;
        for (int k = 1; k < size && *p != '\0'; ++k) ++p;
    }
    return p;
}

// A search for a text by code points at character starts, as
// UTF8_CompareN compares a place with the whole needle: the needle's code
// points up to and including its first 0 (an overlong zero, equal to the
// terminator) must all match, the text reading as 0 past its end. The search
// takes time in proportion to the text and the needle (the needle's longest
// borders are worked out first, so no character of the text is read twice).
class CCharSearch {
public:
    // The needle: not empty.
    explicit CCharSearch(const char* needle) {
        const int chars = UTF8_Length(needle);
        for (int k = 0; k < chars; ++k) {
            m_needle.push_back(UTF8_Decode(&needle));
            if (m_needle.back() == 0) break;
        }
        m_border.assign(m_needle.size() + 1, 0);
        uint32_t b = 0;
        for (size_t k = 1; k < m_needle.size(); ++k) {
            while (b > 0 && m_needle[k] != m_needle[b]) b = m_border[b];
            if (m_needle[k] == m_needle[b]) ++b;
            m_border[k + 1] = b;
        }
    }

    // The first place in `p` that the needle matches, null when there is
    // none; *before gets the number of characters in front of it.
    const char* Find(const char* p, int* before) const {
        const size_t m = m_needle.size();
        const char* start = p;  // the place a match now ending would begin at
        int startChars = 0;
        int read = 0;  // characters read
        size_t matched = 0;
        uint64_t fallbacks = 0;  // comparisons after a mismatch, on a shorter border
        for (;;) {
            const bool atEnd = *p == '\0';
            const uint16_t c = UTF8_Decode(&p);  // 0 at the end, once
            ++read;
            for (; matched > 0 && c != m_needle[matched]; ++fallbacks) matched = m_border[matched];
            if (c == m_needle[matched]) ++matched;
            if (matched == m || atEnd) Text_AddCharsRead(uint64_t(read) + fallbacks);
            if (matched == m) {
                // A match must begin before the terminator.
                const int at = read - int(m);
                if (at >= read - 1 && atEnd) return nullptr;
                for (; startChars < at; ++startChars) UTF8_Decode(&start);
                *before = at;
                return start;
            }
            if (atEnd) return nullptr;
        }
    }

private:
    std::vector<uint16_t> m_needle;
    std::vector<uint32_t> m_border;  // m_border[k]: the longest proper border of the needle's first k code points
};

// A result text growing in a memory-manager block (always room for the
// terminator). Past kTextMax it reports "<builtin>: string result too long"
// once and takes nothing more; the result is then the empty result.
class CResultText {
public:
    CResultText() = default;
    ~CResultText() { MEM_FREE(m_start); }
    CResultText(const CResultText&) = delete;
    CResultText& operator=(const CResultText&) = delete;

    // Room for `extra` more bytes; false once the text would be too long.
    bool Reserve(size_t extra) {
        if (m_failed) return false;
        if (extra > kTextMax - m_length) return Refuse();
        const size_t need = m_length + extra + 1;
        if (need > m_capacity) {
            const size_t capacity = std::max(need, std::min(m_capacity * 2, kTextMax + 1));
            char* grown = static_cast<char*>(MEM_ALLOC_RAW(capacity));
            if (m_length > 0) std::memcpy(grown, m_start, m_length);
            MEM_FREE(m_start);
            m_start = grown;
            m_capacity = capacity;
        }
        return true;
    }
    // Reports the overlong result; answers false.
    bool Refuse() {
        if (!m_failed) {
            m_failed = true;
            const std::string message = std::string(Code_CurrentBuiltinName()) + ": string result too long";
            Code_ReportRuntimeError(message.c_str(), false);
        }
        return false;
    }
    void Append(const char* text, size_t length) {
        if (length == 0 || !Reserve(length)) return;
        std::memcpy(m_start + m_length, text, length);
        m_length += length;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    // The characters from `from` up to `to`, re-encoded.
    void AppendChars(const char* from, const char* to) {
        if (from >= to || !Reserve(static_cast<size_t>(to - from) + kReencodeSlack)) return;
        m_length = static_cast<size_t>(Reencode(m_start + m_length, from, to) - m_start);
    }
    // Code point by code point (the text must have room reserved).
    void AppendCodePoint(uint16_t c) {
        char* p = m_start + m_length;
        UTF8_Encode(&p, c);
        m_length = static_cast<size_t>(p - m_start);
    }

    // The result becomes this text (the empty result after a failure).
    void Give(SValue* result) {
        EmptyResult(result);
        if (m_failed || m_start == nullptr) return;
        m_start[m_length] = '\0';
        result->str = m_start;
        m_start = nullptr;
    }

private:
    char* m_start = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

void TextResult(SValue* result, const char* text, size_t length) {
    CResultText out;
    out.Reserve(length);
    out.Append(text, length);
    out.Give(result);
}

// The locale of case conversions: C.UTF-8 whatever the player's locale, so a
// game's texts convert alike on every machine (no Turkish dotless i), made
// once and passed to every conversion, so the process's own locale never
// changes. Null when it does not exist (then only ASCII maps).
locale_t CaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

uint16_t MapCase(uint16_t c, bool upper) {
    const locale_t locale = CaseLocale();
    if (locale == static_cast<locale_t>(nullptr)) {
        if (upper && c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c + 32);
        return c;
    }
    if (upper) return iswlower_l(c, locale) ? static_cast<uint16_t>(towupper_l(c, locale)) : c;
    return iswupper_l(c, locale) ? static_cast<uint16_t>(towlower_l(c, locale)) : c;
}

// string_lower, string_upper: the result is sized from the converted
// characters' encoded lengths first.
void ConvertCase(SValue* result, int argc, const SValue* args, bool upper) {
    if (!Arg_IsString(argc, args, 0)) {
        EmptyResult(result);
        return;
    }
    const char* text = Arg_Text(argc, args, 0);
    size_t size = 0;
    for (const char* p = text; *p != '\0';) size += UTF8_CharSize(MapCase(UTF8_Decode(&p), upper));
    CResultText out;
    if (out.Reserve(size))
        for (const char* p = text; *p != '\0';) out.AppendCodePoint(MapCase(UTF8_Decode(&p), upper));
    out.Give(result);
}

// string_letters, string_digits, string_lettersdigits: only the ASCII bytes
// that pass (bytes of other characters are all 0x80 or above: dropped).
void Filter(SValue* result, int argc, const SValue* args, bool letters, bool digits) {
    if (!Arg_IsString(argc, args, 0)) {
        EmptyResult(result);
        return;
    }
    const char* text = Arg_Text(argc, args, 0);
    CResultText out;
    out.Reserve(std::strlen(text));
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if ((letters && letter) || (digits && digit)) out.Append(p, 1);
    }
    out.Give(result);
}

// string_replace and string_replace_all: (string, substr, newstr). The
// search resumes after each replaced occurrence, so what was put in is never
// matched again.
void Replace(SValue* result, int argc, const SValue* args, bool all) {
    const char* text = Arg_Text(argc, args, 0);
    const char* sub = Arg_Text(argc, args, 1);
    const char* replacement = Arg_Text(argc, args, 2);
    const char* end = text + std::strlen(text);
    CResultText out;
    if (*sub != '\0') {
        const int subChars = UTF8_Length(sub);
        const CCharSearch search(sub);
        int before = 0;
        while (*text != '\0') {
            const char* at = search.Find(text, &before);
            if (at == nullptr) break;
            out.AppendChars(text, at);
            out.Append(replacement);
            text = SkipChars(at, subChars);
            if (!all) break;
        }
    }
    out.AppendChars(text, end);
    out.Give(result);
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

void F_Real(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc >= 1) *result = SValue_Real(SValue_ToReal(&args[0]));
}

void F_String(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    EmptyResult(result);
    if (argc >= 1) result->str = SValue_ToNewString(&args[0]);
}

void F_Int64(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc >= 1) *result = SValue_Int64(SValue_ToInt64(&args[0]));
}

void F_Ptr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc >= 1) *result = SValue_Pointer(SValue_ToPointer(&args[0]));
}

// string_format(value, total, decimals): the value in fixed-point with
// `decimals` digits after the point, right-aligned in total + decimals
// characters (left-aligned when that width is negative). A negative count of
// decimals means none. Formatted without the C locale.
void F_StringFormat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (Arg_IsString(argc, args, 0)) {
        SValue_SetString(result, args[0].str);
        return;
    }
    const double value = argc > 0 ? Arg_GetReal(args, 0) : 0.0;
    const int64_t total = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    const int64_t decimals = argc > 2 ? Arg_GetInt32(args, 2) : 0;
    const int64_t width = total + decimals;
    const int64_t digits = std::max<int64_t>(decimals, 0);
    CResultText out;
    // Sign, 309 integer digits of the largest double, the point and the digits.
    constexpr size_t kNumberMax = 320;
    if (static_cast<uint64_t>(digits) > kTextMax || static_cast<uint64_t>(width < 0 ? -width : width) > kTextMax ||
        !out.Reserve(kNumberMax + static_cast<size_t>(digits) + static_cast<size_t>(width < 0 ? -width : width))) {
        out.Refuse();
        out.Give(result);
        return;
    }
    std::string number(kNumberMax + static_cast<size_t>(digits), '\0');
    const std::to_chars_result r = std::to_chars(number.data(), number.data() + number.size(), value,
                                                 std::chars_format::fixed, static_cast<int>(digits));
    const size_t length = static_cast<size_t>(r.ptr - number.data());
    const size_t field = static_cast<size_t>(width < 0 ? -width : width);
    const std::string padding(field > length ? field - length : 0, ' ');
    if (width >= 0) out.Append(padding.data(), padding.size());
    out.Append(number.data(), length);
    if (width < 0) out.Append(padding.data(), padding.size());
    out.Give(result);
}

// ---------------------------------------------------------------------------
// Characters and bytes

namespace {
// A one-byte string; byte 0 gives the empty result.
void ByteResult(SValue* result, unsigned char byte) {
    if (byte == 0) {
        EmptyResult(result);
        return;
    }
    const char text[1] = {static_cast<char>(byte)};
    TextResult(result, text, 1);
}
}  // namespace

void F_Chr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    ByteResult(result, static_cast<unsigned char>(Real_Trunc64(Arg_Real(argc, args, 0)) & 0xFF));
}

void F_AnsiChar(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    ByteResult(result, static_cast<unsigned char>(Arg_Round(argc, args, 0) & 0xFF));
}

void F_Ord(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* text = Arg_Text(argc, args, 0);
    *result = SValue_Real(UTF8_Decode(&text));
}

void F_StringLength(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(double(Text_CharCount(Arg_Text(argc, args, 0))));
}

void F_StringByteLength(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    *result = SValue_Real(static_cast<double>(std::strlen(Arg_Text(argc, args, 0))));
}

namespace {
// The character at a 1-based position (below 1 means 1) of a (string, real)
// call; null for other arguments or a position past the end.
const char* CharAt(int argc, const SValue* args) {
    if (argc != 2 || !Arg_IsString(argc, args, 0) || !Arg_IsReal(argc, args, 1)) return nullptr;
    const char* text = Arg_Text(argc, args, 0);
    const char* at = text + Text_FindChar(text, Arg_Round(argc, args, 1));
    return *at != '\0' ? at : nullptr;
}
}  // namespace

void F_StringCharAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* at = CharAt(argc, args);
    if (at == nullptr) {
        EmptyResult(result);
        return;
    }
    CResultText out;
    out.AppendChars(at, SkipChars(at, 1));
    out.Give(result);
}

void F_StringOrdAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* at = CharAt(argc, args);
    *result = SValue_Real(at != nullptr ? UTF8_Decode(&at) : -1.0);
}

void F_StringByteAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc != 2 || !Arg_IsString(argc, args, 0) || !Arg_IsReal(argc, args, 1)) return;
    const char* text = Arg_Text(argc, args, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    if (length == 0) return;  // no byte to answer: 0
    const int64_t position = std::clamp<int64_t>(Arg_Round(argc, args, 1), 1, length);
    *result = SValue_Real(static_cast<int8_t>(text[position - 1]));
}

void F_StringSetByteAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* text = Arg_Text(argc, args, 0);
    const size_t length = std::strlen(text);
    TextResult(result, text, length);
    const int32_t position = Arg_Round(argc, args, 1);
    if (position < 1 || static_cast<size_t>(position) > length) {
        Code_ReportRuntimeError("string_set_byte_at : index beyond end of string", false);
        return;
    }
    if (result->str != nullptr)
        result->str[position - 1] = static_cast<char>(Real_Trunc64(Arg_Real(argc, args, 2)) & 0xFF);
}

// ---------------------------------------------------------------------------
// Searching and cutting

void F_StringPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* sub = Arg_Text(argc, args, 0);
    const char* text = Arg_Text(argc, args, 1);
    if (*sub == '\0' || *text == '\0') return;
    int before = 0;
    if (CCharSearch(sub).Find(text, &before) != nullptr) *result = SValue_Real(before + 1.0);
}

// Matched byte by byte; each search resumes one byte after the last match's
// start, so occurrences may overlap.
void F_StringCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* sub = Arg_Text(argc, args, 0);
    const char* text = Arg_Text(argc, args, 1);
    const size_t subLength = std::strlen(sub);
    if (subLength == 0 || *text == '\0') return;
    const char* end = text + std::strlen(text);
    double count = 0;
    for (const char* p = text; end - p >= static_cast<ptrdiff_t>(subLength);) {
        const void* match = memmem(p, static_cast<size_t>(end - p), sub, subLength);
        if (match == nullptr) break;
        ++count;
        p = static_cast<const char*>(match) + 1;
    }
    *result = SValue_Real(count);
}

void F_StringCopy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    EmptyResult(result);
    if (argc != 3 || !Arg_IsString(argc, args, 0) || !Arg_IsReal(argc, args, 1) || !Arg_IsReal(argc, args, 2)) return;
    const char* text = Arg_Text(argc, args, 0);
    const int32_t index = Arg_Round(argc, args, 1);
    const int32_t count = Arg_Round(argc, args, 2);
    // Walk to the start; an index more than one past the end is an error.
    const char* start = text;
    if (index > 1) {
        start = text + Text_FindChar(text, index - 1);
        if (*start == '\0') {
            const std::string message = "string_copy(" + std::string(text) + ", " + std::to_string(index) + ", " +
                                        std::to_string(count) + "): Index is out of bounds";
            Code_ReportRuntimeError(message.c_str(), false);
            SValue_SetString(result, "");
            return;
        }
        start = SkipChars(start, 1);
    }
    CResultText out;
    out.AppendChars(start, SkipChars(start, std::max(count, 0)));
    out.Give(result);
}

void F_StringDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* text = Arg_Text(argc, args, 0);
    const int32_t index = Arg_Round(argc, args, 1);
    const int32_t count = Arg_Round(argc, args, 2);
    const size_t length = std::strlen(text);
    const char* start = text + Text_CharOffset(text, index);
    if (index < 1 || count <= 0 || *start == '\0') {
        TextResult(result, text, length);
        return;
    }
    CResultText out;
    out.Append(text, static_cast<size_t>(start - text));
    out.AppendChars(SkipChars(start, count), text + length);
    out.Give(result);
}

void F_StringInsert(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (!Arg_IsString(argc, args, 0) || args[0].str == nullptr) {
        EmptyResult(result);
        return;
    }
    const char* sub = args[0].str;
    const char* text = Arg_Text(argc, args, 1);
    const char* end = text + std::strlen(text);
    const char* at = text + Text_CharOffset(text, Arg_Round(argc, args, 2));
    CResultText out;
    out.AppendChars(text, at);
    out.Append(sub);
    out.AppendChars(at, end);
    out.Give(result);
}

void F_StringReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Replace(result, argc, args, false);
}

void F_StringReplaceAll(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Replace(result, argc, args, true);
}

void F_StringRepeat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const char* text = Arg_Text(argc, args, 0);
    const int32_t count = Arg_Round(argc, args, 1);
    const size_t length = std::strlen(text);
    CResultText out;
    if (count > 0 && length > 0) {
        if (static_cast<size_t>(count) > kTextMax / length)
            out.Refuse();
        else if (out.Reserve(length * static_cast<size_t>(count)))
            for (int32_t i = 0; i < count; ++i) out.Append(text, length);
    }
    out.Give(result);
}

// ---------------------------------------------------------------------------
// Case and filtering

void F_StringLower(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    ConvertCase(result, argc, args, false);
}

void F_StringUpper(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    ConvertCase(result, argc, args, true);
}

void F_StringLetters(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Filter(result, argc, args, true, false);
}

void F_StringDigits(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Filter(result, argc, args, false, true);
}

void F_StringLettersDigits(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Filter(result, argc, args, true, true);
}
