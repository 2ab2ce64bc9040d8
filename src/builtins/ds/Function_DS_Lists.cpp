// The stack, queue and list builtins of the "DS.." group.
#include "builtins/ds/Function_DS.h"
#include "ds/DS_List.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_Value.h"
#include "script/Builtin_Args.h"

namespace {

// The value a removing or peeking builtin hands out: a copy with the kind
// word whole, real 0 for an empty container.
void ReturnOrZero(SValue* result, const SValue* slot) {
    // A null slot means the container had nothing to give, so the script gets a plain 0 and cannot
    // tell it from a stored 0 without asking for the size first. Pop, top, dequeue, head and tail
    // all end here.
    if (slot != nullptr)
        DS_Return(result, slot);
    else
        DS_ReturnReal(result, 0);
}

// (destination, source): both validated, destination first.
template <typename T, typename Lookup>
void CopyContainer(int argc, SValue* args, Lookup lookup) {
    // A null destination ends the call before the source argument is looked up, so a call with two
    // bad ids goes through one failed lookup, not two.
    T* dest = lookup(argc, args, 0);
    if (dest == nullptr) return;
    T* source = lookup(argc, args, 1);
    if (source != nullptr) dest->Copy(source);
}

// DSArg_Stack and DSArg_List can also take a fourth argument, which a function passed as a
// template argument would still demand. These wrappers fix the call at the three arguments
// CopyContainer passes; DSArg_Queue is handed over directly.
CDS_Stack* StackArg(int argc, const SValue* args, int i) { return DSArg_Stack(argc, args, i); }
CDS_List* ListArg(int argc, const SValue* args, int i) { return DSArg_List(argc, args, i); }

// A list store (set, set_post, set_pre).
enum class EStoreResult { None, Previous, Stored };
// The value of what decides only what the script gets back: nothing, the value that was at the
// position, or the value just stored. When the store is refused, result is left as it was in all
// three cases.
void ListSet(SValue* result, int argc, SValue* args, EStoreResult what) {
    CDS_List* list = DSArg_List(argc, args, 0);
    if (list == nullptr) return;
    const int32_t pos = Arg_Round(argc, args, 1);
    // Negative positions are dropped here without a report; any limit at the upper end is left to
    // CDS_List::Set.
    if (pos < 0) return;
    if (what == EStoreResult::Previous) {
        // Starting as real 0 keeps the release below valid even when Set fails and has put nothing
        // here. The release must come after DS_Return, which still reads the old value.
        SValue previous = SValue_Real(0);
        if (list->Set(pos, &args[2], &previous)) DS_Return(result, &previous);
        DS_SlotRelease(&previous);
        return;
    }
    // Set is the left operand, so the store happens for None as well; only the return of the value
    // depends on what.
    if (list->Set(pos, &args[2]) && what == EStoreResult::Stored) DS_Return(result, &args[2]);
}

// Marks an item already in the list as a nested list or map, changing its kind word in place, and
// returns the item. A position without an item does nothing and leaves result alone.
void ListMark(SValue* result, int argc, SValue* args, uint32_t mark) {
    CDS_List* list = DSArg_List(argc, args, 0);
    if (list == nullptr) return;
    SValue* item = list->GetItem(Arg_Round(argc, args, 1));
    if (item == nullptr) return;
    // Both marks are cleared before the new one is set, so an item never carries the two together:
    // marking a list item as a map swaps the mark. The other bits of the kind word stay.
    item->kind = (item->kind & ~(VALUE_FLAG_DS_LIST | VALUE_FLAG_DS_MAP)) | mark;
    DS_ReturnUnmarked(result, item);
}

}  // namespace

// --- Stacks ------------------------------------------------------------------

WF_BUILTIN(F_DsStackCreate) { DS_ReturnReal(result, DS_Stack_Register(new CDS_Stack())); }

WF_BUILTIN(F_DsStackDestroy) {
    // The pool's own answer decides whether the id was valid, unlike F_DsListDestroy, which tests
    // the range itself.
    if (!DS_Stack_DestroyId(Arg_Round(argc, args, 0))) DS_ReportError(kDSNoSuchIndex);
}

