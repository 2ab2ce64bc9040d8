// HTTP requests of game code: each is a record on the asynchronous request
// list, worked by a thread of its own (at most eight at a time; the others
// wait in the list and start oldest first). The thread fills a job of its
// own; the asynchronous stage copies its progress into the record, and when
// the thread has ended the record gets the status, the response headers (as
// a ds_map) and the body and is delivered through its process callback.
// A record holds no receive block until its body has arrived, so waiting
// requests cost little; still, at most kHttpMaxPending wait or run at once,
// and a request past that fails at once (its event follows in the next
// stage). A failed request reports the HTTP status 0, whatever the server
// had said: a failure never looks like a success.
// Main thread only.
#pragma once

#include <cstdint>

#include "world/async/Async_Requests.h"

// The states of an HTTP record besides those the stage acts on.
enum EHttpRequestState : int32_t {
    HTTP_STATE_STARTED = 1,
    HTTP_STATE_SENT = 5,
    HTTP_STATE_SENT_POST = 6,
    HTTP_STATE_WAITING_POST = 8,
    HTTP_STATE_WAITING_GET = 9,
    HTTP_STATE_WAITING_FULL = 10,
};

constexpr int32_t kHttpMaxThreads = 8;
constexpr int32_t kHttpMaxPending = 1000;

// The most requests that wait or run at once (kHttpMaxPending); answers the
// previous limit (tests lower it).
int32_t LoadSave_HttpSetPendingLimit(int32_t limit);

// Each makes the record (its id is the request counter's value before the
// call) and starts its thread: true when started (or failed at once, past
// the limit of pending requests), false when it waits for a free thread.
bool LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData);
// The text goes as a form body ("Content-Type: application/x-www-form-urlencoded").
bool LoadSave_HttpPost(const char* url, const char* form, AsyncProcessFn process, AsyncRecordFn cleanup,
                       void* userData);
// Any method, the header text ("Name: value\r\n" lines, or null) and a body
// of bodyLength bytes (none when body is null).
bool LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                          int64_t bodyLength, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData);

// The drain of the asynchronous stage: marks the records of ended threads
// done (state 7) and starts waiting requests on the freed threads.
void LoadSave_HttpReapThreads();
// The number of request threads not yet reaped.
int32_t LoadSave_HttpThreadCount();
// Cancels every running transfer and waits for the threads (the program's end).
void LoadSave_HttpShutdown();
