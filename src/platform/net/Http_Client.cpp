/*
 * Runs one HTTP exchange on the calling thread through a table of libcurl functions. Http_Perform
 * checks and parses the address, builds an easy handle from the call, and blocks in easy_perform
 * while libcurl calls the header, body and progress callbacks. These share one SExchange, which
 * gathers header lines until the response is announced to the receiver, ahead of its body. The
 * stall and request limits are process-wide atomics, read as each exchange is set up. Failures
 * come back as text, and an empty string means success.
 */
#include "platform/net/Http_Client.h"

#include "platform/net/Curl_Library.h"

#include <cstring>

namespace {

constexpr const char* kAgent = "Wyrmforge HTTP";
constexpr long kConnectTimeoutSeconds = 30;
// How long a transfer may stall and last (the requests' threads read them).
struct SHttpTimeouts {
    // Atomic because a setter may run while request threads read. An exchange loads each value
    // once before it starts, so a change reaches only later exchanges.
    std::atomic<long> stallSeconds{60};
    std::atomic<long> requestSeconds{120};
};
SHttpTimeouts g_timeouts;

// The response's status code, or 0 when there is none a status line can
// hold (three digits): the library takes any number it finds there.
long ResponseStatus(const SCurlLibrary* c, CURL* curl) {
    long status = 0;
    c->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 100 && status <= 999 ? status : 0;
}

// The state behind the callbacks' user pointer. It lives on the stack of Http_Perform and must
// outlast easy_perform; receiver and cancel are borrowed from the caller.
struct SExchange {
    const SCurlLibrary* c;
    CURL* curl;
    IHttpReceiver* receiver;
    const std::atomic<bool>* cancel;
    std::string headers;
    bool announced = false;

