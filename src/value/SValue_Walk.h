// The bound on the work of one walk over nested containers.
//
// A container may hold one child many times: an array (or a ds_list) that
// holds the same child twice at each of 40 levels is 40 blocks, yet 2^40
// paths lead through them. A walk that follows every path (writing a text
// form, JSON, a container's text, a saved game) is therefore bounded by the
// work it does, not by depth. Each walk spends from one budget: every
// element it visits costs the size of a value (kWalkElementCost units) and
// every byte of a text held in a container one unit (a plain text, the
// value a walk was given, costs nothing: it cannot multiply). Past the
// limit the budget is spent, the
// walk stops, and its caller refuses the request with Refuse (a clear,
// non-fatal error of game code; the game goes on). A long walk also stops
// once the process is asked to stop (SIGINT, SIGTERM), so it never keeps the
// process alive; it looks at the request every kWalkStopCheckUnits.
//
// One budget serves a whole request: a game_save passes its budget to every
// variable it writes. A walk given no budget makes its own.
#pragma once

#include <cstdint>

// The units one element visited costs.
constexpr uint64_t kWalkElementCost = 16;

// A walk looks at stop requests each time it has spent this much more.
constexpr uint64_t kWalkStopCheckUnits = uint64_t{1} << 20;

// The limit of a walk, in units: 128 MiB of text, or 8 Mi elements.
constexpr uint64_t kWalkDefaultLimit = uint64_t{1} << 27;

enum class EWalkStop {
    None,
    Limit,  // the walk passed its limit
    Stop,   // the process was asked to stop
};

class CWalkBudget {
public:
    // A budget of the current limit (WalkBudget_Limit), or of a smaller one
    // of the caller's (a display form).
    CWalkBudget();
    explicit CWalkBudget(uint64_t limit);

    // Spends the cost of one element visited / of bytes written; false once
    // the walk must stop (and from then on).
    bool Element() { return Spend(kWalkElementCost); }
    bool Bytes(uint64_t count) { return Spend(count); }
    // Spends the bytes of a text the walk writes: a text held in a container
    // spends them, a plain text (the value the walk was given) costs nothing.
    // The budget bounds what nesting multiplies; a plain text is written
    // once, and is no larger than the texts the game can make.
    bool Text(uint64_t length, bool nested) { return nested ? Bytes(length) : !Spent(); }
    bool Spend(uint64_t units);

    bool Spent() const { return m_stop != EWalkStop::None; }
    EWalkStop Reason() const { return m_stop; }
    uint64_t Used() const { return m_used; }

    // Reports the refusal of the request that walked (once per budget):
    // "<what>: refused: ..." as a non-fatal error of game code, naming why.
    // Null `what` names the running builtin.
    void Refuse(const char* what = nullptr);

private:
    uint64_t m_used = 0;
    uint64_t m_limit;
    uint64_t m_nextStopCheck = kWalkStopCheckUnits;
    EWalkStop m_stop = EWalkStop::None;
    bool m_reported = false;
};

// The limit every new budget takes (kWalkDefaultLimit at start). Tests lower
// it; the setter answers the previous limit.
uint64_t WalkBudget_Limit();
uint64_t WalkBudget_SetLimit(uint64_t units);
