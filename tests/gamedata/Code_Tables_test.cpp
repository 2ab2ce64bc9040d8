// The code tables: CODE and STRG lists, the VARI and FUNC fix-ups with their
// chain checks, and the debug-information file, on small hand-made files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>

#include "GameData_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Script_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Variable_Main.h"

namespace {

// A byte image built chunk by chunk; strings go into a leading STRG chunk.
class Image {
public:
    // With only "Script.a" given, the count lands at byte 16, the offset table at 20, the entry's
    // length word at 24 and the characters at 28. The terminator ends at 37 and padding brings the
    // image to 40, so whatever follows starts on a word boundary.
    explicit Image(std::initializer_list<const char*> strings) {
        Put("FORM");
        U32(0);
        const size_t strg = Begin("STRG");
        U32(uint32_t(strings.size()));
        const size_t table = b.size();
        // Placeholders reserve the table first, because an entry's offset is known only once the
        // entries before it are written.
        for (size_t i = 0; i < strings.size(); ++i) U32(0);
        size_t i = 0;
        for (const char* s : strings) {
            PutU32(b, table + 4 * i++, uint32_t(b.size()));
            U32(uint32_t(std::strlen(s)));
            // Code and reference records name a string by its first character, while the table
            // above points at the length word four bytes earlier.
            text[s] = uint32_t(b.size());
            Put(s);
            b.push_back(0);
            while (b.size() % 4) b.push_back(0);
        }
        End(strg);
    }
    // Returns where the payload starts. The size word just before it stays 0 until End gets this
    // same offset, so each Begin needs its End before the next chunk begins.
    size_t Begin(const char* id) {
        Put(id);
        U32(0);
        return b.size();
    }
    // Also renews the size of the outer FORM, which leaves out its own 8 header bytes. The image
    // is therefore a complete file after each End, and more chunks can still follow.
    void End(size_t payload) {
        PutU32(b, payload - 4, uint32_t(b.size() - payload));
        PutU32(b, 4, uint32_t(b.size() - 8));
    }
    void Put(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }
    void U32(uint32_t v) {
        b.resize(b.size() + 4);
        PutU32(b, b.size() - 4, v);
    }
    // The string must have been given to the constructor: at() throws for an unknown one, so a
    // misspelt name ends the test instead of writing offset 0.
    uint32_t Str(const char* s) { return text.at(s); }

    // CODE with the given entries (name, words); returns each bytecode's offset.
    std::vector<uint32_t> Code(const std::vector<std::pair<const char*, std::vector<uint32_t>>>& entries) {
        // Each entry is a name offset, a length in bytes and then the words. Tests rely on this
        // layout: from a returned start, the length is at -4 and the name at -8.
        const size_t payload = Begin("CODE");
        U32(uint32_t(entries.size()));
        const size_t table = b.size();
        for (size_t i = 0; i < entries.size(); ++i) U32(0);
        std::vector<uint32_t> starts;
        for (size_t i = 0; i < entries.size(); ++i) {
            PutU32(b, table + 4 * i, uint32_t(b.size()));
            U32(Str(entries[i].first));
            U32(uint32_t(entries[i].second.size() * 4));
            starts.push_back(uint32_t(b.size()));
            for (uint32_t w : entries[i].second) U32(w);
        }
        End(payload);
        return starts;
    }
    // VARI or FUNC records {name offset, count, first}.
    void Refs(const char* id, const std::vector<std::array<uint32_t, 3>>& records) {
        // No record count is written, so the number of records can only follow from the chunk's
        // size, at 12 bytes each.
        const size_t payload = Begin(id);
        for (const auto& r : records) {
            U32(r[0]);
            U32(r[1]);
            U32(r[2]);
        }
        End(payload);
    }
    // SCPT of a game with code: {name, code index}.
    void Scripts(const std::vector<std::pair<const char*, uint32_t>>& scripts) {
        // Chunks appear in the file in the order of the calls, and that matters here: FUNC records
        // can name scripts only when this chunk comes before them.
        const size_t payload = Begin("SCPT");
        U32(uint32_t(scripts.size()));
        const size_t table = b.size();
        for (size_t i = 0; i < scripts.size(); ++i) U32(0);
        for (size_t i = 0; i < scripts.size(); ++i) {
            PutU32(b, table + 4 * i, uint32_t(b.size()));
            U32(Str(scripts[i].first));
            U32(scripts[i].second);
        }
        End(payload);
    }

