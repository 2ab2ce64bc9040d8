// The lexer of script source. Each lexing has a lexer of its own, whose work
// buffer holds the text being lexed followed by three blanks.
#include "script/Code_Lex.h"

#include <cstring>

#include "foundation/MemoryManager.h"
#include "script/Code_Arena.h"
#include "script/Code_Error.h"
#include "script/Code_Source.h"

namespace {

// One lexing of one text.
struct SLexer {
    SLexer(const char* text, CCodeArena* arena);
    ~SLexer() { MEM_FREE(buffer); }
    // Copying is deleted because the destructor frees the buffer; two lexers holding one buffer
    // would free it twice.
    SLexer(const SLexer&) = delete;
    SLexer& operator=(const SLexer&) = delete;

    char* buffer = nullptr;       // text, three blanks, NUL
    int32_t length = 0;           // text length + 3
    int32_t pos = 0;              // read position
    CCodeArena* arena = nullptr;  // of the list being filled; null: texts are memory-manager blocks
};

struct SKeyword {
    const char* word;
    int32_t kind;
    // Kept beside the word so that the lookup can pass over words of another length before
    // comparing characters.
    int32_t length;
};
// Every keyword is 2 to 9 characters long; longer or shorter names never match.
constexpr SKeyword kKeywords[] = {
    {"begin", TOKEN_BEGIN, 5},
    {"end", TOKEN_END, 3},
    {"if", TOKEN_IF, 2},
    {"then", TOKEN_THEN, 4},
    {"else", TOKEN_ELSE, 4},
    {"while", TOKEN_WHILE, 5},
    {"do", TOKEN_DO, 2},
    {"for", TOKEN_FOR, 3},
    {"until", TOKEN_UNTIL, 5},
    {"repeat", TOKEN_REPEAT, 6},
    {"exit", TOKEN_EXIT, 4},
    {"break", TOKEN_BREAK, 5},
    {"continue", TOKEN_CONTINUE, 8},
    {"with", TOKEN_WITH, 4},
    {"return", TOKEN_RETURN, 6},
    {"switch", TOKEN_SWITCH, 6},
    {"case", TOKEN_CASE, 4},
    {"default", TOKEN_DEFAULT, 7},
    {"var", TOKEN_VAR, 3},
    {"globalvar", TOKEN_GLOBALVAR, 9},
    {"and", TOKEN_AND, 3},
    {"or", TOKEN_OR, 2},
    {"not", TOKEN_NOT, 3},
    {"div", TOKEN_DIV, 3},
    {"mod", TOKEN_MOD, 3},
    {"xor", TOKEN_XOR, 3},
};

// The text is one or two characters and a NUL, which is why the array holds three.
struct SOperator {
    char text[3];
    int32_t kind;
};
// Different spellings may give one kind: "!=" and "<>" are both TOKEN_NOT_EQUAL, and "&&" gives
// the same TOKEN_AND as the keyword "and".
constexpr SOperator kTwoCharOperators[] = {
    {"!=", TOKEN_NOT_EQUAL},     {"&&", TOKEN_AND},         {"&=", TOKEN_ASSIGN_AND},
    {"*=", TOKEN_ASSIGN_TIMES},  {"+=", TOKEN_ASSIGN_PLUS}, {"-=", TOKEN_ASSIGN_MINUS},
    {"/=", TOKEN_ASSIGN_DIVIDE}, {":=", TOKEN_ASSIGN},      {"<=", TOKEN_LESS_EQUAL},
    {"<>", TOKEN_NOT_EQUAL},     {"<<", TOKEN_SHIFT_LEFT},  {"==", TOKEN_EQUAL},
    {">=", TOKEN_GREATER_EQUAL}, {">>", TOKEN_SHIFT_RIGHT}, {"^=", TOKEN_ASSIGN_XOR},
    {"^^", TOKEN_XOR},           {"||", TOKEN_OR},          {"|=", TOKEN_ASSIGN_OR},
};
constexpr SOperator kOneCharOperators[] = {
    {"{", TOKEN_BEGIN},       {"}", TOKEN_END},       {"=", TOKEN_ASSIGN},  {"(", TOKEN_OPEN},
    {")", TOKEN_CLOSE},       {";", TOKEN_SEMICOLON}, {",", TOKEN_COMMA},   {"[", TOKEN_OPEN_INDEX},
    {"]", TOKEN_CLOSE_INDEX}, {".", TOKEN_DOT},       {":", TOKEN_COLON},   {"!", TOKEN_NOT},
    {"<", TOKEN_LESS},        {">", TOKEN_GREATER},   {"+", TOKEN_PLUS},    {"-", TOKEN_MINUS},
    {"*", TOKEN_TIMES},       {"/", TOKEN_DIVIDE},    {"%", TOKEN_MOD},     {"|", TOKEN_BIT_OR},
    {"&", TOKEN_BIT_AND},     {"^", TOKEN_BIT_XOR},   {"~", TOKEN_BIT_NOT},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Copies `length` characters and ends them with a NUL. The owner of the copy follows from the
// arena: with one, the block is the arena's; without one, it is a memory-manager block that
// Code_FreeTokens must free. Both sides decide by the same list's arena, so it must not change
// while the list holds tokens.
char* CopyText(const SLexer& lexer, const char* start, int32_t length) {
    if (lexer.arena != nullptr) return lexer.arena->CopyText(start, static_cast<size_t>(length));
    char* text = static_cast<char*>(MEM_ALLOC_RAW(static_cast<size_t>(length) + 1));
    memcpy(text, start, static_cast<size_t>(length));
    text[length] = '\0';
    return text;
}

}  // namespace

// Puts the text and three blanks into the work buffer, read from its start.
SLexer::SLexer(const char* text, CCodeArena* listArena) : arena(listArena) {
    const size_t len = strlen(text);
    buffer = static_cast<char*>(MEM_ALLOC_RAW(len + 4));
    memcpy(buffer, text, len);
    // Four bytes are copied: the three blanks and the literal's own NUL. For "a=1", 7 bytes are
    // allocated and `length` becomes 6, as it leaves out the NUL.
    memcpy(buffer + len, "   ", 4);
    length = static_cast<int32_t>(len + 3);
}

namespace {

// Loops because blanks and comments can follow each other in any order; it returns only at the end
// or at a character that starts a token. The blank test compares signed characters, so bytes of
// 128 and up are negative and are skipped like blanks here.
void SkipBlanksAndComments(SLexer& lexer) {
    const char* s = lexer.buffer;
    const int32_t n = lexer.length;
    int32_t& p = lexer.pos;
    for (;;) {
        while (p < n && static_cast<signed char>(s[p]) <= 32) ++p;
        if (p + 1 < n && s[p] == '/' && s[p + 1] == '/') {
            while (p < n && s[p] != '\r' && s[p] != '\n') ++p;
            // Steps over one line-end character; in a "\r\n" pair the "\n" is then skipped as a
            // blank.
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

// Reads the next token at the read position and advances it. The token's
// text is a new block of the list's arena or of the memory manager (or null).
void NextToken(SLexer& lexer, SCodeToken* token) {
    // These defaults stand for the early return at the end of the text, and the null text stands
    // for operators too.
    token->kind = TOKEN_EOF;
    token->text = nullptr;
    SkipBlanksAndComments(lexer);
    const char* s = lexer.buffer;
    const int32_t n = lexer.length;
    int32_t& p = lexer.pos;
    // Taken after the skipping, so it is the token's first character. At the end of the text it is
    // `length`, which counts the three blanks: 6 for "a=1".
    token->position = p;
    if (p >= n) return;

    const int32_t start = p;
    const char c = s[p];
    if (c == '$') {
        ++p;
        while (p < n && IsHexDigit(s[p])) ++p;
        token->kind = TOKEN_NUMBER;
        token->text = CopyText(lexer, s + start, p - start);
        return;
    }
    // A dot starts a number only when a digit follows: ".5" is a number, while the dot in "a.b" is
    // left to the operator table.
    if (IsDigit(c) || (c == '.' && p + 1 < n && IsDigit(s[p + 1]))) {
        bool seenDot = false;
        // Only one dot is accepted, so a second one ends the number: "1.2.3" gives "1.2" and then
        // ".3".
        while (p < n && (IsDigit(s[p]) || (s[p] == '.' && !seenDot))) {
            if (s[p] == '.') seenDot = true;
            ++p;
        }
        token->kind = TOKEN_NUMBER;
        token->text = CopyText(lexer, s + start, p - start);
        return;
    }
    if (IsLetter(c)) {
        while (p < n && (IsLetter(s[p]) || IsDigit(s[p]))) ++p;
        const int32_t len = p - start;
        token->kind = TOKEN_NAME;
        if (len >= 2 && len <= 9) {
            for (const SKeyword& k : kKeywords) {
                // The lengths must be equal, so "do" does not match the start of "double". The
                // comparison is case-sensitive: "Begin" stays a TOKEN_NAME.
                if (k.length == len && memcmp(k.word, s + start, static_cast<size_t>(len)) == 0) {
                    token->kind = k.kind;
                    break;
                }
            }
        }
        token->text = CopyText(lexer, s + start, len);
        return;
    }
    if (c == '"' || c == '\'') {
        // No escapes: the string runs to the next same quote. An unterminated
        // one stops before the last of the three appended blanks.
        ++p;
        const int32_t textStart = p;
        while (p < n - 1 && s[p] != c) ++p;
        token->kind = TOKEN_STRING;
        // Strings differ from other tokens here: the position is that of the first character after
        // the quote, not of the quote itself.
        token->position = textStart;
        token->text = CopyText(lexer, s + textStart, p - textStart);
        // Steps over the closing quote, which is absent if the string ran to the end.
        if (p < n && s[p] == c) ++p;
        return;
    }
    if (p + 1 < n) {
        // Pairs are tried before single characters; otherwise "<=" would be read as "<" and then
        // "=".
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
    // No rule took the character. The position set above still points at it, and Code_LexText
    // hands that on as the bad position.
    token->kind = TOKEN_BAD;
    p += 1;
}

}  // namespace

bool Code_LexText(const char* text, SCodeTokenList* tokens, int32_t* badPosition) {
    Code_FreeTokens(tokens);
    if (text == nullptr) return true;
    CCodeArena* const arena = tokens->arena;
    SLexer lexer(text, arena);
    for (;;) {
        // Room is made before reading, because NextToken writes straight into the slot at `count`.
        // The capacity goes 16, 24, 36 and so on.
        if (tokens->count == tokens->capacity) {
            // Geometric growth keeps long sources linear.
            int32_t capacity = tokens->capacity < 16 ? 16 : tokens->capacity + tokens->capacity / 2;
            if (arena != nullptr) {
                tokens->tokens = arena->Grow(tokens->tokens, size_t(tokens->count), size_t(capacity));
            } else {
                tokens->tokens = static_cast<SCodeToken*>(
                    MEM_REALLOC(tokens->tokens, static_cast<size_t>(capacity) * sizeof(SCodeToken)));
            }
            tokens->capacity = capacity;
        }
        SCodeToken& token = tokens->tokens[tokens->count];
        NextToken(lexer, &token);
        // The bad token is not counted and has no text, so nothing of it needs freeing. The tokens
        // read before it stay in the list until Code_FreeTokens.
        if (token.kind == TOKEN_BAD) {
            if (badPosition) *badPosition = token.position;
            return false;
        }
        // The end token is counted as well: "a=1" gives four tokens. A null text returns earlier
        // and leaves a list without one.
        ++tokens->count;
        if (token.kind == TOKEN_EOF) return true;
    }
}

bool Code_Lex(const SCodeSource* code, SCodeTokenList* tokens) {
    Code_ClearErrorPending();
    int32_t bad = 0;
    if (Code_LexText(code ? code->text : nullptr, tokens, &bad)) return true;
    // Reached only with a non-null code, since a null one passes a null text, which succeeds.
    Code_CompileErrorAt(code, bad, "Unexpected symbol.");
    return false;
}

void Code_FreeTokens(SCodeTokenList* tokens) {
    // With an arena, the texts and the array are its blocks, so the list only forgets them. The
    // arena pointer is kept, and the list can be filled again.
    if (tokens->arena == nullptr) {
        for (int32_t i = 0; i < tokens->count; ++i) MEM_FREE(tokens->tokens[i].text);
        MEM_FREE(tokens->tokens);
    }
    tokens->tokens = nullptr;
    tokens->count = 0;
    tokens->capacity = 0;
}
