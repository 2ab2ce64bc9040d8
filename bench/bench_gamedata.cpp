// Loading a game with 200 sprite frames on 4 texture pages, against reading
// the same file and decoding its page images alone. Prints
// RATIO gamedata.load_vs_read <load / (read + decode)>.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_timing.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Image_Decode.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"

namespace {

// Puts the value together byte by byte, lowest byte first, so neither the alignment of p nor the
// byte order of the host matters. The bytes 01 02 00 00 give 513.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the file and decodes every page image of its TXTR chunk.
int ReadAndDecode(const std::string& path) {
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    int pages = 0;
    // The walk starts after the file's first 8 bytes. Each chunk has a 4-byte tag, a 4-byte length
    // and then that many bytes. If the file could not be read, bytes is null and the page count
    // stays 0.
    for (size_t pos = 8; bytes && pos + 8 <= size;) {
        const uint32_t length = U32(bytes + pos + 4);
        if (std::equal(bytes + pos, bytes + pos + 4, "TXTR")) {
            const size_t start = pos + 8, end = start + length;
            const uint32_t count = U32(bytes + start);
            for (uint32_t i = 0; i < count; ++i) {
                // The chunk opens with a count and a table of 4-byte offsets. These count from the
                // start of the file, not of the chunk, so they are added to bytes.
                const uint32_t record = U32(bytes + start + 4 + 4 * i);
                const uint32_t data = U32(bytes + record + 4);
                SDecodedImage image;
                // The size passed is all that remains up to the end of the chunk, an upper bound
                // that can also take in later images.
                if (Image_DecodePNG(bytes + data, end - data, image)) ++pages;
                MEM_FREE(image.pixels);
            }
        }
        // The length leaves out the 8 bytes of tag and length: a chunk at 8 with length 100 puts
        // the next one at 116.
        pos += 8 + length;
    }
    MEM_FREE(bytes);
    return pages;
}

// Reads the file and runs both passes of the loader over it.
int Load(const std::string& path) {
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    GameData_SetFile(bytes, size, path.c_str());
    const bool ok = Runner_PreloadChunks(bytes, size) && Runner_LoadChunks(bytes, size);
    // Frames are derived, not counted: ten per sprite, so 20 sprites give 200. A failed load or a
    // game without sprites gives -1, which main's check turns down.
    const int frames = ok && Sprite_Count() ? Sprite_Count() * 10 : -1;
    // Releases the loaded game in each call, so the repeated timed loads do not pile up on one
    // another.
    Runner_FreeGameData();
    return frames;
}

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    Code_ErrorSettings().headless = true;
    GameData_Init();

    const std::string dir = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf-bench-gamedata-");
    const std::string source = WF_SOURCE_DIR;
    const std::string game = dir + "/game.win";
    const std::string make = "python3 '" + source + "/bench/gamedata_project.py' '" + dir + "/project' && python3 '" +
                             source + "/tools/gamepack/gamepack' '" + dir + "/project' -o '" + game + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_gamedata: could not pack the benchmark game\n");
        OS_RemoveTree(dir);
        return 1;
    }
    // Both sides run once and are checked before the timing, since a load that stopped early would
    // otherwise yield a flattering ratio.
    const int pages = ReadAndDecode(game), frames = Load(game);
    if (pages != 4 || frames != 200) {
        std::fprintf(stderr, "bench_gamedata: expected 4 pages and 200 frames, got %d and %d\n", pages, frames);
        OS_RemoveTree(dir);
        return 1;
    }
    const double read = Bench_Fastest(15, [&] { ReadAndDecode(game); });
    const double load = Bench_Fastest(15, [&] { Load(game); });
    // The folder can go only now, because each timed pass reads the game file again.
    OS_RemoveTree(dir);
    std::printf("read and decode: %.3f ms\nload:            %.3f ms\n", read * 1e3, load * 1e3);
    std::printf("RATIO gamedata.load_vs_read %.3f\n", load / read);
    return 0;
}
