// Test helper for the tree interpreter: a small world (a room of instances of
// one object, a runner instance for self and one for other), a few builtins
// that tests call from game code, and compiling and running a source text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "Error_Capture.h"
#include "Value_TextForm.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Compiler.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret.h"
#include "script/Code_Source.h"
#include "script/Code_Tree.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
#include "world/instances/World_Instances.h"

namespace interp_test {

// The object whose instances fill the room, and the ids handed out.
constexpr int kObject = 0;
constexpr int kSelfId = 100000;
constexpr int kOtherId = 100001;
constexpr int kFirstRoomId = 100010;

// Text form of a value ("undefined", "1.50", "abc"...).
inline std::string Text(const SValue& value) { return ValueText(value); }

class World;
inline World*& CurrentWorld() {
    static World* world = nullptr;
    return world;
}

// Instances of the test world, each with its own variables.
class World {
public:
    World() {
        CurrentWorld() = this;
        m_object.m_index = kObject;
        Object_Register(&m_object);
        Game().room = &m_room;
        self = Make(kSelfId, 1);
        other = Make(kOtherId, 1);
    }
    ~World() {
        for (auto& instance : m_instances) {
            Instance_Unregister(instance.get());
            delete instance->i_variables;
            instance->i_variables = nullptr;
        }
        m_object.m_Instances.Clear();
        Object_Unregister(&m_object);
        m_room.m_Active = SInstanceList{};  // the world owns the instances, not the room
        Game().room = nullptr;
        CurrentWorld() = nullptr;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // An instance of the room's object, appended to the object's list and the
    // room's active list.
    CGameInstance* Spawn() {
        CGameInstance* instance = Make(kFirstRoomId + static_cast<int>(m_roomCount++), kObject);
        m_object.m_Instances.Add(instance);
        m_room.m_Active.Append(instance);
        return instance;
    }

    CGameInstance* self = nullptr;
    CGameInstance* other = nullptr;

private:
    // The world's tables, as start-up installs them for the engine.
    TServiceGuard<IWorldAccess> m_access{g_WorldAccess, World_Access()};

    CGameInstance* Make(int id, int objectIndex) {
        auto instance = std::make_unique<CGameInstance>();
        instance->i_id = id;
        instance->i_objindex = objectIndex;
        instance->i_variables = new CVariableList;
        Instance_Register(instance.get());
        m_instances.push_back(std::move(instance));
        return m_instances.back().get();
    }

    CObjectType m_object;
    CGameRoom m_room;
    size_t m_roomCount = 0;
    std::vector<std::unique_ptr<CGameInstance>> m_instances;
};

// What the test builtins saw.
inline std::string& Log() {
    static std::string log;
    return log;
}

// Registers the builtins, unless the table already holds them (other tests
// of the program empty the table):
//   log(v)        appends the text of v and a blank to the log
//   int32(n)      the number as a 32-bit integer value
//   mark(id)      marks the instance of that id for destruction
//   spawn()       a new instance of the room's object; its id
//   array3()      a new array {10, 20, 30} owned by the result
//   arg(i)        argument slot i of the running script
inline void RegisterTestBuiltins() {
    int id = -1;
    if (Code_Function_Find("array3", &id)) return;
    Code_Function_Add(
        "log",
        [](SValue*, CInstance*, CInstance*, int argc, SValue* args) {
            for (int i = 0; i < argc; ++i) Log() += Text(args[i]) + " ";
        },
        -1);
    Code_Function_Add(
        "int32",
        [](SValue* result, CInstance*, CInstance*, int, SValue* args) {
            *result = SValue_Int32(Arg_GetInt32(args, 0));
        },
        1);
    Code_Function_Add(
        "mark",
        [](SValue*, CInstance*, CInstance*, int, SValue* args) {
            if (CGameInstance* i = Instance_Find(Arg_GetInt32(args, 0))) i->i_marked = true;
        },
        1);
    Code_Function_Add(
        "array3",
        [](SValue* result, CInstance*, CInstance*, int, SValue*) {
            SValue_Release(result);
            result->kind = VALUE_ARRAY;
            result->arr = SValueArray_New(result);
            for (int i = 0; i < 3; ++i) {
                SValue element = SValue_Real(10 * (i + 1));
                SValueArray_SetElement(result, &element, i);
            }
        },
        0);
    Code_Function_Add(
        "arg",
        [](SValue* result, CInstance*, CInstance*, int, SValue* args) {
            const int32_t i = Arg_GetInt32(args, 0);
            if (i >= 0 && i < 16) SValue_Copy(result, &g_pVM->arguments[i]);
        },
        1);
    Code_Function_Add(
        "spawn",
        [](SValue* result, CInstance*, CInstance*, int, SValue*) {
            SValue_SetReal(result, CurrentWorld()->Spawn()->i_id);
        },
        0);
}

// A compiled source text: its tree lives as long as the object.
class Compiled {
public:
    explicit Compiled(const char* text, bool expression = false) {
        m_source.text = text;
        m_source.isExpression = expression;
        Code_ClearErrorPending();
        ok = Code_CompileTree(&m_source, &root);
        if (!ok) error = Code_ErrorState().lastErrorText != nullptr ? Code_ErrorState().lastErrorText : "";
    }
    ~Compiled() { Code_Tree_Free(&root, false); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    const SCodeSource* Source() const { return &m_source; }

    SCodeNode root;
    bool ok = false;
    std::string error;

private:
    SCodeSource m_source;
};

// The outcome of one run.
struct Outcome {
    bool ok = false;
    std::string value;  // text of the result
    std::string error;  // the recorded error text, "" when none
};

// Runs a compiled code as the compiled-code layer does under -oldexec: the
// pending error is cleared first, and the recorded text is the run's error.
inline Outcome RunTree(const Compiled& code, CGameInstance* self, CGameInstance* other) {
    Outcome outcome;
    Code_ClearErrorPending();
    SValue result = SValue_Undefined();
    outcome.ok = Code_Interpret(code.Source(), &code.root, code.Source()->isExpression, self, other, &result);
    outcome.value = Text(result);
    SValue_Free(&result);
    if (Code_ErrorState().pending && Code_ErrorState().lastErrorText != nullptr) {
        outcome.error = Code_ErrorState().lastErrorText;
    }
    Code_ClearErrorPending();
    return outcome;
}

// Reads a variable of an instance as text ("<unset>" when it has none).
inline std::string VarText(CGameInstance* instance, const char* name) {
    const int id = Code_Variable_FindUser(name);
    if (id < 0 || !instance->i_variables->Exists(id)) return "<unset>";
    SValue value = SValue_Undefined();
    instance->i_variables->Get(id, kArrayNoIndex, &value);
    std::string text = Text(value);
    SValue_Free(&value);
    return text;
}

// Fixture: a fresh world and error capture per test, globals reset.
class InterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestBuiltins();
        Code_Constant_RegisterBuiltins();
        Variable_Global_Init();
        VM_Init();
        g_Variables.unsetReadFails = false;
        Log().clear();
    }
    void TearDown() override {
        g_Variables.unsetReadFails = false;
        VM_Shutdown();
        Variable_FreeGlobals();
        Code_Constant_Free();
    }

    // Compiles (the test fails when that fails) and runs with the world's self and other.
    Outcome Run(const char* text, bool expression = false) {
        Compiled code(text, expression);
        EXPECT_TRUE(code.ok) << text << "\n" << code.error;
        if (!code.ok) return Outcome{};
        return RunTree(code, world.self, world.other);
    }
    std::string Var(const char* name) { return VarText(world.self, name); }

    ErrorCapture capture;
    World world;
};

}  // namespace interp_test

// Readable names of parameterised cases: the case's number and the start of
// its source, letters, digits and single underscores only.
struct SourceCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.source; *p != '\0' && name.size() < 48; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isalnum(c))
                name += static_cast<char>(c);
            else if (name.back() != '_')
                name += '_';
        }
        while (name.back() == '_') name.pop_back();
        return name;
    }
};
