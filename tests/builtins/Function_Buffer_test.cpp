// The buffer builtins as game code calls them: ids, every value type written
// and read back, peek, poke, fill, copy, digests and base64, the argument
// reports, and asynchronous saves and loads with their Save-Load events.
// Kinds and types are given by number: 0 fixed, 1 grow, 2 wrap, 3 fast;
// 1 u8, 2 s8, 3 u16, 4 s16, 5 u32, 6 s32, 8 f32, 9 f64, 10 bool, 11 string,
// 12 u64, 13 text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/Script_Builtins_Fixture.h"
#include "ds/DS_Map.h"
#include "foundation/Buffer.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Functions.h"
#include "support/Async_Watch.h"

namespace {

TEST_F(ScriptBuiltins, BufferIdsReuseTheLowestFreeSlotAndTheTableDoubles) {
    // The ids are a = 0, b = 1 and c = 2. Deleting b frees 1, which the last create takes, so the
    // answer is 0 * 100 + 2 * 10 + 1 = 21.
    EXPECT_EQ(RunReal("a = buffer_create(4, 1, 1); b = buffer_create(4, 0, 1);"
                      "c = buffer_create(4, 2, 1); buffer_delete(b);"
                      "return a * 100 + c * 10 + buffer_create(8, 3, 1);"),
              21);
    EXPECT_EQ(Buffer_TableCapacity(), 32);
    // Three buffers are live, so thirty more make 33, one past the capacity of 32, and the table
    // has to double.
    RunSource("for (i = 0; i < 30; i += 1) buffer_create(1, 1, 1);");
    EXPECT_EQ(Buffer_TableCapacity(), 64);
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ScriptBuiltins, EveryValueTypeRoundTrips) {
    struct Case {
        const char* type;
        const char* value;
        const char* expect;  // expression the read must equal
    };
    // The values sit where a wrong width or sign would show: 200 does not fit a signed byte, 60000
    // a signed 16-bit value, nor 4000000000 a signed 32-bit one. 0.1 has no exact binary form and
    // is tried with f64, while f32 gets 1.5, which it holds exactly.
    const Case cases[] = {
        {"1", "200", "200"},
        {"2", "-100", "-100"},
        {"3", "60000", "60000"},
        {"4", "-30000", "-30000"},
        {"5", "4000000000", "4000000000"},
        {"6", "-2000000000", "-2000000000"},
        {"8", "1.5", "1.5"},
        {"9", "0.1", "0.1"},
        {"10", "1", "1"},
        {"11", "\"hello\"", "\"hello\""},
        {"13", "\"txt\"", "\"txt\""},
        {"12", "12345", "12345"},
    };
    // Every buffer starts as a grow buffer of one byte, so the wider types must also enlarge it.
    // The answer 11 is 1 for a write that returned 0 plus 10 for a value read back equal, so a
    // failure shows which half went wrong.
    for (const Case& c : cases) {
        const std::string source = std::string("b = buffer_create(1, 1, 1); r = buffer_write(b, ") + c.type + ", " +
                                   c.value + "); buffer_seek(b, 0, 0); v = buffer_read(b, " + c.type +
                                   "); return (r == 0) + (v == " + c.expect + ") * 10;";
        EXPECT_EQ(RunReal(source), 11) << c.type;
    }
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ScriptBuiltins, PeekPokeFillCopyDigestsAndBase64) {
    struct Case {
        const char* source;
        double want;
    };
    // In the first row 513 is 0x0201, stored low byte first: offset 2 holds 1 and offset 3 holds
    // 2, giving 12. The fill row adds buffer_tell to the 7 it reads, so it also proves that
    // buffer_fill leaves the position at 0. In the resize row the size -1 is ignored and the 10
    // stays.
    const Case cases[] = {
        {"b = buffer_create(8, 0, 1); buffer_poke(b, 2, 3, 513); return buffer_peek(b, 2, 1) * 10 + buffer_peek(b, 3, "
         "1);",
         12},
        {"b = buffer_create(8, 0, 1); buffer_fill(b, 0, 3, 7, 8); return buffer_peek(b, 6, 3) + buffer_tell(b);", 7},
        {"a = buffer_create(4, 0, 1); b = buffer_create(4, 0, 1); buffer_poke(a, 0, 5, 99); buffer_copy(a, 0, 4, b, "
         "0); return buffer_peek(b, 0, 5);",
         99},
        {"b = buffer_create(3, 0, 1); buffer_write(b, 13, \"abc\"); return buffer_base64_encode(b, 0, 3) == \"YWJj\";",
         1},
        {"b = buffer_create(3, 0, 1); buffer_write(b, 13, \"abc\"); c = buffer_base64_decode(buffer_base64_encode(b, "
         "0, 3)); return buffer_peek(c, 1, 1);",
         98},
        {"b = buffer_create(3, 0, 1); buffer_write(b, 13, \"abc\"); return (buffer_md5(b, 0, 3) == "
         "\"900150983cd24fb0d6963f7d28e17f72\") + (buffer_sha1(b, 0, 3) == "
         "\"a9993e364706816aba3e25717850c26c9cd0d89d\") * 10;",
         11},
        {"b = buffer_create(3, 1, 1); buffer_resize(b, 10); buffer_resize(b, -1); return buffer_get_size(b);", 10},
        {"return buffer_sizeof(9) * 10 + buffer_sizeof(3);", 82},
    };
    for (const Case& c : cases) {
        // The rows all reuse the names a, b and c, and each is meant to start without the buffers
        // of the row before.
        Clean();
        EXPECT_EQ(RunReal(c.source), c.want) << c.source;
    }
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ScriptBuiltins, BufferArgumentReports) {
    struct Case {
        const char* source;
        const char* message;
        double result;
    };
    // The third column is what the script returns: the builtin's own answer where the call is
    // returned, or the plain 0 of the script where the call stands as a statement.
    const Case cases[] = {
        {"return buffer_create(0, 1, 1);", "buffer_create: Illegal size", -1},
        {"return buffer_create(4, 1, 2000);", "buffer_create: Illegal alignment size", -1},
        {"return buffer_create(\"4\", 1, 1);", "buffer_create: Illegal argument type", -1},
        {"b = buffer_create(4, 1, 1); return buffer_write(b, 11, 5);", "Wrong wfl type for buffer type", -1},
        {"b = buffer_create(4, 1, 1); return buffer_write(b, 1, \"x\");", "Wrong wfl type for buffer type", -1},
        {"b = buffer_create(4, 1, 1); buffer_copy(b, 0, 4, b, 0); return 0;",
         "Source and Destination buffers can't be the same", 0},
        {"buffer_copy(3, 0, 4, 4, 0); return 0;", "Illegal Source Buffer Index", 0},
        {"return buffer_tell(9);", "Illegal Buffer Index", -1},
        {"b = buffer_create(4, 1, 1); buffer_poke(b, 0, 11, 5); return 0;", "Illegal argument type", 0},
        {"return buffer_get_address(3);", "buffer_get_address: Illegal Buffer Index", 0},
        {"b = buffer_create(4, 1, 1); return buffer_get_surface(b, 3, 0, 0, 0);",
         "Error in buffer_get_surface(): surface does not exist", -1},
    };
    for (const Case& c : cases) {
        // Rows such as buffer_tell(9) and buffer_copy(3, ...) need those ids to be unused, so
        // buffers from earlier rows must not pile up. The error state is reset as well, so that
        // the message read belongs to this row.
        Clean();
        Code_Error_Reset();
        SValue v = RunSource(c.source);
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos)
            << c.source << " -> " << errors.LastMessage();
        // An answer of another kind than a real is not compared, and such a row checks its message
        // alone.
        if (v.Kind() == VALUE_REAL) EXPECT_EQ(v.real, c.result) << c.source;
        SValue_Free(&v);
    }
}

