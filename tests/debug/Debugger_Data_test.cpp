// The debugger's requests for arrays, buffer pages, pixels and watches,
// answered in-process: pages are cut as the editor expects, a reference the
// link never handed out (or handed out before the game ran on) names
// nothing, and watch code runs with its own strings, silently, and only
// after it has been checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debug/Debugger_Data.h"
#include "debug/Debugger_Link.h"
#include "debug/Debugger_Protocol.h"
#include "debug/Debugger_Records.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "script/Error_Capture.h"
#include "script/VM_Asm.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "support/Restore.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

namespace {

// Builds debugger request packets by hand, runs each through ProcessDebugPacket and reads the
// reply back field by field, so the wire layout itself is under test. Send wraps a payload with
// Request and fills an SReply, whose Payload reader starts behind the reply header. The array,
// buffer and pixel tests need no virtual machine, while the watch tests start one and assemble
// small listings into the request. The last test skips requests and compares an instance record
// with its physics body. References to arrays are shared state inside the link, so tests release
// or expire what they obtained.
std::vector<uint8_t> Request(uint32_t command, const CDebugWriter& payload) {
    CDebugWriter w;
    w.U32(kDebugMagic);
    w.U32(kDebugRequestMark);
    w.U32(static_cast<uint32_t>(16 + payload.Size()));
    w.U32(command);
    w.Raw(payload.Data(), payload.Size());
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

// Sends one request; the reader over its reply's payload (past the header).
struct SReply {
    CDebugWriter bytes;
    // The return value of ProcessDebugPacket. False means the request was refused, and then there
    // is no payload to read.
    bool ok = false;
    // Skips the 12-byte reply header, which is shorter than the 16 bytes of a request. The
    // subtraction needs at least 12 bytes in the reply, so tests assert ok before calling this.
    CDebugReader Payload() const { return CDebugReader(bytes.Data() + 12, bytes.Size() - 12); }
};
void Send(uint32_t command, const CDebugWriter& payload, SReply* reply) {
    const std::vector<uint8_t> packet = Request(command, payload);
    reply->ok = ProcessDebugPacket(packet.data(), packet.size(), &reply->bytes);
}

// An array value of the given row lengths, element (r, c) = r * 100 + c.
SValue MakeArray(const std::vector<int>& rows) {
    // Starts as a plain real and becomes an array with the first element set, so at least one row
    // must be non-empty before arr is used. The caller frees the result.
    SValue v = SValue_Real(0);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r]; ++c) {
            // The stored number encodes its own position, so a page that starts at the wrong row
            // shows up in the values. Row 8, column 1 holds 801.
            const SValue e = SValue_Real(r * 100 + c);
            SValue_SetElement(&v, &e, r * kArrayRowStride + c);
        }
    return v;
}

// An array of so many rows, the first row asked for, and the start row and row count that the
// reply should carry.
struct SArrayCase {
    int rows;
    int32_t first;
    uint32_t from, count;
};

TEST(DebuggerDataTest, ArraysArePagedTenRowsAtATime) {
    // A first row of -1 asks for everything only if it fits one page: 10 rows come back whole, 11
    // rows give just the total. Otherwise the page is cut at ten rows or at the end, so 12 rows
    // from 8 give 4. A start past the end, 5 of 3, is echoed with no rows.
    const std::vector<SArrayCase> table = {
        {11, -1, 0, 0}, {10, -1, 0, 10}, {12, 8, 8, 4}, {12, 0, 0, 10}, {3, 5, 5, 0},
    };
    for (const SArrayCase& c : table) {
        SValue array = MakeArray(std::vector<int>(c.rows, 2));
        const uint64_t reference = Debug_ArrayReference(array.arr);
        CDebugWriter payload;
        payload.U32(1);
        payload.U64(reference);
        payload.S32(c.first);
        SReply reply;
        Send(11, payload, &reply);
        ASSERT_TRUE(reply.ok);
        CDebugReader in = reply.Payload();
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U64(), reference);
        EXPECT_EQ(in.U32(), uint32_t(c.rows));
        EXPECT_EQ(in.U32(), c.from) << c.rows << " rows from " << c.first;
        const uint32_t count = in.U32();
        EXPECT_EQ(count, c.count) << c.rows << " rows from " << c.first;
        // Each row carries its own column count, then a kind word and an 8-byte real per cell. The
        // reader has no other way to find the next row, so a wrong count stops the test here.
        for (uint32_t r = 0; r < count; ++r) {
            ASSERT_EQ(in.U32(), 2u);
            for (int col = 0; col < 2; ++col) {
                EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
                EXPECT_EQ(in.F64(), double((c.from + r) * 100 + col));
            }
        }
        EXPECT_TRUE(in.Ok());
        EXPECT_EQ(in.Left(), 0u);
        // Two holders have to let go: this value, and the link, which keeps the array for its
        // reference. Releasing the link's side in every round keeps one case's reference out of
        // the next.
        SValue_Free(&array);
        Debug_ReleaseArrays();
    }
}

