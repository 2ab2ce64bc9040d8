// Fuzz target of the debugger link's requests: a command word and any
// payload (or, with the first byte's top bit, any whole packet) answered
// in-process against a few live containers, a buffer and an array. A
// request is answered or refused; nothing it names is trusted, and the
// link's state is put back after each input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz_Console.h"
#include "debug/Debugger_Data.h"
#include "debug/Debugger_Link.h"
#include "debug/Debugger_Protocol.h"
#include "debug/Debugger_Wire.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "world/run/Run_State.h"

namespace {

// A few containers and a buffer for the requests to name (ids 0 and up).
void MakeWorld() {
    const int list = DS_List_Create();
    for (int i = 0; i < 70; ++i) DS_List_AddInt64(list, i);
    DS_CreateMapFromPairs(2, "a", 1.0, nullptr, "b", 0.0, "text");
    const int queue = DS_CreateQueue();
    DS_QueueEnqueue(queue, 2, 1.0, nullptr, 0.0, "queued");
    Buffer_Create(300, 0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SSilentConsole silent;
    DebugConsole = &silent;
    OutputConsole = &silent;
    static const bool made = (MakeWorld(), true);
    (void)made;
    if (size < 1 || size > 65536) return 0;
    std::vector<uint8_t> packet;
    if ((data[0] & 0x80) != 0) {
        packet.assign(data + 1, data + size);
    } else {
        CDebugWriter header;
        header.U32(kDebugMagic);
        header.U32(kDebugRequestMark);
        header.U32(static_cast<uint32_t>(16 + size - 1));
        header.U32(data[0] % 20);
        packet.assign(header.Data(), header.Data() + header.Size());
        packet.insert(packet.end(), data + 1, data + size);
    }
    if (packet.size() < 16) return 0;  // the link reads 16 bytes before it answers
    CDebugWriter reply;
    const bool ok = ProcessDebugPacket(packet.data(), packet.size(), &reply);
    if (!ok && reply.Size() != 0) std::abort();  // a refused request is never half answered
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_ReleaseArrays();
    Game().run.debuggerPaused = false;
    return 0;
}
