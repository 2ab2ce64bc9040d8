/*
 * Measures where frame time goes by keeping a tree of nodes, one per distinct call path, each with
 * its calls and microseconds. StartFrame switches the marks on, nested Begin and End pairs walk
 * and fill the tree, BeginStep and EndStep bracket the game step, and EndFrame switches the marks
 * off and adds up the frame. Results leave through WriteToDebugger, which then starts a fresh
 * tree, or through Dump, which writes a text table. Init has to come first, because Begin relies
 * on the root node it makes.
 */
#include "debug/Profiler.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "debug/Debugger_Wire.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "platform/os/OS_Files.h"
#include "script/Builtin_Functions.h"
#include "script/VM_Exec.h"

CProfiler g_Profiler;

namespace {

constexpr int kInitialNodes = 128;
constexpr int kCaptureWords = 32768;

// The type sits in the top four bits and the id in the low 28: type 2 with id 37 gives 0x20000025.
// A type above 15 would lose its high bits.
uint32_t MakeKey(int type, int id) {
    return (static_cast<uint32_t>(type) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFF);
}

// The platform the dump's first line names: the desktop runner's, whatever
// os_type reports, so that readers of dump files find the name they know.
constexpr int kDumpPlatform = 0;

const char* PlatformName(int osType) {
    static const char* const kNames[] = {
        "Win32", "MacOSX",         "PSP",  "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
        "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",  "BB10",    "PS4",   "XboxOne"};
    // The bound has to match the number of names in the table.
    return osType >= 0 && osType < 16 ? kNames[osType] : "?";
}

// Switches the profiler's marks on or off; event passes in progress look
// again when they change.
void SetActive(bool on) {
    if (g_ProfilerActive == on) return;
    g_ProfilerActive = on;
    VM_ProfilerSwitched();
}

}  // namespace

void Profiler_Install() { g_ProfilerMarkers.Install(&g_Profiler); }

void CProfiler::ResetTree() {
    m_nodes.clear();
    m_nodes.reserve(kInitialNodes);
    // Node 0 is the root: it stands for no call, and the outermost marks hang under it. A link of
    // -1 means no child or no sibling.
    m_nodes.push_back(SNode{0, 0, 0, -1, -1, 0});
    m_stack.clear();
    m_current = 0;
}

// A null dumpFile selects capture for the debugger and leaves m_enabled at its default; a file
// name selects dumping and enables profiling at once.
void CProfiler::Init(const char* dumpFile, int intervalSeconds) {
    *this = CProfiler();
    m_setUp = true;
    m_dumpWanted = dumpFile != nullptr;
    m_captureWanted = dumpFile == nullptr;
    m_interval = intervalSeconds;
    m_stack.reserve(10);
    ResetTree();
    if (m_captureWanted) m_capture.reserve(kCaptureWords);
    if (dumpFile != nullptr) {
        m_enabled = true;
        const std::string name = dumpFile;
        // A bare name goes to the save area; a name with a folder part is used as it is.
        if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
            m_path = LoadSave_MapSavePath(dumpFile);
            m_inSaveArea = true;
        } else
            m_path = name;
    }
}

void CProfiler::Shutdown() {
    // The marks go off first, since the reset below empties m_nodes and a later Begin would index
    // a root that is gone.
    SetActive(false);
    *this = CProfiler();
}

// Switching off takes effect at once, even inside a frame, and EndFrame then leaves that frame
// uncounted. Switching on waits for the next StartFrame.
void CProfiler::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) SetActive(false);
}

void CProfiler::SetPaused(bool on) {
    m_paused = on;
    if (on) SetActive(false);
}

void CProfiler::StartFrame() {
    if (!m_setUp || !m_enabled || m_paused) {
        SetActive(false);
        // Zero means no previous frame start is known, so time spent switched off is not added to
        // m_totalWall.
        m_frameStart = 0;
        return;
    }
    SetActive(true);
    m_inFrame = true;
    m_lastOverhead = m_overhead;
    m_overhead = 0;
    m_stack.clear();
    m_current = 0;
    const int64_t now = Timing_Time();
    if (m_frameStart != 0) m_totalWall += now - m_frameStart;
    m_frameStart = now;
}