TEST(DebuggerDataTest, AReferenceKeepsItsArrayAliveUntilTheGameRunsOnAndThenNamesNothing) {
    SValue array = MakeArray({1, 1, 1});
    const uint64_t reference = Debug_ArrayReference(array.arr);
    EXPECT_EQ(Debug_ArrayReference(array.arr), reference);  // one array, one reference
    SValue_Free(&array);                                    // the game drops it
    // The test's own value is gone by now, so a non-null answer with its three rows intact shows
    // that the link itself holds the array.
    SValueArray* held = Debug_FindArray(reference);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->rowCount, 3);

    CDebugWriter none;
    SReply run;
    Send(4, none, &run);  // the game runs on
    Debug_SetPaused(false);
    EXPECT_EQ(Debug_FindArray(reference), nullptr);
    // None of these numbers names a live reference. The lookup has to answer null for them instead
    // of treating a number from the client as an address.
    for (uint64_t forged : {uint64_t(0), reference + 1, uint64_t(0x12345678), ~uint64_t(0)})
        EXPECT_EQ(Debug_FindArray(forged), nullptr) << forged;

    CDebugWriter payload;
    payload.U32(1);
    payload.U64(reference);
    payload.S32(-1);
    SReply reply;
    Send(11, payload, &reply);
    ASSERT_TRUE(reply.ok);
    CDebugReader in = reply.Payload();
    // Steps over the entry count and the echoed reference to reach the row total. A stale
    // reference is still a well-formed request, so it is answered and not refused.
    in.U32();
    in.U64();
    EXPECT_EQ(in.U32(), 0u);  // no rows: the reference is stale
}

TEST(DebuggerDataTest, BufferPagesAreCutAtTheEndAndAMissingBufferSaysSo) {
    const int32_t id = Buffer_Create(3000, 1 /* grow */, 1);
    IBuffer* buffer = Buffer_Get(id);
    ASSERT_NE(buffer, nullptr);
    // Byte i holds i * 7 modulo 256, so byte 2050 holds 14. The loop over the reply recomputes
    // this from the offset the page reports.
    for (int i = 0; i < 3000; ++i) buffer->GetData()[i] = uint8_t(i * 7);
    buffer->Seek(0, 17);

    struct SCase {
        uint32_t page, offset, count;
    };
    // Pages are 1024 bytes, so 3000 bytes make two full pages and a last one of 3000 - 2048 = 952.
    // Asking for page 5 yields that last page again, with its real offset of 2048 in the reply.
    for (const SCase& c : {SCase{0, 0, 1024}, SCase{2, 2048, 952}, SCase{5, 2048, 952}}) {
        CDebugWriter payload;
        payload.S32(2);
        payload.S32(id);
        payload.U32(c.page);
        // The missing buffer comes second on purpose: its entry can only be read correctly if the
        // first entry's bytes ended exactly where its count said.
        payload.S32(id + 1000);  // no such buffer
        payload.U32(0);
        SReply reply;
        Send(15, payload, &reply);
        ASSERT_TRUE(reply.ok);
        CDebugReader in = reply.Payload();
        EXPECT_EQ(in.U32(), 2u);
        EXPECT_EQ(in.S32(), id);
        EXPECT_EQ(in.U32(), 3000u);
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), 17u);
        EXPECT_EQ(in.U32(), c.offset) << "page " << c.page;
        ASSERT_EQ(in.U32(), c.count) << "page " << c.page;
        for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(in.U8(), uint8_t((c.offset + i) * 7));
        EXPECT_EQ(in.S32(), id + 1000);
        // All ones stand in the place of the size, and nothing follows for this buffer, so a
        // client must test this word before reading further fields.
        EXPECT_EQ(in.U32(), 0xFFFFFFFFu);
        EXPECT_EQ(in.Left(), 0u);
    }
    EXPECT_EQ(buffer->GetPosition(), 17);  // read without moving the buffer
    Buffer_Delete(id);
}

