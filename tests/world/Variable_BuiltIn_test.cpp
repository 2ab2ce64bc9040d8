// The builtin variables' conventions, read and written through the variable
// layer as the engine does: rounding and flags, float fields, the slot
// index of backgrounds and views, the run state's texts and flags, the
// input variables' filters, and the instance variables' couplings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Object_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants.h"
#include "script/Code_Main.h"
#include "script/Variable_Main.h"
#include "world/input/IO_Main.h"
#include "world/run/Run_Startup.h"
#include "world/run/Run_State.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

class BuiltinVariables : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Variable_BuiltIn_Init();
        IO_Clear();
    }
    void TearDown() override {
        IO_Clear();  // the input state the variables wrote
        WorldTest::TearDown();
    }

    int Id(const char* name) {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    bool Write(const char* name, const SValue& value, int index = kArrayNoIndex, CGameInstance* self = nullptr) {
        return Variable_SetValue(self, Id(name), index, &value);
    }
    bool WriteText(const char* name, const char* text) {
        SValue v = SValue_Real(0);
        SValue_SetString(&v, text);
        const bool ok = Write(name, v);
        SValue_Free(&v);
        return ok;
    }
    // The value read as a real (NaN when the read failed or gave no real).
    double Read(const char* name, int index = kArrayNoIndex, CGameInstance* self = nullptr) {
        SValue v = SValue_Real(0);
        const bool ok = Variable_GetValue(self, Id(name), index, &v);
        const double d = ok && v.Kind() == VALUE_REAL ? v.real : NAN;
        SValue_Free(&v);
        return d;
    }
    std::string ReadText(const char* name) {
        SValue v = SValue_Real(0);
        Variable_GetValue(nullptr, Id(name), kArrayNoIndex, &v);
        std::string text = v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "<not a text>";
        SValue_Free(&v);
        return text;
    }

    Restore<SRunState> m_run{Game().run, SRunState{}};
};

TEST_F(BuiltinVariables, GlobalWritesRoundFlagAndNarrowAsTheTableSays) {
    struct Case {
        const char* name;
        int index;
        double written, read;
    };
    const Case cases[] = {
        {"room_persistent", kArrayNoIndex, 0.5, 0},  // 0.5 rounds to 0
        {"room_persistent", kArrayNoIndex, 1.5, 1},
        {"room_persistent", kArrayNoIndex, -3, 0},
        {"room_width", kArrayNoIndex, 2.5, 2},  // halves to even
        {"room_height", kArrayNoIndex, 3.5, 4},
        {"score", kArrayNoIndex, -7.5, -8},
        {"background_x", 3, 1.25, 1.25},      // float field
        {"background_blend", 9, 255.5, 256},  // slot 9 is slot 0
        {"background_htiled", 2, 0.4, 0},
        {"view_xview", 9, 5, 5},
        {"view_xport", 7, 10.5, 10},
        {"view_angle", kArrayNoIndex, 0.1, double(0.1f)},  // narrowed
        {"error_occurred", kArrayNoIndex, 0.5, 1},         // no rounding
        {"error_occurred", kArrayNoIndex, 0.49, 0},
        {"cursor_sprite", kArrayNoIndex, 3.5, 4},
        {"transition_steps", kArrayNoIndex, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.written));
        EXPECT_TRUE(Write(c.name, SValue_Real(c.written), c.index));
        EXPECT_EQ(Read(c.name, c.index), c.read);
    }
    // view_xview[9] wrote view 0, which the plain name reads too.
    EXPECT_EQ(room.m_views[0].x, 5);
    EXPECT_EQ(Read("view_xview", 0), 5);
    EXPECT_EQ(room.m_backgrounds[3].x, 1.25f);
}

