// The locked inbox of asynchronous events.
#include "world/async/Async_Inbox.h"

#include <utility>

void CAsyncInbox::Push(SAsyncInboxItem item) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_items.push_back(std::move(item));
}

std::vector<SAsyncInboxItem> CAsyncInbox::TakeAll() {
    std::vector<SAsyncInboxItem> taken;
    std::lock_guard<std::mutex> hold(m_lock);
    taken.swap(m_items);
    return taken;
}

size_t CAsyncInbox::Size() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.size();
}