TEST(DebuggerDataTest, PixelsWithoutADeviceAnswerMinusOne) {
    CDebugWriter payload;
    payload.S32(2);
    payload.U32(0);
    payload.U32(1);
    payload.U32(12345);
    payload.U32(0);
    SReply reply;
    Send(17, payload, &reply);
    ASSERT_TRUE(reply.ok);
    CDebugReader in = reply.Payload();
    // The payload is 12 bytes in all: the count and one word of -1 for each of the two entries. No
    // size or pixel data follows a -1.
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.S32(), -1);
    EXPECT_EQ(in.S32(), -1);
    EXPECT_EQ(in.Left(), 0u);
}

// ---------------------------------------------------------------------------
// Watches

struct SFixup {
    std::string name;
    // Byte offsets into the assembled code, not word indices, at which the id found for the name
    // is patched in.
    std::vector<uint32_t> offsets;
};
struct SWatchSpec {
    uint32_t id;
    std::string listing;
    std::vector<SFixup> variables, functions;
    std::vector<std::string> strings;
    // Byte offsets of the code words that hold an index into strings. In watch 8 the word at byte
    // 4 holds 1, which selects the second text.
    std::vector<uint32_t> pushes;
};

// Writes one watch in the order the link reads it: id, text, code, variable fix-ups, function
// fix-ups, strings, string pushes. The listing is assembled before the first write, so one that
// fails to assemble adds no bytes. The assertion leaves only this helper, and the calling test
// goes on.
void WriteWatch(CDebugWriter* w, const SWatchSpec& spec) {
    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(VM_Assemble(spec.listing, words, &error)) << error;
    w->U32(spec.id);
    w->String("the watch's text");
    w->U32(static_cast<uint32_t>(words.size() * 4));
    w->Raw(words.data(), words.size() * 4);
    for (const auto* list : {&spec.variables, &spec.functions}) {
        w->U32(static_cast<uint32_t>(list->size()));
        for (const SFixup& f : *list) {
            w->String(f.name);
            w->U32(static_cast<uint32_t>(f.offsets.size()));
            for (uint32_t o : f.offsets) w->U32(o);
        }
    }
    w->U32(static_cast<uint32_t>(spec.strings.size()));
    for (const std::string& s : spec.strings) w->String(s);
    w->U32(static_cast<uint32_t>(spec.pushes.size()));
    for (uint32_t o : spec.pushes) w->U32(o);
}

class DebuggerWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        VM_Init();
        Variable_Global_Init();
    }
    void TearDown() override {
        // Teardown runs against the order of setup: the link's data state goes first, while the
        // globals and the virtual machine still exist.
        Debug_ReleaseDataState();
        Variable_FreeGlobals();
        VM_Shutdown();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // life of the virtual machine.
    ErrorCapture errors;
};

