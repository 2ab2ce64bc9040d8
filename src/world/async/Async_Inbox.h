// The locked inbox of asynchronous events: the one place where a thread other
// than the main thread (an extension's callback, an HTTP worker) hands an
// event to the game. Items wait here until the main thread takes them all at
// the start of the asynchronous stage and turns each into a request record.
//
// Only the standard library is used here, so the inbox can be built on its
// own under the thread sanitizer.
#pragma once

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

struct SAsyncInboxItem {
    int32_t subtype = 0;
    int32_t mapId = -1;     // an existing map handed over; -1: build one from pairs
    int32_t bufferId = -1;  // a buffer deleted after the event; -1 none
    std::vector<SAsyncInboxPair> pairs;
};

class CAsyncInbox {
public:
    // Any thread.
    void Push(SAsyncInboxItem item);
    // Every waiting item, in the order pushed; the inbox is empty after.
    std::vector<SAsyncInboxItem> TakeAll();
    size_t Size();

private:
    std::mutex m_lock;
    std::vector<SAsyncInboxItem> m_items;
};
