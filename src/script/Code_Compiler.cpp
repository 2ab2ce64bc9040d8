// The compiler front end as one call.
#include "script/Code_Compiler.h"

#include "script/Code_Arena.h"
#include "script/Code_Error.h"
#include "script/Code_Fold.h"
#include "script/Code_Lex.h"
#include "script/Code_Parse.h"
#include "script/Code_Resolve.h"

// Runs the compiler's stages over one source: lexer, resolver, parser, then folder, each only when
// the one before succeeded. Code_CompileTreeIn does the work in the caller's arena; the other two
// entry points give it an arena of their own and take the tree or its constant out before that
// arena ends.
void Code_CompileErrorAt(const SCodeSource* code, int32_t position, const char* message) {
    Code_CompileError(code ? code->text : nullptr, code != nullptr && code->isExpression, position, message);
}

bool Code_CompileTreeIn(const SCodeSource* code, SCodeNode* root, CCodeArena* arena) {
    SCodeTokenList tokens;
    tokens.arena = arena;
    SCodeSymbolList symbols;
    symbols.arena = arena;
    bool ok = false;
    const bool expression = code != nullptr && code->isExpression;
    // Set up before any stage runs, so a failure in the lexer still leaves the caller a root that
    // can be released.
    Code_Node_Init(root, expression ? NODE_CONSTANT : NODE_EMPTY_PROGRAM, 0);
    if (Code_Lex(code, &tokens) && Code_Resolve(code, &tokens, &symbols)) {
        ok = expression ? Code_ParseExpression(code, &symbols, root, arena)
                        : Code_ParseProgram(code, &symbols, root, arena);
        ok = ok && Code_Fold(code, root, arena);
    }
    Code_FreeSymbols(&symbols);
    Code_FreeTokens(&tokens);
    return ok;
}

bool Code_CompileTree(const SCodeSource* code, SCodeNode* root) {
    CCodeArena arena;
    SCodeNode scratch;
    const bool ok = Code_CompileTreeIn(code, &scratch, &arena);
    // The arena ends with this function, so root gets its copy while the scratch tree still
    // stands.
    Code_Node_Copy(root, &scratch);
    Code_Tree_Release(&scratch, &arena);
    return ok;
}

bool Code_CompileConstantExpression(const char* text, SValue* result) {
    SCodeSource code;
    code.text = text;
    code.isExpression = true;
    CCodeArena arena;
    SCodeNode root;
    bool ok = Code_CompileTreeIn(&code, &root, &arena) && root.kind == NODE_CONSTANT;
    if (ok) {
        *result = root.value;  // taken over from the tree
        // Leaves the tree nothing to release that the caller now owns.
        root.value = SValue_Undefined();
    }
    Code_Tree_Release(&root, &arena);
    // The failure is the caller's to report; it stays no pending compile error.
    Code_ClearErrorPending();
    return ok;
}
