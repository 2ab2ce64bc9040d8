// Fuzz target of the string builtins: any bytes, valid UTF-8 or not, go
// through every builtin of the "Math.." group that reads a text, as one, two
// or three texts with positions and counts taken from the input. Nothing may
// read or write outside a text, and the answers keep their bounds: positions
// within the text, counts within its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz_Console.h"
#include "builtins/Builtin_Registrars.h"
#include "foundation/Console.h"
#include "foundation/UTF8.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"

namespace {

void Setup() {
    Fuzz_SilenceGame();
    InitMathFunctions();
}

const char* const kTextBuiltins[] = {
    "string_length",      "string_byte_length",   "ord",           "string_char_at", "string_ord_at", "string_byte_at",
    "string_set_byte_at", "string_pos",           "string_count",  "string_copy",    "string_delete", "string_insert",
    "string_replace",     "string_replace_all",   "string_repeat", "string_lower",   "string_upper",  "string_letters",
    "string_digits",      "string_lettersdigits", "string_format", "real",           "string",
};

// Calls a builtin by name as the machine does; the result's real, or -1e300
// for a string result (whose text is then checked to be terminated).
double Call(const char* name, std::vector<SValue>& args) {
    int id = -1;
    if (!Code_Function_Find(name, &id)) std::abort();
    g_CurrentBuiltin = Code_Function_Get(id);
    SValue result = SValue_Real(0.0);
    g_CurrentBuiltin->routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    g_CurrentBuiltin = nullptr;
    Code_ErrorState().quitting = false;
    double answer = -1e300;
    if (result.Kind() == VALUE_STRING) {
        if (result.str != nullptr) (void)std::strlen(result.str);
    } else if (result.Kind() == VALUE_REAL) {
        answer = result.real;
    }
    SValue_Free(&result);
    return answer;
}

SValue Text(const std::string& s) {
    SValue v = SValue_Real(0.0);
    SValue_SetString(&v, s.c_str());
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    if (size < 3 || size > 4096) return 0;
    // Byte 0 picks the builtin, byte 1 and 2 a position and a count (-8..247);
    // the rest is up to three texts separated by zero bytes.
    const char* name = kTextBuiltins[data[0] % (sizeof kTextBuiltins / sizeof *kTextBuiltins)];
    const double position = static_cast<double>(data[1]) - 8.0 + (data[0] & 0x80 ? 0.5 : 0.0);
    const double count = static_cast<double>(data[2]) - 8.0;
    std::vector<std::string> texts(3);
    size_t t = 0;
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0) {
            if (++t == texts.size()) break;
        } else {
            texts[t].push_back(static_cast<char>(data[i]));
        }
    }

    std::vector<SValue> args;
    if (std::strcmp(name, "string_char_at") == 0 || std::strcmp(name, "string_ord_at") == 0 ||
        std::strcmp(name, "string_byte_at") == 0 || std::strcmp(name, "string_repeat") == 0) {
        args = {Text(texts[0]), SValue_Real(position)};
    } else if (std::strcmp(name, "string_copy") == 0 || std::strcmp(name, "string_delete") == 0 ||
               std::strcmp(name, "string_set_byte_at") == 0) {
        args = {Text(texts[0]), SValue_Real(position), SValue_Real(count)};
    } else if (std::strcmp(name, "string_insert") == 0) {
        args = {Text(texts[0]), Text(texts[1]), SValue_Real(position)};
    } else if (std::strcmp(name, "string_format") == 0) {
        args = {SValue_Real(position * 1.37), SValue_Real(count), SValue_Real(data[0] % 24)};
    } else {
        args = {Text(texts[0]), Text(texts[1]), Text(texts[2])};
    }
    const double answer = Call(name, args);

    // Bounds of the answers that count.
    const int characters = UTF8_Length(texts[1].c_str());
    if (std::strcmp(name, "string_pos") == 0 && (answer < 0 || answer > characters)) std::abort();
    if (std::strcmp(name, "string_count") == 0 && (answer < 0 || answer > static_cast<double>(texts[1].size())))
        std::abort();
    if (std::strcmp(name, "string_length") == 0 && (answer < 0 || answer > static_cast<double>(texts[0].size())))
        std::abort();
    for (SValue& a : args) SValue_Free(&a);
    return 0;
}
