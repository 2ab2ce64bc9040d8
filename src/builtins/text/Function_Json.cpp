// JSON text to nested ds_maps and ds_lists and back, over json-c.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/files/Function_File.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Value.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Args.h"
#include "value/SValueArray.h"
#include "value/SValue_Walk.h"

namespace {

// Containers nested deeper than this (a map that holds itself, say) are
// written as null instead of recursing without end.
constexpr int kMaxEncodeDepth = 256;

SValue Marked(int32_t id, uint32_t flag) {
    SValue v = SValue_Real(id);
    v.kind = static_cast<uint32_t>(VALUE_REAL) | flag;
    return v;
}

SValue JsonToValue(json_object* node, bool* keep);

// Fills a new map from the object's members in json-c's order (nested
// containers first); a member that is null is left out.
CDS_Map* ObjectToMap(json_object* object, CDS_Map* into) {
    CDS_Map* map = into != nullptr ? into : new CDS_Map();
    json_object_object_foreach(object, name, member) {
        bool keep = true;
        SValue value = JsonToValue(member, &keep);
        if (!keep) continue;
        SValue key{};
        key.kind = VALUE_STRING;
        key.str = VM_StrDup(name);
        if (!map->Add(&key, &value)) {
            // A repeated name keeps its first value; what was made for the
            // later one is not kept.
            if (DS_IsMarkedMap(value)) DS_Map_DestroyId(static_cast<int32_t>(value.real));
            if (DS_IsMarkedList(value)) DS_List_DestroyId(static_cast<int32_t>(value.real));
        }
        SValue_Free(&key);
        SValue_Free(&value);
    }
    return map;
}

SValue JsonToValue(json_object* node, bool* keep) {
    switch (json_object_get_type(node)) {
        case json_type_null:
            *keep = false;  // left out of a map; 0 in a list
            return SValue_Real(0);
        case json_type_boolean:
            return SValue_Real(json_object_get_boolean(node) ? 1 : 0);
        case json_type_double:
        case json_type_int:
            return SValue_Real(json_object_get_double(node));
        case json_type_string: {
            SValue v{};
            v.kind = VALUE_STRING;
            v.str = VM_StrDup(json_object_get_string(node));
            return v;
        }
        case json_type_object:
            return Marked(DS_Map_Register(ObjectToMap(node, nullptr)), VALUE_FLAG_DS_MAP);
        case json_type_array: {
            auto* list = new CDS_List();
            const size_t n = json_object_array_length(node);
            for (size_t i = 0; i < n; ++i) {
                bool unused = true;
                SValue v = JsonToValue(json_object_array_get_idx(node, i), &unused);
                list->Add(&v);
                SValue_Free(&v);
            }
            return Marked(DS_List_Register(list), VALUE_FLAG_DS_LIST);
        }
    }
    return SValue_Real(0);
}

// Parses the whole text as one JSON value; null when it is not JSON (or has
// more than one value).
json_object* Parse(const char* text) {
    json_tokener* tok = json_tokener_new();
    const size_t length = std::strlen(text);
    json_object* root = json_tokener_parse_ex(tok, text, static_cast<int>(length));
    const bool whole = json_tokener_get_error(tok) == json_tokener_success && json_tokener_get_parse_end(tok) == length;
    json_tokener_free(tok);
    if (root != nullptr && !whole) {
        json_object_put(root);
        root = nullptr;
    }
    return root;
}

json_object* MapToJson(const CDS_Map* map, int depth, CWalkBudget& budget);

// Every node spends from the encoding's one budget: a list or map that holds
// one child many times is walked once per path, so depth alone does not bound
// the work. Once the budget is spent, nodes come back null and the caller
// drops the whole tree.
json_object* ValueToJson(const SValue* value, int depth, CWalkBudget& budget) {
    if (depth > kMaxEncodeDepth || !budget.Element()) return nullptr;
    if (DS_IsMarkedMap(*value)) {
        const CDS_Map* map = DS_GetMap(static_cast<int32_t>(value->real));
        return map != nullptr ? MapToJson(map, depth + 1, budget) : nullptr;
    }
    if (DS_IsMarkedList(*value)) {
        const CDS_List* list = DS_GetList(static_cast<int32_t>(value->real));
        if (list == nullptr) return nullptr;
        json_object* array = json_object_new_array();
        for (int32_t i = 0; i < list->Size() && !budget.Spent(); ++i)
            json_object_array_add(array, ValueToJson(list->GetItem(i), depth + 1, budget));
        return array;
    }
    switch (value->Kind()) {
        case VALUE_REAL: {
            // Six decimals; a value that is not a number has no JSON form.
            if (!std::isfinite(value->real)) return nullptr;
            char text[400];
            std::snprintf(text, sizeof text, "%lf", value->real);
            return json_object_new_double_s(value->real, text);
        }
        case VALUE_STRING:
            if (!budget.Bytes(VM_TextLength(value->str))) return nullptr;
            return json_object_new_string(value->str != nullptr ? value->str : "");
        case VALUE_ARRAY: {
            json_object* array = json_object_new_array();
            if (const SValueArray* block = value->arr)
                for (int32_t r = 0; r < block->rowCount && !budget.Spent(); ++r)
                    for (int32_t c = 0; c < block->rows[r].length && !budget.Spent(); ++c)
                        json_object_array_add(array, ValueToJson(&block->rows[r].elements[c], depth + 1, budget));
            return array;
        }
        case VALUE_UNDEFINED:
            return json_object_new_object();
        default:
            return nullptr;  // integers and pointers
    }
}

json_object* MapToJson(const CDS_Map* map, int depth, CWalkBudget& budget) {
    json_object* object = json_object_new_object();
    for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr && !budget.Spent(); e = map->Next(e)) {
        std::string name;
        if (e->key.Kind() == VALUE_STRING)
            name = e->key.str != nullptr ? e->key.str : "";
        else if (e->key.Kind() == VALUE_REAL)
            name = std::to_string(Real_Trunc64(e->key.real));
        else if (e->key.Kind() == VALUE_INT32)
            name = std::to_string(e->key.i32);
        else if (e->key.Kind() == VALUE_INT64)
            name = std::to_string(e->key.i64);
        else
            continue;
        if (!budget.Bytes(name.size())) break;
        json_object_object_add(object, name.c_str(), ValueToJson(&e->value, depth, budget));
    }
    return object;
}

