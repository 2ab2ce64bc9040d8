/*
 * Resolves the libzip functions at run time into a table of pointers. Zip_Library hands Load to
 * OS_LibraryOnce; Load opens the shared library, then looks up each function by name into its
 * typed slot.
 */
#include "platform/os/Zip_Library.h"

#include <string>

#include "platform/os/OS_Library.h"

namespace {

// The library's file name for the interface version the calls above belong to.
constexpr const char* kLibraryName = "libzip.so.4";

bool Load(SZipLibrary& z, std::string& why) {
    void* library = OS_OpenLibrary(kLibraryName, "the zip library", &why);
    if (library == nullptr) return false;
    // The chain stops at the first name that can't be found and leaves the later slots unfilled,
    // so the table may be used only when Load returns true.
    const bool all = OS_LibraryCall(library, "zip_open", z.open) &&
                     OS_LibraryCall(library, "zip_get_num_entries", z.get_num_entries) &&
                     OS_LibraryCall(library, "zip_get_name", z.get_name) &&
                     OS_LibraryCall(library, "zip_stat_index", z.stat_index) &&
                     OS_LibraryCall(library, "zip_fopen_index", z.fopen_index) &&
                     OS_LibraryCall(library, "zip_fread", z.fread) && OS_LibraryCall(library, "zip_fclose", z.fclose) &&
                     OS_LibraryCall(library, "zip_discard", z.discard);
    if (!all) why = OS_LibraryLacksCall("the zip library", kLibraryName);
    return all;
}

}  // namespace

const SZipLibrary* Zip_Library(const char** why) { return OS_LibraryOnce<SZipLibrary, Load>(why); }
