// The virtual machine running compiled source: calls, script frames and
// argument slots, with-loops, returns from inside with and switch, runtime
// error reports and stack overflow.
#include "VM_TestSupport.h"
#include "debug/Debugger_Records.h"
#include "debug/Debugger_Wire.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_Signals.h"
#include "script/VM_Machine.h"
#include "support/Restore.h"

#include <sys/resource.h>

TEST_F(VMTest, ArithmeticAndLocals) {
    EXPECT_EQ(RunReal("var a, b; a = 5; b = 2; return a div b"), 2);
    EXPECT_EQ(RunReal("var a, b; a = 5; b = 2; return a mod b"), 1);
    EXPECT_EQ(RunReal("var a, b; a = 5; b = 2; return a / b"), 2.5);
    EXPECT_EQ(RunReal("var s, i; s = 0; for (i = 0; i < 10; i += 1) s += i; return s"), 45);
    EXPECT_EQ(RunReal("x = 3; x *= 4; return x"), 12);
    EXPECT_EQ(Var(self, "x"), 12);
}

TEST_F(VMTest, ScriptCallsRestoreTheCallersArgumentsAndCount) {
    AddScript("inner", "t_log(t_argc()); t_log(t_arg(0)); t_log(t_arg(2)); t_log(t_arg(15)); return t_arg(1) * 10");
    AddScript("outer", "var r; r = inner(7, 8, 9); t_log(t_argc()); t_log(t_arg(0)); t_log(t_arg(1)); return r");
    AddScript("noreturn", "var a; a = 1");
    CompileScripts();
    EXPECT_EQ(RunReal("return outer(\"a\", 2)"), 80);
    // The callee saw 3 arguments, zeroed upper slots; the caller then saw its own.
    std::vector<std::string> want = {"3@100001/100002", "7@100001/100002", "9@100001/100002", "0@100001/100002",
                                     "2@100001/100002", "a@100001/100002", "2@100001/100002"};
    EXPECT_EQ(vmtest::Log(), want);
    EXPECT_EQ(RunReal("return noreturn(1) + 5"), 5);  // running off the end returns 0
    EXPECT_EQ(g_pVM->argumentCount, 0);
}

// A code keeps its locals in a frame unless it names more than a frame
// holds; either way they behave as a local list's. Each program (and each
// script it calls) runs as it is and with enough locals stored ahead of it
// to leave it without a frame: the same result, log and error, with unset
// reads failing and not.
TEST_F(VMTest, LocalsInAFrameBehaveAsInALocalList) {
    std::string padding = "var p0";
    for (int k = 1; k <= kVMFrameLocals; ++k) padding += ", p" + std::to_string(k);
    padding += "; ";
    for (int k = 0; k <= kVMFrameLocals; ++k) padding += "p" + std::to_string(k) + " = " + std::to_string(k) + "; ";
    // Each script twice, the second (its name ending in _u) without a frame;
    // @ in a source stands for the ending of the form that runs.
    const std::pair<const char*, const char*> scripts[] = {
        {"fact", "var r; if (t_arg(0) <= 1) r = 1; else r = t_arg(0) * fact@(t_arg(0) - 1); return r"},
        {"shadow", "var a, s; a = \"in\"; s = t_arg(0); s += a; return s"},
        {"keep", "var arr; arr = t_arg(0); arr[1] = 9; return arr[0] + arr[1]"},
        {"late", "var v; if (t_arg(0)) v = 5; return v"},
    };
    const auto form = [](std::string source, const char* ending) {
        for (size_t at; (at = source.find('@')) != std::string::npos;) source.replace(at, 1, ending);
        return source;
    };
    for (const auto& [name, source] : scripts) {
        AddScript(name, form(source, ""));
        AddScript(std::string(name) + "_u", padding + form(source, "_u"));
    }
    CompileScripts();
    const char* const programs[] = {
        "var a; return a",  // read before any store
        "var s, i; s = \"\"; for (i = 0; i < 4; i += 1) s += \"ab\"; return s",
        "var a; a[2] = 5; a[0] = 1; return a[0] + a[2]",
        "var a, b; a[0] = 1; b = a; b[0] = 2; return a[0] * 10 + b[0]",  // copy on write
        "var n; n = 0; with (all) n += 1; return n",
        "var a; a = \"out\"; t_log(shadow@(\"x\")); return a",
        "var r; r = fact@(6); return r",
        "var q; q[0] = 4; return keep@(q) * 100 + q[1]",
        "var v; v = late@(1) * 10 + late@(0); return v",
        "var a, b; a = 1; b = a; a += b; b -= 3; a *= -b; return a * 100 + b",
        "var t; t = 7; t = t mod 2; return t",
        "var x; x = 3; return x",  // a local named as a builtin variable
    };
    for (const bool unsetFails : {false, true}) {
        Restore<bool> fails(g_Variables.unsetReadFails, unsetFails);
        for (const char* program : programs) {
            std::string seen[2];
            for (int framed = 0; framed < 2; ++framed) {
                vmtest::Log().clear();
                Code_Error_Reset();
                SValue v = RunSource(framed ? form(program, "") : padding + form(program, "_u"));
                seen[framed] = vmtest::Describe(v);
                SValue_Free(&v);
                for (const std::string& line : vmtest::Log()) seen[framed] += " | " + line;
                const std::string message = errors.LastMessage();
                seen[framed] += " | " + message.substr(0, message.find('\n'));
                errors.Rearm();
                ASSERT_NE(codes.back()->m_pBytecode, nullptr) << program;
                EXPECT_EQ(VM_Decoded(codes.back()->m_pBytecode)->framed, framed == 1) << program;
            }
            EXPECT_EQ(seen[1], seen[0]) << program << (unsetFails ? " (unset reads fail)" : "");
        }
    }
}

