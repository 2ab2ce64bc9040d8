// The asynchronous request list, its queue operations and the stage.
#include "world/async/Async_Requests.h"

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer_Table.h"
#include "foundation/MemoryManager.h"
#include "world/async/Async_Inbox.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Visit.h"

namespace {

SAsyncRequests& Requests() { return Game().async; }

AsyncDrainFn g_drains[ASYNC_SOURCE_COUNT] = {};

// The thread that runs static initialisation is the main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();

// Made once and never destroyed: a native library's thread may still push
// while the process ends (the inbox refuses once closed).
CAsyncInbox& Inbox() {
    static CAsyncInbox& inbox = *new CAsyncInbox();
    return inbox;
}

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC_RAW(n));
    std::memcpy(copy, text, n);
    return copy;
}

// The user data of a queued map event. The map is handed to the stage when
// the event is processed; until then the record owns it. The inbox room its
// item held stays held until the event is done and the map freed.
struct SMapEvent {
    int32_t mapId;
    int32_t subtype;
    int32_t bufferId;
    SAsyncInboxRoom held;
};

// Called by Finish. Setting the stored id to -1 passes the map on, so CleanupMapEvent does not
// destroy what Finish has already released.
int32_t ProcessMapEvent(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId) {
    auto* e = static_cast<SMapEvent*>(userData);
    *mapId = e->mapId;
    e->mapId = -1;
    return e->subtype;
}

// Runs from Finish after the event, or from Async_FreeRequests with no event at all. The inbox
// room goes back at this point, so a producer's bound covers the map for as long as it exists.
void CleanupMapEvent(HTTP_REQ_CONTEXT* record) {
    auto* e = static_cast<SMapEvent*>(record->m_pUserData);
    if (e == nullptr) return;
    if (e->mapId >= 0) DS_DestroyMap(e->mapId);  // never handed over (dropped at shut-down)
    if (e->bufferId >= 0) Buffer_Delete(e->bufferId);
    Inbox().Give(e->held.items, e->held.bytes);
    delete e;
    record->m_pUserData = nullptr;
}

// The constructor links the record into the list, so the pointer need not be kept. The state is
// finished from the start, as there is no transfer to wait for.
void QueueOnMainThread(int32_t mapId, int32_t bufferId, int32_t subtype, SAsyncInboxRoom held = {}) {
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessMapEvent, CleanupMapEvent,
                                        new SMapEvent{mapId, subtype, bufferId, held});
    record->m_State.store(ASYNC_STATE_FINISHED);
}

bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }

// The item's pairs are freed once its map is made: a map and the pairs it
// was made of are never both kept past this.
void MakeRecord(SAsyncInboxItem& item) {
    int32_t mapId = item.mapId;
    if (mapId < 0) {
        std::vector<SDSPair> pairs;
        pairs.reserve(item.pairs.size());
        // These entries borrow the item's strings, so item.pairs must outlive the call that builds
        // the map.
        for (const SAsyncInboxPair& p : item.pairs)
            pairs.push_back({p.key.c_str(), p.real, p.isText ? p.text.c_str() : nullptr});
        mapId = DS_CreateMapFromPairArray(static_cast<int32_t>(pairs.size()), pairs.data());
    }
    // Swapping with an empty vector also releases the capacity, which clear() may keep.
    std::vector<SAsyncInboxPair>().swap(item.pairs);
    QueueOnMainThread(mapId, item.bufferId, item.subtype, item.held);
}

// The oldest waiting items, at most one stage's share.
void DrainInbox() {
    for (SAsyncInboxItem& item : Inbox().Take(kAsyncInboxPerStage)) MakeRecord(item);
}

// Destroys an event's map once the event has run.
void ReleaseMap(int32_t mapId) {
    if (mapId >= 0) DS_Map_DestroyId(mapId);
}

void Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
    if (previous != nullptr)
        previous->m_pNext = record->m_pNext;
    else
        Requests().head = record->m_pNext;
}

void FireProgress(HTTP_REQ_CONTEXT* record) {
    if (record->m_ProgressPass == Requests().pass) return;  // once per stage
    // Stamped before the event fires: Run_AsyncEvents restarts at the head after a finished record
    // and would otherwise report progress again in this pass.
    record->m_ProgressPass = Requests().pass;
    if (record->m_pProcess == nullptr) return;
    const int32_t map = HTTP_ProgressMap(record);
    Run_AsyncEvent(ASYNC_EVENT_HTTP, map);
    ReleaseMap(map);
}

