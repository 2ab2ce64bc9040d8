// The locked inbox of asynchronous events.
#include "world/async/Async_Inbox.h"

#include <algorithm>
#include <iterator>
#include <utility>

size_t AsyncInbox_PairBytes(const std::string& key, const std::string& text) {
    return sizeof(SAsyncInboxPair) + key.size() + text.size();
}

bool CAsyncInbox::Push(SAsyncInboxItem item) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) {
        // The item's room is given back inline, since Give would lock m_lock again and one thread
        // cannot take a std::mutex twice. The std::min keeps the unsigned counters from wrapping
        // below 0.
        m_held.items -= std::min(m_held.items, item.held.items);
        m_held.bytes -= std::min(m_held.bytes, item.held.bytes);
        return false;
    }
    m_items.push_back(std::move(item));
    return true;
}

bool CAsyncInbox::Hold(size_t items, size_t bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) return false;
    // Compares with the room left instead of adding, so a huge request cannot overflow: bound 100
    // and held 90 leave 10, and 11 is refused. If SetBound drops the bound under what is held, the
    // room left is 0. Both tests come before the additions, so a refusal holds nothing.
    if (items > m_bound.items - std::min(m_bound.items, m_held.items)) return false;
    if (bytes > m_bound.bytes - std::min(m_bound.bytes, m_held.bytes)) return false;
    m_held.items += items;
    m_held.bytes += bytes;
    return true;
}

void CAsyncInbox::Give(size_t items, size_t bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_held.items -= std::min(m_held.items, items);
    m_held.bytes -= std::min(m_held.bytes, bytes);
}

std::vector<SAsyncInboxItem> CAsyncInbox::Take(size_t most) {
    std::vector<SAsyncInboxItem> taken;
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t waiting = m_items.size() - m_first;
    // Hands over the whole vector without moving items one by one. It needs m_first at 0, or items
    // already taken would be returned again.
    if (most >= waiting && m_first == 0) {
        taken.swap(m_items);
    } else {
        const size_t n = std::min(most, waiting);
        const auto from = m_items.begin() + std::ptrdiff_t(m_first);
        taken.assign(std::make_move_iterator(from), std::make_move_iterator(from + std::ptrdiff_t(n)));
        m_first += n;
        // The taken front is dropped once it outweighs what still waits.
        if (m_first == m_items.size()) {
            m_items.clear();
            m_first = 0;
        } else if (m_first >= m_items.size() - m_first) {
            // With 10 items, Take(4) leaves m_first at 4 and 6 waiting, so nothing is erased; a
            // following Take(2) makes that 6 and 4, and the front goes. An erase thus moves no
            // more items than were taken.
            m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_first));
            m_first = 0;
        }
    }
    return taken;
}

size_t CAsyncInbox::Size() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.size() - m_first;
}

SAsyncInboxRoom CAsyncInbox::Held() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_held;
}

SAsyncInboxRoom CAsyncInbox::Bound() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bound;
}

SAsyncInboxRoom CAsyncInbox::SetBound(SAsyncInboxRoom bound) {
    std::lock_guard<std::mutex> hold(m_lock);
    const SAsyncInboxRoom before = m_bound;
    m_bound = bound;
    return before;
}

void CAsyncInbox::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Items already waiting stay and can still be taken.
    m_closed = true;
}

void CAsyncInbox::Open() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = false;
}

bool CAsyncInbox::Closed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
}
