// One spare piece of scratch memory that the process keeps between uses (the
// compiler's arena block, the bytecode checker's tables): whoever needs
// scratch takes it whole, on any thread, and gives it back afterwards; a
// piece given back while another is kept replaces it, the other is freed.
// The slot is a global, so what it keeps stays reachable, and it is freed
// when the process ends.
#pragma once

#include <atomic>

template <typename T, void (*Release)(T*)>
class TScratchSpare {
public:
    constexpr TScratchSpare() = default;
    ~TScratchSpare() { Release(Take()); }
    TScratchSpare(const TScratchSpare&) = delete;
    TScratchSpare& operator=(const TScratchSpare&) = delete;

    // The kept piece, or null; the slot is empty afterwards.
    T* Take() { return m_kept.exchange(nullptr, std::memory_order_acquire); }
    // Keeps the piece (null keeps nothing), freeing one that was kept.
    void Give(T* piece) { Release(m_kept.exchange(piece, std::memory_order_acq_rel)); }

private:
    std::atomic<T*> m_kept{nullptr};
};
