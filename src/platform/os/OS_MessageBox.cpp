#include "platform/os/OS_MessageBox.h"

#include <SDL2/SDL.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {
// Whether boxes are shown, and the hooks around each modal wait (any thread
// may show a box; the owner sets them at start-up).
struct SMessageBoxSettings {
    std::atomic<bool> headless{false};
    std::atomic<OS_ModalHook> modalEnter{nullptr};
    std::atomic<OS_ModalHook> modalLeave{nullptr};
};
SMessageBoxSettings g_boxes;

// WF_TEST_MODAL_RELEASE=<file> (tests only): every modal wait holds until
// the file exists (at most two minutes), as if a player were reading a box.
void HoldForTest() {
    const char* release = std::getenv("WF_TEST_MODAL_RELEASE");
    if (release == nullptr || *release == '\0') return;
    for (int waited = 0; waited < 120000 && access(release, F_OK) != 0; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
}  // namespace

void OS_SetModalHooks(OS_ModalHook enter, OS_ModalHook leave) {
    g_boxes.modalEnter = enter;
    g_boxes.modalLeave = leave;
}

COSModalScope::COSModalScope() {
    if (OS_ModalHook enter = g_boxes.modalEnter.load()) enter();
    HoldForTest();
}
COSModalScope::~COSModalScope() {
    if (OS_ModalHook leave = g_boxes.modalLeave.load()) leave();
}

void OS_SetHeadless(bool headless) { g_boxes.headless = headless; }
bool OS_IsHeadless() { return g_boxes.headless; }

bool OS_HasDisplay() {
    if (g_boxes.headless) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

int OS_ShowMessageBox(const char* text, const char* caption, unsigned flags) {
    COSModalScope modal;
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "";
    const bool yesNo = (flags & OS_MB_YESNO) != 0;
    if (OS_HasDisplay()) {
        SDL_MessageBoxButtonData buttons[2];
        int count = 0;
        if (yesNo) {
            buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_IDYES, "Yes"};
            buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_IDNO, "No"};
        } else {
            buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_IDOK, "OK"};
            if (flags & OS_MB_OKCANCEL)
                buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_IDCANCEL, "Cancel"};
        }
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.title = caption;
        data.message = text;
        data.numbuttons = count;
        data.buttons = buttons;
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) == 0 && pressed >= 0) return pressed;
        // Falls through to standard error when the box could not be shown.
    }
    if (caption[0] != '\0')
        std::fprintf(stderr, "%s: %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return yesNo ? OS_IDYES : OS_IDOK;
}
