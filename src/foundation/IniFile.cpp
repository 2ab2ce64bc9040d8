// The INI document: parser, lookups, changes and serialisation.
#include "foundation/IniFile.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

namespace {

char* CopyText(const char* text, size_t length) {
    char* block = static_cast<char*>(MEM_ALLOC(length + 1));
    if (length > 0) std::memcpy(block, text, length);
    return block;
}

char* CopyText(const char* text) { return CopyText(text, text != nullptr ? std::strlen(text) : 0); }

// Turns each doubled quote of the text into one, in place.
void UndoubleQuotes(char* text, char quote) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        *out++ = *in;
        if (*in == quote && in[1] == quote) ++in;
    }
    *out = '\0';
}

// The end of text[start, end) without the spaces and tabs it ends with.
int TrimBlanksAtEnd(const char* text, int start, int end) {
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return end;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a decimal integer as the C library's atoi does in the "C" locale,
// clamping instead of overflowing.
int ParseIntClamped(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        if (value > limit) {
            value = limit;
            // Keep consuming digits; the result stays clamped.
        }
    }
    return static_cast<int>(negative ? -value : value);
}

// A section name reads back unless it holds a "]" or a line end.
bool IsWritableSectionName(const char* name) { return std::strpbrk(name, "]\r\n") == nullptr; }

// A key name reads back unless it holds "=" or a line end, starts with a
// blank or with what opens a comment or a section, or ends with a blank or
// a comment character (those are taken off before the "=").
bool IsWritableKeyName(const char* name) {
    if (std::strpbrk(name, "=\r\n") != nullptr) return false;
    if (*name == '\0') return true;
    if (std::strchr(" \t#;[", name[0]) != nullptr) return false;
    return std::strchr(" \t#;", name[std::strlen(name) - 1]) == nullptr;
}

// Removes one entry from a list of same-named entries (the last, nearly
// always: the one lookups find).
template <typename T>
void RemoveEntry(std::vector<T*>& entries, T* entry) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i] != entry) continue;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

}  // namespace

// Of each name, the sections (or one section's keys) that bear it, in the
// order they were added: the last is the first in the list, the one a
// lookup finds. The views point into the entries' own names.
struct SIniIndex {
    using Keys = std::unordered_map<std::string_view, std::vector<IniKey*>>;
    std::unordered_map<std::string_view, std::vector<IniSection*>> sections;
    std::unordered_map<const IniSection*, Keys> keys;
};

IniFile::IniFile() : m_index(new SIniIndex) {}

IniFile::IniFile(const char* fileName, bool log) : m_index(new SIniIndex) {
    if (fileName == nullptr) return;
    m_pFileName = CopyText(fileName);
    size_t size = 0;
    // Before the game's name is known there is no save area to look in (and
    // asking would only log a refusal).
    uint8_t* data = LoadSave_GetSavePrefix().empty() ? nullptr : LoadSave_ReadSaveFile(fileName, &size);
    if (data == nullptr) data = LoadSave_ReadBundleFile(fileName, &size);
    if (data == nullptr) return;
    m_pText = reinterpret_cast<char*>(data);  // the block ends with a zero byte
    const size_t length = strnlen(m_pText, size);
    m_size = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    if (log) DebugConsole->Output("%s file contents: %s\n", fileName, m_pText);
    Parse();
}

IniFile::~IniFile() {
    FreeSections();
    delete m_index;
    MEM_FREE(m_pFileName);
    MEM_FREE(m_pText);
}

void IniFile::FreeKey(IniSection* section, IniKey* key) {
    if (key->pPrevious != nullptr)
        key->pPrevious->pNext = key->pNext;
    else
        section->pKeys = key->pNext;
    if (key->pNext != nullptr) key->pNext->pPrevious = key->pPrevious;
    SIniIndex::Keys& keys = m_index->keys[section];
    const auto named = keys.find(key->pName);
    if (named != keys.end()) {
        RemoveEntry(named->second, key);
        if (named->second.empty()) keys.erase(named);
    }
    MEM_FREE(key->pName);
    MEM_FREE(key->pValue);
    delete key;
}