// The machine belongs to the game: the next pass of the game gets a machine
// that starts clean (the text left in a slot of the last one is freed with
// it: the leak checker would see it otherwise), and code run while there is
// none gets a machine of its own for that run, which goes with the run.
TEST_F(VMTest, EachMachineStartsCleanAndCodeRunsWithoutOne) {
    AddScript("args", "t_log(t_argc()); return t_arg(0) + 1");
    CompileScripts();
    EXPECT_EQ(RunReal("var i; i = 0; while (i < 10) i += 1; return args(41)"), 42);
    EXPECT_GT(g_pVM->BranchCount(), 0u);
    SValue_SetString(&g_pVM->arguments[3], "left");
    g_pVM->argumentCount = 4;
    VM_SetTrace(true);
    EXPECT_TRUE(g_pVM->trace);

    VM_Shutdown();
    EXPECT_EQ(g_pVM, nullptr);
    VM_SetTrace(true);  // no machine: nothing to switch
    VM_Init();
    EXPECT_FALSE(g_pVM->trace);
    EXPECT_EQ(g_pVM->BranchCount(), 0u);
    EXPECT_EQ(g_pVM->argumentCount, 0);
    EXPECT_EQ(g_pVM->localsCount, 0);
    for (const SValue& a : g_pVM->arguments) EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0);

    VM_Shutdown();
    CompileScripts();  // the run-time strings went with the shut-down
    EXPECT_EQ(RunReal("return args(2)"), 3);
    EXPECT_EQ(g_pVM, nullptr);
    EXPECT_EQ(vmtest::Log(), (std::vector<std::string>{"1@100001/100002", "1@100001/100002"}));
    VM_Init();
}

// A caller holding many argument slots calls a script with many arguments:
// the slots it saves in the new frame reach the place where the arguments
// lie, and both sides must still see their own.
TEST_F(VMTest, WideCallsKeepBothSidesArguments) {
    AddScript("wide_inner", "return t_arg(0) * 1000 + t_arg(5) * 100 + t_arg(9) * 10 + t_argc()");
    AddScript("wide_outer",
              "var r; r = wide_inner(1, 2, 3, 4, 5, 6, 7, 8, 9, 4); t_log(t_arg(1));"
              "return r * 1000000 + t_arg(0) * 10000 + t_arg(11) * 100 + t_argc()");
    CompileScripts();
    EXPECT_EQ(RunReal("return wide_outer(11, \"b\", 13, 14, 15, 16, 17, 18, 19, 20, 21, 22)"), 1650112212);
    EXPECT_EQ(vmtest::Log(), std::vector<std::string>{"b@100001/100002"});
    EXPECT_EQ(RunReal("return wide_inner(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)"), 1716);
    EXPECT_EQ(g_pVM->argumentCount, 0);
}

// Calls move the first few argument slots as one block when both sides use
// few of them, and slot by slot otherwise: on either path the callee sees its
// arguments and real 0 past them, whatever it writes into its slots (texts
// included) goes at its return, and the caller finds its own slots again.
TEST_F(VMTest, CallsKeepEachSidesSlotsAcrossTheFewSlotBlock) {
    // t_setarg(i, v): writes argument slot i as the argumentN variables do
    // (a slot past those in use is counted from then on).
    vmtest::RegisterSetArg();
    // The callee's count and slots 0 to 5, then a mark.
    AddScript("peek",
              "t_log(t_argc()); t_log(t_arg(0)); t_log(t_arg(1)); t_log(t_arg(2)); t_log(t_arg(3));"
              "t_log(t_arg(4)); t_log(t_arg(5)); t_log(\"|\"); return 0");
    // A callee that fills slots past its arguments, inside the block and past it.
    AddScript("scribble",
              "t_setarg(1, \"one\"); t_setarg(3, t_str(3)); t_setarg(4, 44); t_setarg(9, \"nine\");"
              "peek(); return t_arg(0)");
    AddScript("inside", "t_setarg(2, t_str(2)); return t_arg(0) + 1");
    // Callers that look at their own slots after their calls.
    AddScript("after1", "peek(7); t_setarg(6, 0); peek(8, 9); return 0");
    AddScript("after2",
              "scribble(5); inside(6); t_log(t_argc()); t_log(t_arg(0)); t_log(t_arg(1)); t_log(t_arg(2));"
              "t_log(t_arg(3)); t_log(t_arg(4)); t_log(t_arg(9)); return 0");
    // A callee of one argument that fills a slot inside the block and past
    // its first two, and a caller of two slots that looks at its own after
    // it and after a callee that leaves texts in its two.
    AddScript("inside3", "t_setarg(3, t_str(3)); t_setarg(1, t_str(1)); peek(); return 0");
    AddScript("after3",
              "inside3(\"p\"); t_log(t_arg(0)); t_log(t_arg(1)); t_log(t_arg(2)); t_log(t_arg(3));"
              "peek(\"q\", t_str(8)); t_log(t_arg(0)); t_log(t_arg(1)); return 0");
    AddScript("sum3",
              "if (t_arg(0) <= 0) return t_arg(1) + t_arg(2); return sum3(t_arg(0) - 1, t_arg(1) + 1,"
              " t_arg(2) + t_arg(0))");
    CompileScripts();
    // The log as one line: the values without their instance ids.
    auto logLine = []() {
        std::string line;
        for (const std::string& entry : vmtest::Log()) {
            if (!line.empty() && line.back() != '|') line += ",";
            line += entry.substr(0, entry.find('@'));
        }
        return line;
    };
    struct Case {
        const char* source;
        const char* log;
    };
    const Case cases[] = {
        // few slots on both sides; then a caller that holds slot 6 (the slot-by-slot path)
        {"after1(1, 2)", "1,7,0,0,0,0,0,|2,8,9,0,0,0,0,|"},
        // a caller holding four slots calls with four arguments
        {"peek(1, 2, 3, 4)", "4,1,2,3,4,0,0,|"},
        // texts and numbers left in the callees' slots go (a callee sees none
        // of its caller's); the caller's stay
        {"after2(\"a\", \"b\", 3)", "0,0,0,0,0,0,0,|3,a,b,3,0,0,0"},
        {"after2(1)", "0,0,0,0,0,0,0,|1,1,0,0,0,0,0"},
        {"after2(1, 2, 3, 4)", "0,0,0,0,0,0,0,|4,1,2,3,4,0,0"},
        // a caller of two slots and callees of one and two arguments (the
        // first two slots alone move), one of which uses slots past them
        {"after3(1, \"b\")", "0,0,0,0,0,0,0,|1,b,0,0,2,q,xxxxxxxx,0,0,0,0,|1,b"},
        {"after3(\"a\")", "0,0,0,0,0,0,0,|a,0,0,0,2,q,xxxxxxxx,0,0,0,0,|a,0"},
    };
    for (const Case& c : cases) {
        vmtest::Log().clear();
        SValue v = RunSource(std::string("return ") + c.source);
        SValue_Free(&v);
        EXPECT_EQ(logLine(), c.log) << c.source;
        for (const SValue& a : g_pVM->arguments) EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0) << c.source;
    }
    // Deep recursion with three arguments: 0 + 1 + ... + 300, and 300 steps counted.
    EXPECT_EQ(RunReal("return sum3(300, 0, 0)"), 300 + 45150);
    EXPECT_EQ(g_pVM->argumentCount, 0);
}