// Looks for the key only among the current node's children, so one function called from two places
// gets two nodes. A new node is appended after the last sibling. Links are indices because
// push_back may move the nodes.
void CProfiler::Begin(int type, int id) {
    const int64_t t1 = Timing_Time();
    const uint32_t key = MakeKey(type, id);
    int32_t found = -1, last = -1;
    for (int32_t k = m_nodes[static_cast<size_t>(m_current)].firstChild; k >= 0;
         k = m_nodes[static_cast<size_t>(k)].nextSibling) {
        if (m_nodes[static_cast<size_t>(k)].key == key) {
            found = k;
            break;
        }
        last = k;
    }
    if (found < 0) {
        found = static_cast<int32_t>(m_nodes.size());
        m_nodes.push_back(SNode{key, 0, 0, -1, -1, 0});
        if (last < 0)
            m_nodes[static_cast<size_t>(m_current)].firstChild = found;
        else
            m_nodes[static_cast<size_t>(last)].nextSibling = found;
    }
    m_current = found;
    const int64_t t2 = Timing_Time();
    m_overhead += t2 - t1;
    // The start is stored less the overhead so far, which lets End take off only what nested marks
    // add. With t2 = 1000 and overhead 30 the start is 970; if nested marks raise the overhead to
    // 35, an End at 1100 gets 1100 - (35 + 970) = 95.
    m_stack.push_back(SMarker{found, t2 - m_overhead});
}

void CProfiler::End() {
    if (m_stack.empty()) return;
    const SMarker top = m_stack.back();
    m_stack.pop_back();
    int64_t elapsed = Timing_Time() - (m_overhead + top.start);
    if (elapsed < 0) elapsed = 0;
    SNode& node = m_nodes[static_cast<size_t>(top.node)];
    node.calls += 1;
    node.time += static_cast<uint64_t>(elapsed);
    node.frameTime += static_cast<uint32_t>(elapsed);
    m_current = m_stack.empty() ? 0 : m_stack.back().node;
}

void CProfiler::BeginStep() {
    if (!g_ProfilerActive) return;
    // Same scheme as in Begin: EndStep subtracts the overhead again, so only marking costs added
    // during the step are taken off.
    m_stepStart = Timing_Time() - m_overhead;
    m_lastStep = 0;
    Begin(PROFILE_SECTION, PROFILE_DO_A_STEP);
}

void CProfiler::EndStep() {
    if (!g_ProfilerActive) return;
    End();
    m_lastStep = static_cast<uint32_t>(Timing_Time() - m_overhead - m_stepStart);
    m_totalStep += m_lastStep;
}

// Type times 100000 plus id, so type 2 with id 37 becomes 200037.
uint32_t CProfiler::DebuggerKey(uint32_t key) { return (key >> 28) * 100000 + (key & 0x0FFFFFFF); }

void CProfiler::EndFrame() {
    // Cleared before the early return, so that a frame switched off midway does not keep
    // WriteToDebugger answering zero.
    m_inFrame = false;
    if (!g_ProfilerActive) return;
    SetActive(false);
    ++m_frameCount;
    const int64_t frameTime = Timing_Time() - m_overhead - m_frameStart;
    m_totalFrame += frameTime;
    if (m_captureWanted) {
        const uint32_t n = static_cast<uint32_t>(m_nodes.size());
        m_capture.push_back(static_cast<uint32_t>(frameTime));
        m_capture.push_back(m_lastStep);
        m_capture.push_back(n);
        if (n > 1) {
            for (SNode& node : m_nodes) {
                m_capture.push_back(DebuggerKey(node.key));
                m_capture.push_back(node.frameTime);
                // Next sibling in the high half, first child in the low half; -1 becomes 0xFFFF,
                // so sibling 5 without a child is 0x0005FFFF.
                m_capture.push_back((static_cast<uint32_t>(node.nextSibling) & 0xFFFF) << 16 |
                                    (static_cast<uint32_t>(node.firstChild) & 0xFFFF));
                node.frameTime = 0;
            }
        }
        // A debugger that stops reading does not make the capture grow without end.
        if (m_capture.size() > 64u * kCaptureWords) m_capture.clear();
    }
    if (m_dumpWanted && m_interval > 0) {
        const int64_t now = Timing_Time();
        // The first counted frame only starts the clock, so the first dump comes after a full
        // interval.
        if (m_frameCount == 1) m_lastDump = now;
        if (now - m_lastDump > int64_t(m_interval) * 1000000) {
            Dump();
            m_lastDump = now;
        }
    }
}