char* CopyToBlock(const char* text) {
    const size_t n = std::strlen(text);
    char* block = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(block, text, n + 1);
    return block;
}

// A new map {"default": text}.
int32_t DefaultMap(const char* text) {
    const int32_t id = DS_Map_Create();
    DS_Map_PutString(id, "default", text);
    return id;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

char* Json_EncodeMapId(int32_t mapId, bool* refused) {
    if (refused != nullptr) *refused = false;
    const CDS_Map* map = DS_GetMap(mapId);
    if (map == nullptr) return nullptr;
    CWalkBudget budget;
    json_object* object = MapToJson(map, 0, budget);
    char* text = nullptr;
    if (budget.Spent()) {
        budget.Refuse();
        if (refused != nullptr) *refused = true;
    } else {
        text = CopyToBlock(json_object_to_json_string(object));
    }
    json_object_put(object);
    return text;
}

int32_t Json_DecodeToMap(const char* text, int32_t mapId) {
    json_object* root = text != nullptr ? Parse(text) : nullptr;
    if (root == nullptr) return -1;
    int32_t id = -1;
    if (json_object_get_type(root) == json_type_object) {
        if (mapId < 0) {
            id = DS_Map_Register(ObjectToMap(root, nullptr));
        } else if (CDS_Map* map = DS_GetMap(mapId)) {
            ObjectToMap(root, map);
        }
    }
    json_object_put(root);
    return id;
}

WF_BUILTIN(F_JsonEncode) {
    char* text = Json_EncodeMapId(Arg_Trunc(argc, args, 0));
    SValue_SetString(result, text != nullptr ? text : "");
    MEM_FREE(text);
}

namespace {

// Parses `wrapped`, text that was pasted between "{ \"default\" : " and
// " }" (in quotes or not): it counts only as an object whose single member
// "default" holds exactly `text` (as a string) or, unquoted, an array, so
// no text can add members of its own. A new map id, or -1.
int32_t DecodeWrapped(const std::string& wrapped, const std::string& text, bool quoted) {
    json_object* root = Parse(wrapped.c_str());
    if (root == nullptr) return -1;
    json_object* value = nullptr;
    bool sound = json_object_get_type(root) == json_type_object && json_object_object_length(root) == 1 &&
                 json_object_object_get_ex(root, "default", &value);
    if (sound && quoted)
        sound = json_object_get_type(value) == json_type_string && json_object_get_string_len(value) == int(text.size()) &&
                std::memcmp(json_object_get_string(value), text.data(), text.size()) == 0;
    else if (sound)
        sound = json_object_get_type(value) == json_type_array;
    const int32_t id = sound ? DS_Map_Register(ObjectToMap(root, nullptr)) : -1;
    json_object_put(root);
    return id;
}

int32_t DecodeAsString(const std::string& text) {
    return DecodeWrapped("{ \"default\" : \"" + text + "\" }", text, true);
}

}  // namespace

// A real becomes {"default": the real with two decimals}. Text in braces is
// JSON; in brackets, the array under "default"; any other text the string
// under "default". Text that fails so is tried once more whole as that
// string, and is -1 when that fails too (a quote or backslash inside it).
WF_BUILTIN(F_JsonDecode) {
    std::string text;
    if (Arg_IsString(argc, args, 0)) {
        text = Arg_Text(argc, args, 0);
    } else {
        char number[400];
        std::snprintf(number, sizeof number, "%.2f", Arg_Real(argc, args, 0));
        SValue_SetReal(result, DefaultMap(number));
        return;
    }
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    const std::string trimmed = text.substr(first, last - first);
    int32_t id = -1;
    if (trimmed.size() >= 2 && trimmed.front() == '{' && trimmed.back() == '}') {
        id = Json_DecodeToMap(trimmed.c_str(), -1);
    } else if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
        id = DecodeWrapped("{ \"default\" : " + trimmed + " }", trimmed, false);
    } else {
        id = DecodeAsString(trimmed);
    }
    if (id < 0) id = DecodeAsString(text);
    SValue_SetReal(result, id);
}
