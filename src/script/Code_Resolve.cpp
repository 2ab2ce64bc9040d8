// Name resolution. What a name means is fixed here, in this order: a function
// when the next token is "(", then a resource or named constant, then a
// variable (registered when new).
#include "script/Code_Resolve.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/MemoryManager.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Arena.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Source.h"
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
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : 0;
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

namespace {

struct SNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

// What a name meant the first time within the outermost scope: a constant
// (with its value, owned) or a variable; and what it meant as a function.
struct SNameMeaning {
    int32_t kind;  // SYMBOL_CONSTANT or SYMBOL_VARIABLE
    int32_t id;
    SValue value;
};
struct SNameMemory {
    int depth = 0;
    std::unordered_map<std::string, SNameMeaning, SNameHash, std::equal_to<>> names;
    std::unordered_map<std::string, int32_t, SNameHash, std::equal_to<>> functions;

    void Forget() {
        for (auto& [name, meaning] : names) SValue_Free(&meaning.value);
        // Emptied with their buckets: a large start-up scope leaves nothing
        // for every later compilation to clear again.
        decltype(names)().swap(names);
        decltype(functions)().swap(functions);
    }
};
thread_local SNameMemory t_names;

// A name before "(": the function's id, or false.
bool ResolveFunction(const char* name, int32_t* id) {
    const std::string_view key(name != nullptr ? name : "");
    const auto known = t_names.functions.find(key);
    if (known != t_names.functions.end()) {
        *id = known->second;
        return true;
    }
    int found = -1;
    if (!Code_Function_Find(name, &found)) return false;
    t_names.functions.emplace(key, found);
    *id = found;
    return true;
}

// Any other name: a resource or named constant (its value into s), else a
// variable (registered when new).
void ResolveName(const char* name, SCodeSymbol* s) {
    const std::string_view key(name != nullptr ? name : "");
    auto known = t_names.names.find(key);
    if (known == t_names.names.end()) {
        SNameMeaning meaning{SYMBOL_VARIABLE, 0, {}};
        if (Code_Constant_Resolve(name, &meaning.value)) {
            meaning.kind = SYMBOL_CONSTANT;
        } else {
            meaning.id = Code_Variable_Find(name);
        }
        known = t_names.names.emplace(key, meaning).first;
    }
    s->kind = known->second.kind;
    s->id = known->second.id;
    SValue_Copy(&s->value, &known->second.value);
}

}  // namespace

CCodeNameScope::CCodeNameScope() { ++t_names.depth; }

CCodeNameScope::~CCodeNameScope() {
    if (--t_names.depth == 0) t_names.Forget();
}

bool Code_Resolve(const SCodeSource* code, const SCodeTokenList* tokens, SCodeSymbolList* symbols) {
    Code_ClearErrorPending();
    Code_FreeSymbols(symbols);
    if (tokens->count == 0) return true;
    // Every name of the code is looked up once.
    CCodeNameScope scope;
    const size_t count = static_cast<size_t>(tokens->count);
    symbols->symbols = symbols->arena != nullptr
                           ? symbols->arena->AllocArray<SCodeSymbol>(count)
                           : static_cast<SCodeSymbol*>(MEM_ALLOC_RAW(sizeof(SCodeSymbol) * count));
    symbols->count = tokens->count;
    for (int32_t i = 0; i < tokens->count; ++i) {
        const SCodeToken& t = tokens->tokens[i];
        SCodeSymbol& s = symbols->symbols[i];
        s.kind = t.kind;
        s.id = 0;
        s.value.kind = VALUE_REAL;
        s.value.real = 0.0;
        s.position = t.position;
        switch (t.kind) {
            case TOKEN_NAME:
                if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == TOKEN_OPEN) {
                    int32_t id = -1;
                    if (ResolveFunction(t.text, &id)) {
                        s.kind = SYMBOL_FUNCTION;
                        s.id = id;
                    } else {
                        s.kind = SYMBOL_UNRESOLVED_FUNCTION;
                        std::string message = "Unknown function or script: ";
                        message += t.text ? t.text : "";
                        Code_CompileErrorAt(code, t.position, message.c_str());
                        // The symbols after this one stay cleared.
                        std::memset(static_cast<void*>(symbols->symbols + i + 1), 0,
                                    sizeof(SCodeSymbol) * (count - size_t(i) - 1));
                        return false;
                    }
                } else {
                    ResolveName(t.text, &s);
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
    if (symbols->arena == nullptr) MEM_FREE(symbols->symbols);
    symbols->symbols = nullptr;
    symbols->count = 0;
}
