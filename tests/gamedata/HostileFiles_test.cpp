// Game files built to make loading expensive: tens of thousands of entries
// that share one record, and many references to the last of many names. Each
// is loaded, prepared and freed beside a plain file of the same size made of
// distinct records, and must hold no more than a small multiple of its heap
// once prepared.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GameData_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "gamedata/Script_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Asm.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WF_HOSTILE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WF_HOSTILE_ASAN 1
#endif
#ifdef WF_HOSTILE_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Heap bytes in use now.
int64_t HeapBytes() {
#ifdef WF_HOSTILE_ASAN
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
#endif
}

// A game data file written field by field; strings may stand anywhere.
class FileImage {
public:
    FileImage() {
        Put("FORM");
        U32(0);
    }
    size_t Begin(const char* id) {
        Put(id);
        U32(0);
        return b.size();
    }
    void End(size_t payload) {
        PutU32(b, payload - 4, uint32_t(b.size() - payload));
        PutU32(b, 4, uint32_t(b.size() - 8));
    }
    void Put(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void U32(uint32_t v) {
        b.resize(b.size() + 4);
        PutU32(b, b.size() - 4, v);
    }
    // A string field here; returns the offset of its first character.
    uint32_t String(const std::string& s) {
        U32(uint32_t(s.size()));
        const uint32_t at = uint32_t(b.size());
        Put(s);
        b.push_back(0);
        return at;
    }
    // A list of `count` entry offsets, filled in later with SetEntry.
    size_t List(uint32_t count) {
        U32(count);
        const size_t table = b.size();
        b.resize(b.size() + 4 * size_t(count));
        return table;
    }
    void SetEntry(size_t table, uint32_t i, uint32_t offset) { PutU32(b, table + 4 * size_t(i), offset); }
    // A chunk that no reader looks at, bringing the file to `total` bytes.
    void PadTo(size_t total) {
        if (b.size() + 8 > total) return;
        const size_t payload = Begin("DAFL");
        b.resize(total, 0);
        End(payload);
    }

    std::vector<uint8_t> b;
};

// SCPT entries {name, source or code index}, each pair written once and
// shared by every entry that names the same index in `records`.
struct SScriptRecord {
    std::string name;
    std::string source;  // games without a code table
    uint32_t code = 0;   // games with one
};
void WriteScripts(FileImage& f, const std::vector<SScriptRecord>& records, const std::vector<uint32_t>& entryRecord,
                  bool codeTable) {
    const size_t payload = f.Begin("SCPT");
    const size_t table = f.List(uint32_t(entryRecord.size()));
    std::vector<uint32_t> at(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        const uint32_t name = f.String(records[r].name);
        const uint32_t second = codeTable ? records[r].code : f.String(records[r].source);
        at[r] = uint32_t(f.b.size());
        f.U32(name);
        f.U32(second);
    }
    for (uint32_t i = 0; i < entryRecord.size(); ++i) f.SetEntry(table, i, at[entryRecord[i]]);
    f.End(payload);
}

// Every entry names record 0 (hostile), or entry i names record i (plain).
std::vector<uint32_t> Entries(size_t count, bool shared) {
    std::vector<uint32_t> e(count);
    for (size_t i = 0; i < count; ++i) e[i] = shared ? 0 : uint32_t(i);
    return e;
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

constexpr size_t kSharingEntries = 20000;

// A source game: many scripts, one long name and one long source text.
std::vector<uint8_t> SourceScripts(bool hostile, size_t plainCount) {
    FileImage f;
    std::vector<SScriptRecord> records;
    if (hostile) {
        records.push_back({"scr_" + std::string(8000, 'n'), Repeat("x = 1;\n", 10000)});
        WriteScripts(f, records, Entries(kSharingEntries, true), false);
    } else {
        for (size_t i = 0; i < plainCount; ++i)
            records.push_back({"s" + std::to_string(i), "x = " + std::to_string(i) + ";"});
        WriteScripts(f, records, Entries(plainCount, false), false);
    }
    return f.b;
}

// OPTN (new layout) whose constants all name one long text, or distinct ones.
std::vector<uint8_t> Constants(bool hostile, size_t plainCount) {
    FileImage f;
    const size_t payload = f.Begin("OPTN");
    f.U32(0x80000000u);  // the new layout
    f.U32(2);            // its version
    while (f.b.size() - payload < 0x3C) f.U32(0);
    const size_t count = hostile ? kSharingEntries : plainCount;
    f.U32(uint32_t(count));
    const size_t pairs = f.b.size();
    f.b.resize(f.b.size() + 8 * count);
    if (hostile) {
        const uint32_t name = f.String("Shared");
        const uint32_t value = f.String(std::string(80000, 'v'));
        for (size_t i = 0; i < count; ++i) {
            PutU32(f.b, pairs + 8 * i, name);
            PutU32(f.b, pairs + 8 * i + 4, value);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            PutU32(f.b, pairs + 8 * i, f.String("c" + std::to_string(i)));
            PutU32(f.b, pairs + 8 * i + 4, f.String(std::to_string(i)));
        }
    }
    f.End(payload);
    return f.b;
}

// A game with a code table: many scripts of one long code entry, or one
// small entry per script.
std::vector<uint8_t> BytecodeScripts(bool hostile, size_t plainCount) {
    std::vector<uint32_t> small, big;
    std::string error;
    EXPECT_TRUE(VM_Assemble("push.e 1\nconv.i.v\npopz.v\n", small, &error)) << error;
    EXPECT_TRUE(VM_Assemble(Repeat("push.e 1\nconv.i.v\npopz.v\n", 6000), big, &error)) << error;
    const size_t entries = hostile ? 1 : plainCount;
    FileImage f;
    const size_t payload = f.Begin("CODE");
    const size_t table = f.List(uint32_t(entries));
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t name = f.String("Script.c" + std::to_string(i));
        const std::vector<uint32_t>& words = hostile ? big : small;
        f.SetEntry(table, uint32_t(i), uint32_t(f.b.size()));
        f.U32(name);
        f.U32(uint32_t(words.size() * 4));
        for (uint32_t w : words) f.U32(w);
    }
    f.End(payload);
    std::vector<SScriptRecord> records;
    for (size_t i = 0; i < entries; ++i) records.push_back({"c" + std::to_string(i), "", uint32_t(i)});
    WriteScripts(f, records, Entries(hostile ? kSharingEntries : plainCount, hostile), true);
    return f.b;
}

// Many distinct scripts, and FUNC references that each name (through a
// record of their own) the last script (hostile) or the first (plain).
std::vector<uint8_t> FunctionReferences(bool hostile, size_t) {
    constexpr size_t kScripts = 8000;
    FileImage f;
    std::vector<SScriptRecord> records;
    for (size_t i = 0; i < kScripts; ++i) records.push_back({"s" + std::to_string(i), ""});
    WriteScripts(f, records, Entries(kScripts, false), false);
    // The name records stand in a chunk of their own: FUNC holds only records.
    const std::string target = records[hostile ? kScripts - 1 : 0].name;
    std::vector<uint32_t> names;
    size_t payload = f.Begin("DAFL");
    for (size_t i = 0; i < kScripts; ++i) names.push_back(f.String(target));
    f.End(payload);
    payload = f.Begin("FUNC");
    for (uint32_t name : names) {
        f.U32(name);
        f.U32(0);
        f.U32(0);
    }
    f.End(payload);
    return f.b;
}

class HostileFilesTest : public testing::Test {
protected:
    // What GameData_Init and VM_Init install is put back after each test.
    TServiceGuard<IFunctionLookup> lookupRestored_{g_FunctionLookup};

