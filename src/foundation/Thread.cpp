/*
 * Runs an entry function on a std::thread and reports its end through a status block that both
 * sides own. Stopping is cooperative: RequestStop only sets a flag, which the entry has to poll
 * with IsStopRequested.
 */
#include "foundation/Thread.h"

#include <chrono>
#include <system_error>

CThread::CThread() : m_lock(new CMutex("TermMutex")) {}

CThread::~CThread() {
    // A thread nobody waited for is let go; it must not touch this object.
    if (m_handle.joinable()) m_handle.detach();
    delete m_lock;
}

bool CThread::Start(Entry entry, void* userData) {
    m_entry = entry;
    m_userData = userData;
    // Set before the thread exists, so a quick entry's false is not overwritten.
    m_status->running = true;
    try {
        m_handle = std::thread([this, entry, status = m_status] {
            // The exit code is stored before running is cleared, so whoever sees the thread ended
            // reads the final code.
            status->exitCode = entry(this);
            status->running = false;
        });
    } catch (const std::system_error& e) {
        m_lastError = static_cast<uint32_t>(e.code().value());
        m_status->running = false;
        return false;
    }
    return true;
}

void CThread::RequestStop() {
    m_lock->Lock();
    m_terminate = true;
    m_lock->Unlock();
}

bool CThread::IsStopRequested() {
    m_lock->Lock();
    const bool stop = m_terminate;
    m_lock->Unlock();
    return stop;
}

void CThread::Wait() {
    // A thread cannot join itself, so a call from the worker returns at once.
    if (m_handle.joinable() && m_handle.get_id() != std::this_thread::get_id()) m_handle.join();
}

void CThread::Sleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