// buffer_write takes a short way when its three arguments are plain reals.
// Every such call is made twice from the same state: once as it is, once with
// the buffer id as a 64-bit integer, which takes the fully checked way. The
// answers, the reports and the buffers must agree, across the awkward ids,
// types and values, and buffers that are full, must grow, wrap or are aligned.
TEST_F(ScriptBuiltins, BufferWriteOfPlainRealsAnswersAsTheCheckedWay) {
    struct Setup {
        int kind, size, alignment, position;
    };
    // The order is kind, size, alignment, position. {0, 4, 1, 3} leaves one byte, enough for a u8
    // but not for a u16; {0, 4, 1, 4} is full; {1, 4, 1, 4} must grow; {2, 4, 1, 3} reaches the
    // end of a wrap buffer; {1, 8, 4, 1} starts off its alignment; kind 4 lies outside the four
    // kinds listed above.
    const Setup setups[] = {
        {1, 1, 1, 0}, {1, 4, 1, 4}, {0, 4, 1, 3}, {0, 4, 1, 4}, {2, 4, 1, 3},
        {2, 4, 1, 2}, {3, 4, 1, 0}, {1, 8, 4, 1}, {4, 4, 1, 0},
    };
    const double nan = std::nan("");
    // Ids 0 and 0.9 both stand for buffer 0. The others are negative, missing, not a number or too
    // large; 2147483648 is one past the largest signed 32-bit integer.
    const double ids[] = {0, 0.9, -0.5, -1, 1, nan, 2147483648.0, 1e300};
    const double types[] = {1, 1.9, 2, 3, 9, 10, 11, 13, 7, 0, -0.5, -3, 12, 2147483649.0, nan};
    const double values[] = {255, 300.7, -1, -0.5, nan, 1e300};

    // Everything a write can change or answer, copied out so that it outlives the buffer, which is
    // deleted at the end of each run.
    struct Outcome {
        SValue result;
        std::string message;
        std::vector<uint8_t> bytes;
        int position = -1, used = -1, size = -1;
    };
    // The routine is called directly, so the kinds of its arguments are exactly those built in
    // run.
    const BuiltinFn write = Code_Function_Get(vmtest::FunctionId("buffer_write"))->routine;
    const auto run = [&](const Setup& setup, double id, double type, double value, bool checked) {
        // The error state is cleared before each call, so a message left by one run cannot be
        // taken for the answer of the next.
        Code_Error_Reset();
        errors.Rearm();
        // With no other buffer live, the new one takes the lowest slot, 0. That is why the literal
        // id 0 reaches it and id 1 names no buffer; Buffer_Delete at the end frees the slot for
        // the next run.
        const int32_t made = Buffer_Create(setup.size, setup.kind, setup.alignment);
        Buffer_Get(made)->Seek(0, setup.position);
        SValue args[3] = {SValue_Real(id), SValue_Real(type), SValue_Real(value)};
        // Changing the kind of this one argument is enough to leave the short way. The type and
        // value stay the same reals in both runs.
        if (checked) args[0] = SValue_Int64(Real_Trunc64(id));
        Outcome out;
        // Both runs start from the same result, so a routine that leaves it unset gives equal
        // answers rather than stray ones.
        out.result = SValue_Real(0.0);
        write(&out.result, nullptr, nullptr, 3, args);
        out.message = errors.LastMessage();
        const IBuffer* b = Buffer_Get(made);
        // Copies the whole allocation and not just the used part, so a byte written beyond the
        // used size would show as a difference.
        out.bytes.assign(b->GetData(), b->GetData() + b->GetSize());
        out.position = b->GetPosition();
        out.used = b->GetUsedSize();
        out.size = b->GetSize();
        Buffer_Delete(made);
        return out;
    };
    int compared = 0, differing = 0;
    for (const Setup& setup : setups)
        for (const double id : ids)
            for (const double type : types) {
                // The odd ids are tried on the first buffer with one value.
                const bool odd = id != 0 && id != 0.9;
                // The loop variable is a reference, so its address tells whether this is the first
                // setup; with a copy the test would not hold. The normal ids give 9 * 2 * 15 * 6 =
                // 1620 pairs and the six odd ids 15 each, 1710 in all.
                if (odd && &setup != &setups[0]) continue;
                for (const double value : values) {
                    if (odd && value != values[0]) continue;
                    const Outcome fast = run(setup, id, type, value, false);
                    const Outcome checked = run(setup, id, type, value, true);
                    ++compared;
                    const bool same = fast.result.kind == checked.result.kind &&
                                      fast.result.real == checked.result.real && fast.message == checked.message &&
                                      fast.bytes == checked.bytes && fast.position == checked.position &&
                                      fast.used == checked.used && fast.size == checked.size;
                    // The count rises on every difference, but the details are printed for the
                    // first five alone, so a broad failure stays readable.
                    if (!same && ++differing <= 5)
                        ADD_FAILURE() << "kind " << setup.kind << " size " << setup.size << " alignment "
                                      << setup.alignment << " at " << setup.position << ", buffer_write(" << id << ", "
                                      << type << ", " << value << "): " << fast.result.real << " '" << fast.message
                                      << "' at " << fast.position << " against " << checked.result.real << " '"
                                      << checked.message << "' at " << checked.position;
                }
            }
    EXPECT_EQ(differing, 0) << "of " << compared;
    // The cases reach both answers of a write and its refusals.
    EXPECT_EQ(run(setups[0], 0, 1, 7, false).result.real, 0);
    EXPECT_EQ(run(setups[3], 0, 1, 7, false).result.real, eBufferResult_NoRoom);
    EXPECT_EQ(run(setups[0], 0, 7, 7, false).result.real, eBufferResult_BadType);
    EXPECT_NE(run(setups[0], 1, 1, 7, false).message.find("Illegal Buffer Index"), std::string::npos);
}

