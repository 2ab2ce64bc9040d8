// Test helper for the compiler front end: a small world of builtin functions,
// one builtin variable and the builtin constants, and helpers that compile a
// source and print its tree or its compile error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Compiler.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Lex.h"
#include "script/Code_Parse.h"
#include "script/Code_Resolve.h"
#include "script/Variable_Main.h"

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Clear();
        Variable_BuiltIn_Clear();
        Code_Constant_Free();
        auto nothing = [](SValue*, CInstance*, CInstance*, int, SValue*) {};
        Code_Function_Add("none", nothing, 0);
        Code_Function_Add("sqr", nothing, 1);
        Code_Function_Add("two", nothing, 2);
        Code_Function_Add("any", nothing, -1);
        Variable_BuiltIn_Add(
            "bx", [](CInstance*, int, SValue*) { return true; }, [](CInstance*, int, const SValue*) { return true; });
        Code_Constant_RegisterBuiltins();
        Code_ClearErrorPending();
    }
    void TearDown() override {
        Code_Constant_Free();
        Code_Function_Clear();
        Variable_BuiltIn_Clear();
        Code_ClearErrorPending();
    }

    static std::string LastError() { return Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : ""; }

    static std::string Print(const SCodeNode* root) {
        return Code_Tree_Print(root, Code_Variable_GetName, Code_Function_GetName);
    }

    // Lexes, resolves and parses, without folding. The tree's printed form, or
    // "error: " and the recorded error text.
    static std::string Parse(const char* source, bool expression = false) {
        SCodeSource code;
        code.text = source;
        code.isExpression = expression;
        SCodeTokenList tokens;
        SCodeSymbolList symbols;
        SCodeNode root;
        Code_Node_Init(&root, NODE_EMPTY, 0);
        bool ok =
            Code_Lex(&code, &tokens) && Code_Resolve(&code, &tokens, &symbols) &&
            (expression ? Code_ParseExpression(&code, &symbols, &root) : Code_ParseProgram(&code, &symbols, &root));
        std::string out = ok ? Print(&root) : "error: " + LastError();
        Code_Tree_Free(&root, false);
        Code_FreeSymbols(&symbols);
        Code_FreeTokens(&tokens);
        return out;
    }

    // The whole front end, folding included.
    static std::string Compile(const char* source, bool expression = false) {
        SCodeSource code;
        code.text = source;
        code.isExpression = expression;
        SCodeNode root;
        bool ok = Code_CompileTree(&code, &root);
        std::string out = ok ? Print(&root) : "error: " + LastError();
        Code_Tree_Free(&root, false);
        return out;
    }

    // The program error text for a one-line source.
    static std::string ProgramError(const char* line, int position, const char* message) {
        return std::string("error: Error in code at line 1:\n   ") + line + "\n\nat position " +
               std::to_string(position) + ": " + message;
    }
};
