// Threads of the process: the one place the other layers start, join or
// detach one (the layer check refuses the standard library's thread calls
// anywhere else).
#pragma once

#include <functional>
#include <thread>

// A thread as std::thread has it (a joinable one must be joined or detached
// before it is destroyed or assigned over), started only through this layer.
class COSThread {
public:
    COSThread() noexcept = default;
    // Starts a thread that runs `body`.
    explicit COSThread(std::function<void()> body);
    COSThread(COSThread&&) noexcept = default;
    COSThread& operator=(COSThread&&) noexcept = default;
    COSThread(const COSThread&) = delete;
    COSThread& operator=(const COSThread&) = delete;
    ~COSThread() = default;

    bool joinable() const noexcept { return m_thread.joinable(); }
    std::thread::id get_id() const noexcept { return m_thread.get_id(); }
    // Waits for the thread to end.
    void join();
    // Lets the thread run on its own.
    void detach();

    // The number of threads the machine runs at once (0 when unknown).
    static unsigned HardwareConcurrency() noexcept;

private:
    std::thread m_thread;
};
