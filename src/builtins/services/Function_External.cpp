// The external-function builtins: defining, calling and freeing functions of
// native libraries through the installed library layer.
#include "builtins/services/Function_Misc.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

// Define, Call and F_ExternalFree all go through this one service. The id its Define answers is
// what game code keeps and later hands back to a call builtin.
TService<IExternalCalls> g_ExternalCalls;

namespace {

// A type argument names a string exactly when it rounds to 1.
bool IsStringType(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i) == 1; }

void Define(SValue* result, const char* dll, const char* name, int convention, int n, const bool* stringArguments,
            bool stringResult) {
    // stringArguments must hold at least n flags, one for each argument in order; true marks a
    // string and false a real.
    const int id = g_ExternalCalls->Define(dll, name, convention, n, stringArguments, stringResult);
    *result = SValue_Real(id);
    // The result is already set by now, so game code receives the -1 along with the report.
    if (id == -1) Code_ReportRuntimeError("Error defining an external function.", false);
}

// Calls function id with the n values at args, when n is its defined count.
void Call(SValue* result, int id, int n, const SValue* args) {
    // The count is checked against the definition before any native code runs: a function defined
    // with 2 arguments and called with 3 is not called, and result stays untouched. No error is
    // reported for this.
    if (n < 0 || n > kExternalMaxArguments || n != g_ExternalCalls->ArgumentCount(id)) return;
    g_ExternalCalls->Call(id, n, args, result);
}

}  // namespace

// (dll, name, convention, result type, n, type 1 ... type n)
void F_ExternalDefine(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The test for fewer than five comes first, so the count in argument 4 is read only when it is
    // there. A function with 2 arguments needs exactly 7 values: the five fixed ones and two
    // types.
    if (argc < 5 || argc != Arg_Round(argc, args, 4) + 5) {
        Code_ReportRuntimeError("Wrong number of arguments to external_define()", false);
        return;
    }
    const int n = argc - 5;
    // This must precede the loop below, which writes n entries into an array of
    // kExternalMaxArguments.
    if (n > kExternalMaxArguments) {
        Code_ReportRuntimeError("DLL functions can have at most 16 arguments", false);
        return;
    }
    bool strings[kExternalMaxArguments] = {};
    // The types start at index 5, right after the count; the flags past n stay false from the
    // initialiser.
    for (int k = 0; k < n; ++k) strings[k] = IsStringType(argc, args, 5 + k);
    // Above four arguments each type must round to 0, so other numbers are refused as well as the
    // 1 that names a string. The types 0, 0, 0, 1, 0 stop at k = 3, before anything is defined.
    if (n > 4) {
        for (int k = 0; k < n; ++k) {
            if (Arg_Round(argc, args, 5 + k) != 0) {
                Code_ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments", false);
                return;
            }
        }
    }
    Define(result, Arg_Text(argc, args, 0), Arg_Text(argc, args, 1), Arg_Round(argc, args, 2), n, strings,
           IsStringType(argc, args, 3));
}

// K up to 4: (dll, name, type 1 ... type K, result type); above: (dll, name,
// result type) with every argument a real.
template <int K>
void F_ExternalDefineK(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    bool strings[kExternalMaxArguments] = {};
    // The result type's place depends on K. Above 4 there are no type arguments and it stays at
    // index 2. For K = 2 the types are at 2 and 3 and the result type at 4, which makes the five
    // arguments of external_define2.
    int resultType = 2;
    if constexpr (K <= 4) {
        for (int k = 0; k < K; ++k) strings[k] = IsStringType(argc, args, 2 + k);
        resultType = 2 + K;
    }
    // These forms take no calling convention from the game; 0 is passed for it.
    Define(result, Arg_Text(argc, args, 0), Arg_Text(argc, args, 1), 0, K, strings,
           IsStringType(argc, args, resultType));
}

// (id, a1 ... am)
void F_ExternalCall(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc < 1) return;
    // The first value is the id, so the function's own arguments start one further on and number
    // one less.
    Call(result, Arg_Round(argc, args, 0), argc - 1, args + 1);
}

// (id, a1 ... aK)
template <int K>
void F_ExternalCallK(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc < K + 1) return;
    // K is passed on rather than argc - 1, so values beyond the K expected are ignored.
    Call(result, Arg_Round(argc, args, 0), K, args + 1);
}

void F_ExternalFree(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Freeing goes by the library's name, not by a function id; a call with no argument, or one
    // that is not a string, does nothing.
    if (argc >= 1 && args[0].Kind() == VALUE_STRING && args[0].str != nullptr) g_ExternalCalls->Free(args[0].str);
}

// The template bodies are in this source file only, while the table in Function_Misc.cpp takes
// their addresses. Each K used there needs its instantiation here, or the program does not link.
template void F_ExternalDefineK<0>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<1>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<2>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<3>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<4>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<5>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<6>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<7>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalDefineK<8>(SValue*, CInstance*, CInstance*, int, SValue*);
// The call forms need the same, so supporting another K means a line in both lists and two rows in
// kExternalRows.
template void F_ExternalCallK<0>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<1>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<2>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<3>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<4>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<5>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<6>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<7>(SValue*, CInstance*, CInstance*, int, SValue*);
template void F_ExternalCallK<8>(SValue*, CInstance*, CInstance*, int, SValue*);
