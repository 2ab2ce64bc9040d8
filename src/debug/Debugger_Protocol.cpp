/*
 * Turns one debugger request into a change of the game, a reply, or both. ProcessDebugPacket picks
 * out the command word. Pause, run, step, breakpoint and restart commands act through functions
 * declared elsewhere and leave the reply empty, while data commands go to ReplyData, which frames
 * the answer with BeginReply and EndReply and has ReadCommand fill it. Command 18 runs several
 * data commands under one reply header. Damage found at any depth comes back as false, and
 * ProcessDebugPacket then empties the half-built reply.
 */
#include "debug/Debugger_Protocol.h"

#include <string>
#include <vector>

#include "debug/Debug_Capture.h"
#include "debug/Debugger_Data.h"
#include "debug/Debugger_Link.h"
#include "debug/Debugger_Records.h"
#include "debug/Profiler.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/World_Access.h"
#include "value/SValue.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_State.h"

namespace {

// The heap in use, less the debugger's own blocks.
uint32_t MemoryInUse() {
    const int64_t used = MemoryManager::BytesInUse();
    // A negative count is sent as 0, since the cast would otherwise turn it into a huge unsigned
    // number.
    return static_cast<uint32_t>(used > 0 ? used : 0);
}

// Both words are read and checked before anything is taken or switched, so a short request changes
// nothing. In flags, the value 1 turns the profiler on and the value 2 turns frame sync off: flags
// 3 does both, flags 0 the reverse.
void WriteStatus(CDebugReader& in, CDebugWriter* out, bool* ok) {
    const uint32_t token = in.U32();
    const int32_t flags = in.S32();
    if (!in.Ok()) {
        *ok = false;
        return;
    }
    out->U32(Debug_Paused() ? 1 : 0);
    out->U32(token);
    // Each call starts a new mean, so the time between two status requests is the span that the
    // figure covers.
    out->S32(Debug_TakeMeanFps());
    out->U32(MemoryInUse());
    out->U64(0);
    out->String(Debug_TakeCapture());
    g_Profiler.SetEnabled((flags & 1) != 0);
    Game().run.frameSync = (flags & 2) == 0;
    g_Profiler.WriteToDebugger(out);
}

// One data request's payload and its reply; false for a damaged payload.
bool ReadCommand(uint32_t command, CDebugReader& in, CDebugWriter* out) {
    bool ok = true;
    switch (command) {
        case 1: WriteStatus(in, out, &ok); return ok;
        case 7: {
            const uint32_t n = in.U32();
            if (!in.Expect(n, 4)) return false;
            out->U32(n);
            for (uint32_t k = 0; k < n; ++k) {
                const int32_t id = in.S32();
                out->S32(id);
                // An id that is negative, not found or marked still gets an entry, the id and a 0,
                // so the reply holds n entries in the order asked.
                CGameInstance* inst = id >= 0 ? Instance_Find(id) : nullptr;
                if (inst != nullptr && !inst->i_marked) {
                    out->U32(1);
                    Debug_WriteInstance(out, inst);
                } else {
                    out->U32(0);
                }
            }
            return in.Ok();
        }
        case 10: {
            const int32_t flags = in.S32();
            if (!in.Ok()) return false;
            // This word tells the client which of the two layouts follows, as the running and the
            // paused reply differ in their fields.
            out->U32(Debug_Paused() ? 1 : 0);
            if (!Debug_Paused()) {
                Debug_WriteGlobalState(out, flags);
            } else {
                out->U32(MemoryInUse());
                out->U64(0);
                Debug_WriteStoppedState(out, flags);
            }
            return true;
        }
        case 9: return Debug_SendWatches(in, out);
        case 11: return Debug_SendArrays(in, out);
        case 15: return Debug_SendBufferPages(in, out);
        case 17: return Debug_SendSurfacePixels(in, out);
        case 12: {
            const uint32_t n = in.U32();
            if (!in.Expect(n, 12)) return false;
            out->U32(n);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t kind = in.U32();
                const int32_t index = in.S32();
                const int32_t first = in.S32();
                out->U32(kind);
                out->S32(index);
                // The echoed start is raised to 0, but the original goes to Debug_WriteContainer,
                // where a negative start asks for the whole container if it is small enough.
                out->U32(first < 0 ? 0u : static_cast<uint32_t>(first));
                Debug_WriteContainer(out, kind, index, first);
            }
            return in.Ok();
        }
        case 16: {
            const uint32_t kind = in.U32();
            const int32_t index = in.S32();
            const int32_t position = in.S32();
            const int32_t row = in.S32();
            const uint32_t valueKind = in.U32();
            SValue value = SValue_Real(0);
            std::string text;
            if (valueKind == 1) {
                text = in.String();
                value.kind = VALUE_STRING;
                // The value borrows the characters of text, so text has to outlive the call below,
                // and the value is not freed here.
                value.str = const_cast<char*>(text.c_str());
            } else {
                value.real = in.F64();
            }
            if (!in.Ok()) return false;
            out->U32(Debug_SetContainerElement(kind, index, position, row, &value) ? 1 : 0);
            return true;
        }
        default: DebugConsole->Output("Debug_ReadCommand: unknown command %u\n", command); return true;
    }
}