// The record leaves the list first, because the callback or the event may put new records at the
// head and make previous out of date. The cleanup comes before the delete because it still reads
// the record's user data.
void Finish(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
    Unlink(record, previous);
    int32_t map = -1;
    if (record->m_pProcess != nullptr) {
        const int32_t subtype = record->m_pProcess(record, record->m_pUserData, &map);
        // A result under 60 fires no event, yet the map is released and the cleanup still runs.
        if (subtype >= 60) Run_AsyncEvent(subtype, map);
    }
    ReleaseMap(map);
    if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
    delete record;
}

}  // namespace

// A record puts itself at the head, so a walk meets the newest first. The list has no lock, so
// records are made on the main thread, and events from other threads go through the inbox.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* name, int32_t bufferSize, AsyncProcessFn process, AsyncRecordFn cleanup,
                                   void* userData)
    : m_pNext(Requests().head),
      m_pProcess(process),
      m_pCleanup(cleanup),
      m_pUserData(userData),
      m_pName(CopyText(name)),
      m_Id(Requests().nextId++),
      m_BufferSize(bufferSize > 0 ? bufferSize : 0) {
    if (m_BufferSize > 0) {
        m_pData = static_cast<uint8_t*>(MEM_ALLOC_RAW(static_cast<size_t>(m_BufferSize)));
        std::memset(m_pData, 0xFF, static_cast<size_t>(m_BufferSize));
    }
    Requests().head = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MEM_FREE(m_pData);
    MEM_FREE(m_pName);
    if (m_HeaderMap >= 0) DS_Map_DestroyId(m_HeaderMap);
}

// Fills a map from lines of "name: value", replacing the map of an earlier call. Null text leaves
// the earlier map in place.
void HTTP_REQ_CONTEXT::ParseHeaders(const char* text) {
    if (text == nullptr) return;
    if (m_HeaderMap >= 0) DS_Map_DestroyId(m_HeaderMap);
    auto* map = new CDS_Map();
    m_HeaderMap = DS_Map_Register(map);
    const char* p = text;
    while (*p != '\0') {
        const size_t n = std::strcspn(p, "\r\n");
        const std::string line(p, n);
        p += n;
        while (*p == '\r' || *p == '\n') ++p;
        // In "Content-Type: text/html" the separator is at 12 and the value starts at 14. A status
        // line such as "HTTP/1.1 200 OK" has none and is skipped.
        const size_t sep = line.find(": ");
        if (sep == std::string::npos) continue;
        map->AddKeyValue(line.substr(0, sep).c_str(), 0, line.c_str() + sep + 2);
    }
}

HTTP_REQ_CONTEXT* Async_RequestListHead() { return Requests().head; }
int32_t Async_NextRequestId() { return Requests().nextId; }
// Draws from the counter the records use, so the two do not share an id.
int32_t Async_TakeRequestId() { return Requests().nextId++; }

// On the main thread the record is made directly, past any waiting items; elsewhere the item goes
// to the inbox, as the request list has no lock.
void Async_QueueMapBufferEvent(int32_t mapId, int32_t bufferId, int32_t subtype) {
    if (OnMainThread()) {
        QueueOnMainThread(mapId, bufferId, subtype);
        return;
    }
    SAsyncInboxItem item;
    item.subtype = subtype;
    item.mapId = mapId;
    item.bufferId = bufferId;
    Inbox().Push(std::move(item));  // refused once closed: the process is ending
}

void Async_QueueMapEvent(int32_t mapId, int32_t subtype) { Async_QueueMapBufferEvent(mapId, -1, subtype); }
bool Async_OnMainThread() { return OnMainThread(); }

// Copies the keys and texts, so the caller's arrays may go once this returns. A null key becomes
// an empty one, and a null text marks the pair as a real.
void Async_QueuePairsEvent(int32_t subtype, const SAsyncPair* pairs, int32_t count) {
    SAsyncInboxItem item;
    item.subtype = subtype;
    for (int32_t i = 0; i < count; ++i) {
        SAsyncInboxPair p;
        p.key = pairs[i].key != nullptr ? pairs[i].key : "";
        p.real = pairs[i].real;
        p.isText = pairs[i].text != nullptr;
        if (p.isText) p.text = pairs[i].text;
        item.pairs.push_back(std::move(p));
    }
    Async_QueueInboxItem(std::move(item));
}

