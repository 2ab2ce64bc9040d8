/*
 * Meters the work of walks over nested values: a budget takes the global limit when built, Spend
 * adds units until the limit or a stop request ends it, and Refuse then reports why, once.
 */
#include "value/SValue_Walk.h"

#include <cinttypes>
#include <cstdio>

#include "platform/os/OS_Signals.h"
#include "value/SValue_Reporter.h"

namespace {

uint64_t g_walkLimit = kWalkDefaultLimit;

}  // namespace

CWalkBudget::CWalkBudget() : m_limit(WalkBudget_Limit()) {}

// A caller can lower the global limit for one walk but not raise it.
CWalkBudget::CWalkBudget(uint64_t limit) : m_limit(limit < WalkBudget_Limit() ? limit : WalkBudget_Limit()) {}

bool CWalkBudget::Spend(uint64_t units) {
    // Once stopped, a budget stays stopped and m_used no longer grows.
    if (m_stop != EWalkStop::None) return false;
    m_used += units;
    // Reaching the limit exactly still passes: with a limit of 100, 100 units succeed and one more
    // stops the walk.
    if (m_used > m_limit) {
        m_stop = EWalkStop::Limit;
    } else if (m_used >= m_nextStopCheck) {
        // Only a long walk looks at stop requests: a short one (a number's
        // text while the game ends) finishes as ever.
        m_nextStopCheck = m_used + kWalkStopCheckUnits;
        if (OS_StopRequested()) m_stop = EWalkStop::Stop;
    }
    return m_stop == EWalkStop::None;
}

void CWalkBudget::Refuse(const char* what) {
    // Does nothing while the budget still runs or after its first report.
    if (m_reported || m_stop == EWalkStop::None) return;
    m_reported = true;
    if (what == nullptr) what = g_ValueReporter->BuiltinName();
    char message[512];
    if (m_stop == EWalkStop::Stop)
        std::snprintf(message, sizeof message, "%s: refused: the game was asked to stop while it ran", what);
    else
        std::snprintf(message, sizeof message,
                      "%s: refused: the nested values take more than %" PRIu64 " units of work (%" PRIu64
                      " an element, 1 a byte written); a child held many times "
                      "counts each time",
                      what, m_limit, kWalkElementCost);
    g_ValueReporter->Refusal(message);
}

uint64_t WalkBudget_Limit() { return g_walkLimit; }

uint64_t WalkBudget_SetLimit(uint64_t units) {
    const uint64_t previous = g_walkLimit;
    g_walkLimit = units;
    return previous;
}
