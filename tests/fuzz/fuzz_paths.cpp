// Feeds arbitrary names to the path helpers: full-path resolution always
// gives a normalised absolute path or nothing, safe folder names stay one
// folder, and the text rewriters stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/File_Paths.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Support.h"
#include "foundation/Support_Process.h"
#include "foundation/UTF8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    // Helpers taking this pointer stop at the first zero byte, while name.size() counts the whole
    // input: bytes "a", 0, "b" give size 3 but the text "a".
    const char* text = name.c_str();

    const std::string full = LoadSave_FullPath(text);
    if (!full.empty()) {
        if (full[0] != '/') std::abort();
        // The root "/" alone may end in a slash.
        if (full.size() > 1 && full.back() == '/') std::abort();
        if (full.find("//") != std::string::npos || full.find("/./") != std::string::npos ||
            full.find("/../") != std::string::npos || full.find('\\') != std::string::npos)
            std::abort();
        // The search for "/../" needs a slash after the dots, so a trailing "/.." is looked for
        // here: in "/a/.." the compare starts at 2.
        if (full.size() >= 3 && (full.compare(full.size() - 3, 3, "/..") == 0)) std::abort();
    }

    const std::string folder = LoadSave_SafeFolderName(text);
    if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos ||
        folder.find('\\') != std::string::npos)
        std::abort();

    // A writable copy, since the rewriter edits in place; the + 1 takes in the terminator.
    std::vector<char> buf(name.c_str(), name.c_str() + name.size() + 1);
    const int count = Support_HashToNewline(buf.data());
    if (count < 0 || count > static_cast<int>(name.size())) std::abort();
    UTF8_Length(text);
    // buf has been rewritten by now, so this compares the original with its rewritten form.
    UTF8_CompareN(text, buf.data(), 0x7fffffff);
    Support_SplitArguments(text);
    // All four results exist before the first is freed.
    for (char* part :
         {File_ExtractPath(text), File_ExtractFileName(text), File_ExtractExtension(text), File_ExtractDrive(text)})
        MEM_FREE(part);
    return 0;
}