    // The whole file from byte 0, so an index into it is also the absolute file offset that tables
    // and records store.
    std::vector<uint8_t> b;
    std::map<std::string, uint32_t> text;
};

constexpr uint32_t kPushV = 0xC0050000u;  // push.v
constexpr uint32_t kCall = 0xDA020000u;   // call.i

// Only its registration matters, which gives "show_message" an id to patch in. These tests load
// bytecode but do not run it.
void Builtin(SValue*, CInstance*, CInstance*, int, SValue*) {}

// Each test starts with empty tables and a single builtin function, so the ids and errors it sees
// come from its own image. Word reads the loaded bytes, where the patches are made, using the
// offsets that Image returned.
class CodeTablesTest : public testing::Test {
protected:
    // What GameData_Init installs is put back after each test.
    TServiceGuard<IFunctionLookup> lookupRestored_{g_FunctionLookup};

    // Tests that loop over several images also call this directly between cases, so it has to
    // clear everything itself and cannot count on TearDown having run.
    void SetUp() override {
        ResetGameData();
        Code_Error_Reset();
        Code_Function_Clear();
        Code_Function_Add("show_message", Builtin, 1);
        GameData_Init();
    }
    void TearDown() override {
        ResetGameData();
        Code_Error_Reset();
        Code_Function_Clear();
    }
    uint32_t Word(uint32_t at) const { return GetU32(GameData_Bytes(), at); }
    // Copies the whole loaded image on each call, which is affordable only because the test files
    // are tiny.
    static std::vector<uint8_t> GameData_Bytes() {
        return std::vector<uint8_t>(GameData().bytes, GameData().bytes + GameData().size);
    }
};

TEST_F(CodeTablesTest, VariableAndFunctionReferencesArePatchedInPlace) {
    Image img({"Script.scr_a", "Script.scr_b", "x", "y", "scr_a", "scr_b", "script_execute", "show_message", "hello"});
    // Entry 0: x at byte 16 (flags 31 and 29, distance -16) and byte 0;
    // y once at byte 8 with all flag bits. Entry 1: calls.
    const std::vector<uint32_t> code = img.Code({
        {"Script.scr_a", {kPushV, 0, kPushV, 0xE0000000u, kPushV, 0xA0000000u | (0x1FFFFFFFu & uint32_t(-16)), 0, 0}},
        {"Script.scr_b", {kCall, 8, kCall, 0, kCall, 0, 0, 0}},
    });
    // A record's offset names the instruction word, and the operand to patch is the word after it.
    // Until patched, its low 29 bits hold the signed distance to the next occurrence. For x the
    // operand at byte 20 holds -16, leading from 16 back to 0. The last record has a count of 0,
    // so its offset of 0 is not followed.
    img.Refs("VARI", {{img.Str("x"), 2, code[0] + 16}, {img.Str("y"), 1, code[0] + 8}, {img.Str("x"), 0, 0}});
    img.Scripts({{"scr_a", 0}, {"scr_b", 1}});
    // The first scr_a call holds distance 8, so the chain goes from byte 0 to byte 8 and patches
    // the operands at 4 and 12.
    img.Refs("FUNC", {{img.Str("scr_a"), 2, code[1]},
                      {img.Str("script_execute"), 1, code[1] + 16},
                      {img.Str("show_message"), 0, 0}});
    const LoadResult r = LoadBytes(img.b);
    ASSERT_TRUE(r.preload && r.load) << r.error << r.log;

    const int x = Code_Variable_FindUser("x"), y = Code_Variable_FindUser("y");
    ASSERT_GE(x, 100000);
    ASSERT_GE(y, 100000);
    EXPECT_LT(x, y);  // ids in the order the records name them
    // Only the low 29 bits take the id. The flag bits above them, 0xA0000000 here, must survive
    // the patch.
    EXPECT_EQ(Word(code[0] + 20), 0xA0000000u | (uint32_t(x) & 0x1FFFFFFFu));
    EXPECT_EQ(Word(code[0] + 4), uint32_t(x) & 0x1FFFFFFFu);
    EXPECT_EQ(Word(code[0] + 12), 0xE0000000u | (uint32_t(y) & 0x1FFFFFFFu));
    EXPECT_EQ(Word(code[0] + 0), kPushV);  // instruction words untouched
    // A script's id is 100000 plus its index in SCPT, so scr_a at index 0 gives 100000 at both
    // calls.
    EXPECT_EQ(Word(code[1] + 4), 100000u);
    EXPECT_EQ(Word(code[1] + 12), 100000u);
    EXPECT_EQ(Word(code[1] + 20), 499999u);
    EXPECT_NE(r.log.find("VARI_Load()\n"), std::string::npos);

    // The lists kept for the code.
    ASSERT_EQ(Code_Count(), 2);
    const char* name = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // The length is in bytes, 8 words making 32, and the pointer leads into the loaded image
    // itself. Code run from it therefore sees the patched operands.
    ASSERT_TRUE(Code_GetEntry(1, &name, &bytes, &length));
    EXPECT_STREQ(name, "Script.scr_b");
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(bytes, GameData().bytes + code[1]);
    EXPECT_FALSE(Code_GetEntry(2, &name, &bytes, &length));
    EXPECT_STREQ(String_Get(8), "hello");
    EXPECT_EQ(String_Get(9), nullptr);
    EXPECT_EQ(Script_Get(1)->GetCodeIndex(), 1);

    // A second main pass over the same bytes leaves the patched words alone.
    testing::internal::CaptureStdout();
    // The operands now hold ids. Following them again as distances would jump 100000 bytes away
    // from the first call, so a repeated pass has to recognise what is already patched.
    EXPECT_TRUE(Runner_LoadChunks(GameData().bytes, GameData().size));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Word(code[1] + 4), 100000u);
    EXPECT_EQ(Word(code[1] + 20), 499999u);
}

