// Fuzz target of fonts made from font files: the first byte picks the point
// size, the rest is the file, read through the game's bundle area as
// `font_add` reads it. What loads is measured and has glyphs brought into
// its glyph cache; a damaged file must be refused without a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "gamedata/Font_Main.h"

namespace {

std::string g_folder;  // a folder of this process's own, removed at exit
std::string g_file;

void RemoveFolder() {
    std::remove(g_file.c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;  // refusals print a line each
    // In memory where the system has such a folder: one file is written per input.
    const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/wf-fuzz-font.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_folder = pattern;
    g_file = g_folder + "/font.bin";
    std::atexit(RemoveFolder);
    LoadSave_SetGameDirectory(g_folder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::FILE* f = std::fopen(g_file.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);

    CFontWF font;
    const int points = 1 + data[0] % 48;
    if (font.CreateFromFile("font.bin", points, false, false, 32, 127)) {
        static const char16_t kText[] = u"Hello, World! 0123 \u00e9\u00df\u20ac\u4e2d";
        volatile int sink = font.TextWidth(kText) + font.TextHeight();
        // Every glyph up to a bound, so that a cache of few cells reuses them.
        const std::vector<SFontGlyph> glyphs = font.Glyphs();
        for (size_t i = 0; i < glyphs.size() && i < 300; ++i) sink = sink + font.GetShift(glyphs[i].character);
        (void)sink;
    }
    return 0;
}