    void SetUp() override {
        ResetGameData();
        Code_Error_Reset();
        Code_Function_Clear();
        GameData_Init();
        VM_Init();
        Variable_Global_Init();
    }
    void TearDown() override {
        ResetGameData();
        Code_Error_Reset();
        Code_Function_Clear();
        VM_Shutdown();
    }

    // Loads, prepares and frees the file; the heap it holds once prepared.
    int64_t HeapHeld(const std::vector<uint8_t>& file) {
        ResetGameData();
        const int64_t before = HeapBytes();
        const LoadResult r = LoadBytes(file);
        EXPECT_TRUE(r.load) << r.error;
        EXPECT_TRUE(Script_Prepare());
        const int64_t held = HeapBytes() - before;
        ResetGameData();
        return held;
    }
};

// How many plain records fill about the size of the hostile file.
size_t PlainCountFor(std::vector<uint8_t> (*make)(bool, size_t), size_t hostileSize) {
    const size_t probe = 1000;
    const size_t perRecord = std::max<size_t>(1, make(false, probe).size() / probe);
    return std::max<size_t>(probe, hostileSize / perRecord);
}

}  // namespace

TEST_F(HostileFilesTest, SharedRecordsCostAboutWhatAPlainFileOfTheSameSizeCosts) {
    const struct {
        const char* name;
        std::vector<uint8_t> (*make)(bool, size_t);
    } cases[] = {
        {"scripts sharing one name and source", SourceScripts},
        {"constants sharing one long value", Constants},
        {"scripts sharing one code entry", BytecodeScripts},
        {"references to the last of many scripts", FunctionReferences},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> hostile = c.make(true, 0);
        std::vector<uint8_t> plain = c.make(false, PlainCountFor(c.make, hostile.size()));
        // The same size: the smaller file gets an unread chunk.
        const size_t size = std::max(hostile.size(), plain.size());
        const auto pad = [size](std::vector<uint8_t>& b) {
            if (b.size() + 8 > size) return;
            FileImage f;
            f.b = b;
            f.PadTo(size);
            b = f.b;
        };
        pad(hostile);
        pad(plain);
        ASSERT_LT(std::max(hostile.size(), plain.size()) - std::min(hostile.size(), plain.size()), 16u) << c.name;

        const int64_t plainBytes = HeapHeld(plain);
        const int64_t hostileBytes = HeapHeld(hostile);
        std::printf("%s: %zu bytes; plain %lld heap bytes; hostile %lld heap bytes\n", c.name, size,
                    (long long)plainBytes, (long long)hostileBytes);
        // Generous: a copy per entry costs hundreds of times more.
        EXPECT_LT(hostileBytes, 10 * plainBytes + (8 << 20)) << c.name;
    }
}

