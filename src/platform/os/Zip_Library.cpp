#include "platform/os/Zip_Library.h"

#include <mutex>
#include <string>

#include "platform/os/OS_Library.h"

namespace {

// The library's file name for the interface version the calls above belong to.
constexpr const char* kLibraryName = "libzip.so.4";

struct SLoaded {
    SZipLibrary calls{};
    bool ok = false;
    std::string why;
};

void Load(SLoaded& s) {
    void* library = OS_OpenLibrary(kLibraryName, "the zip library", &s.why);
    if (library == nullptr) return;
    SZipLibrary& z = s.calls;
    s.ok = OS_LibraryCall(library, "zip_open", z.open) &&
           OS_LibraryCall(library, "zip_get_num_entries", z.get_num_entries) &&
           OS_LibraryCall(library, "zip_get_name", z.get_name) &&
           OS_LibraryCall(library, "zip_stat_index", z.stat_index) &&
           OS_LibraryCall(library, "zip_fopen_index", z.fopen_index) &&
           OS_LibraryCall(library, "zip_fread", z.fread) && OS_LibraryCall(library, "zip_fclose", z.fclose) &&
           OS_LibraryCall(library, "zip_discard", z.discard);
    if (!s.ok) s.why = std::string("the zip library ") + kLibraryName + " lacks a call this runner needs";
}

}  // namespace

const SZipLibrary* Zip_Library(const char** why) {
    static SLoaded loaded;
    static std::once_flag once;
    std::call_once(once, [] { Load(loaded); });
    if (!loaded.ok) {
        if (why != nullptr) *why = loaded.why.c_str();
        return nullptr;
    }
    return &loaded.calls;
}
