// The run-time string table: the data file's strings first, then the
// constants of code compiled from source.
#include <utility>
#include <vector>

#include "script/VM_Exec.h"
#include "script/VM_Internal.h"
#include "value/SValue.h"

namespace {
std::vector<const char*> s_strings;
int32_t s_fileStrings = 0;

// The run loop reads the table through these (VM_Internal.h).
void Publish() {
    g_VMStringTexts = s_strings.data();
    g_VMStringCount = static_cast<int32_t>(s_strings.size());
}
}  // namespace

const char* const* g_VMStringTexts = nullptr;
int32_t g_VMStringCount = 0;

void VM_Strings_SetFile(int32_t count, const char* const* texts) {
    VM_Strings_Clear();
    s_strings.assign(texts, texts + count);
    s_fileStrings = count;
    Publish();
}
int32_t VM_Strings_Add(const char* text) {
    s_strings.push_back(VM_StrDup(text ? text : ""));
    Publish();
    return static_cast<int32_t>(s_strings.size()) - 1;
}
int32_t VM_Strings_Count() { return static_cast<int32_t>(s_strings.size()); }
const char* VM_Strings_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_strings.size())) return nullptr;
    return s_strings[index];
}
void VM_Strings_Clear() {
    for (size_t i = s_fileStrings; i < s_strings.size(); ++i) VM_Free(const_cast<char*>(s_strings[i]));
    s_strings.clear();
    s_fileStrings = 0;
    Publish();
}

CVMStringTableScope::CVMStringTableScope(int32_t count, const char* const* texts)
    : m_saved(texts, texts + count), m_savedFileStrings(count) {
    s_strings.swap(m_saved);
    std::swap(s_fileStrings, m_savedFileStrings);
    Publish();
}

CVMStringTableScope::~CVMStringTableScope() {
    VM_Strings_Clear();
    s_strings.swap(m_saved);
    s_fileStrings = m_savedFileStrings;
    Publish();
}
