// One blocking HTTP exchange over libcurl, for the request threads of the
// world layer. Only http:// and https:// addresses are fetched (redirects
// too); certificates are verified.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct SHttpCall {
    const char* url = "";
    const char* method = "GET";
    const char* headers = nullptr;  // "Name: value\r\n" lines, or null
    const uint8_t* body = nullptr;  // null: no body
    size_t bodyLength = 0;
    const std::atomic<bool>* cancel = nullptr;  // true aborts the transfer
    long maxRedirects = 10;                     // 0: a redirect is the response
};

// What the exchange reports while it runs (on the calling thread).
class IHttpReceiver {
public:
    virtual ~IHttpReceiver() = default;
    // Once, before the first body bytes (or at the end when there are none;
    // never when no response came):
    // the status, the raw header lines of the final response, and the
    // announced body length (-1 when unknown).
    virtual void OnResponse(int32_t status, const std::string& headers, int64_t contentLength) = 0;
    // False aborts the transfer.
    virtual bool OnBody(const uint8_t* bytes, size_t count) = 0;
};

// True when the address starts with "http://" or "https://" (case-sensitive).
bool Http_IsWebAddress(const char* url);

// Runs the exchange to its end. Returns "" on success, else a line telling
// what failed ("<step>: <reason>").
std::string Http_Perform(const SHttpCall& call, IHttpReceiver& receiver);

// A transfer during which nothing arrives for this many seconds fails (a
// server that stays silent must not hold a request thread forever); 60 by
// default. Answers the previous value (tests shorten it).
long Http_SetStallTimeout(long seconds);

// A transfer that has not ended this many seconds after it began fails,
// however steadily bytes trickle in (a server that sends a byte a second
// must not hold a request thread for hours); 120 by default. Answers the
// previous value (tests shorten it).
long Http_SetRequestTimeout(long seconds);