void CProfiler::WriteToDebugger(CDebugWriter* out) {
    // Inside a frame the reset at the end would throw away open marks, so a lone zero is answered
    // instead.
    if (m_inFrame || m_frameCount == 0) {
        out->S32(0);
        return;
    }
    out->S32(m_frameCount);
    out->F32(static_cast<float>(m_totalFrame / 1000.0));
    out->F32(static_cast<float>(m_totalStep / 1000.0));
    out->F32(static_cast<float>(m_totalWall / 1000.0));
    const int32_t n = static_cast<int32_t>(m_nodes.size());
    out->S32(n);
    if (n > 1) {
        for (const SNode& node : m_nodes) {
            out->U32(DebuggerKey(node.key));
            out->U32(static_cast<uint32_t>(node.calls));
            out->U32(static_cast<uint32_t>(node.time));
            out->S32(node.firstChild);
            out->S32(node.nextSibling);
        }
    }
    if (m_captureWanted) {
        out->U32(1);
        for (uint32_t word : m_capture) out->U32(word);
        m_capture.clear();
    } else {
        out->U32(0);
    }
    // Each reply therefore covers only the frames since the previous one.
    m_frameCount = 0;
    m_totalFrame = m_totalStep = m_totalWall = 0;
    ResetTree();
}

std::string CProfiler::NameOf(uint32_t key) const {
    const int type = static_cast<int>(key >> 28);
    const int id = static_cast<int>(key & 0x0FFFFFFF);
    switch (type) {
        case PROFILE_SECTION: return std::string("[") + Profile_SectionName(id) + "]";
        case PROFILE_CODE: {
            if (const char* named = Profile_NamedCode(id)) return named;
            const char* name = nullptr;
            uint8_t* bytes = nullptr;
            uint32_t length = 0;
            if (Code_GetEntry(id, &name, &bytes, &length) && name != nullptr) return name;
            return "<?>";
        }
        case PROFILE_BUILTIN: {
            const SBuiltinFunction* f = Code_Function_Get(id);
            return f != nullptr && f->name[0] != '\0' ? f->name : "<?>";
        }
        default: return "<?>";
    }
}

void CProfiler::Dump() {
    DebugConsole->Output("Dumping profile data to %s\n", m_path.c_str());
    // The save area's folder is made on first use.
    if (m_inSaveArea && !m_path.empty()) File_CreatePathDirectory(m_path.c_str());
    // Only a regular file takes the dump: a pipe or a device is refused.
    FILE* file = m_path.empty() ? nullptr : OS_OpenRegularStream(m_path, true);
    if (file == nullptr) {
        DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    struct STotal {
        uint64_t calls = 0, time = 0;
    };
    std::map<uint32_t, STotal> totals;
    // Skips the root and merges nodes with the same key from different call paths. Times include
    // nested calls, so the rows can add up to more than the frame.
    for (size_t k = 1; k < m_nodes.size(); ++k) {
        STotal& t = totals[m_nodes[k].key];
        t.calls += m_nodes[k].calls;
        t.time += m_nodes[k].time;
    }
    std::vector<std::pair<uint32_t, STotal>> entries(totals.begin(), totals.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.time > b.second.time; });

    char line[1024];
    auto put = [&](int n) {
        if (n < 0) return;
        std::fputs(line, file);
        std::fputc('\n', file);
    };
    const double frames = m_frameCount > 0 ? double(m_frameCount) : 1.0;
    put(std::snprintf(line, 1023, "%s (%s)\n", GameData().fileName.c_str(), PlatformName(kDumpPlatform)));
    put(std::snprintf(line, 1023, "%-30s %d", "Frame Count:", m_frameCount));
    put(std::snprintf(line, 1023, "%-30s %d", "Frame total ms:", static_cast<int>(m_totalFrame / 1000)));
    put(std::snprintf(line, 1023, "%-30s %.2f", "Average frame time(ms):", m_totalFrame / 1000.0 / frames));
    put(std::snprintf(line, 1023, "%-30s %.2f", "Average step time(ms):", m_totalStep / 1000.0 / frames));
    line[0] = '\0';
    put(0);
    put(std::snprintf(line, 1023, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"));
    for (const auto& [key, t] : entries) {
        const double calls = t.calls > 0 ? double(t.calls) : 1.0;
        // 6000 microseconds in 12 calls over 3 frames prints 2.000 ms per frame, 0.500 ms per call
        // and 4.000 calls per frame.
        put(std::snprintf(line, 1023, "%-50s %-12.3f %-12.3f %.3f", NameOf(key).c_str(),
                          double(t.time) / frames * 0.001, double(t.time) / calls * 0.001, double(t.calls) / frames));
    }
    std::fclose(file);
}
