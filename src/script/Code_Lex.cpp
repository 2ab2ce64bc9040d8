// The lexer of script source. One process-wide work buffer holds the text of
// the code being lexed followed by three blanks; it only ever grows and is
// reused by every compilation.
#include "script/Code_Lex.h"

#include <cstring>

#include "foundation/MemoryManager.h"
#include "script/Code_Error.h"
#include "script/Code_Source.h"

namespace {

struct SLexerState {
    char* buffer = nullptr;  // text, three blanks, NUL
    size_t capacity = 0;
    int32_t length = 0;      // text length + 3
    int32_t pos = 0;         // read position
};
SLexerState g_lexer;

struct SKeyword {
    const char* word;
    int32_t kind;
};
// Every keyword is 2 to 9 characters long; longer or shorter names never match.
constexpr SKeyword kKeywords[] = {
    {"begin", TOKEN_BEGIN},   {"end", TOKEN_END},           {"if", TOKEN_IF},
    {"then", TOKEN_THEN},     {"else", TOKEN_ELSE},         {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},         {"for", TOKEN_FOR},           {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT}, {"exit", TOKEN_EXIT},         {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},     {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH}, {"case", TOKEN_CASE},         {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},       {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},         {"not", TOKEN_NOT},           {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},       {"xor", TOKEN_XOR},
};

struct SOperator {
    char text[3];
    int32_t kind;
};
constexpr SOperator kTwoCharOperators[] = {
    {"!=", TOKEN_NOT_EQUAL},    {"&&", TOKEN_AND},          {"&=", TOKEN_ASSIGN_AND},
    {"*=", TOKEN_ASSIGN_TIMES}, {"+=", TOKEN_ASSIGN_PLUS},  {"-=", TOKEN_ASSIGN_MINUS},
    {"/=", TOKEN_ASSIGN_DIVIDE}, {":=", TOKEN_ASSIGN},      {"<=", TOKEN_LESS_EQUAL},
    {"<>", TOKEN_NOT_EQUAL},    {"<<", TOKEN_SHIFT_LEFT},   {"==", TOKEN_EQUAL},
    {">=", TOKEN_GREATER_EQUAL}, {">>", TOKEN_SHIFT_RIGHT}, {"^=", TOKEN_ASSIGN_XOR},
    {"^^", TOKEN_XOR},          {"||", TOKEN_OR},           {"|=", TOKEN_ASSIGN_OR},
};
constexpr SOperator kOneCharOperators[] = {
    {"{", TOKEN_BEGIN},      {"}", TOKEN_END},         {"=", TOKEN_ASSIGN},
    {"(", TOKEN_OPEN},       {")", TOKEN_CLOSE},       {";", TOKEN_SEMICOLON},
    {",", TOKEN_COMMA},      {"[", TOKEN_OPEN_INDEX},  {"]", TOKEN_CLOSE_INDEX},
    {".", TOKEN_DOT},        {":", TOKEN_COLON},       {"!", TOKEN_NOT},
    {"<", TOKEN_LESS},       {">", TOKEN_GREATER},     {"+", TOKEN_PLUS},
    {"-", TOKEN_MINUS},      {"*", TOKEN_TIMES},       {"/", TOKEN_DIVIDE},
    {"%", TOKEN_MOD},        {"|", TOKEN_BIT_OR},      {"&", TOKEN_BIT_AND},
    {"^", TOKEN_BIT_XOR},    {"~", TOKEN_BIT_NOT},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char* CopyText(const char* start, int32_t length) {
    char* text = static_cast<char*>(MEM_ALLOC_RAW(static_cast<size_t>(length) + 1));
    memcpy(text, start, static_cast<size_t>(length));
    text[length] = '\0';
    return text;
}

// Puts the text and three blanks into the work buffer and rewinds.
void StartText(const char* text) {
    size_t len = strlen(text);
    size_t needed = len + 4;
    if (needed > g_lexer.capacity) {
        MEM_FREE(g_lexer.buffer);
        g_lexer.buffer = static_cast<char*>(MEM_ALLOC_RAW(needed));
        g_lexer.capacity = needed;
    }
    memcpy(g_lexer.buffer, text, len);
    memcpy(g_lexer.buffer + len, "   ", 4);
    g_lexer.length = static_cast<int32_t>(len + 3);
    g_lexer.pos = 0;
}

void SkipBlanksAndComments() {
    const char* s = g_lexer.buffer;
    const int32_t n = g_lexer.length;
    int32_t& p = g_lexer.pos;
    for (;;) {
        while (p < n && static_cast<signed char>(s[p]) <= 32) ++p;
        if (p + 1 < n && s[p] == '/' && s[p + 1] == '/') {
            while (p < n && s[p] != '\r' && s[p] != '\n') ++p;
            if (p < n) ++p;
            continue;
        }
        if (p + 1 < n && s[p] == '/' && s[p + 1] == '*') {
            // The search for "*/" starts at the comment's own slash.
            const char* close = nullptr;
            for (int32_t q = p; q + 1 < n; ++q) {
                if (s[q] == '*' && s[q + 1] == '/') {
                    close = s + q;
                    break;
                }
            }
            p = close ? static_cast<int32_t>(close - s) + 2 : n;
            continue;
        }
        return;
    }
}

}  // namespace

void Code_NextToken(SCodeToken* token) {
    token->kind = TOKEN_EOF;
    token->text = nullptr;
    SkipBlanksAndComments();
    const char* s = g_lexer.buffer;
    const int32_t n = g_lexer.length;
    int32_t& p = g_lexer.pos;
    token->position = p;
    if (p >= n) return;

    const int32_t start = p;
    const char c = s[p];
    if (c == '$') {
        ++p;
        while (p < n && IsHexDigit(s[p])) ++p;
        token->kind = TOKEN_NUMBER;
        token->text = CopyText(s + start, p - start);
        return;
    }
    if (IsDigit(c) || (c == '.' && p + 1 < n && IsDigit(s[p + 1]))) {
        bool seenDot = false;
        while (p < n && (IsDigit(s[p]) || (s[p] == '.' && !seenDot))) {
            if (s[p] == '.') seenDot = true;
            ++p;
        }
        token->kind = TOKEN_NUMBER;
        token->text = CopyText(s + start, p - start);
        return;
    }
    if (IsLetter(c)) {
        while (p < n && (IsLetter(s[p]) || IsDigit(s[p]))) ++p;
        const int32_t len = p - start;
        token->kind = TOKEN_NAME;
        if (len >= 2 && len <= 9) {
            for (const SKeyword& k : kKeywords) {
                if (strncmp(k.word, s + start, static_cast<size_t>(len)) == 0 && k.word[len] == '\0') {
                    token->kind = k.kind;
                    break;
                }
            }
        }
        token->text = CopyText(s + start, len);
        return;
    }
    if (c == '"' || c == '\'') {
        // No escapes: the string runs to the next same quote. An unterminated
        // one stops before the last of the three appended blanks.
        ++p;
        const int32_t textStart = p;
        while (p < n - 1 && s[p] != c) ++p;
        token->kind = TOKEN_STRING;
        token->position = textStart;
        token->text = CopyText(s + textStart, p - textStart);
        if (p < n && s[p] == c) ++p;
        return;
    }
    if (p + 1 < n) {
        for (const SOperator& op : kTwoCharOperators) {
            if (op.text[0] == c && op.text[1] == s[p + 1]) {
                token->kind = op.kind;
                p += 2;
                return;
            }
        }
    }
    for (const SOperator& op : kOneCharOperators) {
        if (op.text[0] == c) {
            token->kind = op.kind;
            p += 1;
            return;
        }
    }
    token->kind = TOKEN_BAD;
    p += 1;
}

bool Code_LexText(const char* text, SCodeTokenList* tokens, int32_t* badPosition) {
    Code_FreeTokens(tokens);
    if (text == nullptr) return true;
    StartText(text);
    for (;;) {
        if (tokens->count == tokens->capacity) {
            // Geometric growth keeps long sources linear.
            int32_t capacity = tokens->capacity < 16 ? 16 : tokens->capacity + tokens->capacity / 2;
            tokens->tokens = static_cast<SCodeToken*>(
                MEM_REALLOC(tokens->tokens, static_cast<size_t>(capacity) * sizeof(SCodeToken)));
            tokens->capacity = capacity;
        }
        SCodeToken& token = tokens->tokens[tokens->count];
        Code_NextToken(&token);
        if (token.kind == TOKEN_BAD) {
            if (badPosition) *badPosition = token.position;
            return false;
        }
        ++tokens->count;
        if (token.kind == TOKEN_EOF) return true;
    }
}

bool Code_Lex(const SCodeSource* code, SCodeTokenList* tokens) {
    Code_ClearErrorPending();
    int32_t bad = 0;
    if (Code_LexText(code ? code->text : nullptr, tokens, &bad)) return true;
    Code_CompileErrorAt(code, bad, "Unexpected symbol.");
    return false;
}

void Code_FreeTokens(SCodeTokenList* tokens) {
    for (int32_t i = 0; i < tokens->count; ++i) MEM_FREE(tokens->tokens[i].text);
    MEM_FREE(tokens->tokens);
    tokens->tokens = nullptr;
    tokens->count = 0;
    tokens->capacity = 0;
}