WF_BUILTIN(F_DsStackClear) {
    if (CDS_Stack* s = DSArg_Stack(argc, args, 0)) s->Clear();
}

WF_BUILTIN(F_DsStackCopy) { CopyContainer<CDS_Stack>(argc, args, StackArg); }

WF_BUILTIN(F_DsStackSize) {
    if (CDS_Stack* s = DSArg_Stack(argc, args, 0)) DS_ReturnReal(result, s->Size());
}

WF_BUILTIN(F_DsStackEmpty) {
    if (CDS_Stack* s = DSArg_Stack(argc, args, 0)) DS_ReturnReal(result, s->Empty() ? 1 : 0);
}

WF_BUILTIN(F_DsStackPush) {
    // A push with nothing to push is reported with the same message as a bad index, whereas
    // F_DsQueueEnqueue lets it pass.
    if (argc < 2) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    CDS_Stack* s = DSArg_Stack(argc, args, 0, true);
    if (s == nullptr) return;
    // Values go on from left to right, so the last argument ends on top: pushing 1, 2, 3 in one
    // call makes 3 the next to pop.
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

WF_BUILTIN(F_DsStackPop) {
    // The popped slot is copied into result at once, before anything else touches the stack.
    if (CDS_Stack* s = DSArg_Stack(argc, args, 0)) ReturnOrZero(result, s->Pop());
}

WF_BUILTIN(F_DsStackTop) {
    if (CDS_Stack* s = DSArg_Stack(argc, args, 0)) ReturnOrZero(result, s->Top());
}

WF_BUILTIN(F_DsStackWrite) {
    if (CDS_Stack* s = DSArg_Stack(argc, args, 0)) s->Write(result);
}

WF_BUILTIN(F_DsStackRead) {
    int32_t id;
    const char* text;
    bool legacy;
    // id, text and legacy hold nothing usable until DSArg_ReadText returns true, so a false return
    // must leave before they are read.
    if (!DSArg_ReadText(argc, args, &id, &text, &legacy)) return;
    // The id is already a checked number here, so the stack is fetched by id and the report for a
    // missing one has to be made in this function.
    if (CDS_Stack* s = DS_GetStack(id))
        s->Read(text, legacy);
    else
        DS_ReportError(kDSNoSuchIndex);
}

// --- Queues ------------------------------------------------------------------

WF_BUILTIN(F_DsQueueCreate) { DS_ReturnReal(result, DS_Queue_Register(new CDS_Queue())); }

WF_BUILTIN(F_DsQueueDestroy) {
    if (!DS_Queue_DestroyId(Arg_Round(argc, args, 0))) DS_ReportError(kDSNoSuchIndex);
}

WF_BUILTIN(F_DsQueueClear) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) q->Clear();
}

WF_BUILTIN(F_DsQueueCopy) { CopyContainer<CDS_Queue>(argc, args, DSArg_Queue); }

WF_BUILTIN(F_DsQueueSize) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) DS_ReturnReal(result, q->Size());
}

WF_BUILTIN(F_DsQueueEmpty) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) DS_ReturnReal(result, q->Empty() ? 1 : 0);
}

WF_BUILTIN(F_DsQueueEnqueue) {
    if (argc < 2) return;  // only the id: nothing, silently
    CDS_Queue* q = DSArg_Queue(argc, args, 0);
    if (q == nullptr) return;
    // Enqueued from left to right, so the first value given is also the first to be dequeued.
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

WF_BUILTIN(F_DsQueueDequeue) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) ReturnOrZero(result, q->Dequeue());
}

WF_BUILTIN(F_DsQueueHead) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) ReturnOrZero(result, q->Head());
}

WF_BUILTIN(F_DsQueueTail) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) ReturnOrZero(result, q->Tail());
}

WF_BUILTIN(F_DsQueueWrite) {
    if (CDS_Queue* q = DSArg_Queue(argc, args, 0)) q->Write(result);
}

