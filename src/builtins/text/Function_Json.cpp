// JSON text to nested ds_maps and ds_lists and back.

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builtins/files/Function_File.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Value.h"
#include "foundation/MemoryManager.h"
#include "foundation/Number_Parse.h"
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

// Containers nest at most this deep in a decoded text (the outermost one
// counted).
constexpr int kMaxDecodeDepth = 32;

// Destroys a container value made by a decode that failed (with the
// containers nested in it).
void DropMade(const SValue& value) {
    if (DS_IsMarkedMap(value)) DS_Map_DestroyId(static_cast<int32_t>(value.real));
    if (DS_IsMarkedList(value)) DS_List_DestroyId(static_cast<int32_t>(value.real));
}

// Reads JSON text straight into ds_maps and ds_lists: no tree in between,
// so a decoded element costs its value (and its container's slot), not a
// parser's node as well. It takes what the lenient JSON of the format takes:
// comments, single-quoted strings, NaN and Infinity, and a comma before a
// closing bracket. An object's members keep their first place; a name given
// again takes the later value, and a member that is null is left out.
// Containers are registered once filled (nested ones first). What one decode
// builds spends from a walk budget (value/SValue_Walk.h): past it the decode
// is refused and everything it made is destroyed.
class CJsonReader {
public:
    CJsonReader(std::string_view text, CWalkBudget& budget)
        : m_p(text.data()), m_end(text.data() + text.size()), m_budget(budget) {}

    // The whole text as one object, filled into `into` (a new map when
    // null); false when it is not exactly one JSON object.
    bool ReadObjectText(CDS_Map* into) {
        Blank();
        if (!Take('{') || !ObjectBody(into, 0)) return false;
        Blank();
        return m_p == m_end;
    }
    // The whole text as one array: a new list's id, or -1.
    int32_t ReadArrayText() {
        Blank();
        SValue value = SValue_Real(0);
        bool present = true;
        if (m_p == m_end || *m_p != '[' || !Value(&value, &present, 0)) return -1;
        Blank();
        if (m_p != m_end) {
            DropMade(value);
            return -1;
        }
        return static_cast<int32_t>(value.real);
    }

private:
    bool Take(char c) {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }

    // Blanks and comments.
    void Blank() {
        while (m_p != m_end) {
            const char c = *m_p;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_p;
            } else if (c == '/' && m_end - m_p >= 2 && m_p[1] == '*') {
                const char* close = m_p + 2;
                while (close + 1 < m_end && !(close[0] == '*' && close[1] == '/')) ++close;
                if (close + 1 >= m_end) return;  // unclosed: the next token fails
                m_p = close + 2;
            } else if (c == '/' && m_end - m_p >= 2 && m_p[1] == '/') {
                while (m_p != m_end && *m_p != '\n') ++m_p;
            } else {
                return;
            }
        }
    }

    static void PutUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool Hex4(uint32_t* out) {
        if (m_end - m_p < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            v = v * 16 + uint32_t(d);
        }
        m_p += 4;
        *out = v;
        return true;
    }

    // A quoted string at m_p (its quote not yet taken).
    bool String(std::string& out) {
        const char quote = *m_p++;
        out.clear();
        while (m_p != m_end && *m_p != quote) {
            const char* plain = m_p;
            while (m_p != m_end && *m_p != quote && *m_p != '\\') ++m_p;
            out.append(plain, size_t(m_p - plain));
            if (m_p == m_end || *m_p == quote) break;
            ++m_p;  // the backslash
            if (m_p == m_end) return false;
            const char e = *m_p++;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                case '\'': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp;
                    if (!Hex4(&cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                        const char* back = m_p;
                        m_p += 2;
                        uint32_t low;
                        if (Hex4(&low) && low >= 0xDC00 && low < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            m_p = back;
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xD800 && cp < 0xE000) {
                        cp = 0xFFFD;  // an unpaired surrogate
                    }
                    PutUtf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return Take(quote) && m_budget.Bytes(out.size());
    }

    static bool Word(const char* p, const char* end, const char* word) {
        const size_t n = std::strlen(word);
        return size_t(end - p) >= n && strncasecmp(p, word, n) == 0;
    }

    // A number, NaN or Infinity.
    bool Number(double* out) {
        const char* start = m_p;
        const char* p = m_p;
        if (p != m_end && *p == '-') ++p;
        if (Word(p, m_end, "nan")) {
            m_p = p + 3;
            *out = std::nan("");
            return true;
        }
        if (Word(p, m_end, "infinity")) {
            m_p = p + 8;
            *out = *start == '-' ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        const char* digits = p;
        while (p != m_end && *p >= '0' && *p <= '9') ++p;
        if (p == digits) return false;
        if (p != m_end && *p == '.') {
            ++p;
            const char* fraction = p;
            while (p != m_end && *p >= '0' && *p <= '9') ++p;
            if (p == fraction) return false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != m_end && (*p == '+' || *p == '-')) ++p;
            const char* exponent = p;
            while (p != m_end && *p >= '0' && *p <= '9') ++p;
            if (p == exponent) return false;
        }
        const std::string number(start, size_t(p - start));
        *out = Number_ParseReal(number.c_str());
        m_p = p;
        return true;
    }

    // One value into *out; *present false for null.
    bool Value(SValue* out, bool* present, int depth) {
        Blank();
        if (m_p == m_end || !m_budget.Element()) return false;
        *present = true;
        const char c = *m_p;
        if (c == '{' || c == '[') {
            if (depth + 1 >= kMaxDecodeDepth) return false;
            ++m_p;
            if (c == '{') {
                auto* map = new CDS_Map();
                const bool ok = ObjectBody(map, depth + 1);
                const int32_t id = DS_Map_Register(map);
                if (!ok) {
                    DS_Map_DestroyId(id);
                    return false;
                }
                *out = Marked(id, VALUE_FLAG_DS_MAP);
                return true;
            }
            auto* list = new CDS_List();
            const bool ok = ArrayBody(list, depth + 1);
            const int32_t id = DS_List_Register(list);
            if (!ok) {
                DS_List_DestroyId(id);
                return false;
            }
            *out = Marked(id, VALUE_FLAG_DS_LIST);
            return true;
        }
        if (c == '"' || c == '\'') {
            std::string text;
            if (!String(text)) return false;
            out->kind = VALUE_STRING;
            out->str = VM_StrDup(text.c_str());
            return true;
        }
        if (Word(m_p, m_end, "true")) {
            m_p += 4;
            *out = SValue_Real(1);
            return true;
        }
        if (Word(m_p, m_end, "false")) {
            m_p += 5;
            *out = SValue_Real(0);
            return true;
        }
        if (Word(m_p, m_end, "null")) {
            m_p += 4;
            *present = false;
            *out = SValue_Real(0);  // 0 in a list
            return true;
        }
        double d;
        if (!Number(&d)) return false;
        *out = SValue_Real(d);
        return true;
    }

    // The members after "{" up to and with "}".
    bool ObjectBody(CDS_Map* map, int depth) {
        std::string name;
        Blank();
        if (Take('}')) return true;
        for (;;) {
            Blank();
            if (m_p == m_end || (*m_p != '"' && *m_p != '\'') || !String(name)) return false;
            Blank();
            if (!Take(':')) return false;
            SValue value = SValue_Real(0);
            bool present = true;
            if (!Value(&value, &present, depth)) return false;
            SValue key{};
            key.kind = VALUE_STRING;
            key.str = VM_StrDup(name.c_str());
            CDS_MapEntry* held = map->Find(&key);
            if (held == nullptr) {
                if (present) map->Add(&key, &value);
            } else {
                // A name given again: the later value, in the first place.
                SValue earlier = held->value;
                held->value = SValue_Real(0);
                if (present)
                    map->Replace(&key, &value);
                else
                    map->Delete(&key);
                DropMade(earlier);
                SValue_Release(&earlier);
            }
            SValue_Free(&key);
            SValue_Free(&value);
            Blank();
            if (Take(',')) {
                Blank();
                if (Take('}')) return true;
                continue;
            }
            return Take('}');
        }
    }

    // The elements after "[" up to and with "]".
    bool ArrayBody(CDS_List* list, int depth) {
        Blank();
        if (Take(']')) return true;
        for (;;) {
            SValue value = SValue_Real(0);
            bool present = true;
            if (!Value(&value, &present, depth)) return false;
            list->Add(&value);
            SValue_Free(&value);
            Blank();
            if (Take(',')) {
                Blank();
                if (Take(']')) return true;
                continue;
            }
            return Take(']');
        }
    }

    const char* m_p;
    const char* m_end;
    CWalkBudget& m_budget;
};

// The text as one object: a new map's id, or -1.
int32_t DecodeObject(std::string_view text) {
    CWalkBudget budget;
    CJsonReader reader(text, budget);
    auto* map = new CDS_Map();
    if (!reader.ReadObjectText(map)) {
        DS_Map_DestroyId(DS_Map_Register(map));  // with what it holds
        budget.Refuse();
        return -1;
    }
    return DS_Map_Register(map);
}

// Writes a map as JSON text, spaced as "{ "a": 1.000000, "l": [ "x" ] }",
// straight into text: no tree of nodes in between, so what the walk builds
// is the text itself, in pieces of a mebibyte joined once at the end.
//
// Every value and every byte written spends from the encoding's one budget:
// a list or map that holds one child many times is written once per path,
// so depth alone does not bound the work. Once the budget is spent the
// writer stops and the caller refuses the request.
class CJsonWriter {
public:
    explicit CJsonWriter(CWalkBudget& budget) : m_budget(budget) {}

    void Map(const CDS_Map* map, int depth) {
        // Text keys (without a NUL inside) have names of their own, written
        // as they come; other keys may read the same as another.
        bool ownNames = true;
        for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr && ownNames; e = map->Next(e)) {
            const SValue& key = e->key;
            if (key.Kind() == VALUE_STRING)
                ownNames = key.str == nullptr || VM_TextLength(key.str) == std::strlen(key.str);
            else
                ownNames = key.Kind() != VALUE_REAL && key.Kind() != VALUE_INT32 && key.Kind() != VALUE_INT64;
        }
        if (ownNames) {
            Put("{");
            bool first = true;
            for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr && !m_budget.Spent(); e = map->Next(e)) {
                if (e->key.Kind() != VALUE_STRING) continue;
                Put(first ? " " : ", ");
                first = false;
                const char* name = e->key.str != nullptr ? e->key.str : "";
                Escaped(name, std::strlen(name));
                Put(": ");
                Value(&e->value, depth);
            }
            Put(" }");
            return;
        }
        // A name given twice (keys that read the same: the real 1.5 and the
        // text "1") keeps its first place and takes the later value.
        struct SMember {
            std::string name;
            const SValue* value;
        };
        std::vector<SMember> members;
        std::unordered_map<std::string, size_t> placed;
        for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
            std::string name;
            if (!KeyName(e->key, &name)) continue;
            const auto [at, added] = placed.emplace(name, members.size());
            if (added)
                members.push_back({std::move(name), &e->value});
            else
                members[at->second].value = &e->value;
        }
        Put("{");
        for (size_t i = 0; i < members.size() && !m_budget.Spent(); ++i) {
            Put(i != 0 ? ", " : " ");
            Escaped(members[i].name.data(), members[i].name.size());
            Put(": ");
            Value(members[i].value, depth);
        }
        Put(" }");
    }

    // The text written, as a block of the memory manager.
    char* Finish() {
        char* text = static_cast<char*>(MEM_ALLOC(m_total + m_current.size() + 1));
        size_t at = 0;
        for (const std::string& piece : m_done) {
            std::memcpy(text + at, piece.data(), piece.size());
            at += piece.size();
        }
        std::memcpy(text + at, m_current.data(), m_current.size());
        text[at + m_current.size()] = '\0';
        return text;
    }

