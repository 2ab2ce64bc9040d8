// Test helper for the virtual machine, the generator and compiled code: a
// small world (instances, objects, a room), scripts compiled from source,
// a few builtins, and runners for assembled listings and source programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Error_Capture.h"
#include "Host_TestSupport.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Constants.h"
#include "script/Code_Main.h"
#include "script/VM_Asm.h"
#include "script/VM_Decode.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"
#include "world/instances/World_Instances.h"

// Scripts by index for the machine, found by name by the compiler.
class TestScripts : public IVMHost {
public:
    struct Script {
        std::string name;
        std::string source;
        std::unique_ptr<CCode> code;
    };
    std::vector<Script> scripts;
    int pumps = 0;
    std::vector<int> extensionCalls;

    static TestScripts*& Current() {
        static TestScripts* s = nullptr;
        return s;
    }
    bool GetScript(int32_t index, CCode** code, const char** name) override {
        if (index < 0 || index >= static_cast<int>(scripts.size())) return false;
        *code = scripts[index].code.get();
        *name = scripts[index].name.c_str();
        return true;
    }
    bool CallExtension(int32_t index, int argc, SValue* args, SValue* result) override {
        extensionCalls.push_back(index);
        *result = SValue_Real(1000 + index + argc);
        return true;
    }
    void PumpMessages() override { ++pumps; }
};

// Runs with fusion on or off for the life of the object.
struct FuseSetting {
    explicit FuseSetting(bool on) : saved(g_pVM->fuse) { g_pVM->fuse = on; }
    ~FuseSetting() { g_pVM->fuse = saved; }
    bool saved;
};

// Builtins registered once per test program.
namespace vmtest {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline int FunctionId(const char* name);

// Registers the test builtins unless the table already has them (other tests
// of the program may empty it).
inline void Register() {
    if (FunctionId("t_sum") >= 0) return;
    // t_sum(...): the sum of its real arguments.
    Code_Function_Add(
        "t_sum",
        [](SValue* r, CInstance*, CInstance*, int argc, SValue* args) {
            double s = 0;
            for (int i = 0; i < argc; ++i) s += Arg_GetReal(args, i);
            *r = SValue_Real(s);
        },
        -1);
    // t_argc(): argument_count of the running script.
    Code_Function_Add(
        "t_argc", [](SValue* r, CInstance*, CInstance*, int, SValue*) { *r = SValue_Real(g_pVM->argumentCount); }, 0);
    // t_arg(i): argument slot i of the running script.
    Code_Function_Add(
        "t_arg",
        [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
            SValue_Copy(r, &g_pVM->arguments[Arg_GetInt32(args, 0)]);
        },
        1);
    // t_log(v): appends the text form of v, with self's id, to the log.
    Code_Function_Add(
        "t_log",
        [](SValue* r, CInstance* self, CInstance* other, int, SValue* args) {
            std::string s;
            if (args[0].Kind() == VALUE_STRING)
                s = args[0].str ? args[0].str : "";
            else
                s = std::to_string(static_cast<long long>(Arg_GetReal(args, 0)));
            Log().push_back(s + "@" + std::to_string(self ? self->i_id : -1) + "/" +
                            std::to_string(other ? other->i_id : -1));
            *r = SValue_Real(0);
        },
        1);
    // t_str(n): a string of n letters x (a value that owns memory).
    Code_Function_Add(
        "t_str",
        [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
            SValue_SetString(r, std::string(static_cast<size_t>(Arg_GetInt32(args, 0)), 'x').c_str());
        },
        1);
}

inline int FunctionId(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
}

// t_setarg(i, v): writes argument slot i of the machine as a builtin that
// runs code may (counting it as in use).
inline void RegisterSetArg() {
    if (FunctionId("t_setarg") >= 0) return;
    Code_Function_Add(
        "t_setarg",
        [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
            const int i = Arg_GetInt32(args, 0);
            if (i >= g_pVM->argumentsUsed) g_pVM->argumentsUsed = i + 1;
            SValue_Free(&g_pVM->arguments[i]);
            SValue_Copy(&g_pVM->arguments[i], &args[1]);
            *r = SValue_Real(0);
        },
        2);
}

// The text form of a value, kind included.
inline std::string Describe(const SValue& v) {
    char buf[96];
    switch (v.Kind()) {
        case VALUE_REAL: std::snprintf(buf, sizeof buf, "real %.17g", v.real); break;
        case VALUE_INT32: std::snprintf(buf, sizeof buf, "int32 %d", v.i32); break;
        case VALUE_INT64: std::snprintf(buf, sizeof buf, "int64 %lld", static_cast<long long>(v.i64)); break;
        case VALUE_STRING: std::snprintf(buf, sizeof buf, "string '%s'", v.str ? v.str : "<null>"); break;
        default: std::snprintf(buf, sizeof buf, "kind %u", v.Kind()); break;
    }
    return buf;
}

// An assembled listing, checked and decoded: the words and the buffer stay
// with the holder for as long as the decoded form is used.
struct DecodedListing {
    std::vector<uint32_t> words;
    std::unique_ptr<VMBuffer> buffer;
    const VMDecoded* Decode(const std::string& listing) {
        words.clear();
        std::string err;
        EXPECT_TRUE(VM_Assemble(listing, words, &err)) << err;
        buffer = std::make_unique<VMBuffer>(reinterpret_cast<uint8_t*>(words.data()),
                                            static_cast<int32_t>(words.size() * 4), false);
        char verr[256] = "";
        EXPECT_TRUE(VM_Verify(buffer.get(), verr, sizeof verr)) << verr;
        return VM_Decoded(buffer.get());
    }
};

}  // namespace vmtest