// The debugger's view of the call stack: the running script's arguments,
// then each saved frame's caller arguments (its count of them, real 0 for
// those past the slots it used) and the number of its locals, innermost
// first; and each caller's count after the calls return.
TEST_F(VMTest, DebuggerFrameViewShowsEachCallersArguments) {
    if (vmtest::FunctionId("t_frames") < 0)
        Code_Function_Add(
            "t_frames",
            [](SValue* r, CInstance*, CInstance*, int, SValue*) {
                CDebugWriter out;
                Debug_WriteStoppedState(&out, 64);
                CDebugReader in(out.Data(), out.Size());
                auto values = [&in](std::string* text) {
                    const uint32_t n = in.U32();
                    *text += std::to_string(n) + ":";
                    for (uint32_t a = 0; a < n && in.Ok(); ++a) {
                        const uint32_t kind = in.U32() & kValueKindMask;
                        if (a > 0) *text += ",";
                        if (kind == VALUE_REAL)
                            *text += std::to_string(static_cast<int>(in.F64()));
                        else if (kind == VALUE_STRING)
                            *text += in.String();
                        else
                            *text += "?";
                    }
                };
                in.U64();  // the code, its offset, self and other
                in.S32();
                in.S32();
                in.S32();
                in.U32();  // no locals, no instance asked for
                in.U32();
                std::string view;
                values(&view);
                const uint32_t frames = in.U32();
                for (uint32_t f = 0; f < frames && in.Ok(); ++f) {
                    in.U64();
                    in.U32();
                    in.S32();
                    in.S32();
                    view += "|";
                    values(&view);
                    const uint32_t locals = in.U32();
                    view += "/" + std::to_string(locals);
                    for (uint32_t k = 0; k < locals && in.Ok(); ++k) {
                        in.U32();
                        const uint32_t kind = in.U32() & kValueKindMask;
                        if (kind == VALUE_REAL)
                            in.F64();
                        else if (kind == VALUE_STRING)
                            in.String();
                        else
                            in.U64();
                    }
                }
                vmtest::Log().push_back(in.Ok() ? view : "unreadable");
                *r = SValue_Real(0);
            },
            0);
    vmtest::RegisterSetArg();
    AddScript("look", "t_frames(); return 0");
    AddScript("inner", "var v; v = 1; look(); return t_argc()");
    // Callers of two arguments (one that also used slot 3) and of four.
    AddScript("outer", "t_setarg(3, 9); inner(5); t_log(t_argc()); return t_arg(3)");
    AddScript("outer4", "inner(t_str(2)); t_log(t_argc()); return 0");
    AddScript("plain", "inner(5); t_log(t_argc()); return 0");
    CompileScripts();
    const struct {
        const char* source;
        const char* log;
    } cases[] = {
        {"outer(\"a\", 2)", "0:|1:5/1|2:a,2/0|0:/1,2"},
        {"plain(\"a\", 2)", "0:|1:5/1|2:a,2/0|0:/1,2"},
        {"outer4(1, \"b\", 3, 4)", "0:|1:xx/1|4:1,b,3,4/0|0:/1,4"},
    };
    for (const auto& c : cases) {
        vmtest::Log().clear();
        SValue v = RunSource(std::string("var w; w = 0; return ") + c.source);
        SValue_Free(&v);
        std::string line;
        for (const std::string& entry : vmtest::Log()) {
            if (!line.empty()) line += ",";
            line += entry.substr(0, entry.find('@'));
        }
        EXPECT_EQ(line, c.log) << c.source;
    }
}

// A call keeps the script the host gave it for the rest of the outermost
// run: the next run asks the host again, and a script whose code is freed
// during a run is looked up again.
TEST_F(VMTest, ScriptCallsFollowTheHostsScripts) {
    if (vmtest::FunctionId("t_renew_pick") < 0) {
        // t_renew_pick(): script 0 gets new code ("return 5"); the old code is freed.
        Code_Function_Add(
            "t_renew_pick",
            [](SValue* r, CInstance*, CInstance*, int, SValue*) {
                TestScripts::Script& s = TestScripts::Current()->scripts[0];
                s.source = "return 5";
                s.code.reset(CCode::FromSource(s.source.c_str(), false));
                *r = SValue_Real(s.code->Compile("Script.pick") ? 0 : -1);
            },
            0);
    }
    AddScript("pick", "return 1");
    AddScript("spare", "return 2");
    CompileScripts();
    auto compiled = [&](const char* source) {
        sources.push_back(source);
        codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
        EXPECT_TRUE(codes.back()->Compile("Test.code"));
        return codes.back().get();
    };
    auto run = [&](CCode* code) {
        SValue r = SValue_Real(0);
        Code_Execute(self, other, code, &r);
        const double d = r.Kind() == VALUE_REAL ? r.real : -999999;
        SValue_Free(&r);
        return d;
    };
    CCode* loop = compiled("var s, i; s = 0; for (i = 0; i < 3; i += 1) s = s * 10 + pick(); return s");
    EXPECT_EQ(run(loop), 111);
    std::swap(host.scripts[0].code, host.scripts[1].code);  // both codes stay alive
    EXPECT_EQ(run(loop), 222);
    std::swap(host.scripts[0].code, host.scripts[1].code);
    CCode* renew =
        compiled("var s, i; s = 0; for (i = 0; i < 2; i += 1) { s = s * 10 + pick(); t_renew_pick(); } return s");
    EXPECT_EQ(run(renew), 15);
    EXPECT_EQ(run(loop), 555);
}