private:
    static constexpr size_t kPiece = size_t{1} << 20;

    static bool KeyName(const SValue& key, std::string* name) {
        switch (key.Kind()) {
            case VALUE_STRING: *name = key.str != nullptr ? key.str : ""; return true;
            case VALUE_REAL: *name = std::to_string(Real_Trunc64(key.real)); return true;
            case VALUE_INT32: *name = std::to_string(key.i32); return true;
            case VALUE_INT64: *name = std::to_string(key.i64); return true;
            default: return false;
        }
    }

    void Put(std::string_view bytes) {
        if (!m_budget.Bytes(bytes.size())) return;
        m_current.append(bytes);
        if (m_current.size() >= kPiece) {
            m_total += m_current.size();
            m_done.push_back(std::move(m_current));
            m_current = std::string();
        }
    }

    // A JSON string: quotes, backslashes and slashes escaped, the usual
    // control characters by letter and the others as \u00xx; other bytes
    // as they are.
    void Escaped(const char* text, size_t length) {
        Put("\"");
        size_t from = 0;
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            char escape[8];
            const char* with = nullptr;
            switch (c) {
                case '\b': with = "\\b"; break;
                case '\n': with = "\\n"; break;
                case '\r': with = "\\r"; break;
                case '\t': with = "\\t"; break;
                case '\f': with = "\\f"; break;
                case '"': with = "\\\""; break;
                case '\\': with = "\\\\"; break;
                case '/': with = "\\/"; break;
                default:
                    if (c < ' ') {
                        std::snprintf(escape, sizeof escape, "\\u00%c%c", "0123456789abcdef"[c >> 4],
                                      "0123456789abcdef"[c & 15]);
                        with = escape;
                    }
            }
            if (with == nullptr) continue;
            Put(std::string_view(text + from, i - from));
            Put(with);
            from = i + 1;
        }
        Put(std::string_view(text + from, length - from));
        Put("\"");
    }

    // Writes the elements that `next` hands out, one by one, as an array.
    template <typename Next>
    void Array(int depth, Next next) {
        Put("[");
        bool first = true;
        while (const SValue* element = next()) {
            if (m_budget.Spent()) return;
            Put(first ? " " : ", ");
            first = false;
            Value(element, depth + 1);
        }
        Put(" ]");
    }

    void Value(const SValue* value, int depth) {
        if (depth > kMaxEncodeDepth || !m_budget.Element()) {
            Put("null");
            return;
        }
        if (DS_IsMarkedMap(*value)) {
            const CDS_Map* map = DS_GetMap(static_cast<int32_t>(value->real));
            if (map != nullptr)
                Map(map, depth + 1);
            else
                Put("null");
            return;
        }
        if (DS_IsMarkedList(*value)) {
            const CDS_List* list = DS_GetList(static_cast<int32_t>(value->real));
            if (list == nullptr) {
                Put("null");
                return;
            }
            int32_t i = 0;
            Array(depth, [&]() { return i < list->Size() ? list->GetItem(i++) : nullptr; });
            return;
        }
        switch (value->Kind()) {
            case VALUE_REAL: {
                // Six decimals; a value that is not a number has no JSON form.
                if (!std::isfinite(value->real)) {
                    Put("null");
                    return;
                }
                char text[400];
                const int n = std::snprintf(text, sizeof text, "%lf", value->real);
                Put(std::string_view(text, static_cast<size_t>(n)));
                return;
            }
            case VALUE_STRING: {
                const char* text = value->str != nullptr ? value->str : "";
                Escaped(text, std::strlen(text));
                return;
            }
            case VALUE_ARRAY: {
                const SValueArray* block = value->arr;
                int32_t r = 0;
                int32_t c = 0;
                Array(depth, [&]() -> const SValue* {
                    if (block == nullptr) return nullptr;
                    while (r < block->rowCount && c >= block->rows[r].length) {
                        ++r;
                        c = 0;
                    }
                    return r < block->rowCount ? &block->rows[r].elements[c++] : nullptr;
                });
                return;
            }
            case VALUE_UNDEFINED: Put("{ }"); return;
            default: Put("null"); return;  // integers and pointers
        }
    }

    CWalkBudget& m_budget;
    std::vector<std::string> m_done;  // full pieces, in order
    std::string m_current;
    size_t m_total = 0;  // bytes in m_done
};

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
    CJsonWriter writer(budget);
    writer.Map(map, 0);
    if (budget.Spent()) {
        budget.Refuse();
        if (refused != nullptr) *refused = true;
        return nullptr;
    }
    return writer.Finish();
}

