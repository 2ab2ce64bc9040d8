// Threads of the process.
#include "platform/os/OS_Thread.h"

#include <utility>

COSThread::COSThread(std::function<void()> body) : m_thread(std::move(body)) {}

// Throws std::system_error when the thread isn't joinable, for example when joined twice, detached
// or default-constructed.
void COSThread::join() { m_thread.join(); }

void COSThread::detach() { m_thread.detach(); }

unsigned COSThread::HardwareConcurrency() noexcept { return std::thread::hardware_concurrency(); }