class VMTest : public ::testing::Test {
protected:
    // The world's tables, as start-up installs them for the engine.
    TServiceGuard<IWorldAccess> worldAccess_{g_WorldAccess, World_Access()};
    // The test's scripts by name.
    TestFunctionLookup lookup_;
    TServiceGuard<IFunctionLookup> lookupInstalled_{g_FunctionLookup, &lookup_};

    ErrorCapture errors;
    TestScripts host;
    std::vector<std::unique_ptr<CGameInstance>> instances;
    std::vector<std::unique_ptr<CObjectType>> objects;
    CGameRoom room;
    CGameInstance* self = nullptr;
    CGameInstance* other = nullptr;

    void SetUp() override {
        vmtest::Register();
        Code_Constant_RegisterBuiltins();
        vmtest::Log().clear();
        TestScripts::Current() = &host;
        lookup_.scriptFind = [](const char* name) {
            auto& s = TestScripts::Current()->scripts;
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i].name == name) return static_cast<int>(i);
            return -1;
        };
        VM_SetHost(&host);
        VM_Init();
        Variable_Global_Init();
        Game().room = &room;
        self = NewInstance(100001, 0);
        other = NewInstance(100002, 0);
    }
    void TearDown() override {
        for (auto& c : codes) c.reset();
        for (auto& s : host.scripts) s.code.reset();
        for (auto& i : instances) {
            Instance_Unregister(i.get());
            delete i->i_variables;
            i->i_variables = nullptr;
        }
        for (auto& o : objects) {
            Object_Unregister(o.get());
            o->m_Instances.Clear();
        }
        room.m_Active = SInstanceList{};  // the test owns the instances, not the room
        Game().room = nullptr;
        VM_SetHost(nullptr);
        Variable_FreeGlobals();
        Code_Constant_Free();
        VM_Shutdown();
        TestScripts::Current() = nullptr;
    }

    // A new instance of an object, added to the room's active list.
    CGameInstance* NewInstance(int id, int objectIndex) {
        instances.push_back(std::make_unique<CGameInstance>());
        CGameInstance* inst = instances.back().get();
        inst->i_id = id;
        inst->i_objindex = objectIndex;
        inst->i_variables = new CVariableList();
        Instance_Register(inst);
        room.m_Active.Append(inst);
        return inst;
    }
    CObjectType* NewObject(int index) {
        objects.push_back(std::make_unique<CObjectType>());
        objects.back()->m_index = index;
        Object_Register(objects.back().get());
        return objects.back().get();
    }

    // Adds a script compiled from source; its index.
    int AddScript(const std::string& name, const std::string& source) {
        host.scripts.push_back({name, source, nullptr});
        return static_cast<int>(host.scripts.size()) - 1;
    }
    // Compiles every added script (after all are added, so that they can
    // call each other).
    void CompileScripts() {
        for (auto& s : host.scripts) {
            s.code.reset(CCode::FromSource(s.source.c_str(), false));
            ASSERT_TRUE(s.code->Compile(("Script." + s.name).c_str()))
                << s.name << ": " << (Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "");
        }
    }

    // Compiles and runs a program (or an expression); the result value.
    SValue RunSource(const std::string& source, bool expression = false) {
        sources.push_back(source);
        codes.emplace_back(CCode::FromSource(sources.back().c_str(), expression));
        CCode* code = codes.back().get();
        bool ok = code->Compile("Test.code");
        EXPECT_TRUE(ok) << (Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "");
        SValue result = SValue_Real(0);
        if (ok) Code_Execute(self, other, code, &result);
        return result;
    }
    double RunReal(const std::string& source, bool expression = false) {
        SValue v = RunSource(source, expression);
        double d = v.Kind() == VALUE_REAL ? v.real : -999999;
        SValue_Free(&v);
        return d;
    }

    // Assembles and runs a listing; the result value.
    SValue RunAsm(const std::string& listing) {
        std::vector<uint32_t> words;
        std::string err;
        EXPECT_TRUE(VM_Assemble(listing, words, &err)) << err;
        VMBuffer buf(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
        SValue result = SValue_Real(0);
        VM_Execute("Test.asm", self, other, &buf, &result, nullptr, nullptr);
        return result;
    }

    // A variable of an instance (real), -999999 when not a real.
    double Var(CGameInstance* inst, const char* name) {
        SValue v = SValue_Real(0);
        inst->i_variables->Get(Code_Variable_Find(name), kArrayNoIndex, &v);
        double d = v.Kind() == VALUE_REAL ? v.real : -999999;
        SValue_Free(&v);
        return d;
    }

    std::deque<std::string> sources;
    std::vector<std::unique_ptr<CCode>> codes;
};
