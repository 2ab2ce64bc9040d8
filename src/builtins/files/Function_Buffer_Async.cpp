// Asynchronous buffer saves and loads. A group collects saves or loads under
// a name and performs them together in the asynchronous stage of the next
// step; without an open group each save or load is a group of its own named
// "default". Completion reaches game code as a Save-Load event whose map
// holds "id", "status" (1 when every file succeeded) and "error" (0).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builtins/files/File_State.h"
#include "builtins/files/Function_Buffer.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "script/Code_Error.h"
#include "world/async/Async_Requests.h"

namespace {

enum class EDirection { Save, Load };

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // The entries come by value so that StartRequest can move the pending list in without copying
    // file bytes. The cast in Process holds because only this class passes that routine to the
    // base.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<SAsyncSaveLoadEntry> entries, const std::string& group,
                                EDirection direction)
        : HTTP_REQ_CONTEXT(group.c_str(), 0, &Process, nullptr, nullptr),
          m_entries(std::move(entries)),
          m_group(group),
          m_direction(direction) {
        // Nothing is transferred, so the request is born finished; the file work waits until
        // Process is called.
        m_State.store(ASYNC_STATE_FINISHED);
    }

private:
    static int32_t Process(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
        auto* self = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
        // The most recently queued file first.
        for (auto it = self->m_entries.rbegin(); it != self->m_entries.rend(); ++it) {
            // A failed file clears the status but the loop goes on: with a, b and c queued and b
            // failing, c and a are still handled and the event reports 0. When two loads fill the
            // same bytes, the one queued first is copied last and stays.
            const bool ok = self->m_direction == EDirection::Save ? self->SaveEntry(*it) : self->LoadEntry(*it);
            if (!ok) self->m_status = 0;
        }
        *mapId = DS_Map_Create();
        DS_Map_AddReal(*mapId, "id", self->m_Id);
        DS_Map_AddReal(*mapId, "status", self->m_status);
        DS_Map_AddReal(*mapId, "error", self->m_error);
        return ASYNC_EVENT_SAVE_LOAD;
    }

    bool SaveEntry(const SAsyncSaveLoadEntry& e) const {
        const std::string folder = LoadSave_MapSavePath(m_group.c_str());
        if (folder.empty()) return false;
        const std::string path = folder + "/" + e.fileName;
        // data() of an empty vector may be null, so a zero-length save passes this byte's address
        // with size 0 instead.
        static const uint8_t kNothing = 0;
        return LoadSave_WriteSaveFile(path.c_str(), e.data.empty() ? &kNothing : e.data.data(), e.data.size());
    }

    bool LoadEntry(const SAsyncSaveLoadEntry& e) const {
        // A buffer deleted since the load was queued is not written.
        IBuffer* buffer = Buffer_Get(e.bufferId);
        // The id may have been given to another buffer by now, so the pointer kept at queue time
        // must match as well.
        if (buffer == nullptr || buffer != e.buffer) return false;
        size_t size = 0;
        // Looks in the group's folder first, then under the plain file name: group default and
        // file a.bin give default/a.bin, then a.bin.
        uint8_t* bytes = LoadSave_ReadSaveOrBundleFile((m_group + "/" + e.fileName).c_str(), &size);
        if (bytes == nullptr) bytes = LoadSave_ReadSaveOrBundleFile(e.fileName.c_str(), &size);
        if (bytes == nullptr) return false;
        Buffer_CopyMemoryToBuffer(buffer, bytes, static_cast<int64_t>(size), 0, e.size < 0 ? -1 : e.size, e.offset,
                                  true, false, false);
        MEM_FREE(bytes);
        return true;
    }

    std::vector<SAsyncSaveLoadEntry> m_entries;
    std::string m_group;
    EDirection m_direction;
    int32_t m_status = 1;
    int32_t m_error = 0;
};

// Starts a request with the pending entries and empties both lists.
int32_t StartRequest(const std::string& group) {
    // Taken before the move below, as the direction and the choice of list both depend on it. Only
    // one list can hold entries, because ReadAsyncCall refuses the other kind, and the callers
    // make sure there is at least one.
    const bool load = !File_State().asyncGroup.loads.empty();
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(
        load ? std::move(File_State().asyncGroup.loads) : std::move(File_State().asyncGroup.saves), group,
        load ? EDirection::Load : EDirection::Save);
    File_State().asyncGroup.loads.clear();
    File_State().asyncGroup.saves.clear();
    return request->m_Id;
}

// The builtins set -1 first and the id later, so whatever the slot holds is freed before each
// overwrite.
void SetReal(SValue* result, double d) {
    SValue_Free(result);
    *result = SValue_Real(d);
}

bool NameAllowed(const char* name) { return std::strpbrk(name, " \t\r\n\\/") == nullptr; }

}  // namespace

WF_BUILTIN(F_BUFFER_Async_Group_Begin) {
    if (File_State().asyncGroup.open) {
        VM_Error("only one buffer group at a time");
        return;
    }
    const char* name = Arg_GetString(args, 0);
    if (name == nullptr) return;
    if (!NameAllowed(name)) {
        VM_Error("Group name should not contain whitespace or slash characters.");
        return;
    }
    File_State().asyncGroup.open = true;
    File_State().asyncGroup.name = name;
}

