// Builtins that walk nested values as game code calls them: a list or an
// array that holds one child twice at each level is refused past the bound
// of one walk with a clear, non-fatal error, the builtin answers its empty
// value, and the game goes on; within the bound each writes the whole.
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define WALK_TEST_HEAP_PEAK 1
#endif
#endif

#include <atomic>

#include "builtins/Script_Builtins_Fixture.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "support/Walk_Fixture.h"

namespace {

class WalkBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("string") < 0) InitMathFunctions();
        if (vmtest::FunctionId("json_encode") < 0) File_RegisterFunctions();
        if (vmtest::FunctionId("show_debug_message") < 0) InitMiscFunctions();
        LoadSave_Reset();
        LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
        LoadSave_SetSaveArea("WalkGame", false);
    }
    void TearDown() override {
        LoadSave_Reset();
        ScriptBuiltins::TearDown();
    }
    wftest::TempDir tmp;
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
};

// Game code that leaves in `c` an array of `levels` levels, each holding the
// one below twice, and in `l` a ds_list built the same way.
std::string SharedChildren(int levels) {
    const std::string n = std::to_string(levels);
    return "c = \"leaf\"; for (i = 0; i < " + n +
           "; i += 1) { var n; n = 0; n[1] = c; n[0] = c; c = n; }"
           "l = ds_list_create(); ds_list_add(l, \"leaf\");"
           "for (i = 0; i < " +
           n +
           "; i += 1) { k = ds_list_create(); ds_list_add(k, l); ds_list_add(k, l);"
           " ds_list_mark_as_list(k, 0); ds_list_mark_as_list(k, 1); l = k; }"
           "m = ds_map_create(); ds_map_add_list(m, \"top\", l);"
           "a = ds_map_create(); ds_map_add(a, \"top\", c);"
           "w = ds_list_create(); ds_list_add(w, c);";
}

TEST_F(WalkBuiltins, SharedChildrenPastTheBoundAreRefusedAndTheGameGoesOn) {
    const walktest::CWalkLimit limit(1 << 14);
    const struct {
        const char* call;
        const char* builtin;
    } cases[] = {
        {"r = string(c);", "string"},
        {"show_debug_message(c); r = \"\";", "show_debug_message"},
        {"r = ds_list_write(w);", "ds_list_write"},
        {"r = json_encode(m);", "json_encode"},
        {"r = json_encode(a);", "json_encode"},
    };
    for (const auto& c : cases) {
        for (const int levels : {4, 16}) {
            Clean();
            Code_Error_Reset();
            errors.Rearm();
            const size_t before = errors.Output().size();
            const std::string text = RunText(SharedChildren(levels) + c.call + " after = 1; return r;");
            const std::string out = errors.Output().substr(before);
            EXPECT_EQ(Var(self, "after"), 1) << c.call;
            EXPECT_EQ(out.find("FATAL"), std::string::npos) << c.call << "\n" << out;
            const std::string refusal = std::string(c.builtin) + ": refused: the nested values take more than";
            if (levels == 4) {
                EXPECT_EQ(out.find("refused"), std::string::npos) << c.call << "\n" << out;
                if (std::string(c.builtin) != "show_debug_message") EXPECT_GT(text.size(), 16u * 4) << c.call;
            } else {
                EXPECT_EQ(text, "") << c.call;
                EXPECT_NE(out.find(refusal), std::string::npos) << c.call << "\n" << out;
            }
        }
    }
    Code_Error_Reset();
    errors.Rearm();
}

// A secure map that cannot be written leaves the file saved before it as it
// was: nothing the player saved is lost.
TEST_F(WalkBuiltins, ARefusedSecureSaveKeepsTheOlderFile) {
    const walktest::CWalkLimit limit(1 << 14);
    RunSource("s = ds_map_create(); ds_map_add(s, \"gold\", 12); ds_map_secure_save(s, \"save.dat\");");
    const std::string path = tmp / "data/WalkGame/save.dat";
    const std::string saved = wftest::ReadFileText(path);
    ASSERT_FALSE(saved.empty());
    Clean();
    RunSource(SharedChildren(16) + "ds_map_secure_save(m, \"save.dat\");");
    EXPECT_EQ(wftest::ReadFileText(path), saved);
    EXPECT_NE(errors.Output().find("refused"), std::string::npos);
    Code_Error_Reset();
    errors.Rearm();
}