TEST_F(CodeTablesTest, BadReferencesAreLoadErrors) {
    struct SCase {
        const char* what;
        const char* chunk;
        int name;  // 0: name offset 0, 1: "x", 2: "nosuch", 3: "show_message"
        uint32_t count;
        int64_t first;  // relative to entry 0's bytecode (or absolute when `absolute`)
        bool absolute;
        uint32_t distance;  // the first occurrence's operand
        const char* message;
    };
    // The code is 8 words, or 32 bytes. An offset of 28 is still inside it, but the operand would
    // then start at 32, past the end. Absolute offset 16 lies in the STRG chunk. With distance 0 a
    // chain stays on one instruction, so only a limit on the count can end it.
    const SCase cases[] = {
        {"name offset 0", "VARI", 0, 1, 0, false, 0, "has no name"},
        {"misaligned", "VARI", 1, 1, 2, false, 0, "run outside the code"},
        {"outside any code", "VARI", 1, 1, 16, true, 0, "run outside the code"},
        {"operand past the code's end", "VARI", 1, 1, 28, false, 0, "run outside the code"},
        {"chain leaves the code", "VARI", 1, 2, 0, false, 4096, "run outside the code"},
        {"count beyond the code", "VARI", 1, 0x40000000, 0, false, 0, "run outside the code"},
        {"chain cycles forever", "VARI", 1, 0xFFFFFFFF, 0, false, 0, "run outside the code"},
        {"unknown function", "FUNC", 2, 1, 0, false, 0, "Unable to find function nosuch"},
        {"function name offset 0", "FUNC", 0, 1, 0, false, 0, "has no name"},
        {"function chain misaligned", "FUNC", 3, 2, 0, false, 6, "run outside the code"},
    };
    for (const SCase& c : cases) {
        // Clears the previous case's error, which would otherwise let a later case pass without
        // failing by itself.
        SetUp();
        Image img({"Script.a", "x", "nosuch", "show_message"});
        const std::vector<uint32_t> code = img.Code({{"Script.a", {kPushV, c.distance, kPushV, 0, 0, 0, 0, 0}}});
        const uint32_t names[] = {0, img.Str("x"), img.Str("nosuch"), img.Str("show_message")};
        // Relative offsets move with the code when the string list changes. The absolute form is
        // for a place outside any bytecode.
        const uint32_t first = c.absolute ? uint32_t(c.first) : uint32_t(code[0] + c.first);
        img.Refs(c.chunk, {{names[c.name], c.count, first}});
        const LoadResult r = LoadBytes(img.b);
        // A bad reference may be refused in either pass, so the test asks only that the two do not
        // both succeed.
        EXPECT_FALSE(r.preload && r.load) << c.what;
        EXPECT_TRUE(GameData().nameError) << c.what;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.log.find("ERROR!!! :: Error on load\n"), std::string::npos) << c.what;
    }
}