// Records each Save-Load event's "id" and "status" as the world delivers it.
struct SaveLoadEvents {
    // Pairs of id and status in the order of delivery, which the tests rely on.
    std::vector<std::pair<int, int>> events;
    static double Get(int32_t map, const char* key) {
        // The key is built by hand and borrows the caller's characters, so it must not be freed.
        // The const_cast is there because str is a plain char pointer.
        SValue k{};
        k.kind = VALUE_STRING;
        k.str = const_cast<char*>(key);
        CDS_MapEntry* e = DS_GetMap(map)->Find(&k);
        // A missing key gives -99, which cannot be mistaken for the statuses 0 and 1.
        return e != nullptr ? e->value.real : -99;
    }
    void Seen(const wftest::SAsyncDelivery& d) {
        // The map is read while the event is being delivered, and plain numbers are kept instead
        // of its id.
        if (d.subtype == ASYNC_EVENT_SAVE_LOAD)
            events.emplace_back(static_cast<int>(Get(d.asyncLoad, "id")), static_cast<int>(Get(d.asyncLoad, "status")));
    }
    // The callback holds this object's address, so the object must stay where it was built.
    // Declaring the watch after events means the vector exists before a delivery can arrive and
    // outlives the watch.
    wftest::AsyncWatch watch{[this](const wftest::SAsyncDelivery& d) { Seen(d); }};
};

