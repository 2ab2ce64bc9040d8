// The profiler: a call tree of markers per frame with call counts and
// microsecond times, corrected for its own cost. It serves the debugger (a
// block of the status reply, with a per-frame capture) or writes a dump file
// every few seconds (-profiledump <file> <seconds>). One global object, main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Profile_Markers.h"

class CDebugWriter;

// It is also the markers' receiver the foundation's marker calls reach
// (IProfilerMarkers), installed by Profiler_Install.
class CProfiler final : public IProfilerMarkers {
public:
    // Set-up: with a file, dump mode (enabled from the start); without, the
    // debugger's mode (disabled until the debugger enables it, capture on).
    void Init(const char* dumpFile, int intervalSeconds);
    void Shutdown();
    bool IsSetUp() const { return m_setUp; }
    bool IsEnabled() const { return m_enabled; }
    bool DumpWanted() const { return m_dumpWanted; }

    void SetEnabled(bool on);
    void SetPaused(bool on);

    void StartFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void Begin(int type, int id) override;
    void End() override;

    // The status reply's profiler block; resets the totals and the tree.
    void WriteToDebugger(CDebugWriter* out);
    // Writes the dump file (the path given to Init).
    void Dump();
    const std::string& DumpPath() const { return m_path; }

    // The last frame's measuring overhead (microseconds).
    int64_t LastOverhead() const { return m_lastOverhead; }
    int FrameCount() const { return m_frameCount; }

private:
    struct SNode {
        uint32_t key;
        uint64_t calls;
        uint64_t time;
        int32_t firstChild;
        int32_t nextSibling;
        uint32_t frameTime;
    };
    struct SMarker {
        int32_t node;
        int64_t start;
    };
    void ResetTree();
    static uint32_t DebuggerKey(uint32_t key);
    std::string NameOf(uint32_t key) const;

    bool m_setUp = false;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_inFrame = false;
    bool m_dumpWanted = false;
    bool m_captureWanted = false;
    std::string m_path;
    bool m_inSaveArea = false;
    int64_t m_lastDump = 0;
    int m_interval = 0;
    int64_t m_overhead = 0;
    int64_t m_lastOverhead = 0;
    int m_frameCount = 0;
    int64_t m_totalFrame = 0;
    int64_t m_totalStep = 0;
    int64_t m_totalWall = 0;
    int64_t m_frameStart = 0;
    int64_t m_stepStart = 0;
    uint32_t m_lastStep = 0;
    int32_t m_current = 0;
    std::vector<SNode> m_nodes;
    std::vector<SMarker> m_stack;
    std::vector<uint32_t> m_capture;
};

extern CProfiler g_Profiler;

// Installs the profiler's marker sink for the lower layers.
void Profiler_Install();