TEST_F(BuiltinVariables, RunStateTextsAndMessages) {
    // The caption keeps its own copy of the text.
    char* text = VM_StrDup("Points: ");
    SValue v = SValue_Real(0);
    SValue_SetString(&v, text);
    VM_Free(text);
    EXPECT_TRUE(Write("caption_score", v));
    SValue_SetString(&v, "changed");
    EXPECT_EQ(ReadText("caption_score"), "Points: ");
    SValue_Free(&v);
    MEM_FREE(Game().run.captionScore);
    Game().run.captionScore = nullptr;

    // show_score (and no other) marks the caption as changed.
    EXPECT_TRUE(Write("show_lives", SValue_Real(1)));
    EXPECT_FALSE(Game().run.captionChanged);
    EXPECT_TRUE(Write("show_score", SValue_Real(0)));
    EXPECT_TRUE(Game().run.captionChanged);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(Write("transition_kind", SValue_Real(5)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);
    EXPECT_EQ(Read("transition_kind"), 0);

    EXPECT_EQ(ReadText("game_guid"), "");
    EXPECT_TRUE(WriteText("room_caption", "Level one"));
    EXPECT_EQ(room.m_caption, "Level one");
    EXPECT_TRUE(Write("room_caption", SValue_Real(3)));  // no text clears it
    EXPECT_EQ(room.m_caption, "");

    // Read-only variables have no setter.
    EXPECT_FALSE(Write("room_first", SValue_Real(1)));
    EXPECT_FALSE(Write("fps", SValue_Real(1)));
}

TEST_F(BuiltinVariables, InputWritesAreFilteredBeforeTheInputState) {
    EXPECT_TRUE(Write("mouse_button", SValue_Real(2)));
    EXPECT_TRUE(Write("mouse_button", SValue_Real(4)));  // only 1..3
    EXPECT_EQ(Read("mouse_button"), 2);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_TRUE(Write("mouse_lastbutton", SValue_Real(0)));  // only 1..3
    EXPECT_TRUE(Write("mouse_lastbutton", SValue_Real(3)));
    EXPECT_EQ(IO_GetLastButton(0), 3);
    EXPECT_TRUE(Write("keyboard_key", SValue_Real(65.4)));
    EXPECT_TRUE(Write("keyboard_key", SValue_Real(300)));  // only 0..255
    EXPECT_TRUE(Write("keyboard_key", SValue_Real(-5)));
    EXPECT_EQ(IO_GetKey(), 65);
    EXPECT_EQ(Read("keyboard_key"), 65);
    EXPECT_TRUE(WriteText("keyboard_lastchar", "xyz"));
    EXPECT_EQ(IO_GetLastChar(), 'x');
    EXPECT_EQ(ReadText("keyboard_lastchar"), "x");
    // 2000 characters, some of two bytes: the first 1024 characters stay.
    std::string longText;
    for (int i = 0; i < 1000; ++i) longText += "\xc3\xa9";
    longText += std::string(1000, 'a');
    EXPECT_TRUE(WriteText("keyboard_string", longText.c_str()));
    EXPECT_EQ(IO_GetKeyboardString(), longText.substr(0, 2000 + 24));
    EXPECT_EQ(ReadText("keyboard_string"), longText.substr(0, 2000 + 24));
}

TEST_F(BuiltinVariables, RoomSpeedBelowOneIsRefused) {
    room.m_speed = 30;
    EXPECT_FALSE(Write("room_speed", SValue_Real(0.4)));
    EXPECT_EQ(errors.LastMessage().find("Trying to set the room speed to a value <= 0.") != std::string::npos, true);
    EXPECT_EQ(room.m_speed, 30);
    EXPECT_TRUE(Write("room_speed", SValue_Real(59.5)));
    EXPECT_EQ(Read("room_speed"), 60);
}

TEST_F(BuiltinVariables, InstanceVariablesAndTheirCouplings) {
    CGameInstance* i = room.AddInstance(0, 0, 99);
    struct Case {
        const char* name;
        int index;
        double written;
        const char* readName;
        double read;
    };
    const Case cases[] = {
        {"solid", kArrayNoIndex, -1, "solid", 1},
        {"solid", kArrayNoIndex, 0.4, "solid", 0},
        {"visible", kArrayNoIndex, 0.6, "visible", 1},
        {"alarm", 15, 7, "alarm", 7},  // index 15 is alarm 0
        {"alarm", 15, 7, "alarm", 7},
        {"image_single", kArrayNoIndex, -1, "image_speed", 1},
        {"image_single", kArrayNoIndex, -1, "image_single", -1},
        {"image_single", kArrayNoIndex, 3, "image_speed", 0},
        {"image_single", kArrayNoIndex, 3, "image_index", 3},
        {"path_position", kArrayNoIndex, 0.6, "path_position", double(0.6f)},
        {"path_position", kArrayNoIndex, 1.5, "path_position", 1},
        {"path_position", kArrayNoIndex, -2, "path_position", 0},
        {"timeline_running", kArrayNoIndex, 0.5, "timeline_running", 0},
        {"timeline_loop", kArrayNoIndex, 1.2, "timeline_loop", 1},
        {"image_blend", kArrayNoIndex, 16777215.5, "image_blend", 16777216},
        {"speed", kArrayNoIndex, 2, "speed", 2},
        {"direction", kArrayNoIndex, 45, "hspeed", double(float(2 * std::cos(45 * double(float(M_PI)) / 180)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.written) + ", read " + c.readName);
        EXPECT_TRUE(Write(c.name, SValue_Real(c.written), c.index, i));
        EXPECT_NEAR(Read(c.readName, c.index, i), c.read, 1e-6);
    }
    EXPECT_EQ(i->i_timer[0], 7);
    // Writing hspeed with the value it holds leaves direction and speed.
    i->i_direction = 12;
    EXPECT_TRUE(Write("hspeed", SValue_Real(i->i_hspeed), kArrayNoIndex, i));
    EXPECT_EQ(i->i_direction, 12);
    // A missing sprite resets a non-negative image_index.
    i->i_imageindex = 2;
    EXPECT_TRUE(Write("sprite_index", SValue_Real(40), kArrayNoIndex, i));
    EXPECT_EQ(Read("image_index", kArrayNoIndex, i), 0);
    EXPECT_EQ(Read("sprite_width", kArrayNoIndex, i), 0);
    // Equal depths queue nothing.
    EXPECT_TRUE(Write("depth", SValue_Real(i->i_depth), kArrayNoIndex, i));
    EXPECT_EQ(Game().depthChanges.count, 0);

    // Without an instance, or without a physics body, the access fails.
    EXPECT_TRUE(std::isnan(Read("x")));
    EXPECT_FALSE(Write("x", SValue_Real(1)));
    EXPECT_TRUE(std::isnan(Read("phy_mass", kArrayNoIndex, i)));
    EXPECT_FALSE(Write("phy_rotation", SValue_Real(1), kArrayNoIndex, i));
    // Read-only ones have no setter.
    EXPECT_FALSE(Write("bbox_left", SValue_Real(1), kArrayNoIndex, i));
    EXPECT_FALSE(Write("phy_mass", SValue_Real(1), kArrayNoIndex, i));
    // The globals of the instance group ignore the instance.
    EXPECT_EQ(Read("async_load"), -1);
    EXPECT_EQ(Read("webgl_enabled"), 1);
}

TEST_F(BuiltinVariables, InstanceIdWalksTheActiveList) {
    CGameInstance* a = room.AddInstance(0, 0, 99);
    CGameInstance* b = room.AddInstance(0, 0, 99);
    EXPECT_EQ(Read("instance_count"), 2);
    EXPECT_EQ(Read("instance_id", 0), a->i_id);
    EXPECT_EQ(Read("instance_id", 1), b->i_id);
    EXPECT_EQ(Read("instance_id", 2), -4);
    EXPECT_EQ(Read("instance_id", -1), -4);
    EXPECT_EQ(Read("instance_id"), -4);  // no index
}

// instance_id[n] is the list's n-th member however the positions are read
// and the list changes between reads; reading every position in order, or
// in reverse, looks at each member about once: twice the instances is about
// twice the work, not four times.
TEST_F(BuiltinVariables, InstanceIdFollowsTheListAndWalksItOnce) {
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto walked = [&](int position) -> double {
        int at = 0;
        for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next, ++at)
            if (at == position) return i->i_id;
        return -4;
    };
    for (int k = 0; k < 40; ++k) room.AddInstance(0, 0, 99)->i_depth = float(next(5));
    for (int step = 0; step < 200; ++step) {
        const int count = room.m_Active.count;
        if (next(3) == 0) {
            CGameInstance* i = room.AddInstance(0, 0, 99);
            // Moved to its place by depth, as a depth change moves it.
            i->i_depth = float(next(5));
            room.m_Active.Unlink(i);
            room.m_Active.InsertByDepth(i);
        } else if (next(2) == 0 && count > 1) {
            CGameInstance* i = room.m_Active.first;
            for (uint32_t k = next(uint32_t(count)); k > 0; --k) i = i->i_next;
            room.m_Active.Unlink(i);
            room.m_Active.InsertByDepth(i);
        }
        for (int position : {int(next(uint32_t(count + 2))) - 1, 0, count - 1, count / 2, count / 2 + 1})
            ASSERT_EQ(Read("instance_id", position), walked(position)) << "step " << step << " at " << position;
    }
    auto work = [&](int instances, bool reverse) {
        while (room.m_Active.count < instances) room.AddInstance(0, 0, 99);
        const uint64_t before = Game().run.allVisits;
        for (int k = 0; k < instances; ++k) {
            const int position = reverse ? instances - 1 - k : k;
            EXPECT_EQ(Read("instance_id", position), walked(position));
        }
        return Game().run.allVisits - before;
    };
    for (const bool reverse : {false, true}) {
        const uint64_t small = work(1000, reverse), large = work(2000, reverse);
        EXPECT_LE(large, small * 5 / 2 + 10) << small << " then " << large << (reverse ? " in reverse" : "");
    }
}

}  // namespace