class AsyncBuffers : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        LoadSave_Reset();
        LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
        // The returned path ends in a separator: the tests append names such as "default/two.bin"
        // straight to it.
        save = LoadSave_SetSaveArea("AsyncGame", false);
    }
    void TearDown() override {
        LoadSave_Reset();
        ScriptBuiltins::TearDown();
    }
    // Must be declared before xdg and cwd, which take their paths from it. Members are destroyed
    // in reverse order, so the working directory and the environment are put back before the
    // folder goes.
    wftest::TempDir tmp;
    // Sends the user's data folder into the temporary one. As a member it is in place before SetUp
    // chooses the save area.
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    wftest::ScopedCwd cwd{tmp.MakeDir("work")};
    wftest::ConsoleRecorder log;
    std::string save;
    SaveLoadEvents delivered;
};

TEST_F(AsyncBuffers, SavesAndLoadsReachGameCodeAsSaveLoadEvents) {
    // Two saves outside a group: two requests named "default", two events.
    const double first = RunReal(R"(
        b = buffer_create(4, 0, 1);
        buffer_poke(b, 0, 5, 123456);
        r1 = buffer_save_async(b, "one.bin", 0, 4);
        r2 = buffer_save_async(b, "two.bin", 2, 100);   // clipped to the buffer
        buffer_delete(b);                                // the bytes were taken already
        return r1;
    )");
    Run_AsyncEvents();
    // An assertion rather than an expectation, because the lines below index the two entries.
    ASSERT_EQ(delivered.events.size(), 2u);
    EXPECT_EQ(delivered.events[0].first, first + 1);  // newest first
    EXPECT_EQ(delivered.events[1], std::make_pair(static_cast<int>(first), 1));
    // The save asked for 100 bytes from offset 2 of a 4-byte buffer, so 2 bytes remain to be
    // written.
    EXPECT_EQ(wftest::ReadFileText(save + "default/two.bin").size(), 2u);

    // A load group: the group's folder first, then the bare name; one missing file gives status 0.
    tmp.WriteFile("game/bare.bin", "XY");  // in the bundle area
    delivered.events.clear();
    // The destination begins as a fixed buffer of one byte, yet the loads enlarge it: one.bin
    // fills offsets 0 to 3, and "XY" goes in from offset 4. A size of -1 takes the whole file.
    RunSource(R"(
        global.dst = buffer_create(1, 0, 1);
        buffer_async_group_begin("default");
        buffer_load_async(global.dst, "one.bin", 0, -1);
        buffer_load_async(global.dst, "bare.bin", 4, -1);
        global.req = buffer_async_group_end();
    )");
    Run_AsyncEvents();
    // Two loads in one group give one event, unlike the two separate saves above.
    ASSERT_EQ(delivered.events.size(), 1u);
    EXPECT_EQ(delivered.events[0].second, 1);
    EXPECT_EQ(RunReal("buffer_peek(global.dst, 0, 5) * 1000 + buffer_peek(global.dst, 4, 1)", true),
              123456.0 * 1000 + 'X');

    delivered.events.clear();
    RunSource(R"(
        buffer_async_group_begin("default");
        buffer_load_async(global.dst, "one.bin", 0, -1);
        buffer_load_async(global.dst, "missing.bin", 0, -1);
        buffer_async_group_end();
    )");
    Run_AsyncEvents();
    // The event still comes once, and a single missing file turns the status of the whole group to
    // 0 although one.bin can be read.
    ASSERT_EQ(delivered.events.size(), 1u);
    EXPECT_EQ(delivered.events[0].second, 0);
}