TEST_F(DebuggerWatchTest, WatchesReadGlobalsAndTheirOwnStringsAndAFailureSaysUnableToEvaluate) {
    const SValue score = SValue_Real(21);
    Variable_Global_Set(Code_Variable_Find("watched_score"), kArrayNoIndex, &score);
    // Counted after the global's name has been looked up, so that only strings left behind by the
    // watches could change it.
    const int32_t before = VM_Strings_Count();

    // All six travel in one request, with the good ones first and the failing ones behind each
    // other, so one failure must not keep the next watch from being answered. Watch 9 fails only
    // while running, by dividing 1 by 0; the later ones fail on their fix-ups or the code check.
    const std::vector<SWatchSpec> watches = {
        // global.watched_score, the variable id patched in.
        {7, "push.v -5.0\nret.v\n", {{"watched_score", {0}}}, {}, {}, {}},
        // A text of the watch's own table: the push is rewritten to read it.
        {8, "push.e 0\n.word 1\nconv.s.v\nret.v\n", {}, {}, {"zero", "from the watch"}, {4}},
        // A runtime error, silenced.
        {9, "push.e 1\nconv.i.v\npush.e 0\nconv.i.v\ndiv.v.v\nret.v\n", {}, {}, {}, {}},
        // A fix-up outside the code.
        {10, "push.v -5.0\nret.v\n", {{"watched_score", {4000}}}, {}, {}, {}},
        // Code the checker refuses (a branch into nowhere).
        {11, "b +100\n", {}, {}, {}, {}},
        // A function the game does not have.
        {12, "call.i 0 0\nret.v\n", {}, {{"no_such_function_here", {0}}}, {}, {}},
    };
    CDebugWriter payload;
    payload.U32(static_cast<uint32_t>(watches.size()));
    for (const SWatchSpec& w : watches) WriteWatch(&payload, w);
    SReply reply;
    Send(9, payload, &reply);
    ASSERT_TRUE(reply.ok);
    CDebugReader in = reply.Payload();
    EXPECT_EQ(in.U32(), uint32_t(watches.size()));

    EXPECT_EQ(in.U32(), 7u);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 21.0);

    EXPECT_EQ(in.U32(), 8u);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING));
    EXPECT_EQ(in.String(), "from the watch");

    // A failure has the same shape as a text result, id, kind and string, whatever its cause. That
    // keeps the entries after it readable.
    for (uint32_t id : {9u, 10u, 11u, 12u}) {
        EXPECT_EQ(in.U32(), id);
        EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING)) << id;
        EXPECT_EQ(in.String(), "Unable to evaluate") << id;
    }
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_EQ(errors.Output(), "");           // nothing on the consoles
    EXPECT_FALSE(Code_ErrorState().pending);  // the game's state is as before
    EXPECT_FALSE(Code_ErrorSettings().watchEvaluating);
    EXPECT_EQ(VM_Strings_Count(), before);  // the run-time table is back
}

TEST_F(DebuggerWatchTest, ADamagedWatchRequestRunsNothing) {
    SWatchSpec spec{1, "push.v -5.0\nret.v\n", {{"watched_score", {0}}}, {}, {}, {}};
    CDebugWriter whole;
    whole.U32(1);
    WriteWatch(&whole, spec);
    // The cuts leave the watch count alone, then the count, the id and the text's length without
    // the text, and last everything but one byte of the final count.
    for (size_t cut : {size_t(4), size_t(12), whole.Size() - 1}) {
        CDebugWriter payload;
        payload.Raw(whole.Data(), cut);
        SReply reply;
        Send(9, payload, &reply);
        EXPECT_FALSE(reply.ok) << cut;
        EXPECT_EQ(reply.bytes.Size(), 0u) << cut;
    }
}

}  // namespace

