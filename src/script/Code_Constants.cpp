// The named-constant table and name-to-value resolution.
#include "script/Code_Constants.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Code_Compiler.h"
#include "script/Code_Constants_Table.h"
#include "script/Code_ResourceFinders.h"

namespace {

struct SNameHash {
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

struct SConstantTable {
    std::vector<char*> names;    // owned memory-manager copies, one per name, in order of first addition
    std::vector<SValue> values;  // parallel to names
    std::vector<uint64_t> sets;  // parallel to names: when each was last set (a count of Adds)
    uint64_t setCount = 0;
    // name -> index of its entry, keyed by a view of the entry's own name
    std::unordered_map<std::string_view, int32_t, SNameHash> index;
    // How names that are no constants resolve: the resource lists' finders
    // and the evaluator of texts folding cannot compute, as the higher layers
    // installed them.
    CodeResourceFinder finders[CODE_RESOURCE_KIND_COUNT] = {};
    CodeConstantEvaluator evaluator = nullptr;
};
// Held for the whole process (never destroyed at exit, so blocks it still
// names stay reachable); Code_Constant_Free empties it at shut-down.
SConstantTable& g_constants = *new SConstantTable;

char* CopyName(const char* name) {
    size_t len = strlen(name);
    char* copy = static_cast<char*>(MEM_ALLOC_RAW(len + 1));
    memcpy(copy, name, len + 1);
    return copy;
}

// The value of a constant's text, or false when it cannot be had.
bool EvaluateText(const char* text, SValue* result) {
    SValue value;
    value.kind = VALUE_UNDEFINED;
    value.ptr = nullptr;
    if (!Code_CompileConstantExpression(text, &value)) {
        if (g_constants.evaluator == nullptr || !g_constants.evaluator(text, result)) return false;
        return true;
    }
    *result = value;
    return true;
}

// Trims the name; answers the trimmed copy (to be freed) or null after the
// message when it is not an identifier.
char* TrimmedIdentifier(const char* name) {
    char* trimmed = nullptr;
    VCL_AssignTrimmed(&trimmed, name ? name : "");
    if (trimmed == nullptr || !Code_Constant_IsIdentifier(trimmed)) {
        std::string message = "Constant name ";
        message += trimmed ? trimmed : "";
        message += "  is not valid.";
        VCL_ShowMessage(message.c_str());
        MEM_FREE(trimmed);
        return nullptr;
    }
    return trimmed;
}

}  // namespace

CodeResourceFinder Code_Constant_SetResourceFinder(ECodeResourceKind kind, CodeResourceFinder finder) {
    if (kind < 0 || kind >= CODE_RESOURCE_KIND_COUNT) return nullptr;
    CodeResourceFinder old = g_constants.finders[kind];
    g_constants.finders[kind] = finder;
    return old;
}

int32_t Code_Constant_FindResource(ECodeResourceKind kind, const char* name) {
    if (kind < 0 || kind >= CODE_RESOURCE_KIND_COUNT || g_constants.finders[kind] == nullptr || name == nullptr)
        return -1;
    return g_constants.finders[kind](name);
}

void Code_Constant_SetEvaluator(CodeConstantEvaluator evaluator) { g_constants.evaluator = evaluator; }

namespace {

// Gives entry i a copy of the value.
void SetEntry(size_t i, const SValue* value) {
    SValue copy;
    SValue_Copy(&copy, value);
    SValue_Free(&g_constants.values[i]);
    g_constants.values[i] = copy;
    g_constants.sets[i] = ++g_constants.setCount;
}

// The entry of that name, given the value; a new one for a new name. A name
// added again replaces its value: the table grows with the names, not with
// the declarations. Answers the entry's index.
size_t SetConstant(const char* name, const SValue* value) {
    const auto it = g_constants.index.find(std::string_view(name));
    if (it != g_constants.index.end()) {
        SetEntry(static_cast<size_t>(it->second), value);
        return static_cast<size_t>(it->second);
    }
    SValue copy;
    SValue_Copy(&copy, value);
    char* owned = CopyName(name);
    g_constants.names.push_back(owned);
    g_constants.values.push_back(copy);
    g_constants.sets.push_back(++g_constants.setCount);
    const size_t i = g_constants.names.size() - 1;
    g_constants.index.emplace(std::string_view(owned), static_cast<int32_t>(i));
    return i;
}

}  // namespace

void Code_Constant_Add(const char* name, const SValue* value) {
    if (name != nullptr) SetConstant(name, value);
}

void Code_Constant_AddReal(const char* name, double value) {
    SValue v;
    v.kind = VALUE_REAL;
    v.real = value;
    Code_Constant_Add(name, &v);
}

bool Code_Constant_IsIdentifier(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(text[0])) return false;
    for (const char* p = text + 1; *p; ++p) {
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    }
    return true;
}

bool Code_Constant_AddUser(const char* name) {
    char* trimmed = TrimmedIdentifier(name);
    if (trimmed == nullptr) return false;
    Code_Constant_AddReal(trimmed, 0.0);
    MEM_FREE(trimmed);
    return true;
}

