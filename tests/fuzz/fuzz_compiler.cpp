// Fuzz target of the compiler front end: any bytes, compiled as a program and
// as an expression, must end in a tree or a compile error, never a crash,
// a leak or a stack overflow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/Builtin_Functions.h"
#include "script/Code_Compiler.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"

namespace {

void Setup() {
    auto nothing = [](SValue*, CInstance*, CInstance*, int, SValue*) {};
    Code_Function_Add("sqr", nothing, 1);
    Code_Function_Add("two", nothing, 2);
    Code_Function_Add("any", nothing, -1);
    Code_Constant_RegisterBuiltins();
    Code_Constant_AddReal("big", 1e300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at an embedded NUL
    for (bool expression : {false, true}) {
        SCodeSource code;
        code.text = text.c_str();
        code.isExpression = expression;
        SCodeNode root;
        Code_CompileTree(&code, &root);
        Code_Tree_Free(&root, false);
        Code_ClearErrorPending();
    }
    return 0;
}
