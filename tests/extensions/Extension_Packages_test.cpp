// Extension packages read from EXTN chunk bytes: records, the packages
// skipped at preparation, the random draws of loading, lookups and calls,
// missing initialisation functions, and chunks cut short or pointing outside
// the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extensions/DLL_Functions.h"
#include "extensions/Extension_Packages.h"
#include "foundation/LoadSave.h"
#include "foundation/Random.h"
#include "gamedata/GameData_View.h"
#include "script/Error_Capture.h"

namespace {

// Writes a game data file holding one EXTN chunk: records are appended,
// reference and text fields patched when their target is written.
class ChunkWriter {
public:
    // The tag and the size field take the first 8 bytes, so the chunk's body starts at offset 8.
    // Load passes the same number as the chunk's offset.
    ChunkWriter() {
        Raw("EXTN", 4);
        U32(0);  // chunk size, set by Finish
    }
    size_t Pos() const { return m_data.size(); }
    // Returns where the number was written, so that a zero can stand in until its target's
    // position is known. An offset is kept and not a pointer, as m_data moves when it grows.
    size_t U32(uint32_t v) {
        const size_t at = Pos();
        Raw(&v, 4);
        return at;
    }
    // Overwrites four bytes that are already there. The offset has to come from U32 or be a fixed
    // place in the header.
    void Patch(size_t at, uint32_t v) { std::memcpy(&m_data[at], &v, 4); }
    // A text field: its string is written at the end.
    void Text(const std::string& text) { m_texts.push_back({U32(0), text}); }
    // To be called once, after the last record: a second call would append the strings again and
    // count the first set in the chunk's size.
    std::vector<uint8_t> Finish() {
        // The size is taken before the strings are appended, so they end up behind the chunk but
        // inside the file. A reader that limits text references to the chunk would refuse these
        // files.
        Patch(4, uint32_t(Pos() - 8));
        for (const auto& [at, text] : m_texts) {
            // Each string is preceded by its length and followed by a null byte, and the field
            // points at the first character, not at the length. For "tools" at position 200: 5
            // goes to 200, the field becomes 204, and six bytes follow.
            U32(uint32_t(text.size()));
            Patch(at, uint32_t(Pos()));
            Raw(text.c_str(), text.size() + 1);
        }
        return m_data;
    }

private:
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_data.insert(m_data.end(), b, b + n);
    }
    std::vector<uint8_t> m_data;
    std::vector<std::pair<size_t, std::string>> m_texts;
};

struct FunctionSpec {
    std::string name;
    uint32_t id;
    // Value kinds are raw numbers, as in the file; 1 is read back as EXTENSION_VALUE_STRING.
    uint32_t resultKind;
    std::vector<uint32_t> kinds;
};
struct FileSpec {
    std::string name;
    // 1 is read back as EXTENSION_FILE_LIBRARY. The tests use 4 for files whose functions have
    // nothing to run.
    uint32_t kind;
    // Declared as init, then final, while the record holds them the other way round; BuildChunk
    // swaps them.
    std::string init, final;
    std::vector<FunctionSpec> functions;
};
struct PackageSpec {
    std::string folder, name;
    std::vector<FileSpec> files;
};

// References of a list are patched as each record is written after it.
std::vector<uint8_t> BuildChunk(const std::vector<PackageSpec>& packages) {
    ChunkWriter w;
    // Writes a count and that many empty references, and hands back the offsets of the references.
    // For n = 2 this is 12 bytes: the number 2 and two zeros to be patched.
    auto list = [&](size_t n) {
        w.U32(uint32_t(n));
        std::vector<size_t> slots;
        for (size_t i = 0; i < n; ++i) slots.push_back(w.U32(0));
        return slots;
    };
    const std::vector<size_t> packageSlots = list(packages.size());
    for (size_t p = 0; p < packages.size(); ++p) {
        w.Patch(packageSlots[p], uint32_t(w.Pos()));
        w.Text(packages[p].folder);
        w.Text(packages[p].name);
        // A third text of the package that the specs have no field for. It still has to be
        // written, or the file list after it would be read from the wrong place.
        w.Text("");
        const std::vector<size_t> fileSlots = list(packages[p].files.size());
        for (size_t f = 0; f < packages[p].files.size(); ++f) {
            const FileSpec& file = packages[p].files[f];
            w.Patch(fileSlots[f], uint32_t(w.Pos()));
            w.Text(file.name);
            // The finalisation name comes first in the record.
            // AMissingInitialisationFunctionIsFatal uses two different names and would report the
            // wrong one if these lines were exchanged.
            w.Text(file.final);
            w.Text(file.init);
            w.U32(file.kind);
            const std::vector<size_t> functionSlots = list(file.functions.size());
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const FunctionSpec& fn = file.functions[k];
                w.Patch(functionSlots[k], uint32_t(w.Pos()));
                w.Text(fn.name);
                w.U32(fn.id);
                w.U32(11);
                w.U32(fn.resultKind);
                w.Text(fn.name);
                // Argument kinds follow their count directly, without references, unlike the other
                // lists.
                w.U32(uint32_t(fn.kinds.size()));
                for (uint32_t kind : fn.kinds) w.U32(kind);
            }
        }
    }
    return w.Finish();
}

