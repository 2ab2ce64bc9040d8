// The run-time string table: the data file's strings first, then the
// constants of code compiled from source.
#include <utility>
#include <vector>

#include "script/VM_Exec.h"
#include "script/VM_Internal.h"
#include "value/SValue.h"

SVMStringTable g_VMStrings;

namespace {
// The run loop reads the table through these (VM_Internal.h).
void Publish() {
    g_VMStrings.texts = g_VMStrings.strings.data();
    g_VMStrings.count = static_cast<int32_t>(g_VMStrings.strings.size());
}
}  // namespace

void VM_Strings_SetFile(int32_t count, const char* const* texts) {
    VM_Strings_Clear();
    g_VMStrings.strings.assign(texts, texts + count);
    g_VMStrings.fileStrings = count;
    Publish();
}
int32_t VM_Strings_Add(const char* text) {
    // A text block of the memory manager is shared, not copied: a long
    // folded constant stays one block from the folding to the running code.
    g_VMStrings.strings.push_back(text != nullptr ? VM_StrShare(text) : VM_StrDup(""));
    Publish();
    return static_cast<int32_t>(g_VMStrings.strings.size()) - 1;
}
int32_t VM_Strings_Count() { return static_cast<int32_t>(g_VMStrings.strings.size()); }
const char* VM_Strings_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_VMStrings.strings.size())) return nullptr;
    return g_VMStrings.strings[index];
}
void VM_Strings_Clear() {
    for (size_t i = g_VMStrings.fileStrings; i < g_VMStrings.strings.size(); ++i)
        VM_Free(const_cast<char*>(g_VMStrings.strings[i]));
    g_VMStrings.strings.clear();
    g_VMStrings.fileStrings = 0;
    Publish();
}

CVMStringTableScope::CVMStringTableScope(int32_t count, const char* const* texts)
    : m_saved(texts, texts + count), m_savedFileStrings(count) {
    g_VMStrings.strings.swap(m_saved);
    std::swap(g_VMStrings.fileStrings, m_savedFileStrings);
    Publish();
}

CVMStringTableScope::~CVMStringTableScope() {
    VM_Strings_Clear();
    g_VMStrings.strings.swap(m_saved);
    g_VMStrings.fileStrings = m_savedFileStrings;
    Publish();
}
