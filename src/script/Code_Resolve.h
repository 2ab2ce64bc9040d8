// Name resolution: turns the lexer's tokens into the symbols the parser reads,
// deciding for every name whether it is a function, a constant or a variable.
#pragma once

#include "script/Code_Parse.h"
#include "script/Code_Token.h"

struct SCodeSource;

// Fills symbols (one per token, the end token included). True unless an error
// was recorded ("Unknown function or script: " and the name).
bool Code_Resolve(const SCodeSource* code, const SCodeTokenList* tokens, SCodeSymbolList* symbols);

// While one lives on this thread, each name resolves once: every later use
// of the name, in this code or another, takes the first answer. Only for a
// stretch in which no resource, constant, script or function is added,
// renamed or removed (each resolution keeps one for its own code).
class CCodeNameScope {
public:
    CCodeNameScope();
    ~CCodeNameScope();
    CCodeNameScope(const CCodeNameScope&) = delete;
    CCodeNameScope& operator=(const CCodeNameScope&) = delete;
};

// Frees the symbols' values and the array (the array stays when it is the
// list's arena's).
void Code_FreeSymbols(SCodeSymbolList* symbols);

// The value of a number as the lexer wrote it: decimal with an optional
// fraction, or hexadecimal after "$" (a "$" alone is 0).
double Code_NumberValue(const char* text);