TEST_F(VMTest, ScriptExecuteCallsByIndex) {
    AddScript("first", "return 1");
    AddScript("pair", "return argument0 * 100 + argument1 * 10 + argument_count");
    CompileScripts();
    // argument0/1 are builtin variables of the world; read the slots instead.
    host.scripts[1].source = "return t_arg(0) * 100 + t_arg(1) * 10 + t_argc()";
    host.scripts[1].code.reset(CCode::FromSource(host.scripts[1].source.c_str(), false));
    ASSERT_TRUE(host.scripts[1].code->Compile("Script.pair"));
    EXPECT_EQ(RunReal("return script_execute(1, 4, 5)"), 452);
    EXPECT_EQ(RunReal("return script_execute(0)"), 1);
}

// script_execute counts the script among at most 16 arguments: it hands the
// script the first 15 of however many it is given (bytecode may pass more
// than the compiler does), and the rest are released.
TEST_F(VMTest, ScriptExecuteKeepsTheFirstFifteenArgumentsWhateverTheirNumber) {
    AddScript("count", "return 0");
    CompileScripts();
    host.scripts[0].source = "return t_argc() * 1000 + t_arg(0) * 100 + t_arg(14) + t_arg(15) * 100000";
    host.scripts[0].code.reset(CCode::FromSource(host.scripts[0].source.c_str(), false));
    ASSERT_TRUE(host.scripts[0].code->Compile("Script.count"));
    for (const int total : {2, 16, 17, 18, 20, 100, 101}) {
        std::string listing;
        for (int i = total - 1; i >= 1; --i) listing += "push.e " + std::to_string(i) + "\nconv.i.v\n";
        listing += "push.e 0\nconv.i.v\ncall.i 499999 " + std::to_string(total) + "\nret.v\n";
        const size_t before = errors.Output().size();
        SValue r = RunAsm(listing);
        const int args = total - 1 < 15 ? total - 1 : 15;
        EXPECT_EQ(r.real, args * 1000 + 100 + (args == 15 ? 15 : 0)) << total;
        EXPECT_EQ(errors.Output().substr(before).find("non-existent"), std::string::npos) << total;
        SValue_Free(&r);
    }
}

// A call without a script or with a script that is no number is an error of
// the run that names the call, as on the tree interpreter.
TEST_F(VMTest, ScriptExecuteErrorsNameTheCall) {
    AddScript("first", "return 1");
    CompileScripts();
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"after = 0; x = script_execute(); after = 1", "Wrong number of arguments to function or script."},
        {"after = 0; x = script_execute(\"first\", \"text\"); after = 1",
         "script_execute argument 1 incorrect type expecting a Number"},
        // The arguments of a failed call are released (LeakSanitizer).
        {"after = 0; x = script_execute(99, \"text\"); after = 1", "call to non-existent script"},
    };
    for (const auto& c : cases) {
        const size_t before = errors.Output().size();
        RunSource(c.source);
        const std::string out = errors.Output().substr(before);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.source << "\n" << out;
        EXPECT_EQ(out.find("malformed"), std::string::npos) << out;
        EXPECT_EQ(Var(self, "after"), 0) << c.source;
        errors.Rearm();
    }
}

TEST_F(VMTest, CallsOfExtensionsAndMissingScripts) {
    std::vector<uint32_t> words;
    EXPECT_EQ(RunReal("return 0"), 0);
    SValue r = RunAsm("push.e 3\nconv.i.v\ncall.i 500000 1\nret.v\n");
    EXPECT_EQ(r.real, 1001);
    EXPECT_EQ(host.extensionCalls, std::vector<int>{0});
    r = RunAsm("call.i 100009 0\nret.v\n");
    EXPECT_NE(errors.LastMessage().find("call to non-existent script"), std::string::npos);
    // A script call with more arguments than a script takes says so.
    errors.Rearm();
    std::string listing;
    for (int i = 0; i < 17; ++i) listing += "push.e 1\nconv.i.v\n";
    r = RunAsm(listing + "call.i 100000 17\nret.v\n");
    EXPECT_NE(errors.LastMessage().find("call of a script with 17 arguments: a script takes at most 16"),
              std::string::npos)
        << errors.LastMessage();
}

TEST_F(VMTest, WithLoopsVisitInstancesInOrder) {
    // Objects 1, 2 and 3 with one, two and three instances.
    const int ids[3][3] = {{200001, 0, 0}, {200002, 200003, 0}, {200004, 200005, 200006}};
    for (int o = 1; o <= 3; ++o) {
        CObjectType* obj = NewObject(o);
        for (int k = 0; k < o; ++k) obj->m_Instances.Add(NewInstance(ids[o - 1][k], o));
    }
    RunSource("with (1) t_log(1); with (2) t_log(2); with (3) t_log(3); t_log(0)");
    std::vector<std::string> want = {"1@200001/100001", "2@200002/100001", "2@200003/100001", "3@200006/100001",
                                     "3@200005/100001", "3@200004/100001", "0@100001/100002"};
    EXPECT_EQ(vmtest::Log(), want);
    vmtest::Log().clear();
    // Nobody: the body does not run and self and other stay.
    RunSource("with (noone_object) t_log(9); with (200003) { t_log(7); with (other) t_log(8) } t_log(0)", false);
    want = {"7@200003/100001", "8@100001/200003", "0@100001/100002"};
    EXPECT_EQ(vmtest::Log(), want);
}

