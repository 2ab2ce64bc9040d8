// Fixtures of the walk budget (value/SValue_Walk.h): values whose arrays
// hold one child many times, a lowered limit for a test's span, and a value
// reporter that records refusals.
#pragma once

#include <string>
#include <vector>

#include "value/SValue.h"
#include "value/SValueArray.h"
#include "value/SValue_Reporter.h"
#include "value/SValue_Walk.h"

namespace walktest {

// An array of `depth` levels, each holding the level below twice, over a
// text: one block a level, 2^depth paths through them.
inline SValue SharedChildren(int depth, const char* leaf = "leaf") {
    SValue child = SValue_Undefined();
    SValue_SetString(&child, leaf);
    for (int d = 0; d < depth; ++d) {
        SValue parent;
        parent.arr = SValueArray_New(nullptr);
        parent.kind = VALUE_ARRAY;
        SValueArray_EnsureRow(parent.arr, 0, 2);
        SValue_Copy(&parent.arr->rows[0].elements[0], &child);
        SValue_Copy(&parent.arr->rows[0].elements[1], &child);
        SValue_Free(&child);
        child = parent;
    }
    return child;
}

// Lowers the limit of every walk for the guard's span.
class CWalkLimit {
public:
    explicit CWalkLimit(uint64_t units) : m_saved(WalkBudget_SetLimit(units)) {}
    ~CWalkLimit() { WalkBudget_SetLimit(m_saved); }
    CWalkLimit(const CWalkLimit&) = delete;
    CWalkLimit& operator=(const CWalkLimit&) = delete;

private:
    uint64_t m_saved;
};

// Records the refusals values report (and their fatal errors).
class CRefusals : public IValueReporter {
public:
    CRefusals() : m_saved(g_ValueReporter.Install(this)) {}
    ~CRefusals() override { g_ValueReporter.Install(m_saved); }
    void Error(const char* message) override { errors.push_back(message); }
    void Refusal(const char* message) override { refusals.push_back(message); }
    std::vector<std::string> errors;
    std::vector<std::string> refusals;

private:
    IValueReporter* m_saved;
};

}  // namespace walktest
