#include "platform/net/Curl_Library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

// The library's file name for the interface version the calls above belong to.
constexpr const char* kLibraryName = "libcurl.so.4";

struct SLoaded {
    SCurlLibrary calls{};
    bool ok = false;
    std::string why;
};

template <typename T>
bool Resolve(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

void Load(SLoaded& s) {
    // Never closed: the library keeps threads and global state of its own.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        s.why = std::string("the HTTP library could not be loaded: ") + (error != nullptr ? error : kLibraryName);
        return;
    }
    SCurlLibrary& c = s.calls;
    const bool all = Resolve(library, "curl_global_init", c.global_init) &&
                     Resolve(library, "curl_easy_init", c.easy_init) &&
                     Resolve(library, "curl_easy_setopt", c.easy_setopt) &&
                     Resolve(library, "curl_easy_perform", c.easy_perform) &&
                     Resolve(library, "curl_easy_getinfo", c.easy_getinfo) &&
                     Resolve(library, "curl_easy_strerror", c.easy_strerror) &&
                     Resolve(library, "curl_easy_cleanup", c.easy_cleanup) &&
                     Resolve(library, "curl_slist_append", c.slist_append) &&
                     Resolve(library, "curl_slist_free_all", c.slist_free_all) &&
                     Resolve(library, "curl_free", c.free) && Resolve(library, "curl_url", c.url) &&
                     Resolve(library, "curl_url_set", c.url_set) && Resolve(library, "curl_url_get", c.url_get) &&
                     Resolve(library, "curl_url_strerror", c.url_strerror) &&
                     Resolve(library, "curl_url_cleanup", c.url_cleanup);
    if (!all) {
        s.why = std::string("the HTTP library ") + kLibraryName + " lacks a call this runner needs";
        return;
    }
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        s.why = "the HTTP library could not be initialised";
        return;
    }
    s.ok = true;
}

}  // namespace

const SCurlLibrary* Curl_Library(const char** why) {
    static SLoaded loaded;
    static std::once_flag once;
    std::call_once(once, [] { Load(loaded); });
    if (!loaded.ok) {
        if (why != nullptr) *why = loaded.why.c_str();
        return nullptr;
    }
    return &loaded.calls;
}