// Withs inside withs (in the body, in a script the body calls, left early)
// each visit their own instances: the lists of the loops running at once
// lie one above another in the machine's list, and one too large for what
// is left there takes a block of its own.
TEST_F(VMTest, NestedWithsEachWalkTheirOwnInstances) {
    CObjectType* three = NewObject(1);
    for (int k = 0; k < 3; ++k) three->m_Instances.Add(NewInstance(200001 + k, 1));
    CObjectType* four = NewObject(2);
    for (int k = 0; k < 4; ++k) four->m_Instances.Add(NewInstance(300001 + k, 2));
    CObjectType* many = NewObject(3);
    for (int k = 0; k < 1020; ++k) many->m_Instances.Add(NewInstance(400001 + k, 3));
    AddScript("inner", "with (2) { if (other.n == 2) break; other.n += 1 } return 0");
    CompileScripts();
    // Each outer visit runs the script's loop over object 2, which breaks at
    // its third instance, then a loop over all four: n ends at 42 for each
    // of the three.
    RunSource("with (1) { n = 0; inner(); with (2) other.n += 10; t_log(n) }");
    const std::vector<std::string> want = {"42@200003/100001", "42@200002/100001", "42@200001/100001"};
    EXPECT_EQ(vmtest::Log(), want);
    EXPECT_EQ(g_pVM->withTop, 0);
    // Three levels: the middle one fills most of the list, the innermost
    // then takes a block of its own.
    EXPECT_EQ(RunReal("global.c = 0; with (1) with (3) with (2) global.c += 1; return global.c"), 3 * 1020 * 4);
    EXPECT_EQ(g_pVM->withTop, 0);
    // Every way out gives the places back.
    RunSource("with (1) with (2) exit");
    EXPECT_EQ(g_pVM->withTop, 0);
    EXPECT_EQ(RunReal("global.c = 0; with (1) { with (2) break; global.c += 1; break } return global.c"), 1);
    EXPECT_EQ(g_pVM->withTop, 0);
    EXPECT_EQ(RunReal("global.c = 0; with (1) with (2) { global.c += 1; if (global.c == 6) return global.c } return 0"),
              6);
    EXPECT_EQ(g_pVM->withTop, 0);
}

// A with's loop end that has an instance left goes on at the body by an
// entry of its own; the last visit's end, and every way out, are the general
// path's. Each program visits the same instances in the same order, with the
// same self and other, fused as run one instruction at a time: one, two,
// three and many instances (a block of their own), bodies that are empty,
// break, return, exit, call a script with a with of its own, or nest.
TEST_F(VMTest, WithLoopsVisitAsThePlainPathDoes) {
    const int counts[] = {1, 2, 3, 1500};
    for (int o = 1; o <= 4; ++o) {
        CObjectType* obj = NewObject(o);
        for (int k = 0; k < counts[o - 1]; ++k) obj->m_Instances.Add(NewInstance(o * 100000 + 100000 + k, o));
    }
    AddScript("inner", "with (2) { t_log(20); if (other.n == 1) break; other.n += 1 } return n");
    CompileScripts();
    const char* const programs[] = {
        "with (1) t_log(1); with (2) t_log(2); with (3) t_log(3); t_log(0)",
        "with (1) {} with (2) {} with (4) {} t_log(0)",
        "with (1) { with (2) { t_log(2); with (1) t_log(1) } }",
        "with (1) { n = 0; t_log(inner()); with (other) t_log(5) }",
        "global.c = 0; with (4) { global.c += 1; with (3) global.c += 1 } t_log(global.c)",
        "global.c = 0; with (4) { global.c += 1; if (global.c == 700) break } t_log(global.c)",
        "with (1) { with (2) { t_log(2); if (id == 300001) exit } }",
        "with (2) { with (1) { t_log(1); if (id == 200001) return 7 } } return 0",
        "with (1) { var k; k = 0; with (2) k += 1; t_log(k) }",
    };
    for (const char* program : programs) {
        std::vector<std::string> logs[2];
        double results[2];
        for (int fuse = 0; fuse < 2; ++fuse) {
            FuseSetting setting(fuse != 0);
            vmtest::Log().clear();
            results[fuse] = RunReal(program);
            logs[fuse] = vmtest::Log();
            EXPECT_EQ(g_pVM->withTop, 0) << program;
        }
        EXPECT_FALSE(logs[0].empty()) << program;
        EXPECT_EQ(logs[1], logs[0]) << program;
        EXPECT_EQ(results[1], results[0]) << program;
    }
}

TEST_F(VMTest, AWithOverManyInstancesKeepsNoRoomForThemAfterwards) {
    // 9000 instances gather in a block of more than 64 KiB, a mapping of its
    // own; every way out of the loop gives it back.
    constexpr int kMany = 9000;
    CObjectType* obj = NewObject(5);
    for (int k = 0; k < kMany; ++k) obj->m_Instances.Add(NewInstance(400000 + k, 5));
    EXPECT_EQ(RunReal("n = 0; with (5) other.n += 1; return n"), kMany);
    EXPECT_LE(g_pVM->withList.capacity(), 1024u);
    EXPECT_EQ(RunReal("n = 0; with (5) other.n += 2; return n"), 2 * kMany);
    EXPECT_LE(g_pVM->withList.capacity(), 1024u);
    EXPECT_EQ(RunReal("n = 0; with (5) { other.n += 1; if (other.n == 3) break } return n"), 3);
    EXPECT_EQ(RunReal("n = 0; with (5) { other.n += 1; if (other.n == 4) return other.n } return -1"), 4);
    // Many gathered from, two, one or none found.
    for (int k = 0; k < kMany - 2; ++k) obj->m_Instances.items[k]->i_deactivated = true;
    EXPECT_EQ(RunReal("n = 0; with (5) other.n += 1; return n"), 2);
    obj->m_Instances.items[kMany - 2]->i_deactivated = true;
    EXPECT_EQ(RunReal("n = 0; with (5) other.n += 1; return n"), 1);
    obj->m_Instances.items[kMany - 1]->i_deactivated = true;
    EXPECT_EQ(RunReal("n = 0; with (5) other.n += 1; return n"), 0);
    EXPECT_LE(g_pVM->withList.capacity(), 1024u);
}

