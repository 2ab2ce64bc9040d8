// Tokens of script source: the kinds the lexer produces and the token record.
// Operator token kinds double as the operator codes of the syntax tree, the
// constant folder and the tree interpreter.
#pragma once

#include <cstdint>

enum ECodeTokenKind : int32_t {
    TOKEN_EOF = -2,  // end of text
    TOKEN_BAD = -1,  // a character that starts no token
    TOKEN_NAME = 0,
    TOKEN_NUMBER = 1,
    TOKEN_STRING = 2,

    TOKEN_BEGIN = 11,  // "{" or "begin"
    TOKEN_END = 12,    // "}" or "end"
    TOKEN_IF = 13,
    TOKEN_THEN = 14,
    TOKEN_ELSE = 15,
    TOKEN_WHILE = 16,
    TOKEN_DO = 17,
    TOKEN_FOR = 18,
    TOKEN_UNTIL = 19,
    TOKEN_REPEAT = 20,
    TOKEN_EXIT = 21,
    TOKEN_BREAK = 22,
    TOKEN_CONTINUE = 23,
    TOKEN_WITH = 24,
    TOKEN_RETURN = 25,
    TOKEN_SWITCH = 26,
    TOKEN_CASE = 27,
    TOKEN_DEFAULT = 28,
    TOKEN_VAR = 29,
    TOKEN_GLOBALVAR = 30,

    TOKEN_ASSIGN = 101,         // "=" or ":="; "=" is also equality inside expressions
    TOKEN_ASSIGN_PLUS = 102,    // "+="
    TOKEN_ASSIGN_MINUS = 103,   // "-="
    TOKEN_ASSIGN_TIMES = 104,   // "*="
    TOKEN_ASSIGN_DIVIDE = 105,  // "/="
    TOKEN_OPEN = 106,           // "("
    TOKEN_CLOSE = 107,          // ")"
    TOKEN_SEMICOLON = 108,      // ";"
    TOKEN_COMMA = 109,          // ","
    TOKEN_OPEN_INDEX = 110,     // "["
    TOKEN_CLOSE_INDEX = 111,    // "]"
    TOKEN_DOT = 112,            // "."
    TOKEN_COLON = 113,          // ":"
    TOKEN_ASSIGN_OR = 114,      // "|="
    TOKEN_ASSIGN_AND = 115,     // "&="
    TOKEN_ASSIGN_XOR = 116,     // "^="

    TOKEN_AND = 201,            // "&&" or "and"
    TOKEN_OR = 202,             // "||" or "or"
    TOKEN_NOT = 203,            // "!" or "not"
    TOKEN_LESS = 204,           // "<"
    TOKEN_LESS_EQUAL = 205,     // "<="
    TOKEN_EQUAL = 206,          // "=="
    TOKEN_NOT_EQUAL = 207,      // "!=" or "<>"
    TOKEN_GREATER_EQUAL = 208,  // ">="
    TOKEN_GREATER = 209,        // ">"
    TOKEN_PLUS = 210,           // "+"
    TOKEN_MINUS = 211,          // "-"
    TOKEN_TIMES = 212,          // "*"
    TOKEN_DIVIDE = 213,         // "/"
    TOKEN_DIV = 214,            // "div"
    TOKEN_MOD = 215,            // "%" or "mod"
    TOKEN_XOR = 216,            // "^^" or "xor"
    TOKEN_BIT_OR = 217,         // "|"
    TOKEN_BIT_AND = 218,        // "&"
    TOKEN_BIT_XOR = 219,        // "^"
    TOKEN_BIT_NOT = 220,        // "~"
    TOKEN_SHIFT_LEFT = 221,     // "<<"
    TOKEN_SHIFT_RIGHT = 222,    // ">>"
};

struct SCodeToken {
    int32_t kind;      // ECodeTokenKind
    char* text;        // memory-manager block (or the list's arena), may be null: the name, the number as written, the
                       // string's contents
    int32_t position;  // byte offset of the first character (a string: the character after its opening quote)
};

class CCodeArena;

// A growable array of tokens; the last token of a successful lex is TOKEN_EOF.
// With an arena the array and the texts are the arena's (freeing the list
// only empties it).
struct SCodeTokenList {
    SCodeToken* tokens = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    CCodeArena* arena = nullptr;
};