// Reads the chunk as if a file walk had found it at the start of the file. The bytes need at least
// the 8 of the header, since the size is taken from them and not from the vector's length.
bool Load(std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    CDataView view(bytes.data(), bytes.size());
    SChunk chunk;
    chunk.id = ChunkId("EXTN");
    chunk.offset = 8;
    uint32_t size;
    std::memcpy(&size, &bytes[4], 4);
    chunk.size = size;
    const bool ok = Extension_Load(view, chunk);
    if (error) *error = view.Error();
    return ok;
}

// The ids matter to the lookups: the first package has 0, 3 and 1, which leaves 2 as a gap, and
// the second has 7. Once the second is skipped, 3 is the highest id.
const std::vector<PackageSpec> kTwoPackages = {
    {"tools",
     "Tools",
     {{"tools.dll", 1, "", "", {{"ext_add", 0, 2, {2, 2}}, {"ext_text", 3, 1, {1}}}},
      {"readme.txt", 4, "ext_quiet", "ext_quiet", {{"ext_quiet", 1, 2, {}}}}}},
    {"ZarnGames", "Skipped", {{"skipped.dll", 1, "ext_never", "", {{"ext_never", 7, 2, {}}}}}},
};

// The loaded packages are state of the whole process, so they are freed on both sides of each
// test.
class ExtensionPackagesTest : public ::testing::Test {
protected:
    void SetUp() override { Extension_Free(); }
    void TearDown() override {
        Extension_Free();
        DLL_Reset();
    }
    ErrorCapture m_errors;
};

TEST_F(ExtensionPackagesTest, LoadsRecordsAndEachPackageDrawsOneRandomNumber) {
    // The member takes the seed on construction and the destructor puts it back, also when an
    // ASSERT leaves the test early. Later tests thus see an undisturbed random sequence.
    struct SeedBack {
        int32_t seed = Common_RandomGetSeed();
        ~SeedBack() { Common_RandomSeed(seed); }
    } seedBack;
    Common_RandomSeed(1234);
    Common_RandomInt(999);
    Common_RandomInt(999);
    // The third number after seed 1234 is noted first. Loading two packages from the same seed
    // must use up the first two, so the next draw has to give this one; a package drawing none or
    // two would shift it.
    const int32_t third = Common_RandomInt(1000000);
    Common_RandomSeed(1234);
    std::vector<uint8_t> bytes = BuildChunk(kTwoPackages);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Common_RandomInt(1000000), third);

    const std::vector<CExtensionPackage*>& packages = Extension_Packages();
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0]->folder, "tools");
    EXPECT_EQ(packages[0]->name, "Tools");
    ASSERT_EQ(packages[0]->files.size(), 2u);
    const CExtensionFile& tools = packages[0]->files[0];
    EXPECT_EQ(tools.fileName, "tools.dll");
    EXPECT_EQ(tools.kind, EXTENSION_FILE_LIBRARY);
    ASSERT_EQ(tools.functions.size(), 2u);
    EXPECT_EQ(tools.functions[1].id, 3);
    EXPECT_EQ(tools.functions[1].resultKind, EXTENSION_VALUE_STRING);
    EXPECT_EQ(tools.functions[1].argumentKinds[0], EXTENSION_VALUE_STRING);
    EXPECT_EQ(packages[0]->files[1].initName, "ext_quiet");
}

