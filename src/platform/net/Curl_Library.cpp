/*
 * Fills a table of libcurl function pointers at run time and initialises the library, so the
 * program need not be linked against it. Curl_Library hands Load to OS_LibraryOnce; Load opens the
 * library, looks up each call and then runs the global initialisation, giving a reason in words if
 * a step fails.
 */
#include "platform/net/Curl_Library.h"

#include <string>

#include "platform/os/OS_Library.h"

namespace {

// The library's file name for the interface version the calls above belong to.
constexpr const char* kLibraryName = "libcurl.so.4";

bool Load(SCurlLibrary& c, std::string& why) {
    void* library = OS_OpenLibrary(kLibraryName, "the HTTP library", &why);
    if (library == nullptr) return false;
    // The && chain stops at the first call that is not found, which leaves the later pointers
    // unset; the table must not be used unless all is true.
    const bool all = OS_LibraryCall(library, "curl_global_init", c.global_init) &&
                     OS_LibraryCall(library, "curl_easy_init", c.easy_init) &&
                     OS_LibraryCall(library, "curl_easy_setopt", c.easy_setopt) &&
                     OS_LibraryCall(library, "curl_easy_perform", c.easy_perform) &&
                     OS_LibraryCall(library, "curl_easy_getinfo", c.easy_getinfo) &&
                     OS_LibraryCall(library, "curl_easy_strerror", c.easy_strerror) &&
                     OS_LibraryCall(library, "curl_easy_cleanup", c.easy_cleanup) &&
                     OS_LibraryCall(library, "curl_slist_append", c.slist_append) &&
                     OS_LibraryCall(library, "curl_slist_free_all", c.slist_free_all) &&
                     OS_LibraryCall(library, "curl_free", c.free) && OS_LibraryCall(library, "curl_url", c.url) &&
                     OS_LibraryCall(library, "curl_url_set", c.url_set) &&
                     OS_LibraryCall(library, "curl_url_get", c.url_get) &&
                     OS_LibraryCall(library, "curl_url_strerror", c.url_strerror) &&
                     OS_LibraryCall(library, "curl_url_cleanup", c.url_cleanup);
    if (!all) {
        why = OS_LibraryLacksCall("the HTTP library", kLibraryName);
        return false;
    }
    // Called through the pointer just looked up, so it has to follow the test of all.
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        why = "the HTTP library could not be initialised";
        return false;
    }
    return true;
}

}  // namespace

const SCurlLibrary* Curl_Library(const char** why) { return OS_LibraryOnce<SCurlLibrary, Load>(why); }
