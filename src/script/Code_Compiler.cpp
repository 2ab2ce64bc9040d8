// The compiler front end as one call.
#include "script/Code_Compiler.h"

#include "script/Code_Error.h"
#include "script/Code_Fold.h"
#include "script/Code_Lex.h"
#include "script/Code_Parse.h"
#include "script/Code_Resolve.h"

void Code_CompileErrorAt(const SCodeSource* code, int32_t position, const char* message) {
    Code_CompileError(code ? code->text : nullptr, code != nullptr && code->isExpression, position, message);
}

bool Code_CompileTree(const SCodeSource* code, SCodeNode* root) {
    SCodeTokenList tokens;
    SCodeSymbolList symbols;
    bool ok = false;
    const bool expression = code != nullptr && code->isExpression;
    Code_Node_Init(root, expression ? NODE_CONSTANT : NODE_EMPTY_PROGRAM, 0);
    if (Code_Lex(code, &tokens) && Code_Resolve(code, &tokens, &symbols)) {
        ok = expression ? Code_ParseExpression(code, &symbols, root) : Code_ParseProgram(code, &symbols, root);
        ok = ok && Code_Fold(code, root);
    }
    Code_FreeSymbols(&symbols);
    Code_FreeTokens(&tokens);
    return ok;
}

bool Code_CompileConstantExpression(const char* text, SValue* result) {
    SCodeSource code;
    code.text = text;
    code.isExpression = true;
    SCodeNode root;
    bool ok = Code_CompileTree(&code, &root) && root.kind == NODE_CONSTANT;
    if (ok) {
        *result = root.value;  // taken over from the tree
        root.value = SValue_Undefined();
    }
    Code_Tree_Free(&root, false);
    // The failure is the caller's to report; it stays no pending compile error.
    Code_ClearErrorPending();
    return ok;
}