// The variables kept in one float field of the instance, which game code
// reads and writes in place, its own and another instance's: every program
// leaves the instance, its box flag and the reports as the same program run
// through the routines does.
TEST_F(BuiltinVariables, FieldVariablesInPlaceMatchTheirRoutines) {
    const char* const programs[] = {
        "N = 3.7;",
        "N += 0.1;",
        "N -= 2.5;",
        "N = N * 3 - 1;",
        "v = 0.3; N += v;",
        "v = 0; N += v;",
        "var l; l = -1.25; N += l; N += l;",
        "v = 0.3; N = v + N;",
        "v = 1000000; N = v * v * v * v * v * v * v;",
        "N = -0.0;",
        "N = N;",
        "N = \"7\";",
        "v = \"a\"; N += v;",
        "if (N > 2) N = 2; else N = -2;",
        "v = 1; if (N < v) N = v;",
        "N = N / 0;",
        // The field read into a local, a variable of self and a global, and
        // read and written through self and other (the run's self is its
        // other too).
        "var l; l = 1; l += N; N = l;",
        "v = 1; v += N; N = v * 2;",
        "global.gv = 1; global.gv += N; N = global.gv;",
        "self.N += 1; v = self.N; N = v + other.N;",
        // An element of an array of self or a local added in, at a constant
        // and at a local's index (one never written: an error either way).
        "var a, i; a[0] = 0.75; a[1] = -2; i = 1; N += a[0]; N -= a[i]; N *= a[i];",
        "vel[0] = 3; vel[1] = 0.5; N += vel[0]; N -= vel[1]; var i; i = 2; N += vel[i];",
        // Updates with constants, and NaN and infinities in updates and compares.
        "N *= 2; N /= 4; N -= -1;",
        "N += 0; N -= 0; N *= 1;",
        "v = 1000000; v = v * v; v = v * v; v = v * v; v = v * v; v = v * v; v = v * v; N += v; N -= v;",
        ("v = 1000000; v = v * v; v = v * v; v = v * v; v = v * v; v = v * v; v = v * v; v = v - v; N += v;"
         " if (N > 0) N = 1; else if (N < 0) N = 2; else N = 3;"),
    };
    std::vector<int> ids;
    for (int id = 0; id < Variable_BuiltIn_GetCount(); ++id)
        if (g_BuiltinVariables.fields[id].access != BUILTIN_FIELD_NONE) ids.push_back(id);
    ASSERT_GE(ids.size(), 10u);
    for (const char* name : {"x", "y", "image_index", "speed"})
        EXPECT_NE(g_BuiltinVariables.fields[Id(name)].access, BUILTIN_FIELD_NONE) << name;

    // The program with the variable put in as `form` names it (the name in
    // place of @), run by an instance (self) on an instance whose field
    // variables all start at 2.5 and whose box is up to date: self for the
    // plain name, else the instance run as other, whose id the local o holds
    // too. That instance's field variables afterwards, its box flag and what
    // was reported.
    auto run = [&](const std::string& program, int id, const char* form, bool inPlace) {
        SBuiltinField saved[kBuiltinVariableMax];
        std::copy(std::begin(g_BuiltinVariables.fields), std::end(g_BuiltinVariables.fields), saved);
        if (!inPlace)
            for (SBuiltinField& f : g_BuiltinVariables.fields) f = {nullptr, BUILTIN_FIELD_NONE};
        CGameInstance* self = room.AddInstance(0, 0, 99);
        std::string name = form;
        CGameInstance* target = name == "@" ? self : room.AddInstance(0, 0, 99);
        for (int k : ids) target->*saved[k].field = 2.5f;
        target->i_bboxdirty = false;
        name.replace(name.find('@'), 1, Variable_BuiltIn_GetName(id));
        std::string source = "var o; o = " + std::to_string(target->i_id) + "; " + program;
        for (size_t at; (at = source.find('N')) != std::string::npos;) source.replace(at, 1, name);
        for (size_t at; (at = source.find('#')) != std::string::npos;)
            source.replace(at, 1, std::to_string(target->i_id));
        CCode* code = CCode::FromSource(source.c_str(), false);
        EXPECT_TRUE(code->Compile("Test.fields")) << source;
        errors.Rearm();
        const size_t before = errors.Output().size();
        SValue result = SValue_Real(0);
        Code_Execute(self, target, code, &result);
        SValue_Free(&result);
        delete code;
        std::string outcome;
        for (int k : ids) {
            char text[64];
            std::snprintf(text, sizeof text, "%s=%a ", Variable_BuiltIn_GetName(k), double(target->*saved[k].field));
            outcome += text;
        }
        outcome += target->i_bboxdirty ? "box stale | " : "box kept | ";
        // The instance's id as #: each run has an instance of its own.
        std::string report = errors.Output().substr(before);
        const std::string idText = std::to_string(target->i_id);
        for (size_t at; (at = report.find(idText)) != std::string::npos;) report.replace(at, idText.size(), "#");
        outcome += report;
        std::copy(std::begin(saved), std::end(saved), g_BuiltinVariables.fields);
        return outcome;
    };
    // Self's own, another instance's as other, by an id in a local and by
    // the id itself (# stands for it); other is the constant's name.
    const char* const forms[] = {"@", "other.@", "o.@", "(#).@"};
    Code_Constant_RegisterBuiltins();
    for (int id : ids) {
        for (const char* form : forms) {
            for (const char* program : programs) {
                // A program that names the scope itself runs on self's own only.
                if (std::string(form) != "@" && std::strstr(program, ".N") != nullptr) continue;
                SCOPED_TRACE(std::string(Variable_BuiltIn_GetName(id)) + " as " + form + ": " + program);
                EXPECT_EQ(run(program, id, form, true), run(program, id, form, false));
            }
        }
    }
    Code_Constant_Free();
}
