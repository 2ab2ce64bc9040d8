// The lexer of script source: cuts a code's text into tokens with positions.
#pragma once

#include <cstdint>

#include "script/Code_Token.h"

struct SCodeSource;

// Lexes the code's source into the list (emptied first). True when the whole
// text was read; false after recording "Unexpected symbol." as a compile error
// of the code at the bad character. A code without source gives an empty list.
bool Code_Lex(const SCodeSource* code, SCodeTokenList* tokens);

// The same over a given text; on failure *badPosition receives the offset of
// the bad character and nothing is recorded. A null text gives an empty list.
bool Code_LexText(const char* text, SCodeTokenList* tokens, int32_t* badPosition);

// Frees every token's text and the array; the list becomes empty.
void Code_FreeTokens(SCodeTokenList* tokens);