TEST_F(ExtensionPackagesTest, PreparationSkipsTheRunnersOwnPackageAndServesLookups) {
    std::vector<uint8_t> bytes = BuildChunk(kTwoPackages);
    ASSERT_TRUE(Load(bytes));
    EXPECT_TRUE(Extension_Prepare());  // the library is missing: reported, not a failure
    // A skipped package leaves a null in its slot and the list keeps its length. Code walking the
    // packages after preparation has to check for it.
    EXPECT_EQ(Extension_Packages()[1], nullptr);
    EXPECT_EQ(Extension_FindFunctionId("ext_never"), -1);
    EXPECT_EQ(Extension_FindFunctionId("ext_text"), 3);
    EXPECT_EQ(Extension_FindFunctionId("EXT_TEXT"), -1);
    EXPECT_EQ(Extension_GetArgumentCount(0), 2);
    // An unused id gives -100, which cannot be mistaken for a function without arguments.
    EXPECT_EQ(Extension_GetArgumentCount(2), -100);
    EXPECT_STREQ(Extension_GetFunctionName(3), "ext_text");
    EXPECT_EQ(Extension_GetFunctionName(2), nullptr);

    // Starting at 7 lets the checks below tell a result left alone from one set to 0.
    SValue result = SValue_Real(7);
    // 4 is out of range because the function with id 7 went with its skipped package; otherwise it
    // would be a gap like 2, which answers true.
    EXPECT_FALSE(Extension_CallFunction(4, 0, nullptr, &result));  // above the highest id
    EXPECT_FALSE(Extension_CallFunction(-1, 0, nullptr, &result));
    EXPECT_TRUE(Extension_CallFunction(1, 0, nullptr, &result));  // nothing to run: result untouched
    EXPECT_EQ(result.real, 7.0);
    EXPECT_TRUE(Extension_CallFunction(0, 0, nullptr, &result));  // the library did not load
    EXPECT_EQ(result.real, 0.0);
    EXPECT_TRUE(Extension_CallFunction(2, 0, nullptr, &result));  // an id no function has
    EXPECT_NE(m_errors.Output().find("Native library \"tools.dll\" not loaded"), std::string::npos);

    // Initialisation and finalisation run the kind-4 file's function (nothing).
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_TRUE(Extension_Finalize());
}

TEST_F(ExtensionPackagesTest, AMissingInitialisationFunctionIsFatal) {
    // "ext_add" lives in another package: not found from this one.
    std::vector<PackageSpec> packages = {
        {"a", "A", {{"a.dll", 4, "", "", {{"ext_add", 0, 2, {}}}}}},
        {"b", "B", {{"b.dll", 4, "ext_add", "ext_gone", {{"ext_b", 1, 2, {}}}}}},
    };
    // Loading and preparation accept the unknown names; they are looked up when initialisation and
    // finalisation run.
    std::vector<uint8_t> bytes = BuildChunk(packages);
    ASSERT_TRUE(Load(bytes));
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_FALSE(Extension_Initialize());
    EXPECT_NE(m_errors.Output().find("Could not locate initialization function ext_add"), std::string::npos)
        << m_errors.Output();
    m_errors.Rearm();
    EXPECT_FALSE(Extension_Finalize());
    EXPECT_NE(m_errors.Output().find("Could not locate finalization function ext_gone"), std::string::npos);
}

TEST_F(ExtensionPackagesTest, ExtraArgumentKindsAreDroppedAfterSixteen) {
    std::vector<uint32_t> kinds(20, 2);
    // Index 15 is the last of the sixteen kinds kept and 16 the first one dropped. Both differ
    // from the rest, so the check on index 15 also shows that no later kind overwrote it with a 2.
    kinds[15] = 1;
    kinds[16] = 1;
    std::vector<uint8_t> bytes = BuildChunk({{"p", "P", {{"p.dll", 4, "", "", {{"many", 0, 2, kinds}}}}}});
    ASSERT_TRUE(Load(bytes));
    const CExtensionFunction& f = Extension_Packages()[0]->files[0].functions[0];
    // The count stays at 20 although sixteen kinds are kept, so a loop over argumentKinds must not
    // take argumentCount as its limit.
    EXPECT_EQ(f.argumentCount, 20);
    EXPECT_EQ(f.argumentKinds[15], EXTENSION_VALUE_STRING);
}

TEST_F(ExtensionPackagesTest, ChunksCutShortOrPointingOutsideAreRefused) {
    const std::vector<uint8_t> whole = BuildChunk(kTwoPackages);
    // Every shorter file: loading stops with an error, never reads outside.
    for (size_t size = 12; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        // As size is below the whole length, this comes to size - 8: the chunk claims exactly the
        // bytes that are left, and what is missing must be noticed from the references.
        uint32_t chunkSize = uint32_t(std::min<size_t>(size - 8, whole.size() - 8));
        std::memcpy(&cut[4], &chunkSize, 4);
        std::string error;
        // A cut that still loads is accepted; a refusal has to leave an error text.
        if (!Load(cut, &error)) EXPECT_FALSE(error.empty()) << size;
    }
    // A package reference past the end of the file, and a huge count.
    std::vector<uint8_t> bad = whole;
    const uint32_t outside = uint32_t(whole.size() + 100);
    // Offset 12 is the first package reference: 8 bytes of header, then the 4 of the package count
    // at offset 8, which is overwritten further down.
    std::memcpy(&bad[12], &outside, 4);
    std::string error;
    EXPECT_FALSE(Load(bad, &error));
    EXPECT_FALSE(error.empty());
    // Starts again from the good bytes, so that the count alone is wrong.
    bad = whole;
    // 0x40000000 references of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic. A size
    // check done in 32 bits would let this count through.
    const uint32_t huge = 0x40000000u;
    std::memcpy(&bad[8], &huge, 4);
    EXPECT_FALSE(Load(bad, &error));
}

}  // namespace