// A plain text passes every walk whole, however long: only what containers
// hold spends the bound.
TEST_F(WalkBuiltins, APlainTextIsNeverRefused) {
    const walktest::CWalkLimit limit(1 << 14);
    errors.Rearm();
    const size_t before = errors.Output().size();
    EXPECT_EQ(RunReal("t = string_repeat(\"x\", 65536); return string_length(string(t));"), 65536);
    EXPECT_EQ(RunText("t = string_repeat(\"x\", 65536); var a; a[0] = t; return string(a);"), "");
    const std::string out = errors.Output().substr(before);
    EXPECT_EQ(out.find("string: refused"), out.rfind("string: refused")) << "only the nested one\n" << out;
    EXPECT_NE(out.find("string: refused"), std::string::npos) << out;
    Code_Error_Reset();
    errors.Rearm();
}

#ifdef WALK_TEST_HEAP_PEAK
// The heap's peak while a span runs, from the allocator's hooks (installed
// once for the process; they count only while a span is open).
class CHeapPeak {
public:
    CHeapPeak() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)installed;
        Current() = 0;
        Peak() = 0;
        Open() = true;
    }
    ~CHeapPeak() { Open() = false; }
    int64_t Bytes() const { return Peak(); }

private:
    static std::atomic<bool>& Open() {
        static std::atomic<bool> open{false};
        return open;
    }
    static std::atomic<int64_t>& Current() {
        static std::atomic<int64_t> current{0};
        return current;
    }
    static std::atomic<int64_t>& Peak() {
        static std::atomic<int64_t> peak{0};
        return peak;
    }
    static void OnMalloc(const volatile void*, size_t size) {
        if (!Open()) return;
        const int64_t now = Current() += static_cast<int64_t>(size);
        int64_t peak = Peak();
        while (now > peak && !Peak().compare_exchange_weak(peak, now)) {}
    }
    static void OnFree(const volatile void* p) {
        if (Open()) Current() -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<void*>(p)));
    }
};

// Maps 35 levels deep, each level holding the next twice (2^35 paths), are
// refused by every writer before they hold much more than the bound of one
// walk: what a writer builds on its way is the text itself, not a tree of
// nodes many times its size.
TEST_F(WalkBuiltins, ADoublingMapIsRefusedBeforeItsWriterGrowsPastTheBound) {
    constexpr uint64_t kUnits = uint64_t{1} << 20;
    const walktest::CWalkLimit limit(kUnits);
    const std::string maps =
        "l = ds_map_create(); ds_map_add(l, \"leaf\", 1);"
        "for (i = 0; i < 35; i += 1) { k = ds_map_create(); ds_map_add_map(k, \"a\", l); ds_map_add_map(k, \"b\", l);"
        " l = k; }"
        "c = 1; for (i = 0; i < 35; i += 1) { var n; n = 0; n[1] = c; n[0] = c; c = n; }"
        "w = ds_map_create(); ds_map_add(w, \"top\", c); v = ds_list_create(); ds_list_add(v, c);";
    const struct {
        const char* call;
        const char* builtin;
    } cases[] = {
        {"r = json_encode(l);", "json_encode"},
        {"ds_map_secure_save(l, \"save.dat\"); r = \"\";", "ds_map_secure_save"},
        {"r = json_encode(w);", "json_encode"},
        {"r = string(c);", "string"},
        {"r = ds_list_write(v);", "ds_list_write"},
    };
    for (const auto& c : cases) {
        Clean();
        Code_Error_Reset();
        errors.Rearm();
        RunSource(maps);
        const size_t before = errors.Output().size();
        int64_t peak;
        std::string text;
        {
            const CHeapPeak heap;
            text = RunText(std::string(c.call) + " return r;");
            peak = heap.Bytes();
        }
        const std::string out = errors.Output().substr(before);
        EXPECT_EQ(text, "") << c.call;
        EXPECT_NE(out.find(std::string(c.builtin) + ": refused: the nested values take more than"), std::string::npos)
            << c.call << "\n"
            << out;
        EXPECT_LT(peak, static_cast<int64_t>(3 * kUnits)) << c.call << ": " << peak << " bytes at the peak";
    }
    Code_Error_Reset();
    errors.Rearm();
}
#endif

}  // namespace