// Scripts that share one record stay distinct scripts: each has its name,
// finds its lowest index, runs its code, and the codes free in any order.
TEST_F(HostileFilesTest, ScriptsSharingOneRecordKeepTheirOwnNames) {
    FileImage f;
    WriteScripts(f, {{"scr_same", "return 7;"}, {"scr_other", "return 8;"}}, {0, 1, 0, 0}, false);
    ASSERT_TRUE(LoadBytes(f.b).load);
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(Script_Find("scr_same"), 0);
    EXPECT_EQ(Script_Find("scr_other"), 1);
    EXPECT_STREQ(Script_GetName(3), "scr_same");
    for (int i : {0, 2, 3}) {
        CCode* code = Script_Get(i)->GetCode();
        ASSERT_NE(code, nullptr);
        EXPECT_STREQ(code->m_pName, "Script.scr_same");
        EXPECT_EQ(code->m_pBytecode, Script_Get(0)->GetCode()->m_pBytecode) << "one compilation";
        SValue result = SValue_Undefined();
        EXPECT_TRUE(Script_Perform(i, nullptr, nullptr, 0, &result, nullptr));
        EXPECT_EQ(result.real, 7);
    }
    char* source = Script_Get(2)->GetSource();
    EXPECT_STREQ(source, "return 7;");
    MEM_FREE(source);
    // Preparing again replaces every code while the others still share.
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(Script_Get(3)->GetCode()->m_pBytecode, Script_Get(0)->GetCode()->m_pBytecode);
}

// The runner's log stays short whatever the file holds: start-up never lists
// the entries of a huge file.
TEST_F(HostileFilesTest, StartUpLogIsBounded) {
    TempDir dir;
    for (auto make : {SourceScripts, Constants}) {
        const std::string game = dir.File("hostile.win");
        WriteBytes(game, make(true, 0));
        const std::string log = dir.File("debug.log");
        std::remove(log.c_str());
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-debugoutput", log});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::vector<uint8_t> text = ReadBytes(log);
        EXPECT_LT(text.size(), 64u * 1024) << "the log is bounded";
        const std::string s(text.begin(), text.end());
        EXPECT_NE(s.find("Entering main loop.\n"), std::string::npos) << s.substr(0, 2000);
    }
}
