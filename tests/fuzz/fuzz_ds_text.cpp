// Fuzzes the text-form readers of the ds_* containers. The first byte picks
// the container and the value form, the rest is the text. A text that is
// refused must leave the container exactly as it was; a text that is taken
// must write back a text that reads again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "value/SValue.h"

namespace {

struct SOwned {
    SValue v;
    SOwned() { v = SValue_Real(0); }
    ~SOwned() { SValue_Free(&v); }
};

template <typename T>
std::string TextOf(const T& c) {
    SOwned out;
    c.Write(&out.v);
    return out.v.str != nullptr ? out.v.str : "";
}

const SValue* Str(SOwned& holder, const char* s) {
    SValue_SetString(&holder.v, s);
    return &holder.v;
}

// read(container, text, legacy) reads one text; what a container writes is
// always in the current form.
template <typename T, typename ReadFn>
void Check(T& container, ReadFn read, const std::string& text, bool legacy) {
    const std::string before = TextOf(container);
    if (!read(container, text.c_str(), legacy)) {
        if (TextOf(container) != before) std::abort();  // a refused text changed the container
        return;
    }
    const std::string written = TextOf(container);
    T again;
    if (!read(again, written.c_str(), false) && written.size() > 0) std::abort();
    if (TextOf(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned kind = data[0] % 6;
    const bool legacy = (data[0] / 6) % 2 != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    SOwned a, b;
    const SValue one = SValue_Real(1);
    switch (kind) {
        case 0: {
            CDS_Stack s;
            s.Push(&one);
            s.Push(Str(a, "stack"));
            Check(
                s, [](CDS_Stack& c, const char* t, bool old) { return c.Read(t, old); }, text, legacy);
            break;
        }
        case 1: {
            CDS_Queue q;
            q.Enqueue(Str(a, "queue"));
            q.Enqueue(&one);
            q.Dequeue();
            Check(
                q, [](CDS_Queue& c, const char* t, bool old) { return c.Read(t, old); }, text, legacy);
            break;
        }
        case 2: {
            CDS_List l;
            l.Add(Str(a, "list"));
            Check(
                l, [](CDS_List& c, const char* t, bool old) { return c.Read(t, old); }, text, legacy);
            break;
        }
        case 3: {
            CDS_Priority p;
            p.Add(Str(a, "prio"), &one);
            Check(
                p, [](CDS_Priority& c, const char* t, bool old) { return c.Read(t, old); }, text, legacy);
            break;
        }
        case 4: {
            struct CGrid : CDS_Grid {
                CGrid() : CDS_Grid(2, 2) {}
            } g;
            g.SetCell(1, 1, Str(a, "grid"));
            Check(
                g, [](CDS_Grid& c, const char* t, bool old) { return c.Read(t, old); }, text, legacy);
            break;
        }
        default: {
            CDS_Map m;
            m.Add(Str(a, "key"), Str(b, "value"));
            m.Add(&one, &one);
            Check(
                m, [](CDS_Map& c, const char* t, bool) { return c.Read(t); }, text, false);
            break;
        }
    }
    return 0;
}