WF_BUILTIN(F_DsQueueRead) {
    int32_t id;
    const char* text;
    bool legacy;
    if (!DSArg_ReadText(argc, args, &id, &text, &legacy)) return;
    // As with stacks, the lookup by id only returns null for an unknown queue, and the else branch
    // does the reporting.
    if (CDS_Queue* q = DS_GetQueue(id))
        q->Read(text, legacy);
    else
        DS_ReportError(kDSNoSuchIndex);
}

// --- Lists -------------------------------------------------------------------

WF_BUILTIN(F_DsListCreate) { DS_ReturnReal(result, DS_List_Register(new CDS_List())); }

WF_BUILTIN(F_DsListDestroy) {
    const int32_t id = Arg_Round(argc, args, 0);
    int32_t count = 0;
    // Only the pool's size is wanted, and the returned pool is ignored. With a count of 3, ids 0
    // to 2 go on to be destroyed, while -1 and 3 are reported.
    DS_GetListPool(&count);
    // An id in range whose list is gone already is passed over silently.
    if (id < 0 || id >= count)
        DS_ReportError(kDSNoSuchIndex);
    else
        DS_List_DestroyId(id);
}

WF_BUILTIN(F_DsListClear) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Clear();
}

WF_BUILTIN(F_DsListCopy) { CopyContainer<CDS_List>(argc, args, ListArg); }

WF_BUILTIN(F_DsListSize) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) DS_ReturnReal(result, l->Size());
}

WF_BUILTIN(F_DsListEmpty) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) DS_ReturnReal(result, l->Empty() ? 1 : 0);
}

WF_BUILTIN(F_DsListAdd) {
    if (argc < 2) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    CDS_List* l = DSArg_List(argc, args, 0);
    if (l == nullptr) return;
    // Values are appended in argument order, so one call with several values gives the same list
    // as several calls with one each.
    for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}

WF_BUILTIN(F_DsListInsert) {
    // Unlike ListSet, no sign test is made here: Insert receives the position as rounded and
    // decides what to do with one out of range.
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Insert(Arg_Round(argc, args, 1), &args[2]);
}

WF_BUILTIN(F_DsListReplace) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Replace(Arg_Round(argc, args, 1), &args[2]);
}

WF_BUILTIN(F_DsListSet) { ListSet(result, argc, args, EStoreResult::None); }
WF_BUILTIN(F_DsListSetPost) { ListSet(result, argc, args, EStoreResult::Previous); }
WF_BUILTIN(F_DsListSetPre) { ListSet(result, argc, args, EStoreResult::Stored); }

WF_BUILTIN(F_DsListDelete) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Delete(Arg_Round(argc, args, 1));
}

WF_BUILTIN(F_DsListFindIndex) {
    if (CDS_List* l = DSArg_List(argc, args, 0, true)) DS_ReturnReal(result, l->FindIndex(&args[1]));
}

WF_BUILTIN(F_DsListFindValue) {
    CDS_List* l = DSArg_List(argc, args, 0);
    if (l == nullptr) return;
    // A position without an item gives undefined, not the 0 that stacks and queues return, so a
    // script can tell a missing item from a stored 0.
    const SValue* item = l->GetItem(Arg_Round(argc, args, 1));
    if (item != nullptr)
        DS_ReturnUnmarked(result, item);
    else
        DS_ReturnUndefined(result);
}

WF_BUILTIN(F_DsListMarkAsList) { ListMark(result, argc, args, VALUE_FLAG_DS_LIST); }
WF_BUILTIN(F_DsListMarkAsMap) { ListMark(result, argc, args, VALUE_FLAG_DS_MAP); }

WF_BUILTIN(F_DsListSort) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Sort(Arg_FlagAtLeast(argc, args, 1));
}

WF_BUILTIN(F_DsListShuffle) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Shuffle();
}

WF_BUILTIN(F_DsListWrite) {
    if (CDS_List* l = DSArg_List(argc, args, 0)) l->Write(result);
}

WF_BUILTIN(F_DsListRead) {
    int32_t id;
    const char* text;
    bool legacy;
    if (!DSArg_ReadText(argc, args, &id, &text, &legacy)) return;
    if (CDS_List* l = DS_GetList(id))
        l->Read(text, legacy);
    else
        DS_ReportError(kDSNoSuchIndex);
}
