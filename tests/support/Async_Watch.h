// Test helper: asynchronous events observed as the world delivers them.
//
// While an AsyncWatch lives, the object table holds one object of its own
// ("__async_watch", at the next free index, 256 at least, so that it takes
// no index that a test's instances name without an object) that handles the Other event of
// every asynchronous subtype (60 to 75) with the code "__async_seen();", and
// one instance of that object exists. Whatever queues or performs an
// asynchronous event then reaches that instance through the world's own
// performer, and the watch's handler runs inside the event's code, while
// async_load (and the in-app purchase map) still name the event's map.
//
// The watch puts back what it changed: the object table's size, the object's
// place in the per-event lists and, when it found the builtin table empty, the
// empty table. In a table that holds other builtins its entry stays, as the
// other test builtins do, until the table's owner empties it; make the watch
// after the fixture has filled the table (code compiled earlier names the
// builtin by its place in the table).
//
// Needs no gtest: the fuzz targets and benches use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "world/async/Async_Requests.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/World_Instance.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/services/Extension_Stages.h"

namespace wftest {

// One delivery, as the running event sees it.
struct SAsyncDelivery {
    int32_t subtype;    // the event's number
    int32_t asyncLoad;  // the map async_load names (-1: none)
    int32_t iapData;    // the map of an in-app purchase event (-1: none)
    int32_t self;       // the id of the instance running the event
};

class AsyncWatch {
public:
    using Handler = std::function<void(const SAsyncDelivery&)>;

    static constexpr int32_t kFirstSubtype = ASYNC_EVENT_IMAGE_LOADED;
    static constexpr int32_t kLastSubtype = ASYNC_EVENT_SYSTEM;
    static constexpr int32_t kInstanceId = 1999999;
    static constexpr int kLowestIndex = 256;
    static constexpr const char* kBuiltin = "__async_seen";

    explicit AsyncWatch(Handler handler) : m_handler(std::move(handler)), m_previous(Current()) {
        m_tableWasEmpty = Code_Function_GetCount() == 0;
        int id = -1;
        if (!Code_Function_Find(kBuiltin, &id)) Code_Function_Add(kBuiltin, Seen, 0);

        m_count = Object_Count();
        m_index = std::max(m_count, kLowestIndex);
        m_object = new CObjectType(m_index);
        m_object->SetName("__async_watch");
        for (int32_t subtype = kFirstSubtype; subtype <= kLastSubtype; ++subtype) {
            auto* event = new CEvent();
            event->m_pCode = CCode::FromSource(kCode, false);
            event->m_pCodeText = kCode;
            if (!event->m_pCode->Compile("Object.__async_watch.Other.0")) {
                std::fprintf(stderr, "AsyncWatch: the watch's code does not compile: %s\n",
                             Code_ErrorState().lastErrorText != nullptr ? Code_ErrorState().lastErrorText : "");
                std::abort();
            }
            m_object->EventSlot(EVENT_OTHER, subtype) = event;
        }
        Object_Register(m_object);
        Object_BuildEventLists();
        m_instance = new CGameInstance(0, 0, kInstanceId, m_index, true);
        Current() = this;
    }

    ~AsyncWatch() {
        Current() = m_previous;
        delete m_instance;  // leaves the object's instance lists
        Object_ForgetInEventLists(m_index);
        Object_Unregister(m_object);
        if (Object_Count() == m_index + 1) Object_SetCount(m_count);
        delete m_object;  // with its events and their code
        if (m_tableWasEmpty) Code_Function_Clear();
    }

    AsyncWatch(const AsyncWatch&) = delete;
    AsyncWatch& operator=(const AsyncWatch&) = delete;

    // The handler's code, compiled by the watch.
    static constexpr const char* kCode = "__async_seen();";

private:
    static AsyncWatch*& Current() {
        static AsyncWatch* current = nullptr;
        return current;
    }

    // The test builtin: hands the running event to the current watch.
    static void Seen(SValue* result, CInstance* self, CInstance*, int, SValue*) {
        *result = SValue_Real(0);
        AsyncWatch* watch = Current();
        if (watch == nullptr || Game().event.type != EVENT_OTHER) return;
        const SAsyncPayload& payload = Game().asyncPayload;
        watch->m_handler({Game().event.number, payload.asyncLoad, payload.iapData, self != nullptr ? self->i_id : -1});
    }

    Handler m_handler;
    AsyncWatch* m_previous;
    bool m_tableWasEmpty = false;
    int m_count = 0;  // the table's size before the watch
    int m_index = -1;
    CObjectType* m_object = nullptr;
    CGameInstance* m_instance = nullptr;
};

// A map's entries as key -> text: strings as they are, reals printed with
// "%g", other kinds by their kind number; empty for a map that is not there.
inline std::map<std::string, std::string> AsyncMapText(int32_t mapId) {
    std::map<std::string, std::string> out;
    const CDS_Map* map = DS_GetMap(mapId);
    for (const CDS_MapEntry* e = map != nullptr ? map->FindFirst() : nullptr; e != nullptr; e = map->Next(e)) {
        const auto text = [](const SValue& v) {
            if (v.Kind() == VALUE_STRING) return std::string(v.str != nullptr ? v.str : "");
            char number[64];
            if (v.Kind() == VALUE_REAL)
                std::snprintf(number, sizeof number, "%g", v.real);
            else
                std::snprintf(number, sizeof number, "<kind %u>", unsigned(v.Kind()));
            return std::string(number);
        };
        out[text(e->key)] = text(e->value);
    }
    return out;
}

}  // namespace wftest