namespace {

// The value of a constant's text; 0 (with a line naming the constant, the
// text cut short) when it cannot be computed.
void ComputeValue(const char* name, const char* valueText, SValue* value) {
    value->kind = VALUE_REAL;
    value->real = 0.0;
    if (valueText == nullptr || EvaluateText(valueText, value)) return;
    constexpr size_t kShown = 120;
    const size_t length = strnlen(valueText, kShown + 1);
    DebugConsole->Output("Constant %s: its value \"%.*s%s\" could not be computed; it is 0\n", name,
                         int(length > kShown ? kShown : length), valueText, length > kShown ? "..." : "");
    value->kind = VALUE_REAL;
    value->real = 0.0;
}

}  // namespace

bool Code_Constant_AddUserValue(const char* name, const char* valueText) {
    char* trimmed = TrimmedIdentifier(name);
    if (trimmed == nullptr) return false;
    SValue value;
    ComputeValue(trimmed, valueText, &value);
    Code_Constant_Add(trimmed, &value);
    SValue_Free(&value);
    MEM_FREE(trimmed);
    return true;
}

bool Code_Constant_Prepare(const char* const* names, const char* const* valueTexts, int32_t count) {
    // Entries that share one value text (one record of the file) compute it
    // once, and entries that share one name text find their constant once, so
    // the cost follows the texts, not the entries.
    std::unordered_map<const char*, SValue> computed;
    std::unordered_map<const char*, size_t> named;  // name text -> its constant's entry
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        const char* text = valueTexts ? valueTexts[i] : nullptr;
        const auto known = named.find(names[i]);
        char* trimmed = nullptr;
        if (known == named.end()) {
            trimmed = TrimmedIdentifier(names[i]);
            if (trimmed == nullptr) {
                ok = false;
                break;
            }
        }
        auto it = text != nullptr ? computed.find(text) : computed.end();
        if (it == computed.end()) {
            SValue value;
            ComputeValue(trimmed != nullptr ? trimmed : g_constants.names[known->second], text, &value);
            it = computed.emplace(text, value).first;
        }
        if (trimmed == nullptr) {
            SetEntry(known->second, &it->second);
        } else {
            named.emplace(names[i], SetConstant(trimmed, &it->second));
            MEM_FREE(trimmed);
        }
    }
    for (auto& [text, value] : computed) SValue_Free(&value);
    return ok;
}

bool Code_Constant_Resolve(const char* name, SValue* result) {
    result->kind = VALUE_REAL;
    result->real = -1.0;
    if (name == nullptr) return false;
    for (CodeResourceFinder finder : g_constants.finders) {
        if (finder == nullptr) continue;
        int32_t index = finder(name);
        if (index >= 0) {
            result->real = index;
            return true;
        }
    }
    auto it = g_constants.index.find(std::string_view(name));
    if (it == g_constants.index.end()) return false;
    SValue_Release(result);
    SValue_Copy(result, &g_constants.values[static_cast<size_t>(it->second)]);
    return true;
}

const SValue* Code_Constant_FindNoCase(const char* name) {
    if (name == nullptr) return nullptr;
    // The one set last among the names that match.
    const SValue* found = nullptr;
    uint64_t foundSet = 0;
    for (size_t i = 0; i < g_constants.names.size(); ++i) {
        if (g_constants.sets[i] > foundSet && strcasecmp(g_constants.names[i], name) == 0) {
            found = &g_constants.values[i];
            foundSet = g_constants.sets[i];
        }
    }
    return found;
}

void Code_Constant_RegisterBuiltins(bool externalCallsEnabled) {
    double value = 0.0;
    for (int i = 0; i < g_BuiltinConstantCount; ++i) {
        const SBuiltinConstant& c = g_BuiltinConstants[i];
        value = c.step == CONSTANT_VALUE ? c.value : value + c.step;
        if (c.externalCalls && !externalCallsEnabled) continue;
        Code_Constant_AddReal(c.name, value);
    }
}

void Code_Constant_RemoveExternalCalls() {
    std::vector<size_t> doomed;
    for (int i = 0; i < g_BuiltinConstantCount; ++i) {
        const SBuiltinConstant& c = g_BuiltinConstants[i];
        const auto it = c.externalCalls ? g_constants.index.find(std::string_view(c.name)) : g_constants.index.end();
        if (it != g_constants.index.end()) doomed.push_back(static_cast<size_t>(it->second));
    }
    if (doomed.empty()) return;
    // The last first, so the places still to remove stay where they are.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    g_constants.index.clear();
    for (auto at = doomed.rbegin(); at != doomed.rend(); ++at) {
        const auto place = static_cast<std::ptrdiff_t>(*at);
        MEM_FREE(g_constants.names[*at]);
        SValue_Free(&g_constants.values[*at]);
        g_constants.names.erase(g_constants.names.begin() + place);
        g_constants.values.erase(g_constants.values.begin() + place);
        g_constants.sets.erase(g_constants.sets.begin() + place);
    }
    for (size_t i = 0; i < g_constants.names.size(); ++i)
        g_constants.index.emplace(std::string_view(g_constants.names[i]), static_cast<int32_t>(i));
}

void Code_Constant_Free() {
    for (char* name : g_constants.names) MEM_FREE(name);
    for (SValue& value : g_constants.values) SValue_Free(&value);
    g_constants.index.clear();
    g_constants.names.clear();
    g_constants.values.clear();
    g_constants.sets.clear();
    g_constants.setCount = 0;
}

int32_t Code_Constant_Count() { return static_cast<int32_t>(g_constants.names.size()); }
