// The shared argument conventions of the builtins.
#include "script/Builtin_Args.h"

#include <cmath>
#include <limits>

#include "foundation/UTF8.h"

// Casting a double outside the integer's range is undefined in C++, so each converter tests the
// range first. The tests are negated so that NaN, which fails both comparisons, leaves by the same
// exit. Arg_Round and Arg_Trunc read through Arg_Real, so a missing argument converts as 0.
int32_t Real_RoundEven32(double d) {
    if (!(d >= -2147483648.5 && d < 2147483647.5)) return std::numeric_limits<int32_t>::min();
    double whole = std::floor(d);
    const double fraction = d - whole;
    // 2.5 stays at its even floor 2 and 3.5 goes up to 4; -2.5 has floor -3, fmod gives -1, and it
    // becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    if (whole > 2147483647.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(whole);
}

int32_t Real_Trunc32(double d) {
    // Bounds are one wider than the range since -2147483648.9 still truncates to -2147483648.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

int64_t Real_Trunc64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

bool Arg_IsReal(int argc, const SValue* args, int i) { return i < argc && args[i].kind == VALUE_REAL; }

bool Arg_IsString(int argc, const SValue* args, int i) { return i < argc && args[i].kind == VALUE_STRING; }

int32_t Arg_Round(int argc, const SValue* args, int i) { return Real_RoundEven32(Arg_Real(argc, args, i)); }

int32_t Arg_Trunc(int argc, const SValue* args, int i) { return Real_Trunc32(Arg_Real(argc, args, i)); }

bool Arg_Flag(int argc, const SValue* args, int i) { return Arg_Real(argc, args, i) > 0.5; }
bool Arg_FlagAtLeast(int argc, const SValue* args, int i) { return Arg_Real(argc, args, i) >= 0.5; }

const char* Arg_Text(int argc, const SValue* args, int i) {
    if (i < 0 || i >= argc || args[i].Kind() != VALUE_STRING || args[i].str == nullptr) return "";
    return args[i].str;
}

int Text_CharOffset(const char* text, int position) {
    if (text == nullptr) return 0;
    int offset = 0;
    // For "aéb" and position 3 the walk passes 1 byte, then 2, and answers 3.
    for (int n = 1; n < position && text[offset] != '\0'; ++n) {
        const int size = UTF8_LeadSize(static_cast<unsigned char>(text[offset]));
        for (int k = 0; k < size && text[offset] != '\0'; ++k) ++offset;
    }
    return offset;
}
