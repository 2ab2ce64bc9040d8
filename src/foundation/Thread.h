// Worker threads with a stop request guarded by their own lock, and named
// locks. All game logic runs on the main thread; workers are the audio
// streaming threads and the debugger link's service thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A lock between the threads of the process; the name is only a label.
class CMutex {
public:
    explicit CMutex(const char* name) : m_name(name ? name : "") {}
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    bool Lock() {
        m_mutex.lock();
        return true;
    }
    void Unlock() { m_mutex.unlock(); }
    const std::string& Name() const { return m_name; }

private:
    std::mutex m_mutex;
    std::string m_name;
};

class CThread {
public:
    using Entry = int32_t (*)(CThread* thread);

    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts a thread that calls entry(this); false (with the reason kept in
    // LastError) when the system refuses.
    bool Start(Entry entry, void* userData);
    void RequestStop();
    bool IsStopRequested();
    // Waits, without a time-out, for the thread to end (joins it).
    void Wait();
    static void Sleep(int milliseconds);

    bool IsRunning() const { return m_status->running.load(); }
    uint32_t LastError() const { return m_lastError; }
    void* UserData() const { return m_userData; }
    int32_t ExitCode() const { return m_status->exitCode.load(); }

private:
    // What the thread writes when its entry returns; shared with the thread
    // so that a detached thread never writes into a destroyed object.
    struct Status {
        std::atomic<bool> running{false};
        std::atomic<int32_t> exitCode{0};
    };

    std::thread m_handle;
    uint32_t m_lastError = 0;
    bool m_terminate = false;
    std::shared_ptr<Status> m_status = std::make_shared<Status>();
    void* m_userData = nullptr;
    Entry m_entry = nullptr;
    CMutex* m_lock;
};
