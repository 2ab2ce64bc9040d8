/*
 * Connects the run loop's debug hooks to the debugger link, the profiler and the overlay.
 * Installing hands over one static object whose methods mostly pass each event straight on; game
 * start, game end and shutdown also decide what to do from the state they find.
 */
#include "debug/Debug_Install.h"

#include "debug/Debug_Overlay.h"
#include "debug/Debugger_Link.h"
#include "debug/Profiler.h"
#include "foundation/Run_CommandLine.h"
#include "world/services/Debug_Services.h"

namespace {

class CDebugServices : public IDebugServices {
public:
    void GameStart() override {
        Debugger_Start();
        const SCommandLine& cl = CommandLineOption();
        // A running debugger link wins over a profile dump asked for on the command line: the
        // profiler is then set up without path or period. The link must be started first for this
        // test to mean anything.
        if (Debugger_Running())
            g_Profiler.Init(nullptr, 0);
        else if (!cl.profileDump.empty())
            g_Profiler.Init(cl.profileDump.c_str(), cl.profilePeriod);
    }
    bool WaitingForDebugger() override { return Debugger_HoldingFirstRoom(); }
    void GameEnd() override {
        if (g_Profiler.IsSetUp() && g_Profiler.DumpWanted() && !g_Profiler.DumpPath().empty()) g_Profiler.Dump();
    }
    void Shutdown() override {
        // The frame rates of a run that drew anything.
        if (DebugOverlay_Stats().frames > 0) DebugOverlay_ReportFPS();
        // Resetting clears the frame count and rates, so it has to follow the report.
        DebugOverlay_ResetStats();
        Debugger_Stop();
        g_Profiler.Shutdown();
    }
    void FrameStart() override { g_Profiler.StartFrame(); }
    void FrameEnd() override { g_Profiler.EndFrame(); }
    void StepStart() override { g_Profiler.BeginStep(); }
    void StepEnd() override { g_Profiler.EndStep(); }
    void Tick() override { Debugger_Tick(); }
    void OverlayInit() override { DebugOverlay_Init(); }
    void OverlayStartFrame() override { DebugOverlay_StartFrame(); }
    void OverlayDraw() override { DebugOverlay_Draw(); }
    void OverlayReportFrameRates() override { DebugOverlay_ReportFPS(); }
    void OverlayBeginMarker(unsigned colour, const char* name) override { DebugOverlay_BeginMarker(colour, name); }
    void OverlayEndMarker() override { DebugOverlay_EndMarker(); }
};
CDebugServices s_services;

}  // namespace

void Debug_InstallServices() {
    g_DebugServices.Install(&s_services);
    Profiler_Install();
    Debugger_InstallVMHold();
}
