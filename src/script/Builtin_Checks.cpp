// The shared argument checks of the builtins.
#include "script/Builtin_Checks.h"

#include <cstring>
#include <string>

#include "script/Code_Error.h"

namespace {

// Checks a builtin's arguments in two stages, the count and then the kinds, and reports just the
// first fault. Arg_Check and Arg_CheckEach both start with Arg_CheckCount, so args is indexed only
// once argc is accepted. Report answers false, so a failing check can return it directly.
bool Report(const SArgCheckTexts& texts, const char* text) {
    const std::string message = std::string(texts.prefix != nullptr ? texts.prefix : "") + text;
    Code_ReportRuntimeError(message.c_str(), texts.fatal);
    return false;
}

}  // namespace

bool Arg_KindIs(const SValue& v, char kind) {
    switch (kind) {
        case 'r': return v.kind == VALUE_REAL;
        case 's': return v.kind == VALUE_STRING;
        case 'a': return v.kind == VALUE_ARRAY;
        case 'n': return v.kind == VALUE_REAL || v.kind == VALUE_INT32 || v.kind == VALUE_INT64;
        case 'R': return v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32;
        case 'S': return v.Kind() == VALUE_STRING;
        case 'A': return v.Kind() == VALUE_ARRAY;
        case 'I': return v.Kind() == VALUE_INT64;
        case '?': return true;
        // An unknown letter matches no value, so a mistyped kind makes the check fail.
        default: return false;
    }
}

bool Arg_CheckCount(int argc, int low, int high, const SArgCheckTexts& texts) {
    if (argc >= low && argc <= high) return true;
    return Report(texts, texts.count);
}

bool Arg_Check(int argc, const SValue* args, const char* kinds, const SArgCheckTexts& texts) {
    const int count = int(std::strlen(kinds));
    if (!Arg_CheckCount(argc, count, count, texts)) return false;
    // Here argc equals the length of kinds, so kinds[i] stays before the terminator; "rs" given
    // two reals fails at i = 1.
    for (int i = 0; i < argc; ++i)
        if (!Arg_KindIs(args[i], kinds[i])) return Report(texts, texts.kind);
    return true;
}

bool Arg_CheckEach(int argc, const SValue* args, int low, int high, char kind, const SArgCheckTexts& texts) {
    if (!Arg_CheckCount(argc, low, high, texts)) return false;
    // With low 0 and no arguments the loop is skipped and the check passes.
    for (int i = 0; i < argc; ++i)
        if (!Arg_KindIs(args[i], kind)) return Report(texts, texts.kind);
    return true;
}
