// The game's options from the OPTN chunk and `options.ini`.
#include "gamedata/Options.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/IniFile.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "graphics/Window_Mapping.h"
#include "script/Code_Error.h"
#include "script/Variable_Main.h"

namespace {

// Bits that are on by default.
constexpr uint32_t kDefaultBits =
    1u << 4 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 14 | 1u << 16 | 1u << 18;
// Bits that the defaults leave as they are.
constexpr uint32_t kKeptBits = 1u << 2 | 1u << 23 | 1u << 24 | 1u << 25;

// Where each bit's word stands in the old layout (-1: no word).
constexpr int kOldWord[OPTION_BIT_COUNT] = {
    0x00, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x1C, 0x24, 0x34, 0x3C, 0x40, 0x44, 0x48,
    0x4C, 0x50, 0x58, 0x5C, 0x6C, 0x74, -1,   0x7C, 0x80, 0x84, 0x88, -1,   -1,
};

// Payload offsets of the values both layouts hold. With one table per layout, Option_Load reads
// either through the same code.
struct SValueOffsets {
    uint32_t number10, colour, depth, resolution, frequency, number24, number28, fileOffset, flag, count, pairs;
};
// The option word fills bytes 8 to 15, so the values start at 0x10; the constant pairs follow
// their count directly.
constexpr SValueOffsets kNewValues = {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x34, 0x38, 0x3C, 0x40};
// Here the values stand between the words of kOldWord: 0x14 lies between the words of bits 4 and
// 5.
constexpr SValueOffsets kOldValues = {0x14, 0x20, 0x28, 0x2C, 0x30, 0x38, 0x54, 0x68, 0x70, 0x8C, 0x90};

// The value of the last constant of that name, or null.
const char* LastConstant(const SOptionValues& o, const char* name) {
    // Testing before the decrement visits count - 1 down to 0, and a count of 0 never enters the
    // loop although i is unsigned.
    for (uint32_t i = o.constantCount; i-- > 0;)
        if (o.constantNames[i] != nullptr && o.constantValues[i] != nullptr &&
            std::strcmp(o.constantNames[i], name) == 0)
            return o.constantValues[i];
    return nullptr;
}

}  // namespace

// The one options record, built on the first call and shared by all the functions here.
SOptionValues& Options() {
    static SOptionValues values;
    return values;
}

// Releases only the two arrays, as the texts belong to the game file. Pointers and count are reset
// together so that LastConstant has nothing to walk afterwards.
void Option_FreeConstants() {
    SOptionValues& o = Options();
    MEM_FREE(o.constantNames);
    MEM_FREE(o.constantValues);
    o.constantNames = o.constantValues = nullptr;
    o.constantCount = 0;
}

void Option_SetDefaults() {
    SOptionValues& o = Options();
    // With bits 0 and 2 set before, bit 2 survives, bit 0 goes off and bit 4 comes on.
    o.bits = (o.bits & kKeptBits) | kDefaultBits;
    o.errorDialogs = true;
    o.number10 = 100;
    o.windowColour = 0xFFFFFF;
    o.colourDepth = o.resolution = o.frequency = 0;
    o.number24 = o.number28 = 0;
    o.flag38 = true;
    // Must follow the new bits. Bit 22 is neither kept nor a default, so this turns the setting
    // off.
    g_Variables.unsetReadFails = o.UninitialisedErrors();
    Option_FreeConstants();
}

// Has to run again whenever the bits are replaced, because the copies handed to the error reporter
// and the variables do not follow later changes. The two switches can only turn things off:
// without -noerrors, errorDialogs stays as it was.
void Option_ApplyCommandLine() {
    SOptionValues& o = Options();
    if (CommandLineOption().noErrors) o.errorDialogs = false;
    if (CommandLineOption().inAWindow) o.SetBit(OPTION_FULLSCREEN, false);
    // What the error reporter reads of the options and the command line.
    SCodeErrorSettings& errors = Code_ErrorSettings();
    errors.displayErrors = o.errorDialogs;
    errors.headless = CommandLineOption().headless;
    errors.allErrorsFatal = o.ErrorsFatal();
    g_Variables.unsetReadFails = o.UninitialisedErrors();
}