int32_t Json_DecodeToMap(const char* text, int32_t mapId) {
    if (text == nullptr) return -1;
    const int32_t made = DecodeObject(text);
    if (mapId < 0 || made < 0) return made;
    // Into a map of the game: a name it has keeps its value.
    CDS_Map* map = DS_GetMap(made);
    if (CDS_Map* into = DS_GetMap(mapId)) {
        for (CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e))
            if (into->Add(&e->key, &e->value)) e->value = SValue_Real(0);  // moved: not destroyed below
    }
    DS_Map_DestroyId(made);
    return -1;
}

WF_BUILTIN(F_JsonEncode) {
    char* text = Json_EncodeMapId(Arg_Trunc(argc, args, 0));
    SValue_SetString(result, text != nullptr ? text : "");
    MEM_FREE(text);
}

namespace {

// Text taken whole as the string under "default": only a text that holds
// no double quote and no backslash, which JSON would read as something
// else than the text itself. A new map id, or -1.
int32_t DecodeAsString(std::string_view text) {
    if (text.find_first_of("\"\\") != std::string_view::npos) return -1;
    return DefaultMap(std::string(text).c_str());
}

// An array under "default" of a new map; -1 when the text is not one array.
int32_t DecodeArray(std::string_view text) {
    CWalkBudget budget;
    CJsonReader reader(text, budget);
    const int32_t list = reader.ReadArrayText();
    if (list < 0) {
        budget.Refuse();
        return -1;
    }
    const int32_t id = DS_Map_Create();
    SValue key = SValue_Real(0);
    SValue_SetString(&key, "default");
    const SValue value = Marked(list, VALUE_FLAG_DS_LIST);
    DS_GetMap(id)->Add(&key, &value);
    SValue_Free(&key);
    return id;
}

}  // namespace

// A real becomes {"default": the real with two decimals}. Text in braces is
// JSON; in brackets, the array under "default"; any other text the string
// under "default". Text that fails so is tried once more whole as that
// string, and is -1 when that fails too (a quote or backslash inside it).
WF_BUILTIN(F_JsonDecode) {
    if (!Arg_IsString(argc, args, 0)) {
        char number[400];
        std::snprintf(number, sizeof number, "%.2f", Arg_Real(argc, args, 0));
        SValue_SetReal(result, DefaultMap(number));
        return;
    }
    // The argument's own text, read in place: a long body is not copied.
    const char* whole = Arg_Text(argc, args, 0);
    const std::string_view text(whole != nullptr ? whole : "");
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    const std::string_view trimmed = text.substr(first, last - first);
    int32_t id = -1;
    if (trimmed.size() >= 2 && trimmed.front() == '{' && trimmed.back() == '}') {
        id = DecodeObject(trimmed);
    } else if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
        id = DecodeArray(trimmed);
    } else {
        id = DecodeAsString(trimmed);
    }
    if (id < 0) id = DecodeAsString(text);
    SValue_SetReal(result, id);
}