void IniFile::FreeSection(IniSection* section) {
    if (section->pPrevious != nullptr)
        section->pPrevious->pNext = section->pNext;
    else
        m_pSections = section->pNext;
    if (section->pNext != nullptr) section->pNext->pPrevious = section->pPrevious;
    const auto named = m_index->sections.find(section->pName);
    if (named != m_index->sections.end()) {
        RemoveEntry(named->second, section);
        if (named->second.empty()) m_index->sections.erase(named);
    }
    m_index->keys.erase(section);  // its keys go with it: no index entry to take out one by one
    while (section->pKeys != nullptr) {
        IniKey* k = section->pKeys;
        section->pKeys = k->pNext;
        MEM_FREE(k->pName);
        MEM_FREE(k->pValue);
        delete k;
    }
    MEM_FREE(section->pName);
    delete section;
}

void IniFile::FreeSections() {
    while (m_pSections != nullptr) FreeSection(m_pSections);
}

void IniFile::LoadFromString(const char* text) {
    MEM_FREE(m_pText);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    m_pText = CopyText(text, length);
    m_size = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    Parse();
}

// ---- Parsing ------------------------------------------------------------------

void IniFile::Parse() {
    m_quoteScans[0] = m_quoteScans[1] = SQuoteScan{};
    m_position = 0;
    m_line = 1;
    // A byte-order mark is not part of the text.
    if (m_size > 2 && std::memcmp(m_pText, "\xEF\xBB\xBF", 3) == 0) m_position = 3;

    bool inSection = false;
    for (;;) {
        SkipBlanksAndComments();
        if (m_position >= m_size) break;
        if (m_pText[m_position] == '[') {
            if (!ReadSection()) break;
            inSection = true;
        } else if (!inSection) {
            // Text before the first section is not read: skip the line.
            while (m_position < m_size && m_pText[m_position] != '\n') ++m_position;
        } else {
            ReadKey();
        }
    }
    MEM_FREE(m_pText);
    m_pText = nullptr;
    m_size = 0;
    m_position = 0;
}

void IniFile::SkipBlanksAndComments() {
    while (m_position < m_size) {
        const char c = m_pText[m_position];
        if (c == '#' || c == ';') {
            while (m_position < m_size && m_pText[m_position] != '\n') ++m_position;
        } else if (IsBlank(c)) {
            if (c == '\n') ++m_line;
            ++m_position;
        } else {
            break;
        }
    }
}

// At a "[": the name runs to the next "]" on the same line (or to the line's
// end when the line has none). False at the end of the text.
bool IniFile::ReadSection() {
    const int start = ++m_position;
    int end = start;
    while (end < m_size && m_pText[end] != ']' && m_pText[end] != '\n') ++end;
    int nameEnd = end;
    if (end >= m_size || m_pText[end] == '\n') {
        while (nameEnd > start && m_pText[nameEnd - 1] == '\r') --nameEnd;
        m_position = end;
    } else {
        m_position = end + 1;  // after the "]"
    }
    AddSection(m_pText + start, nameEnd - start);
    return true;
}

