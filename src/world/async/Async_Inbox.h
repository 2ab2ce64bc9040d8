// The locked inbox of asynchronous events: the one place where a thread other
// than the main thread (an extension's callback, an HTTP worker) hands an
// event to the game. Items wait here until the main thread takes them, in
// the order pushed, at the start of the asynchronous stage and turns each
// into a request record.
//
// A producer that other code drives without bound (a native library's
// threads) holds room here for what it keeps on the way (a map it fills)
// and for its items once pushed, until the main thread is done with them
// (the event made of an item has run and its map is freed): the room held
// is bounded by count and by bytes, and a hold past the bound is refused. Items that other producers
// push are counted by nobody. Once closed (the process is ending), every
// push and hold is refused; nothing here is freed while another thread may
// still call in, so the owner keeps the inbox for the process's life.
//
// Only the standard library is used here, so the inbox can be built on its
// own under the thread sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One key of an event map that the main thread builds: a text value when
// isText, else the real.
struct SAsyncInboxPair {
    std::string key;
    double real = 0;
    bool isText = false;
    std::string text;
};

// An amount of held room: items and bytes.
struct SAsyncInboxRoom {
    size_t items = 0;
    size_t bytes = 0;
};

struct SAsyncInboxItem {
    int32_t subtype = 0;
    int32_t mapId = -1;     // an existing map handed over; -1: build one from pairs
    int32_t bufferId = -1;  // a buffer deleted after the event; -1 none
    std::vector<SAsyncInboxPair> pairs;
    SAsyncInboxRoom held;  // room held for the item, given back (Give) by whoever is done with it
};

// The room a pair takes in the bound: its texts and a fixed share.
size_t AsyncInbox_PairBytes(const std::string& key, const std::string& text);
constexpr size_t kAsyncInboxItemBytes = 64;

class CAsyncInbox {
public:
    explicit CAsyncInbox(SAsyncInboxRoom bound = SAsyncInboxRoom{65536, size_t(64) << 20}) : m_bound(bound) {}

    // Any thread. False once closed: the item is dropped (its held room given
    // back); the caller still owns any map or buffer the item names.
    bool Push(SAsyncInboxItem item);
    // Holds room for items and bytes on their way here; false (nothing held)
    // when the room held would pass the bound, or once closed.
    bool Hold(size_t items, size_t bytes);
    void Give(size_t items, size_t bytes);
    // Up to `most` waiting items, the oldest first; the rest stay in order.
    // Their held room stays held: the taker gives it back once done.
    std::vector<SAsyncInboxItem> Take(size_t most);
    std::vector<SAsyncInboxItem> TakeAll() { return Take(SIZE_MAX); }
    size_t Size();
    SAsyncInboxRoom Held();
    SAsyncInboxRoom Bound();
    // Sets the bound, answering the one before (tests).
    SAsyncInboxRoom SetBound(SAsyncInboxRoom bound);

    // Refuses every push and hold from now on (the process is ending); Open
    // takes them again (tests).
    void Close();
    void Open();
    bool Closed();

private:
    std::mutex m_lock;
    std::vector<SAsyncInboxItem> m_items;
    size_t m_first = 0;  // items before it were taken
    SAsyncInboxRoom m_held;
    SAsyncInboxRoom m_bound;
    bool m_closed = false;
};
