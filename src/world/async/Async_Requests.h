// The asynchronous request list and event queue. Work that finishes outside
// the step (downloads, dialogs, asynchronous saves and loads, audio, gamepad
// discovery, platform services) reaches game code as an asynchronous event:
// the Other event of a subtype from 60 on, run on every instance that has
// it while `async_load` names a ds_map describing the result.
//
// Every piece of such work is an HTTP_REQ_CONTEXT record in one list, newest
// first. The asynchronous stage of the step (Run_AsyncEvents) walks it once:
// a receiving record (state 3) fires an HTTP progress event, a finished one
// (state 7) builds its map through its process callback, fires, frees the
// map, cleans up and is deleted. Other subsystems queue plain events with
// Async_QueueMapEvent.
//
// The list and the id counter belong to the main thread. Other
// threads queue through a locked inbox that the stage drains first; a call
// of the queue functions on another thread goes there by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "world/async/Async_Inbox.h"
#include "world/run/Game.h"

enum EAsyncEventSubtype : int32_t {
    ASYNC_EVENT_IMAGE_LOADED = 60,
    ASYNC_EVENT_SOUND_LOADED = 61,
    ASYNC_EVENT_HTTP = 62,
    ASYNC_EVENT_DIALOG = 63,
    ASYNC_EVENT_IAP = 66,
    ASYNC_EVENT_CLOUD = 67,
    ASYNC_EVENT_NETWORKING = 68,
    ASYNC_EVENT_STEAM = 69,
    ASYNC_EVENT_SOCIAL = 70,
    ASYNC_EVENT_PUSH = 71,
    ASYNC_EVENT_SAVE_LOAD = 72,
    ASYNC_EVENT_AUDIO_RECORDING = 73,
    ASYNC_EVENT_AUDIO_PLAYBACK = 74,
    ASYNC_EVENT_SYSTEM = 75,
};

// The states the stage acts on; the HTTP layer uses the others.
enum EAsyncRequestState : int32_t {
    ASYNC_STATE_RECEIVING = 3,
    ASYNC_STATE_FINISHED = 7,
};

class HTTP_REQ_CONTEXT;
// Builds the event's map (its id into *mapId, -1 before the call) and answers
// the subtype; a subtype below 60 fires nothing.
using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
// Frees what the user data holds, after the event.
using AsyncRecordFn = void (*)(HTTP_REQ_CONTEXT* record);

class HTTP_REQ_CONTEXT {
public:
    // Takes the next id and becomes the head of the list. The data buffer is
    // bufferSize bytes of 0xFF (none for 0). Main thread only.
    HTTP_REQ_CONTEXT(const char* name, int32_t bufferSize, AsyncProcessFn process, AsyncRecordFn cleanup,
                     void* userData);
    // Frees the buffer and the name, and destroys the header map.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Parses a response-header block into a new map (m_HeaderMap): every line
    // holding ": " gives key (before the first ": ") and value (the rest),
    // both strings; the first value of a key stays. Null does nothing.
    void ParseHeaders(const char* text);

    HTTP_REQ_CONTEXT* m_pNext;
    uint8_t m_Active = 1;
    // The state word, the only field a worker may write without the lock.
    std::atomic<int32_t> m_State{1};
    AsyncProcessFn m_pProcess;
    AsyncRecordFn m_pCleanup;
    AsyncRecordFn m_pPreCallback = nullptr;  // run on every pass before the state is looked at
    void* m_pUserData;
    char* m_pName;  // owned copy, may be null
    int32_t m_Id;
    // Written by an HTTP worker while the stage reads them: hold m_Lock.
    int32_t m_HttpStatus = 200;
    int32_t m_HeaderMap = -1;
    uint8_t* m_pData = nullptr;
    int32_t m_BufferSize;
    int32_t m_Received = 0;
    int32_t m_ContentLength = -1;
    std::mutex m_Lock;

    // The stage pass that last fired a progress event for this record.
    uint64_t m_ProgressPass = 0;
};