// Every VARI and FUNC chunk is patched, in file order: a chunk before the
// real one whose record has no occurrences changes nothing. Chains of two
// records that meet are refused, never patched with the wrong id.
TEST_F(CodeTablesTest, EveryReferenceChunkIsPatchedOnceInFileOrder) {
    {
        Image img({"Script.scr_a", "gv", "zero", "sprite_width", "scr_a", "show_message"});
        // The instructions sit at bytes 0, 8, 16 and 24, so their operands are the words at 4, 12,
        // 20 and 28 checked below. Each chain has one occurrence, so the zero distances are never
        // followed.
        const std::vector<uint32_t> code = img.Code({{"Script.scr_a", {kPushV, 0, kPushV, 0, kCall, 0, kCall, 0}}});
        img.Refs("VARI", {{img.Str("sprite_width"), 0, 0}});
        img.Refs("VARI", {{img.Str("gv"), 1, code[0]}, {img.Str("zero"), 1, code[0] + 8}});
        img.Scripts({{"scr_a", 0}});
        img.Refs("FUNC", {{img.Str("show_message"), 0, 0}});
        img.Refs("FUNC", {{img.Str("scr_a"), 1, code[0] + 16}, {img.Str("show_message"), 1, code[0] + 24}});
        const LoadResult r = LoadBytes(img.b);
        ASSERT_TRUE(r.preload && r.load) << r.error << r.log;
        EXPECT_EQ(Word(code[0] + 4), uint32_t(Code_Variable_FindUser("gv")) & 0x1FFFFFFFu);
        EXPECT_EQ(Word(code[0] + 12), uint32_t(Code_Variable_FindUser("zero")) & 0x1FFFFFFFu);
        EXPECT_EQ(Word(code[0] + 20), 100000u);
        // A builtin's id is stored as it is, without the 100000 that marks a script, so it is
        // looked up instead of assumed.
        int builtin = -1;
        ASSERT_TRUE(Code_Function_Find("show_message", &builtin));
        EXPECT_EQ(Word(code[0] + 28), uint32_t(builtin));
    }
    const struct {
        const char* what;
        const char* chunk;
        bool twoChunks;
    } meeting[] = {{"two VARI chunks", "VARI", true},
                   {"two records of one VARI chunk", "VARI", false},
                   {"two FUNC chunks", "FUNC", true}};
    for (const auto& c : meeting) {
        SetUp();
        Image img({"Script.a", "x", "y", "show_message"});
        const std::vector<uint32_t> code = img.Code({{"Script.a", {kPushV, 0, kPushV, 0, 0, 0, 0, 0}}});
        const bool vari = std::string(c.chunk) == "VARI";
        // In the FUNC case both records name the same function. Patching twice would give the same
        // id, yet it must still be refused: the rule is about claiming an operand twice, not about
        // which id wins.
        const uint32_t first = img.Str(vari ? "x" : "show_message"), second = img.Str(vari ? "y" : "show_message");
        if (c.twoChunks) {
            img.Refs(c.chunk, {{first, 2, code[0]}});
            img.Refs(c.chunk, {{second, 1, code[0] + 8}});
        } else {
            img.Refs(c.chunk, {{first, 2, code[0]}, {second, 1, code[0] + 8}});
        }
        // The first chain's second step is the second record's occurrence.
        PutU32(img.b, code[0] + 4, 8);
        // The first chain now runs from byte 0 to byte 8, where the second record starts, so both
        // claim the operand at byte 12.
        const LoadResult r = LoadBytes(img.b);
        EXPECT_FALSE(r.preload && r.load) << c.what;
        EXPECT_TRUE(GameData().nameError) << c.what;
        EXPECT_NE(r.error.find("meet references patched before"), std::string::npos) << c.what << ": " << r.error;
    }
}