// A with over thousands of instances run step after step writes its
// instances into pages it wrote before: a block mapped afresh for each loop
// faulted every page in again (about 20 a step for 10,000 instances, and as
// much time as the loop's own work).
TEST_F(VMTest, WithsOverManyInstancesStepAfterStepFaultInNoNewPages) {
    constexpr int kMany = 30000;
    CObjectType* obj = NewObject(5);
    for (int k = 0; k < kMany; ++k) obj->m_Instances.Add(NewInstance(400000 + k, 5));
    auto faults = []() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_minflt;
    };
    const long pages = long(sizeof(CInstance*) * kMany / 4096);
    const std::string twenty = "n = 0; repeat (20) with (5) other.n += 1; return n";
    EXPECT_EQ(RunReal(twenty), 20 * kMany);  // the first loop maps the block
    const long before = faults();
    EXPECT_EQ(RunReal(twenty), 20 * kMany);
    EXPECT_LT(faults() - before, 2 * pages);
    // Loops inside loops each have a block of their own, a loop left early
    // gives its block back, and every loop still visits each instance once.
    CObjectType* three = NewObject(6);
    for (int k = 0; k < 3; ++k) three->m_Instances.Add(NewInstance(300000 + k, 6));
    const struct {
        const char* source;
        double count;
    } cases[] = {
        {"global.c = 0; with (6) with (5) global.c += 1; return global.c", 3.0 * kMany},
        {"global.c = 0; with (5) { with (5) { global.c += 1; break } if (global.c == 4) break } return global.c", 4},
        {"global.c = 0; with (5) { with (6) global.c += 1; if (global.c == 9) break } return global.c", 9},
        {"global.c = 0; with (6) { with (5) global.c += 1; with (5) { global.c += 1; if (global.c > 0) exit } }", -1},
        {"global.c = 0; with (5) global.c += 1; return global.c", kMany},
    };
    for (const auto& c : cases) {
        const double got = RunReal(c.source);
        if (c.count >= 0) EXPECT_EQ(got, c.count) << c.source;
        EXPECT_EQ(g_pVM->withTop, 0) << c.source;
    }
    obj->m_Instances.items[kMany / 2]->i_deactivated = true;
    EXPECT_EQ(RunReal("global.c = 0; with (6) with (5) global.c += 1; return global.c"), 3.0 * (kMany - 1));
}

TEST_F(VMTest, LeavingWithAndSwitchEarlyReleasesWhatTheyHold) {
    CObjectType* obj = NewObject(4);
    for (int k = 0; k < 4; ++k) obj->m_Instances.Add(NewInstance(300000 + k, 4));
    AddScript("find", "with (4) { if (t_argc() >= 0) return t_str(3) } return 0");
    AddScript("pick", "switch (t_str(argument_dummy)) { case \"xx\": return t_str(2) } return 1");
    host.scripts.pop_back();
    AddScript("pick", "switch (t_str(t_arg(0))) { case \"xx\": return t_str(2); default: exit } return 1");
    CompileScripts();
    for (int i = 0; i < 3; ++i) {
        SValue v = RunSource("return find()");
        ASSERT_EQ(v.Kind(), VALUE_STRING);
        EXPECT_STREQ(v.str, "xxx");
        SValue_Free(&v);
        v = RunSource("return pick(2)");
        ASSERT_EQ(v.Kind(), VALUE_STRING);
        SValue_Free(&v);
        EXPECT_EQ(RunReal("return pick(1)"), 0);
    }
    // A break out of a with restores self and other.
    RunSource("with (4) { break } t_log(1); while (true) { with (4) { t_log(2); break } break } t_log(3)");
    std::vector<std::string> want = {"1@100001/100002", "2@300003/100001", "3@100001/100002"};
    EXPECT_EQ(vmtest::Log(), want);
    // Leaks would show when the test program ends (LeakSanitizer).
}

TEST_F(VMTest, RuntimeErrorThreeScriptsDeepReportsTheCallStack) {
    AddScript("third", "var z;\nz = 0;\nreturn 7 mod z");
    AddScript("second", "var q;\nq = third();\nreturn q");
    AddScript("first", "return second() + 1");
    CompileScripts();
    RunSource("a = 1;\nb = first();\n");
    ASSERT_EQ(errors.exitCodes, std::vector<int>{-1});
    const std::string out = errors.Output();
    EXPECT_NE(out.find("DoMod :: Divide by zero"), std::string::npos) << out;
    EXPECT_NE(out.find("at Script.third (line 3) - return 7 mod z"), std::string::npos) << out;
    EXPECT_NE(out.find("called from - Script.second (line 2) - q = third();"), std::string::npos) << out;
    EXPECT_NE(out.find("called from - Script.first (line 1) - return second() + 1"), std::string::npos) << out;
    EXPECT_NE(out.find("called from - Test.code (line 2) - b = first();"), std::string::npos) << out;
    // The run stopped: the caller's assignment never happened, and the
    // argument count is back.
    EXPECT_EQ(Var(self, "b"), 0);
    EXPECT_EQ(g_pVM->argumentCount, 0);
}

TEST_F(VMTest, AStoppedRunReleasesWhatEveryFrameHolds) {
    // Each frame has a string of its own on its stack when the innermost
    // fails; the stop releases them all (LeakSanitizer tells otherwise when
    // the test program ends), and the machine runs on.
    AddScript("inner", "var z;\nz = 0;\nreturn t_str(2) + t_str(7 mod z)");
    AddScript("outer", "return t_str(3) + inner()");
    CompileScripts();
    for (int i = 0; i < 3; ++i) RunSource("b = t_str(4) + outer() + \"tail\";\n");
    EXPECT_EQ(errors.exitCodes.size(), 3u);
    EXPECT_EQ(Var(self, "b"), 0);
    SValue v = RunSource("return t_str(2) + \"!\"");
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "xx!");
    SValue_Free(&v);
}