bool Option_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    SOptionValues& o = Options();
    int32_t first;
    if (!r.I32(0, first)) return false;
    // The sign of the first word picks the layout: 0xFFFFFFFF reads as -1 and means new, while the
    // old layout starts with the word of bit 0, such as 0 or 1.
    const bool newLayout = first < 0;
    const SValueOffsets& at = newLayout ? kNewValues : kOldValues;

    // Read everything first, so a damaged payload changes nothing.
    uint32_t bits = o.bits;
    if (newLayout) {
        int32_t version;
        uint64_t word;
        if (!r.I32(4, version)) return false;
        // Returns without recording a failure, which is how Option_LoadChunk tells a foreign
        // version from damage.
        if (version != 2) return false;
        if (!r.U64(8, word)) return false;
        // Keeps bits 0 to 25 (mask 0x3FFFFFF) and drops the upper half of the 64-bit word.
        bits = uint32_t(word) & ((1u << OPTION_BIT_COUNT) - 1);
        // Bit 19 is not taken from the file; its current value is carried over, as in the old
        // layout, which has no word for it.
        bits &= ~(1u << 19);
        bits |= o.bits & (1u << 19);
    } else {
        // The header must have been read before this chunk, since the version decides whether bit
        // 23 has a word.
        const int bcv = GameData().header.bytecodeVersion;
        for (int bit = 0; bit < OPTION_BIT_COUNT; ++bit) {
            if (kOldWord[bit] < 0) continue;
            if (bit == 23 && bcv < 5) continue;
            uint32_t w;
            if (!r.U32(uint32_t(kOldWord[bit]), w)) return false;
            bits = w != 0 ? (bits | 1u << bit) : (bits & ~(1u << bit));
        }
        // These two have no word in the old layout and go off, unlike bit 19, which keeps its
        // value.
        bits &= ~(1u << 24 | 1u << 25);
    }
    int32_t number10, depth, resolution, frequency, number24, number28;
    uint32_t colour, fileOffset, flag, count;
    if (!r.I32(at.number10, number10) || !r.U32(at.colour, colour) || !r.I32(at.depth, depth) ||
        !r.I32(at.resolution, resolution) || !r.I32(at.frequency, frequency) || !r.I32(at.number24, number24) ||
        !r.I32(at.number28, number28) || !r.U32(at.fileOffset, fileOffset) || !r.U32(at.flag, flag) ||
        !r.U32(at.count, count))
        return false;
    // Bounds the count before memory is requested for it. In the new layout a payload of 0x60
    // bytes leaves 0x20 after the pairs' start, so at most 4 constants pass.
    if (!r.Has(at.pairs, uint64_t(count) * 8)) return r.Fail(at.count, "constant count runs past the chunk");
    const char** names = count ? static_cast<const char**>(MEM_ALLOC(sizeof(char*) * count)) : nullptr;
    const char** values = count ? static_cast<const char**>(MEM_ALLOC(sizeof(char*) * count)) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Each pair is a name offset and a value offset: in the new layout pair 1 stands at 0x48
        // and 0x4C. An offset of 0 gives a null text, which LastConstant skips.
        if (!r.StringAt(at.pairs + i * 8, names[i]) || !r.StringAt(at.pairs + i * 8 + 4, values[i])) {
            // The options still own their earlier arrays here, so only the new ones are released.
            MEM_FREE(names);
            MEM_FREE(values);
            return false;
        }
    }

    o.bits = bits;
    // Comes after the new bits are stored, or the file's full-screen bit would override
    // -inawindow.
    Option_ApplyCommandLine();
    o.number10 = number10;
    o.windowColour = colour;
    o.colourDepth = depth;
    o.resolution = resolution;
    o.frequency = frequency;
    o.number24 = number24;
    o.number28 = number28;
    o.fileOffset = fileOffset;
    o.flag38 = flag != 0;
    GR_Window_SetColour(colour);

    // The earlier arrays go before their pointers are overwritten; from here the options own the
    // new ones.
    Option_FreeConstants();
    o.constantCount = count;
    o.constantNames = names;
    o.constantValues = values;
    // The last of each name counts; each value is read once.
    if (const char* major = LastConstant(o, "VersionMajor")) o.versionMajor = std::atoi(major);
    // Without such a constant the number keeps its value; a text that does not start with a number
    // gives 0.
    if (const char* minor = LastConstant(o, "VersionMinor")) o.versionMinor = std::atoi(minor);
    return true;
}

bool Option_LoadChunk(CDataView& view, const SChunk& chunk) {
    // The result is dropped on purpose: the view's failure state alone decides, so a failure
    // already recorded there also counts.
    Option_Load(view, chunk);
    return !view.Failed();
}

void Option_ReadIni(IniFile* ini) {
    if (ini == nullptr) return;
    SOptionValues& o = Options();
    const char* section = "DEFAULT";
    o.orientLandscape = ini->ReadInt(section, "OrientLandscape", 1) != 0;
    o.orientLandscapeFlipped = ini->ReadInt(section, "OrientLandscapeFlipped", 1) != 0;
    o.orientPortrait = ini->ReadInt(section, "OrientPortrait", 1) != 0;
    o.orientPortraitFlipped = ini->ReadInt(section, "OrientPortraitFlipped", 1) != 0;
    IGameDataServices& s = *g_GameDataServices;
    // The order differs from the reads above: both upright values first, then both flipped ones.
    // All four are bool, so the compiler would not notice a swap.
    s.SetOrientationLock(o.orientLandscape, o.orientPortrait, o.orientLandscapeFlipped, o.orientPortraitFlipped);

    // Debug, Trace and NewDebugger can only switch on; a key that is missing or 0 leaves the
    // option as it was.
    if (ini->FindKey(section, "Debug") != nullptr && ini->ReadInt(section, "Debug", 0) != 0) {
        o.debugMode = true;
        s.SetDebugOverlay(2);
        s.Physics_InstallAssertHandler();
    }
    if (ini->ReadInt(section, "Trace", 0) != 0) o.trace = true;
    if (ini->ReadInt(section, "NewDebugger", 0) != 0) o.newDebugger = true;

    const char* ip = ini->ReadString(section, "debugIP", nullptr);
    if (ip != nullptr) {
        std::string text = ip;
        int port = 0;
        const size_t colon = text.find_last_of(':');
        if (colon != std::string::npos) {
            // The port is read before the text is cut at the colon: "host:6502" gives port 6502
            // and leaves "host". Without a colon, debugPort and newDebugger stay unchanged.
            port = std::atoi(text.c_str() + colon + 1);
            text.resize(colon);
            o.debugPort = port;
            o.newDebugger = true;
        }
        o.debugIP = text;
        DebugConsole->Output("debugIP=%s Port=%d\n", text.c_str(), port);
    }
}
