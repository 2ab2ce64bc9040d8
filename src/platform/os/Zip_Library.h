// The zip archive library, loaded on the first archive a game opens: few
// games unpack archives, and the library with the compression and crypto
// libraries behind it would otherwise be mapped and relocated at every start.
#pragma once

#include <zip.h>

struct SZipLibrary {
    decltype(&zip_open) open;
    decltype(&zip_get_num_entries) get_num_entries;
    decltype(&zip_get_name) get_name;
    decltype(&zip_stat_index) stat_index;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
    decltype(&zip_discard) discard;
};

// The library's calls, loaded once (any thread may ask); null when it cannot
// be loaded, with the reason in *why.
const SZipLibrary* Zip_Library(const char** why);