// A key line: name "=" value. A line without "=" is skipped whole; a key
// whose value would start on another line, or with a comment, is dropped.
void IniFile::ReadKey() {
    const int start = m_position;
    int eq = start;
    while (eq < m_size && m_pText[eq] != '=' && m_pText[eq] != '\n') ++eq;
    if (eq >= m_size) {
        m_position = m_size;  // a last line without "=": nothing more to read
        return;
    }
    if (m_pText[eq] == '\n') {
        m_position = eq;  // a line without "=": on to the next line
        return;
    }
    int nameEnd = eq;
    while (nameEnd > start) {
        const char c = m_pText[nameEnd - 1];
        if (c != ' ' && c != '\t' && c != '#' && c != ';') break;
        --nameEnd;
    }

    m_position = eq + 1;
    const int lineBefore = m_line;
    // Blanks after the "=" (not line ends, which end the key).
    while (m_position < m_size && (m_pText[m_position] == ' ' || m_pText[m_position] == '\t')) ++m_position;
    SkipBlanksAndComments();
    if (m_line != lineBefore || m_position >= m_size) return;  // no value: dropped

    const char first = m_pText[m_position];
    if (first == '"' || first == '\'') {
        ReadQuotedValue(start, nameEnd - start);
        return;
    }
    const int valueStart = m_position;
    int valueEnd = valueStart;
    while (valueEnd < m_size) {
        const char c = m_pText[valueEnd];
        if (c == '#' || c == ';' || c == '\r' || c == '\n') break;
        ++valueEnd;
    }
    m_position = valueEnd;
    valueEnd = TrimBlanksAtEnd(m_pText, valueStart, valueEnd);
    AddKey(m_pSections, m_pText + start, nameEnd - start, m_pText + valueStart, valueEnd - valueStart);
}

// At the opening quote of a value. A doubled quote inside stands for one
// quote. A closed value is taken exactly, blanks and all, and may run over
// line ends when its closing quote ends a line (as the writer puts it); an
// unclosed one ends at the line's end without its trailing blanks.
void IniFile::ReadQuotedValue(int nameStart, int nameLength) {
    const char quote = m_pText[m_position];
    const int valueStart = m_position + 1;
    const int close = FindLoneQuote(valueStart, quote);
    int lineEnd = valueStart;
    while (lineEnd < close && m_pText[lineEnd] != '\r' && m_pText[lineEnd] != '\n') ++lineEnd;
    int after = close + 1;
    while (after < m_size && (m_pText[after] == ' ' || m_pText[after] == '\t')) ++after;
    const bool closeEndsLine = after >= m_size || m_pText[after] == '\r' || m_pText[after] == '\n';
    int valueEnd;
    if (close < m_size && (lineEnd == close || closeEndsLine)) {
        valueEnd = close;
        // The rest of the line after the closing quote is skipped.
        m_position = close;
        while (m_position < m_size && m_pText[m_position] != '\n') ++m_position;
    } else {
        valueEnd = TrimBlanksAtEnd(m_pText, valueStart, lineEnd);
        m_position = lineEnd;
    }
    AddKey(m_pSections, m_pText + nameStart, nameLength, m_pText + valueStart, valueEnd - valueStart);
    UndoubleQuotes(m_pSections->pKeys->pValue, quote);
}

// The first quote of that kind at or after `from` that is not doubled, or
// the text's end. Past the run of quotes at `from`, quotes pair up as they
// did for an earlier scan that started before it, so that scan's answer
// stands: unclosed values on many lines cost one pass, not one per line.
int IniFile::FindLoneQuote(int from, char quote) {
    SQuoteScan& known = m_quoteScans[quote == '"' ? 0 : 1];
    int i = from;
    for (; i < m_size && m_pText[i] == quote; i += 2) {
        if (i + 1 >= m_size || m_pText[i + 1] != quote) return i;
    }
    if (known.from >= 0 && known.from <= from && i <= known.found) return known.found;
    known.from = from;
    for (; i < m_size; ++i) {
        if (m_pText[i] != quote) continue;
        if (i + 1 < m_size && m_pText[i + 1] == quote) {
            ++i;
            continue;
        }
        break;
    }
    known.found = i;
    return i;
}

IniSection* IniFile::AddSection(const char* name, int length) {
    IniSection* s = new IniSection;
    s->pNext = m_pSections;
    s->pPrevious = nullptr;
    s->pName = CopyText(name, static_cast<size_t>(length));
    s->pKeys = nullptr;
    if (m_pSections != nullptr) m_pSections->pPrevious = s;
    m_pSections = s;
    m_index->sections[s->pName].push_back(s);
    return s;
}

