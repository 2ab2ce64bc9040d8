// Fuzz target of input playback: the bytes are a recording file given to
// -playback, played step by step as the run loop does; after each step the
// state is read the way game code reads it (keys and buttons by the values
// the recording holds, the typed string and last character as text). A
// damaged or cut recording must end playback without a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/Run_CommandLine.h"
#include "world/input/IO_Main.h"
#include "world/input/IO_Record.h"
#include "world/input/IO_Variables.h"

namespace {

std::string g_folder;  // a folder of this process's own, removed at exit
std::string g_file;

void RemoveFolder() {
    std::remove(g_file.c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;  // a cut recording prints a line
    // In memory where the system has such a folder: one file is written per input.
    const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/wf-fuzz-record.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_folder = pattern;
    g_file = g_folder + "/input.rec";
    std::atexit(RemoveFolder);
    SCommandLine& options = CommandLineOption();
    options.playback = true;
    options.recordFile = g_file;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(g_file.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    IO_Init();
    if (!IO_IsPlayingBack()) std::abort();
    const size_t steps = size / IO_RECORD_FRAME_SIZE + 2;  // past the end too
    size_t sink = 0;
    for (size_t step = 0; step < steps; ++step) {
        IO_Update();
        const int key = IO_GetKey(), last = IO_GetLastKey();
        sink += IO_KeyDown(key) + IO_KeyPressed(last) + IO_KeyReleased(key) + size_t(IO_GetKeyMap(last));
        const int button = IO_GetMouseButton(0), lastButton = IO_GetLastButton(0);
        sink += IO_MouseButtonDown(button, 0) + IO_MouseButtonPressed(lastButton, 0) +
                IO_MouseButtonReleased(button, 0) + IO_WheelUp(0) + IO_WheelDown(0);
        sink += size_t(IO_MouseX(0)) + size_t(IO_MouseY(0));
        sink += std::strlen(IO_GetKeyboardString()) + IO_LastCharText().size();
    }
    IO_CloseRecording();
    volatile size_t out = sink;
    (void)out;
    return 0;
}