// On a closed inbox the main thread also goes through Push, which refuses the item and gives back
// its held room.
bool Async_QueueInboxItem(SAsyncInboxItem item) {
    // On the main thread the record is made at once unless older items wait.
    if (OnMainThread() && Inbox().Size() == 0 && !Inbox().Closed()) {
        MakeRecord(item);
        return true;
    }
    return Inbox().Push(std::move(item));
}

CAsyncInbox& Async_Inbox() { return Inbox(); }

bool Async_SubtypeFires(int32_t subtype) {
    // Accepts 60 to 64, 67 and 69 to 75; 65, 66 and 68 fall in the gaps and run nothing.
    return (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
}

void Run_AsyncEvent(int32_t subtype, int32_t mapId) {
    if (Async_SubtypeFires(subtype)) Async_PerformEvent(subtype, SAsyncPayload{mapId, -1});
}

void Async_PerformEvent(int32_t subtype, SAsyncPayload payload) {
    CGame& game = Game();
    // Saved and put back because a handler may perform another asynchronous event, after which the
    // rest of the outer event must see its own payload again.
    const SAsyncPayload outer = game.asyncPayload;
    game.asyncPayload = payload;
    Event_VisitListed(EVENT_OTHER, subtype, Event_NewPassStamp(), [&](CGameInstance* instance) {
        PerformEvent(instance, instance, instance->i_objindex, EVENT_OTHER, subtype);
    });
    game.asyncPayload = outer;
}

int32_t HTTP_ProgressMap(HTTP_REQ_CONTEXT* record) {
    int32_t received, contentLength;
    {
        // The lock covers just the two reads, so the numbers belong together and the map is built
        // without holding it.
        std::lock_guard<std::mutex> hold(record->m_Lock);
        received = record->m_Received;
        contentLength = record->m_ContentLength;
    }
    const SDSPair pairs[] = {
        {"id", static_cast<double>(record->m_Id), nullptr},
        {"status", 1, nullptr},
        {"url", 0, record->m_pName != nullptr ? record->m_pName : ""},
        {"contentLength", static_cast<double>(contentLength), nullptr},
        {"sizeDownloaded", static_cast<double>(received), nullptr},
    };
    return DS_CreateMapFromPairArray(5, pairs);
}

// Runs one asynchronous stage. The inbox and the source drains come before the walk, so records
// they make are visited in the same stage.
void Run_AsyncEvents() {
    ++Requests().pass;
    DrainInbox();
    for (AsyncDrainFn drain : g_drains)
        if (drain != nullptr) drain();

    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* record = Requests().head;
    while (record != nullptr) {
        if (record->m_Active == 0) {
            previous = record;
            record = record->m_pNext;
            continue;
        }
        if (record->m_pPreCallback != nullptr) record->m_pPreCallback(record);
        // Loaded after the pre-callback, so a state it sets counts at once, and loaded once, so
        // both tests below see the same value.
        const int32_t state = record->m_State.load();
        if (state == ASYNC_STATE_FINISHED) {
            Finish(record, previous);
            // Records queued meanwhile are visited in this same pass.
            previous = nullptr;
            // Restarting is also needed because the event may have changed the list around the
            // freed record.
            record = Requests().head;
            continue;
        }
        if (state == ASYNC_STATE_RECEIVING) FireProgress(record);
        previous = record;
        record = record->m_pNext;
    }
}

// Drops waiting items and listed records without firing an event; the cleanup callback still frees
// what a record's user data owns.
void Async_FreeRequests() {
    for (const SAsyncInboxItem& item : Inbox().TakeAll()) {
        if (item.mapId >= 0) DS_DestroyMap(item.mapId);
        if (item.bufferId >= 0) Buffer_Delete(item.bufferId);
        Inbox().Give(item.held.items, item.held.bytes);
    }
    while (Requests().head != nullptr) {
        HTTP_REQ_CONTEXT* record = Requests().head;
        Requests().head = record->m_pNext;
        if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
        delete record;
    }
}

// Answers the drain it replaces, so a caller can put it back; null removes one. An out-of-range
// source changes nothing and answers null.
AsyncDrainFn Async_SetSourceDrain(EAsyncSource source, AsyncDrainFn drain) {
    if (source < 0 || source >= ASYNC_SOURCE_COUNT) return nullptr;
    AsyncDrainFn previous = g_drains[source];
    g_drains[source] = drain;
    return previous;
}