void IniFile::AddKey(IniSection* section, const char* name, int nameLength, const char* value, int valueLength) {
    IniKey* k = new IniKey;
    k->pNext = section->pKeys;
    k->pPrevious = nullptr;
    k->pName = CopyText(name, static_cast<size_t>(nameLength));
    k->pValue = CopyText(value, static_cast<size_t>(valueLength));
    if (section->pKeys != nullptr) section->pKeys->pPrevious = k;
    section->pKeys = k;
    m_index->keys[section][k->pName].push_back(k);
}

// ---- Lookups and changes ------------------------------------------------------

IniSection* IniFile::FindSection(const char* section) const {
    if (section == nullptr) return nullptr;
    ++m_lookupSteps;
    const auto named = m_index->sections.find(section);
    return named != m_index->sections.end() ? named->second.back() : nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    ++m_lookupSteps;
    const auto keys = m_index->keys.find(s);
    if (keys == m_index->keys.end()) return nullptr;
    const auto named = keys->second.find(key);
    return named != keys->second.end() ? named->second.back() : nullptr;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k != nullptr ? ParseIntClamped(k->pValue) : defaultValue;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k != nullptr ? k->pValue : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr) return false;
    if (!IsWritableSectionName(section) || !IsWritableKeyName(key)) {
        DebugConsole->Output("INI write refused: section \"%s\" key \"%s\" cannot be read back from the file\n",
                             section, key);
        return false;
    }
    m_dirty = true;
    if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value != nullptr && std::strcmp(value, "NOW") == 0)
            MEM_FREE(Serialise());
        return true;
    }
    IniKey* k = FindKey(section, key);
    if (k == nullptr) {
        IniSection* s = FindSection(section);
        if (s == nullptr) s = AddSection(section, static_cast<int>(std::strlen(section)));
        AddKey(s, key, static_cast<int>(std::strlen(key)), "", 0);
        k = s->pKeys;
    }
    MEM_FREE(k->pValue);
    k->pValue = CopyText(value);
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    IniKey* k = FindKey(section, key);
    if (k == nullptr) return false;
    FreeKey(s, k);
    m_dirty = true;
    return true;
}

bool IniFile::DeleteSection(const char* section) {
    IniSection* s = FindSection(section);
    if (s == nullptr) return false;
    FreeSection(s);
    m_dirty = true;
    return true;
}

// ---- Serialising ------------------------------------------------------------------

char* IniFile::Serialise() {
    size_t size = 1;
    for (const IniSection* s = m_pSections; s != nullptr; s = s->pNext) {
        size += std::strlen(s->pName) + 4;
        for (const IniKey* k = s->pKeys; k != nullptr; k = k->pNext) {
            size += std::strlen(k->pName) + std::strlen(k->pValue) + 5;
            for (const char* c = std::strchr(k->pValue, '"'); c != nullptr; c = std::strchr(c + 1, '"')) ++size;
        }
    }
    char* text = static_cast<char*>(MEM_ALLOC(size));
    char* p = text;
    auto put = [&p](const char* t) {
        const size_t n = std::strlen(t);
        std::memcpy(p, t, n);
        p += n;
    };
    for (const IniSection* s = m_pSections; s != nullptr; s = s->pNext) {
        *p++ = '[';
        put(s->pName);
        put("]\r\n");
        for (const IniKey* k = s->pKeys; k != nullptr; k = k->pNext) {
            // Quoted, with each quote inside doubled, the value reads back
            // exactly: blanks, quotes and line ends included.
            put(k->pName);
            put("=\"");
            for (const char* c = k->pValue; *c != '\0'; ++c) {
                if (*c == '"') *p++ = '"';
                *p++ = *c;
            }
            put("\"\r\n");
        }
    }
    *p = '\0';
    if (m_dirty && m_pFileName != nullptr) {
        LoadSave_WriteSaveFile(m_pFileName, text, static_cast<size_t>(p - text));
        m_dirty = false;
    }
    return text;
}