// The head of the request list (newest record first), and the id the next
// record takes.
HTTP_REQ_CONTEXT* Async_RequestListHead();
int32_t Async_NextRequestId();
// Takes the counter's current value as the id of a request that answers
// later without a record of its own, and advances the counter.
int32_t Async_TakeRequestId();

// Queues a finished event with the map; the map belongs to the queue from
// now on and is destroyed after the event (or when the event is dropped).
// Any thread.
void Async_QueueMapEvent(int32_t mapId, int32_t subtype);
// The same, and the buffer is deleted after the event.
void Async_QueueMapBufferEvent(int32_t mapId, int32_t bufferId, int32_t subtype);
// For threads that must not touch the ds pools: the map is built on the main
// thread from copies of the pairs (a pair with a text is a string value,
// else a real) when the inbox is drained. Any thread.
struct SAsyncPair {
    const char* key;
    double real;
    const char* text;  // null: the real
};
void Async_QueuePairsEvent(int32_t subtype, const SAsyncPair* pairs, int32_t count);
// The inbox that other threads hand their events to. It lives for the
// process (never destroyed); once closed every push is refused. Each stage
// takes at most kAsyncInboxPerStage of its items, the oldest first.
constexpr size_t kAsyncInboxPerStage = 4096;
CAsyncInbox& Async_Inbox();
// Queues an item as the inbox's producers do (any thread): on the main
// thread with nothing older waiting, its record is made at once. False when
// refused (the inbox is closed), the held room given back at once; else the
// room stays held until the item's event has run and its map is freed.
bool Async_QueueInboxItem(SAsyncInboxItem item);
// True on the thread that owns the list (and the ds pools).
bool Async_OnMainThread();

// The asynchronous stage, once per step: the inbox's oldest items (one
// stage's share), then the queues of other
// layers (in-app purchases, push, script callbacks, finished HTTP threads),
// then the walk of the list.
void Run_AsyncEvents();
// Fires the Other event of the subtype on every instance that has it, with
// the map as `async_load`; only subtypes 60 to 64, 67 and 69 to 75 fire.
void Run_AsyncEvent(int32_t subtype, int32_t mapId);
// True for the subtypes Run_AsyncEvent fires.
bool Async_SubtypeFires(int32_t subtype);
// The map of an HTTP progress event: id, status 1, url, contentLength,
// sizeDownloaded.
int32_t HTTP_ProgressMap(HTTP_REQ_CONTEXT* record);

// Deletes every record without firing it (its cleanup runs), and every item
// of the inbox (shut-down and tests). The id counter stays.
void Async_FreeRequests();

// The layers whose own queues the stage drains first, in this order.
enum EAsyncSource : int32_t {
    ASYNC_SOURCE_IAP = 0,           // in-app purchase events
    ASYNC_SOURCE_PUSH,              // push notifications
    ASYNC_SOURCE_SCRIPT_CALLBACKS,  // queued script callbacks
    ASYNC_SOURCE_HTTP_THREADS,      // finished HTTP threads (sets their records to state 7)
    ASYNC_SOURCE_NATIVE_CALLBACKS,  // what native libraries' threads added to maps
    ASYNC_SOURCE_COUNT,
};
using AsyncDrainFn = void (*)();
// Installs a layer's drain (null: none); answers the previous one.
AsyncDrainFn Async_SetSourceDrain(EAsyncSource source, AsyncDrainFn drain);

// Runs an asynchronous event on the instances: for each object in the
// per-event object list of (Other, subtype), each of its instances that is
// neither marked nor deactivated nor newer than a fresh event-pass stamp
// performs the event with itself as self and other. A room change that a
// handler starts stops none of them. Unlike Run_AsyncEvent it runs any
// subtype (the networking and in-app purchase layers deliver their own).
// While the event runs, `async_load` and `iap_data` name the payload's maps
// (the game's asyncPayload); afterwards they name what they named before
// (-1 outside every event), so a delivery nested in another event's code
// leaves that event's maps as they were.
void Async_PerformEvent(int32_t subtype, SAsyncPayload payload);