// Script calls deep enough to grow the operand stack several times (each
// frame holding an item of its own below the call) and shallow ones, left
// by every way a script ends: the run form's return, a return inside a
// with-loop (the general path), running off the end, exit, and an error
// that stops the run. Each frame's item and the result must come through,
// the caller's slots must be its own again, and the machine must be left as
// it was.
TEST_F(VMTest, CallsThatGrowTheStackKeepEachFramesItemsAndResult) {
    // (t_arg(i) reads argument slot i.)
    AddScript("texts", "if (t_arg(0) <= 0) return t_arg(1); return t_str(1) + texts(t_arg(0) - 1, t_arg(1))");
    AddScript("sums", "if (t_arg(0) <= 0) return t_arg(1); return t_arg(0) + sums(t_arg(0) - 1, t_arg(1))");
    AddScript("withs",
              "with (self) { if (t_arg(0) <= 0) return t_arg(1); return t_str(1) + withs(t_arg(0) - 1,"
              " t_arg(1)); }");
    AddScript("offend", "if (t_arg(0) > 0) return 1 + offend(t_arg(0) - 1)");
    AddScript("exits", "if (t_arg(0) > 0) return 1 + exits(t_arg(0) - 1); exit");
    AddScript("arrays",
              "var a, r; if (t_arg(0) <= 0) { a[1] = t_arg(1); return a; } r = arrays(t_arg(0) - 1,"
              " t_arg(1)); return r");
    AddScript("fails", "var z; z = 0; if (t_arg(0) <= 0) return 7 mod z; return t_str(1) + fails(t_arg(0) - 1)");
    // A caller of all 16 slots: the frames it makes save its last slot
    // where its callees' results go.
    AddScript("full",
              "texts(t_arg(0), \"t\"); sums(t_arg(0), 0); withs(t_arg(0), \"w\"); offend(t_arg(0));"
              "exits(t_arg(0)); arrays(t_arg(0), 1); return t_arg(15)");
    CompileScripts();
    struct Case {
        const char* call;    // with D for the depth
        const char* result;  // with N for the depth's count of x
    };
    const Case cases[] = {
        {"return texts(D, \"end\")", "string 'Nend'"},
        {"return sums(D, 0.5)", "sum"},
        {"return withs(D, \"w\")", "string 'Nw'"},
        {"return offend(D)", "depth"},
        {"return exits(D)", "depth"},
        {"var r; r = arrays(D, \"e\"); return r[1]", "string 'e'"},
        {"b = t_str(2) + fails(D) + \"tail\"; return 1", "stopped"},
        {"return full(D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, \"last\")", "string 'last'"},
    };
    for (const Case& c : cases) {
        for (int depth : {0, 1, 40, 300}) {
            const std::string d = std::to_string(depth);
            std::string source = c.call;
            source.replace(source.find('D'), 1, d);
            std::string want = c.result;
            if (want == "sum") want = "real " + std::to_string(depth * (depth + 1) / 2) + ".5";
            if (want == "depth") want = "real " + d;
            if (want.find('N') != std::string::npos) want.replace(want.find('N'), 1, std::string(depth, 'x'));
            const size_t errorsBefore = errors.exitCodes.size();
            SValue v = RunSource(source);
            if (want == "stopped") {
                EXPECT_EQ(errors.exitCodes.size(), errorsBefore + 1) << source;
                EXPECT_EQ(Var(self, "b"), 0) << source;
            } else {
                // (Describe keeps short texts only.)
                const std::string got = v.Kind() == VALUE_STRING && v.str != nullptr
                                            ? std::string("string '") + v.str + "'"
                                            : vmtest::Describe(v);
                EXPECT_EQ(got, want) << source;
                EXPECT_EQ(errors.exitCodes.size(), errorsBefore) << source;
            }
            SValue_Free(&v);
            EXPECT_EQ(g_pVM->argumentCount, 0) << source;
            EXPECT_EQ(g_pVM->localsCount, 0) << source;
            for (const SValue& a : g_pVM->arguments) EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0) << source;
        }
    }
    // The machine runs on.
    EXPECT_EQ(RunReal("return sums(3, 0)"), 6);
}

TEST_F(VMTest, RunawayRecursionEndsWithStackOverflow) {
    AddScript("deep", "return deep(argument_count_dummy_never_set + 1) + 1");
    CompileScripts();
    g_pVM->argumentCount = 5;
    RunSource("x = 1; y = deep(1); z = 2");
    EXPECT_NE(errors.Output().find("Stack overflow..."), std::string::npos);
    EXPECT_EQ(Var(self, "x"), 1);
    EXPECT_EQ(Var(self, "y"), 0);  // the run ended there
    EXPECT_EQ(g_pVM->argumentCount, 5);
    // The machine still runs code afterwards.
    EXPECT_EQ(RunReal("return 2 + t_sum(1, 2)"), 5);
}

TEST_F(VMTest, NestedRunsAreBounded) {
    // A builtin that runs code that calls the builtin again: each run nests
    // one level deeper until the bound ends the innermost with the overflow
    // report; every outer run then finishes normally.
    static CCode* inner = nullptr;
    static int depth = 0;
    Code_Function_Add(
        "t_nest",
        [](SValue* r, CInstance* self, CInstance* other, int, SValue*) {
            ++depth;
            SValue v = SValue_Real(0);
            Code_Execute(self, other, inner, &v);
            *r = SValue_Real(1);
        },
        0);
    sources.push_back("t_nest()");
    codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
    inner = codes.back().get();
    ASSERT_TRUE(inner->Compile("Nest"));
    EXPECT_EQ(RunReal("return t_nest() + 1"), 2);
    EXPECT_GT(depth, 8);
    EXPECT_LE(depth, kVMMaxNesting);
    EXPECT_NE(errors.Output().find("Stack overflow... in Nest"), std::string::npos);
}

// A run nested in a script (a builtin running code) that writes a slot past
// the script's own keeps that slot counted as the script's: the script's
// callees see real 0 there, and the slot stays the script's across a callee
// that writes it; the script's return frees it.
TEST_F(VMTest, SlotsANestedRunWritesStayTheScripts) {
    static CCode* nested = nullptr;
    Code_Function_Add(
        "t_nested_five",
        [](SValue* r, CInstance* self, CInstance* other, int, SValue*) {
            SValue v = SValue_Real(0);
            Code_Execute(self, other, nested, &v);
            SValue_Free(&v);
            *r = SValue_Real(0);
        },
        0);
    vmtest::RegisterSetArg();
    sources.push_back("t_setarg(5, t_str(4))");
    codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
    nested = codes.back().get();
    ASSERT_TRUE(nested->Compile("Nested"));
    AddScript("seefive", "return t_arg(5)");
    AddScript("writefive", "t_setarg(5, 7); return 0");
    AddScript("holder",
              "t_nested_five(); t_log(seefive(1)); t_log(t_arg(5)); writefive(); t_log(t_arg(5));"
              "return 0");
    CompileScripts();
    vmtest::Log().clear();
    EXPECT_EQ(RunReal("holder(1); return 1"), 1);
    std::string line;
    for (const std::string& entry : vmtest::Log()) line += entry.substr(0, entry.find('@')) + ";";
    EXPECT_EQ(line, "0;xxxx;xxxx;");
    for (const SValue& a : g_pVM->arguments) EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0);
}

