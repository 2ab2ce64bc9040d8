// The HTTP library, loaded on the first request: most games never make one,
// and the library with the TLS and authentication libraries behind it would
// otherwise be mapped and relocated at every start.
#pragma once

#include <curl/curl.h>

struct SCurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_free) free;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_strerror) url_strerror;
    decltype(&curl_url_cleanup) url_cleanup;
};

// The library's calls, loaded and initialised once (any thread may ask);
// null when it cannot be loaded, with the reason in *why.
const SCurlLibrary* Curl_Library(const char** why);