    void Announce() {
        // Both the body callback and the end of Http_Perform come here; the flag keeps the
        // receiver from hearing of the response twice.
        if (announced) return;
        announced = true;
        const long status = ResponseStatus(c, curl);
        curl_off_t length = -1;
        // libcurl itself gives -1 when the server announced no length, and a failed query is
        // folded into the same value.
        if (c->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
        receiver->OnResponse(static_cast<int32_t>(status), headers, length < 0 ? -1 : static_cast<int64_t>(length));
    }
};

size_t OnHeaderLine(char* text, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<SExchange*>(user);
    const size_t length = size * count;
    // Each response of a redirect chain starts over with its status line.
    if (length >= 5 && std::memcmp(text, "HTTP/", 5) == 0) exchange->headers.clear();
    exchange->headers.append(text, length);
    return length;
}

size_t OnBodyBytes(char* bytes, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<SExchange*>(user);
    const size_t length = size * count;
    exchange->Announce();
    // Any count other than the one handed in makes libcurl end the transfer with a write error, so
    // 0 passes on the receiver's refusal.
    if (!exchange->receiver->OnBody(reinterpret_cast<const uint8_t*>(bytes), length)) return 0;
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* exchange = static_cast<SExchange*>(user);
    // A nonzero result aborts the transfer. A null cancel pointer means the call cannot be
    // cancelled.
    return exchange->cancel != nullptr && exchange->cancel->load() ? 1 : 0;
}

// Parses the address as a browser would take it (spaces and other bytes
// outside the URL syntax are percent-encoded); an http address on port 443
// is fetched over TLS. Null, with the reason in *error, when it does not parse.
CURLU* ParseAddress(const SCurlLibrary* c, const char* url, std::string* error) {
    // The caller owns the returned handle and frees it with url_cleanup; the failure paths here
    // free it themselves.
    CURLU* parsed = c->url();
    if (parsed == nullptr) {
        *error = "InternetCanonicalizeUrl: out of memory";
        return nullptr;
    }
    const CURLUcode code = c->url_set(parsed, CURLUPART_URL, url, CURLU_ALLOW_SPACE | CURLU_URLENCODE);
    if (code != CURLUE_OK) {
        *error = std::string("InternetCanonicalizeUrl: ") + c->url_strerror(code);
        c->url_cleanup(parsed);
        return nullptr;
    }
    char* scheme = nullptr;
    char* port = nullptr;
    // The port is asked for without the default-port flag, so an address that names none fails the
    // second query and stays http. Only an explicit ":443" is switched. The strings are libcurl's
    // and go back through its own free, which accepts the null left by a failed query.
    if (c->url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        c->url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK && std::strcmp(scheme, "http") == 0 &&
        std::strcmp(port, "443") == 0)
        c->url_set(parsed, CURLUPART_SCHEME, "https", 0);
    c->free(scheme);
    c->free(port);
    return parsed;
}

}  // namespace

// Zero would switch libcurl's limit off, so anything below 1 becomes 1: both 0 and -5 store 1.
long Http_SetStallTimeout(long seconds) { return g_timeouts.stallSeconds.exchange(seconds > 0 ? seconds : 1); }

long Http_SetRequestTimeout(long seconds) { return g_timeouts.requestSeconds.exchange(seconds > 0 ? seconds : 1); }

bool Http_IsWebAddress(const char* url) {
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

std::string Http_Perform(const SHttpCall& call, IHttpReceiver& receiver) {
    if (!Http_IsWebAddress(call.url)) return "HttpOpenRequest: not an http or https address";
    const char* missing = nullptr;
    const SCurlLibrary* c = Curl_Library(&missing);
    if (c == nullptr) return std::string("HttpOpenRequest: ") + missing;
    std::string error;
    CURLU* address = ParseAddress(c, call.url, &error);
    if (address == nullptr) return error;
    CURL* curl = c->easy_init();
    if (curl == nullptr) {
        c->url_cleanup(address);
        return "InternetOpen: the HTTP library could not start";
    }

    SExchange exchange{c, curl, &receiver, call.cancel, std::string(), false};
    curl_slist* headerList = nullptr;
    if (call.headers != nullptr) {
        const char* line = call.headers;
        // Splits at each CRLF. For "A: 1\r\nB: 2\r\n" the length is 4 and the step 6, twice. A
        // last line without CRLF is taken up to the terminator, and blank lines are skipped.
        while (*line != '\0') {
            const char* end = std::strstr(line, "\r\n");
            const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
            if (length > 0) headerList = c->slist_append(headerList, std::string(line, length).c_str());
            line += length + (end != nullptr ? 2 : 0);
        }
    }

    // libcurl uses this handle without taking ownership, so it must stay alive until the transfer
    // is over.
    c->easy_setopt(curl, CURLOPT_CURLU, address);
    c->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, call.maxRedirects > 0 ? 1L : 0L);
    c->easy_setopt(curl, CURLOPT_MAXREDIRS, call.maxRedirects > 0 ? call.maxRedirects : 0L);
    c->easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable with transfers
    // on several threads.
    c->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Less than a byte a second for the whole stall time ends the transfer.
    c->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_timeouts.stallSeconds.load());
    // And the whole exchange, redirects included, has a time limit of its own.
    c->easy_setopt(curl, CURLOPT_TIMEOUT, g_timeouts.requestSeconds.load());
    c->easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    c->easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    c->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    c->easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    c->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    c->easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    // Progress calls are off by default; without this OnProgress would not run and cancel would
    // have no effect.
    c->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // GET and HEAD have options of their own only when there is no body. The rest goes below: a
    // PUT with a body becomes a POST transfer renamed "PUT", while a DELETE without one only gets
    // its name changed.
    if (std::strcmp(call.method, "GET") == 0 && call.body == nullptr) {
        c->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (std::strcmp(call.method, "HEAD") == 0 && call.body == nullptr) {
        c->easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (std::strcmp(call.method, "POST") != 0) c->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method);
        if (call.body != nullptr || std::strcmp(call.method, "POST") == 0) {
            c->easy_setopt(curl, CURLOPT_POST, 1L);
            // libcurl keeps the pointer and does not copy, so the body must stay unchanged during
            // the call. The empty string gives a bodyless POST zero bytes to send, where a null
            // pointer would make libcurl turn to its read callback.
            c->easy_setopt(curl, CURLOPT_POSTFIELDS,
                           call.body != nullptr ? reinterpret_cast<const char*>(call.body) : "");
            // The explicit size lets the body hold zero bytes; otherwise libcurl would measure it
            // with strlen.
            c->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(call.body != nullptr ? call.bodyLength : 0));
            // The body goes at once, without waiting for a "100 Continue".
            headerList = c->slist_append(headerList, "Expect:");
        }
    }
    if (headerList != nullptr) c->easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    const CURLcode code = c->easy_perform(curl);
    const long status = ResponseStatus(c, curl);
    // This also runs after a failure: a transfer that broke off after its status line is announced
    // and still returns an error.
    if (status > 0) exchange.Announce();  // a response without a body
    if (code != CURLE_OK)
        error = std::string("HttpSendRequest: ") + c->easy_strerror(code);
    else if (status <= 0)
        error = "HttpSendRequest: the response has no status line";  // not a response at all
    // The list and the address were only lent to the handle, so they are freed here, after the
    // transfer has ended.
    c->slist_free_all(headerList);
    c->easy_cleanup(curl);
    c->url_cleanup(address);
    return error;
}
