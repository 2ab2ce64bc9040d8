// An event's code (`CEvent`): read from an event entry of the data file,
// compiled for games that carry source, and run for an instance. Object
// types and timeline moments hold them.
#pragma once

#include <cstdint>

#include "gamedata/TimeLine_Class.h"

class CCode;
class CDataView;
class CGameInstance;

// Event types: the first index of an object's event table.
enum EEventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_UNNAMED = 11,
};
// The event type a timeline moment runs under.
constexpr int32_t kEventTypeTimeline = 100000;

// Other-event subtypes the world fires itself.
enum EOtherEvent : int32_t {
    OTHER_OUTSIDE_ROOM = 0,
    OTHER_INTERSECT_BOUNDARY = 1,
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_NO_MORE_LIVES = 6,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_NO_MORE_HEALTH = 9,
    OTHER_USER_0 = 10,  // user event n is subtype 10 + n
};

// The action's "relative" flag that argument_relative reads is the game's
// actionRelative (world/run/Game.h); cleared while an event runs and restored
// afterwards.

// Lets the timelines read, compile and free their moments' events.
void Event_Install();

class CEvent : public CMomentCode {
public:
    CEvent() = default;
    ~CEvent() override;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Reads an event entry at a file offset: the subtype word, then the
    // action list (a count and the offsets of 64-byte action records, of
    // which the first holds the code). False (failure recorded in the view)
    // when anything lies outside the file or names no code entry. Reading
    // into an event that has code replaces it.
    bool LoadFromChunk(CDataView& view, uint32_t entryOffset, bool hasBytecode);
    // Compiles source code under the name "Object.<object>.<event>.<action>"
    // of the current event; games with bytecode have nothing to compile.
    bool Compile();
    // Runs the code for self and other; false when the run failed (reported).
    bool Execute(CGameInstance* self, CGameInstance* other);
    // Makes the event absent (object_event_clear). The compiled code stays
    // until the event is destroyed: an instance may be running it now.
    void Clear();

    // Present while it has a code text (the empty text for bytecode).
    bool IsPresent() const { return m_pCodeText != nullptr; }

    CCode* m_pCode = nullptr;           // owned
    const char* m_pCodeText = nullptr;  // inside the loaded game data
};

// The event of a timeline moment (every event moment's code is one; null stays null).
inline CEvent* Event_OfMoment(CMomentCode* code) { return static_cast<CEvent*>(code); }
inline const CEvent* Event_OfMoment(const CMomentCode* code) { return static_cast<const CEvent*>(code); }