// Writes the 12-byte reply header with a size of 0, which EndReply fills in. EndReply patches byte
// 4 of the whole buffer, so the writer has to be empty when this is called.
void BeginReply(CDebugWriter* out, uint32_t command) {
    out->U32(kDebugMagic);
    out->U32(0);
    out->U32(command);
}

void EndReply(CDebugWriter* out) { out->Patch32(4, static_cast<uint32_t>(out->Size())); }

// In a batch each sub-request is a command word and its payload, and its answer follows the same
// word. They run as they are read: a command 16 early in the batch has taken effect even if a
// later one proves damaged. ReadCommand has no case 18, so batches do not nest.
bool ReplyData(uint32_t command, CDebugReader& in, CDebugWriter* out) {
    BeginReply(out, command);
    if (command == 18) {
        const int32_t n = in.S32();
        if (!in.Ok() || n < 0 || !in.Expect(static_cast<uint32_t>(n), 4)) return false;
        out->U32(static_cast<uint32_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            const int32_t sub = in.S32();
            if (!in.Ok()) return false;
            out->S32(sub);
            if (!ReadCommand(static_cast<uint32_t>(sub), in, out)) return false;
        }
    } else if (!ReadCommand(command, in, out)) {
        return false;
    }
    EndReply(out);
    return in.Ok();
}

}  // namespace

bool ProcessDebugPacket(const uint8_t* packet, size_t size, CDebugWriter* reply) {
    CDebugReader in(packet, size);
    // Three header words are stepped over; the command is the fourth, at byte 12.
    in.U32();
    in.U32();
    in.U32();
    const uint32_t command = in.U32();
    if (!in.Ok()) return false;
    switch (command) {
        case 1:
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 15:
        case 16:
        case 17:
        case 18:
            if (!ReplyData(command, in, reply)) {
                reply->Clear();
                return false;
            }
            return true;
        case 2:
            BeginReply(reply, 2);
            Debug_WriteGameStructure(reply);
            EndReply(reply);
            DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int>(reply->Size()));
            return true;
        case 3: Debug_SetPaused(true); return true;
        case 4:
            Debug_SetPaused(false);
            Debug_ReleaseArrays();  // the game changes them from here on
            return true;
        case 6: {
            const uint32_t kind = in.U32();
            if (!in.Ok() || kind > 2) return false;
            Debug_Step(static_cast<int>(kind));
            return true;
        }
        case 8: {
            const uint32_t n = in.U32();
            if (!in.Expect(n, 12)) return false;
            // The list is read to its end before the first breakpoint changes, so a damaged
            // request alters none; the changes then apply in the order sent.
            std::vector<std::pair<uint64_t, uint32_t>> changes;
            for (uint32_t k = 0; k < n; ++k) {
                const uint64_t address = in.U64();
                const uint32_t set = in.U32();
                changes.emplace_back(address, set);
            }
            if (!in.Ok()) return false;
            for (const auto& [address, set] : changes) {
                if (set != 0)
                    Debug_AddBreakpoint(address);
                else
                    Debug_RemoveBreakpoint(address);
            }
            return true;
        }
        case 13: Game_SetRoomChange(ROOM_CHANGE_RESTART); return true;
        case 14:
            BeginReply(reply, 14);
            reply->S32(Debug_InstanceUnderMouse());
            EndReply(reply);
            return true;
        // Returning true with an empty reply lets the connection live on after an unknown command.
        default: OutputConsole->Output("ProcessDebugPacket called with unknown command %u\n", command); return true;
    }
}