namespace {
// The arguments both asynchronous calls share (buffer, file name, offset,
// size), checked: the buffer, or null after reporting why the call does
// nothing. A group holds saves or loads, never both.
struct SAsyncCall {
    int32_t id, offset, size;
    const char* name;
    IBuffer* buffer;
};
// Answers true only with a found buffer in call->buffer. On the earlier failures that field is
// left unset, so callers must leave at once on false.
bool ReadAsyncCall(SValue* args, bool otherKindQueued, SAsyncCall* call) {
    call->id = Arg_GetInt32(args, 0);
    call->name = Arg_GetString(args, 1);
    call->offset = Arg_GetInt32(args, 2);
    call->size = Arg_GetInt32(args, 3);
    if (call->name == nullptr) return false;
    if (otherKindQueued) {
        VM_Error("mixing async save and loads in the same group");
        return false;
    }
    call->buffer = Buffer_Get(call->id);
    if (call->buffer == nullptr) {
        Code_ReportRuntimeError("Illegal Buffer Index", false);
        return false;
    }
    return true;
}
}  // namespace

WF_BUILTIN(F_BUFFER_Save_Async) {
    // Stands for every early return, and also for a call inside an open group, whose id comes from
    // F_BUFFER_Async_Group_End.
    SetReal(result, -1);
    SAsyncCall call;
    if (!ReadAsyncCall(args, !File_State().asyncGroup.loads.empty(), &call)) return;
    SAsyncSaveLoadEntry entry;
    entry.fileName = call.name;
    // The range is clipped to the buffer.
    uint8_t* block = nullptr;
    int64_t count = 0;
    // The bytes are taken now, so later changes to the buffer do not reach the file. A size of 0
    // or less skips this and leaves the data empty, which SaveEntry writes as an empty file.
    if (call.size > 0) call.buffer->GetBytes(&block, &count, call.offset, call.size);
    if (block != nullptr) entry.data.assign(block, block + count);
    MEM_FREE(block);
    entry.size = count;
    entry.offset = call.offset;
    File_State().asyncGroup.saves.push_back(std::move(entry));
    if (!File_State().asyncGroup.open) SetReal(result, StartRequest("default"));
}

WF_BUILTIN(F_BUFFER_Load_Async) {
    SetReal(result, -1);
    SAsyncCall call;
    if (!ReadAsyncCall(args, !File_State().asyncGroup.saves.empty(), &call)) return;
    SAsyncSaveLoadEntry entry;
    entry.fileName = call.name;
    // Unlike a save, a load only remembers its target and touches it in LoadEntry; the check there
    // needs both the id and the pointer.
    entry.bufferId = call.id;
    entry.buffer = call.buffer;
    entry.size = call.size;
    entry.offset = call.offset;
    File_State().asyncGroup.loads.push_back(std::move(entry));
    if (!File_State().asyncGroup.open) SetReal(result, StartRequest("default"));
}

WF_BUILTIN(F_BUFFER_Async_Group_End) {
    SetReal(result, -1);
    if (!File_State().asyncGroup.open) {
        VM_Error("no matching buffer_group_begin");
        return;
    }
    if (File_State().asyncGroup.loads.empty() && File_State().asyncGroup.saves.empty())
        VM_Error("no content in group to save");
    else
        SetReal(result, StartRequest(File_State().asyncGroup.name));
    // Closed on the empty path too, so a new group can begin. The request made its own copy of the
    // name before it is cleared here. The options are not reset and stay for later groups.
    File_State().asyncGroup.open = false;
    File_State().asyncGroup.name.clear();
}

WF_BUILTIN(F_BUFFER_Async_Group_Option) {
    SetReal(result, 0);
    if (argc < 2 || args[0].kind != VALUE_STRING || args[0].str == nullptr) return;
    const char* option = args[0].str;
    const SValue& value = args[1];
    const char* text = value.kind == VALUE_STRING && value.str != nullptr ? value.str : nullptr;
    // The second letter tells the two apart below: u in subtitle, l in slottitle.
    if (std::strcmp(option, "subtitle") == 0 || std::strcmp(option, "slottitle") == 0) {
        if (text == nullptr) return;
        (option[1] == 'u' ? File_State().asyncGroup.subtitle : File_State().asyncGroup.slotTitle) = text;
        SetReal(result, 1);
    } else if (std::strcmp(option, "showdialog") == 0) {
        // BufferArg_Int cuts 0.5 to 0, so the second test, on the real itself, is what makes 0.5
        // count as on.
        File_State().asyncGroup.showDialog = BufferArg_Int(args, 1) > 0 || (value.kind == VALUE_REAL && value.real > 0);
        SetReal(result, 1);
    } else if (std::strcmp(option, "temprloc") == 0) {
        if (text == nullptr) return;
        // Only a folder inside the save area may be admitted.
        const std::string full = LoadSave_FullPath(text);
        const std::string& prefix = LoadSave_GetSavePrefix();
        // An empty prefix would match every path in the comparison, hence the separate test that
        // refuses it. The result stays 0 on both branches.
        if (!prefix.empty() && full.size() >= prefix.size() && full.compare(0, prefix.size(), prefix) == 0)
            LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), full.c_str(), true);
        else
            DebugConsole->Output("buffer_async_group_option: temprloc outside the save area refused: %s\n", text);
    } else if (std::strcmp(option, "savepadindex") == 0) {
        File_State().asyncGroup.savePadIndex = static_cast<int32_t>(BufferArg_Int(args, 1));
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        File_State().asyncGroup.saveSlotSize = static_cast<int32_t>(BufferArg_Int(args, 1));
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

// Entries still pending are dropped without a request; requests already started hold their own
// entries and are not affected.
void Buffer_AsyncReset() { File_State().asyncGroup = SAsyncGroupState(); }