TEST_F(VMTest, LongLoopsPumpMessages) {
    g_pVM->branchesToPump = kVMBranchesPerPump;
    EXPECT_EQ(RunReal("var i; i = 0; while (i < 5000) i += 1; return i"), 5000);
    // Two branches per pass: every 4096th one pumps.
    EXPECT_EQ(host.pumps, 10001 / 4096);
}

TEST_F(VMTest, ArrayElementsKeepCopyOnWrite) {
    // Overwrites in place by the owner, shared blocks copied by the other.
    EXPECT_EQ(RunReal("var a, b; a[0] = 1; a[1] = \"x\"; a[1] = \"yz\"; a[0] = a[0] + 5; b = a; b[0] = 9;"
                      "a[0] += 1; return a[0] * 100 + b[0]"),
              709);
    SValue v = RunSource("var a; a[1] = \"p\"; a[1] = a[1] + \"q\"; a[1] += \"r\"; return a[1]");
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "pqr");
    SValue_Free(&v);
    EXPECT_EQ(RunReal("m[2, 3] = 4; m[2, 3] *= 2; n = m; n[2, 3] = 1; return m[2, 3] * 10 + n[2, 3]"), 81);
}

// A stop asked for from outside (SIGINT, SIGTERM) ends endless loops quietly,
// in the code itself and in the scripts it calls; the flag is put back.
TEST_F(VMTest, StopRequestEndsEndlessLoopsQuietly) {
    struct StopGuard {
        StopGuard() { OS_SetStopRequested(true); }
        ~StopGuard() { OS_SetStopRequested(false); }
    } stop;
    AddScript("spin", "while (true) { other_spins += 1 }");
    CompileScripts();
    const char* cases[] = {
        "after = 0; n = 0; while (true) { n += 1 } after = 1",
        "after = 0; n = 0; do { n += 1 } until (false) after = 1",
        "after = 0; n = 0; for (i = 0; true; i += 1) { n += 1 } after = 1",
        "after = 0; n = 0; while (true) { n += 1; spin() } after = 1",
    };
    for (const char* source : cases) {
        const size_t before = errors.Output().size();
        RunSource(source);
        EXPECT_EQ(errors.Output().substr(before), "") << source;
        EXPECT_GT(Var(self, "n"), 0) << source;
        EXPECT_EQ(Var(self, "after"), 0) << source;
    }
}

// Code that runs off its end with items on the stack: the item on top is the
// result only when it is a whole value (.v); plain items are no result, and
// whatever else is left is released.
TEST_F(VMTest, RunningOffTheEndTakesOnlyAWholeValueAndReleasesTheRest) {
    const std::string str = "push.e 3\nconv.i.v\ncall.i " + std::to_string(vmtest::FunctionId("t_str")) + " 1\n";
    struct Case {
        std::string listing;
        bool isResult;  // else the result keeps its value (real 0)
        double value;
    };
    const Case cases[] = {
        {"push.e 1\npush.e -6\npush.e -3\n", false, 0},
        {str + "push.e 7\n", false, 0},
        {str + "push.e 7\nconv.i.v\n", true, 7},
        {"push.d 2.5\n", false, 0},
        {"push.e 4\nconv.i.v\n", true, 4},
    };
    for (const Case& c : cases) {
        const int64_t blocks = MemoryManager::BlocksInUse();
        SValue r = RunAsm(c.listing);
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.listing;
        EXPECT_EQ(r.real, c.isResult ? c.value : 0.0) << c.listing;
        SValue_Free(&r);
        EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << c.listing;
        EXPECT_EQ(errors.LastMessage(), "") << c.listing;
    }
    // A run that an error cut short ends with a stack unlike the one the check
    // recorded for the end: nothing is taken or released from it.
    SValue r = RunAsm("push.v -6.100001\ndup.v 8\npush.e 1\nseq.i.v\nbt L0\n.word 0x9e000006\n.word 0xffffff9e\nL0:\n");
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, 0);
    SValue_Free(&r);
}

// The stack room the check records covers what the code leaves at its end:
// a last instruction (or a branch to the end) that leaves 1793 values, far
// more than a first block, runs in a stack grown for them.
TEST_F(VMTest, TheStackRoomACodeNeedsCoversWhatItLeavesAtTheEnd) {
    for (const char* listing : {"push.e 4\nconv.i.v\ndup.v 1792\n", "push.e 4\nconv.i.v\ndup.v 1792\nb L0\nL0:\n"}) {
        const int64_t blocks = MemoryManager::BlocksInUse();
        SValue r = RunAsm(listing);
        EXPECT_EQ(r.Kind(), VALUE_REAL) << listing;
        EXPECT_EQ(r.real, 4) << listing;
        SValue_Free(&r);
        EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << listing;
        EXPECT_EQ(errors.LastMessage(), "") << listing;
    }
}

// The check and the machine step through code alike: a break whose type
// field names the debugger's strings carries no operand for either, and one
// typed .d carries eight bytes for both; so the last word is an operand to
// the machine too and never runs as an instruction the check did not see.
TEST_F(VMTest, TheCheckAndTheMachineSeeTheSameInstructions) {
    std::vector<uint32_t> words = {0xc00ff600u, 0xffd7b7ffu, 0xffe00fffu, 0xff6966ffu, 0x02ff0f0du};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
    char message[256];
    ASSERT_TRUE(VM_Verify(&buffer, message, sizeof message)) << message;
    SValue r = SValue_Real(0);
    VM_Execute("Test.words", self, other, &buffer, &r, nullptr, nullptr);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, 0);
    SValue_Free(&r);
    EXPECT_EQ(errors.LastMessage(), "");

    // A call word whose type carries no operand, unreachable after exit, at
    // the very end: the decoder reads no operand past the code for it.
    std::vector<uint32_t> tail = {0x9e020000u, 0xdadadadau};
    VMBuffer tailBuffer(reinterpret_cast<uint8_t*>(tail.data()), static_cast<int32_t>(tail.size() * 4), false);
    ASSERT_TRUE(VM_Verify(&tailBuffer, message, sizeof message)) << message;
    r = SValue_Real(0);
    VM_Execute("Test.tail", self, other, &tailBuffer, &r, nullptr, nullptr);
    EXPECT_EQ(r.real, 0);
    SValue_Free(&r);
}