namespace {

// The 18 words of an instance record's physics block (fields 57 to 74).
struct SPhysicsWords {
    uint32_t word[18];
    // Takes the record's field number, which counts from 1, while word counts from 0: field 3 is
    // word[2]. The bits are copied unchanged, not converted from an integer.
    float Real(int field) const {
        float f;
        std::memcpy(&f, &word[field - 1], 4);
        return f;
    }
};
SPhysicsWords PhysicsBlockOf(CGameInstance* instance) {
    CDebugWriter out;
    Debug_WriteInstance(&out, instance);
    SPhysicsWords w{};
    EXPECT_GE(out.Size(), size_t(74 * 4));
    // Field 57 starts after 56 words, at byte 224, and the block ends at byte 296. A shorter
    // record leaves the zeros in place, which would look like an instance without a body, hence
    // the size expectation above.
    if (out.Size() >= size_t(74 * 4)) std::memcpy(w.word, out.Data() + 56 * 4, sizeof w.word);
    return w;
}

TEST(DebuggerRecordsTest, AnInstanceRecordCarriesItsBodysPhysicsBlock) {
    TServiceGuard<IInstancePhysics> physics(g_InstancePhysics, nullptr);
    Physics_InstallWorld();
    CGameRoom room;
    room.m_pPhysicsWorld = new CPhysicsWorld(0.1f, 30);
    // Declared after the room, so the previous current room is put back before this one is
    // destroyed.
    Restore<CGameRoom*> current(Game().room, &room);
    CGameInstance plain(10, 20, 100001, 0, false);
    CGameInstance bodied(32, 48, 100002, 0, false);
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetCircleShape(8);
    fixture->m_density = 2;
    ASSERT_GE(Physics_WorldOf(&room)->BindFixture(*fixture, &bodied, 0, 0), 0);
    // The fixture is only a template for binding. The body keeps its shape and mass after the
    // deletion, as the mass checks below rely on.
    PhysicsFixture_Delete(fixture->Id());
    b2Body* body = Physics_Body(&bodied)->Body();
    body->SetAngularVelocity(b2_pi);
    body->SetLinearVelocity(b2Vec2(1.5f, -2.0f));
    body->SetBullet(true);

    // An instance without a body still writes all 18 words, as zeros, so the record's layout does
    // not depend on physics.
    const SPhysicsWords none = PhysicsBlockOf(&plain);
    for (uint32_t w : none.word) EXPECT_EQ(w, 0u);

    const SPhysicsWords w = PhysicsBlockOf(&bodied);
    // Reads the value the way game code sees it, so the record is held to the same units and signs
    // as the built-in variables.
    auto variable = [&](const char* name) {
        SValue v{};
        EXPECT_TRUE(g_InstancePhysics->GetVariable(name, &bodied, 0, &v)) << name;
        return float(v.real);
    };
    EXPECT_EQ(w.word[0], 1u);  // active
    EXPECT_EQ(w.word[1], 0u);  // fixed rotation
    EXPECT_FLOAT_EQ(w.Real(3), 180.0f);
    const char* variables[] = {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                               "phy_speed_y",           "phy_position_x",        "phy_position_y"};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(w.Real(4 + k), variable(variables[k])) << variables[k];
    // Rules out that the comparison above passed merely because both sides were zero.
    EXPECT_NE(w.Real(4), 0.0f);
    EXPECT_FLOAT_EQ(w.Real(8), 32.0f);
    EXPECT_FLOAT_EQ(w.Real(9), 48.0f);
    EXPECT_FLOAT_EQ(w.Real(10), body->GetAngle() * 180.0f / b2_pi);
    EXPECT_EQ(w.word[10], 1u);  // bullet
    EXPECT_FLOAT_EQ(w.Real(12), variable("phy_com_x"));
    EXPECT_FLOAT_EQ(w.Real(13), variable("phy_com_y"));
    EXPECT_EQ(w.word[13], 1u);  // dynamic
    EXPECT_EQ(w.word[14], 0u);  // kinematic
    EXPECT_FLOAT_EQ(w.Real(16), body->GetInertia());
    EXPECT_GT(w.Real(17), 0.0f);
    EXPECT_FLOAT_EQ(w.Real(17), body->GetMass());
    EXPECT_EQ(w.word[17], 0u);  // awake

    // Done while the instance and the room are still alive, since both are locals that end with
    // this test.
    g_InstancePhysics->DestroyBody(&bodied);
}

}  // namespace
