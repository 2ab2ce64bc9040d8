// Losing the window's focus raises the pause request, which the next step
// turns into exactly one step of os_is_paused.
#include <gtest/gtest.h>

#include "platform/window/Window_Events.h"
#include "world/run/MainWindow_Messages.h"
#include "world/run/OS_Pause.h"

namespace {

TEST(OsPause, FocusLossReportsOnePausedStep) {
    OS_ResetPause();
    SWindowEvent lost{};
    lost.kind = WINDOW_EVENT_FOCUS;
    lost.value = 0;
    MainWindow_Message(lost);
    EXPECT_FALSE(OS_IsPaused());  // not before the next step
    testing::internal::CaptureStdout();
    OS_StepPauseEvent();
    const bool first = OS_IsPaused();
    OS_StepPauseEvent();
    const bool second = OS_IsPaused();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(out, "Pause event has been registered for this frame\nPause event has been unregistered\n");
    SWindowEvent gained = lost;
    gained.value = 1;
    MainWindow_Message(gained);
    OS_StepPauseEvent();
    EXPECT_FALSE(OS_IsPaused());
    MainWindow_Reset();
    OS_ResetPause();
}

}  // namespace