TEST_F(AsyncBuffers, ABufferDeletedBeforeItsLoadRunsGivesAFailureEvent) {
    // The file is saved first so that it exists. The failure below can then come from the deleted
    // buffer alone, and not from a missing file.
    RunSource("b = buffer_save_async(buffer_create(2, 0, 1), \"f.bin\", 0, 2);");
    Run_AsyncEvents();
    delivered.events.clear();
    RunSource("d = buffer_create(1, 1, 1); buffer_load_async(d, \"f.bin\", 0, -1); buffer_delete(d);");
    Run_AsyncEvents();
    ASSERT_EQ(delivered.events.size(), 1u);
    EXPECT_EQ(delivered.events[0].second, 0);
}

TEST_F(AsyncBuffers, GroupMisuseIsFatalAndTemprlocStaysInsideTheSaveArea) {
    const char* fatal[][2] = {
        {"buffer_async_group_begin(\"a\"); buffer_async_group_begin(\"b\");", "only one buffer group at a time"},
        {"buffer_async_group_begin(\"a b\");", "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_end();", "no matching buffer_group_begin"},
        {"buffer_async_group_begin(\"g\"); buffer_async_group_end();", "no content in group to save"},
        {"b = buffer_create(1, 1, 1); buffer_async_group_begin(\"g\"); buffer_save_async(b, \"x\", 0, 1);"
         "buffer_load_async(b, \"x\", 0, 1);",
         "mixing async save and loads in the same group"},
    };
    for (const auto& c : fatal) {
        // The first row opens group "a" and does not end it. Were it still open, the next row
        // would be told about a second group instead of about its name.
        Clean();
        errors.Rearm();
        Code_Error_Reset();
        RunSource(c[0]);
        EXPECT_NE(errors.LastMessage().find(c[1]), std::string::npos) << c[0] << " -> " << errors.LastMessage();
    }
    errors.Rearm();
    // The head of the allow list is compared by address: a refused folder leaves it as it was, and
    // an accepted one changes it.
    const SAllowedPath* before = LoadSave_SaveAllowList();
    RunSource("buffer_async_group_option(\"temprloc\", \"/etc\");");
    EXPECT_EQ(LoadSave_SaveAllowList(), before);
    EXPECT_NE(log.text.find("temprloc"), std::string::npos);
    RunSource("buffer_async_group_option(\"temprloc\", \"" + save + "tmp\");");
    ASSERT_NE(LoadSave_SaveAllowList(), before);
    // A known option answers 1 and an unknown one 0, so the sum is 1 * 10 + 0. The unknown one is
    // also named in the log.
    EXPECT_EQ(
        RunReal("buffer_async_group_option(\"subtitle\", \"s\") * 10 + buffer_async_group_option(\"nope\", 1)", true),
        10);
    EXPECT_NE(log.text.find("unknown option nope passed to F_BUFFER_Async_Group_Option"), std::string::npos);
}

}  // namespace