// Chunks are handled in file order. With FUNC ahead of SCPT, scr_a is not yet known as a script
// when its call is resolved, although the file does contain it.
TEST_F(CodeTablesTest, FunctionTableBeforeScriptsCannotNameScripts) {
    Image img({"Script.scr_a", "scr_a"});
    const std::vector<uint32_t> code = img.Code({{"Script.scr_a", {kCall, 0, 0, 0}}});
    img.Refs("FUNC", {{img.Str("scr_a"), 1, code[0]}});
    img.Scripts({{"scr_a", 0}});
    const LoadResult r = LoadBytes(img.b);
    // The file's structure is sound, so the first pass accepts it. The name fails only in the main
    // pass.
    EXPECT_TRUE(r.preload);
    EXPECT_FALSE(r.load);
    EXPECT_NE(r.log.find("ERROR!!! :: Error on load\nUnable to find function scr_a\n"), std::string::npos) << r.log;

    // The runner ends with exit code 1.
    TempDir dir;
    WriteBytes(dir.File("func.win"), img.b);
    const RunResult run = RunRunner(dir, {"-game", dir.File("func.win")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Error on load\nUnable to find function scr_a"), std::string::npos) << run.output;
    // The name error is the whole report: the general failure message must not follow it.
    EXPECT_EQ(run.output.find("Failed to load the game"), std::string::npos) << run.output;
}

TEST_F(CodeTablesTest, DamagedCodeAndStringListsFail) {
    Image img({"Script.a"});
    const std::vector<uint32_t> code = img.Code({{"Script.a", {kPushV, 0}}});
    struct SCase {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Skips the chunk's id and size words to reach the entry count.
    const size_t codeList = size_t(FindChunk(img.b, "CODE")) + 8;
    // The FORM header and the STRG header take 8 bytes each, so the string count is at 16 and the
    // first entry's offset at 20.
    const size_t strgList = 16;
    // Each value breaks one rule only. 0x7FFFFFF0 is a multiple of 4, so it fails for its range,
    // while 6 fits within the 8 bytes of code and fails for not being whole words.
    const SCase cases[] = {
        {"code count huge", codeList, 0x20000000},           {"bytecode length past the end", code[0] - 4, 0x7FFFFFF0},
        {"bytecode length not whole words", code[0] - 4, 6}, {"code name outside", code[0] - 8, 0xFFFFFFF0},
        {"string entry outside", strgList + 4, 0xFFFFFFF0},
    };
    for (const SCase& c : cases) {
        // Damage goes into a fresh copy, so the cases do not add up.
        std::vector<uint8_t> bytes = img.b;
        PutU32(bytes, c.at, c.value);
        const LoadResult r = LoadBytes(bytes);
        EXPECT_FALSE(r.preload) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        // This flag belongs to unresolved or broken references. A damaged list is reported through
        // the error text alone.
        EXPECT_FALSE(GameData().nameError) << c.what;
    }
}

// A debug-information image: DBGI, SCPT and (optionally) INST lists.
std::vector<uint8_t> DebugImage(bool withInst) {
    Image img({"return 1;", "inst_label"});
    size_t p = img.Begin("DBGI");
    img.U32(2);
    // Taken after the count is written: the two table entries fill the next 8 bytes, so this is
    // where the positions' own word count will stand. Entry 0 keeps offset 0, meaning it has no
    // positions.
    const uint32_t positions = uint32_t(img.b.size() + 8);
    img.U32(0);
    img.U32(positions);
    img.U32(4);
    for (uint32_t w : {0u, 0u, 8u, 7u}) img.U32(w);
    img.End(p);
    p = img.Begin("SCPT");
    img.U32(1);
    // The size is read before the word is appended, so adding 4 steps over this one-entry table to
    // the record behind it.
    img.U32(uint32_t(img.b.size() + 4));
    img.U32(img.Str("return 1;"));
    img.End(p);
    if (withInst) {
        p = img.Begin("INST");
        img.U32(1);
        img.U32(uint32_t(img.b.size() + 4));
        img.U32(img.Str("inst_label"));
        img.End(p);
    }
    return img.b;
}

void LoadDebug(const std::vector<uint8_t>& bytes) {
    // DebugInfo_Load gets a block of its own from the memory manager, not the vector's storage.
    // The block is not freed or used here after the call, and the caller's vector can go at once.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_RAW(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    testing::internal::CaptureStdout();
    DebugInfo_Load(block, bytes.size());
    testing::internal::GetCapturedStdout();
}

TEST_F(CodeTablesTest, DebugInformationFile) {
    LoadDebug(DebugImage(true));
    ASSERT_TRUE(DebugInfo_Loaded());
    EXPECT_STREQ(DebugInfo_Source(0), "return 1;");
    EXPECT_EQ(DebugInfo_Source(1), nullptr);
    // Starts at 99 so that the 0 expected below shows that the call wrote it.
    uint32_t words = 99;
    EXPECT_EQ(DebugInfo_Positions(0, &words), nullptr);  // entry offset 0
    EXPECT_EQ(words, 0u);
    const uint8_t* pos = DebugInfo_Positions(1, &words);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(words, 4u);
    // The pointer is already past the word count. Byte 8 is the lowest byte of the third word,
    // which is 8.
    EXPECT_EQ(pos[8], 8);
    EXPECT_EQ(DebugInfo_InstCount(), 1);
    EXPECT_STREQ(DebugInfo_InstLabel(0), "inst_label");

    // Without INST: sources and positions still there, no labels.
    LoadDebug(DebugImage(false));
    EXPECT_STREQ(DebugInfo_Source(0), "return 1;");
    // A count of 0 also shows that the label from the first load did not stay behind.
    EXPECT_EQ(DebugInfo_InstCount(), 0);

    // A wrong size field, or positions past the end: the file is ignored.
    std::vector<uint8_t> bad = DebugImage(true);
    // The right value is the file size less 8, so this one claims 8 bytes too many.
    PutU32(bad, 4, uint32_t(bad.size()));
    LoadDebug(bad);
    EXPECT_FALSE(DebugInfo_Loaded());
    bad = DebugImage(true);
    const size_t dbgi = size_t(FindChunk(bad, "DBGI")) + 8;
    // The word at +8 is entry 1's offset, and following it leads to the positions' word count. At
    // 4 bytes a word, 0x40000000 words come to exactly 2^32 bytes, which would wrap to 0 in 32-bit
    // arithmetic and seem to fit.
    PutU32(bad, GetU32(bad, dbgi + 8), 0x40000000);
    LoadDebug(bad);
    EXPECT_FALSE(DebugInfo_Loaded());
    // A refused file leaves no sources to read, not even those of the earlier successful load.
    EXPECT_EQ(DebugInfo_Source(0), nullptr);
}

}  // namespace
