// Name resolution. What a name means is fixed here, in this order: a function
// when the next token is "(", then a resource or named constant, then a
// variable (registered when new).
#include "script/Code_Resolve.h"

#include <cstring>
#include <string>

#include "foundation/MemoryManager.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Code_Source.h"
#include "script/Code_Constants.h"
#include "script/Variable_Main.h"

double Code_NumberValue(const char* text) {
    double v = 0.0, w = 1.0;
    bool hex = false, fraction = false;
    for (const char* p = text; p && *p; ++p) {
        const char c = *p;
        if (c == '$') {
            hex = true;
        } else if (c == '.') {
            fraction = true;
        } else if (hex) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
            v = v * 16 + digit;
        } else if (fraction) {
            w /= 10;
            v += (c - '0') * w;
        } else {
            v = v * 10 + (c - '0');
        }
    }
    return v;
}

bool Code_Resolve(const SCodeSource* code, const SCodeTokenList* tokens, SCodeSymbolList* symbols) {
    Code_ClearErrorPending();
    Code_FreeSymbols(symbols);
    if (tokens->count == 0) return true;
    symbols->symbols = static_cast<SCodeSymbol*>(MEM_ALLOC(sizeof(SCodeSymbol) * static_cast<size_t>(tokens->count)));
    symbols->count = tokens->count;
    for (int32_t i = 0; i < tokens->count; ++i) {
        const SCodeToken& t = tokens->tokens[i];
        SCodeSymbol& s = symbols->symbols[i];
        s.position = t.position;
        s.kind = t.kind;
        switch (t.kind) {
            case TOKEN_NAME:
                if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == TOKEN_OPEN) {
                    int32_t id = -1;
                    if (Code_Function_Find(t.text, &id)) {
                        s.kind = SYMBOL_FUNCTION;
                        s.id = id;
                    } else {
                        s.kind = SYMBOL_UNRESOLVED_FUNCTION;
                        std::string message = "Unknown function or script: ";
                        message += t.text ? t.text : "";
                        Code_CompileErrorAt(code, t.position, message.c_str());
                        return false;
                    }
                } else if (Code_Constant_Resolve(t.text, &s.value)) {
                    s.kind = SYMBOL_CONSTANT;
                } else {
                    s.kind = SYMBOL_VARIABLE;
                    s.id = Code_Variable_Find(t.text);
                }
                break;
            case TOKEN_NUMBER:
                s.kind = SYMBOL_CONSTANT;
                s.value.kind = VALUE_REAL;
                s.value.real = Code_NumberValue(t.text);
                break;
            case TOKEN_STRING: {
                s.kind = SYMBOL_CONSTANT;
                s.value.kind = VALUE_STRING;
                size_t len = t.text ? strlen(t.text) : 0;
                s.value.str = static_cast<char*>(MEM_ALLOC_RAW(len + 1));
                if (len) memcpy(s.value.str, t.text, len);
                s.value.str[len] = '\0';
                break;
            }
            default: break;
        }
    }
    return true;
}

void Code_FreeSymbols(SCodeSymbolList* symbols) {
    for (int32_t i = 0; i < symbols->count; ++i) SValue_Free(&symbols->symbols[i].value);
    MEM_FREE(symbols->symbols);
    symbols->symbols = nullptr;
    symbols->count = 0;
}
