// Variables in every scope against a small world: object A with two
// instances, object B with one, and C (a child of A) with one, all in the
// current room; plus the name registry, unset reads, list copies and dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Error_Capture.h"
#include "script/Builtin_Variables.h"
#include "script/Variable_Main.h"
#include "value/SValueArray.h"
#include "world/instances/World_Instances.h"

namespace {

constexpr int kObjectA = 0, kObjectB = 1, kObjectC = 2;

// A builtin variable served from a table per instance, counting its calls.
std::map<const CInstance*, double> g_speed;
int g_builtinCalls = 0;

bool GetSpeed(CInstance* instance, int, SValue* result) {
    ++g_builtinCalls;
    SValue_SetReal(result, g_speed[instance]);
    return true;
}
bool SetSpeed(CInstance* instance, int, const SValue* value) {
    ++g_builtinCalls;
    g_speed[instance] = value->real;
    return true;
}

class VariableWorld : public ::testing::Test {
protected:
    // The world's tables, as start-up installs them for the engine.
    TServiceGuard<IWorldAccess> worldAccess_{g_WorldAccess, World_Access()};

    void SetUp() override {
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Add("speed", GetSpeed, SetSpeed);
        Variable_BuiltIn_Add("fps", GetSpeed, nullptr);
        g_builtinCalls = 0;
        g_speed.clear();
        m_x = Code_Variable_Find("x_test_value");

        MakeObject(objA, kObjectA);
        MakeObject(objB, kObjectB);
        MakeObject(objC, kObjectC);
        MakeInstance(a1, 100001, kObjectA);
        MakeInstance(a2, 100002, kObjectA);
        MakeInstance(b1, 100003, kObjectB);
        MakeInstance(c1, 100004, kObjectC);
        // An object's list holds its own instances and its children's, oldest first.
        objA.m_Instances.Add(&a1);
        objA.m_Instances.Add(&a2);
        objA.m_Instances.Add(&c1);
        objB.m_Instances.Add(&b1);
        objC.m_Instances.Add(&c1);
        for (CGameInstance* i : {&a1, &a2, &b1, &c1}) room.m_Active.Append(i);
        Game().room = &room;
        g_Variables.unsetReadFails = false;
        Variable_Global_Init();
    }

    void TearDown() override {
        for (CGameInstance* i : {&a1, &a2, &b1, &c1}) {
            Instance_Unregister(i);
            delete i->i_variables;
            i->i_variables = nullptr;
        }
        for (CObjectType* o : {&objA, &objB, &objC}) {
            Object_Unregister(o);
            o->m_Instances.Clear();
        }
        Game().objectChanges.Clear();
        Game().activationChanges.Clear();
        room.m_Active = SInstanceList{};  // the test owns the instances, not the room
        Game().room = nullptr;
        g_Variables.unsetReadFails = false;
        Variable_BuiltIn_Clear();
        Variable_FreeGlobals();
    }

    void MakeObject(CObjectType& o, int index) {
        o.m_index = index;
        Object_Register(&o);
    }
    void MakeInstance(CGameInstance& i, int id, int object) {
        i.i_id = id;
        i.i_objindex = object;
        i.i_variables = new CVariableList;
        Instance_Register(&i);
    }

    void SetX(CGameInstance& i, double d) {
        const SValue v = SValue_Real(d);
        ASSERT_TRUE(Variable_SetValue(&i, m_x, kArrayNoIndex, &v));
    }
    double X(CGameInstance& i) {
        SValue r = SValue_Real(-1);
        EXPECT_TRUE(Variable_GetValue(&i, m_x, kArrayNoIndex, &r));
        return r.real;
    }
    // Reads x through a scope; NaN when the read fails.
    double ScopedX(int scope) {
        SValue r = SValue_Real(-1);
        if (!Variable_GetScoped(scope, m_x, kArrayNoIndex, &r)) return std::nan("");
        return r.real;
    }

    int m_x = 0;
    CObjectType objA, objB, objC;
    CGameInstance a1, a2, b1, c1;
    CGameRoom room;
};

}  // namespace

TEST_F(VariableWorld, TheObjectFormReadsTheOldestActiveInstance) {
    SetX(a1, 1);
    SetX(a2, 2);
    SetX(b1, 3);
    SetX(c1, 4);
    EXPECT_EQ(ScopedX(kObjectA), 1);
    EXPECT_EQ(ScopedX(kObjectB), 3);
    EXPECT_EQ(ScopedX(kObjectC), 4);
    a1.i_marked = true;
    EXPECT_EQ(ScopedX(kObjectA), 2);
    a2.i_deactivated = true;
    EXPECT_EQ(ScopedX(kObjectA), 4);  // the child's instance
    c1.i_marked = true;
    EXPECT_TRUE(std::isnan(ScopedX(kObjectA)));
    EXPECT_TRUE(g_Variables.instanceNotFound);
}

TEST_F(VariableWorld, TheObjectFormWritesEveryActiveInstanceOfTheObjectAndItsChildren) {
    for (CGameInstance* i : {&a1, &a2, &b1, &c1}) SetX(*i, 0);
    a2.i_deactivated = true;
    const SValue five = SValue_Real(5);
    EXPECT_TRUE(Variable_SetScoped(kObjectA, m_x, kArrayNoIndex, &five));
    EXPECT_EQ(X(a1), 5);
    EXPECT_EQ(X(a2), 0);  // deactivated: skipped
    EXPECT_EQ(X(b1), 0);  // another object
    EXPECT_EQ(X(c1), 5);  // the child object's instance

    // An element write through the object form makes each instance's own array.
    const SValue seven = SValue_Real(7);
    EXPECT_TRUE(Variable_SetScoped(kObjectC, m_x, 3, &seven));
    SValue r = SValue_Real(0);
    EXPECT_TRUE(Variable_GetValue(&c1, m_x, 3, &r));
    EXPECT_EQ(r.real, 7);
    EXPECT_EQ(X(a1), 5);
}

TEST_F(VariableWorld, InstancesChangedThisStepAreFoundByTheirNewObject) {
    SetX(b1, 9);
    a1.i_marked = a2.i_marked = c1.i_marked = true;
    b1.i_objindex = kObjectA;  // instance_change into A, lists not yet updated
    Game().objectChanges.Add(&b1);
    EXPECT_EQ(ScopedX(kObjectA), 9);
    const SValue one = SValue_Real(1);
    EXPECT_TRUE(Variable_SetScoped(kObjectA, m_x, kArrayNoIndex, &one));
    EXPECT_EQ(X(b1), 1);

    // The pending activation list is searched by reads only.
    Game().objectChanges.Clear();
    b1.i_objindex = kObjectB;
    a2.i_marked = false;
    a2.i_deactivated = true;
    objA.m_Instances.Remove(&a2);
    CGameInstance pending;
    pending.i_id = 100099;
    pending.i_objindex = kObjectA;
    CVariableList pendingVars;
    pending.i_variables = &pendingVars;
    struct Release {
        CGameInstance& instance;
        ~Release() { instance.i_variables = nullptr; }  // the list is the test's
    } release{pending};
    const SValue six = SValue_Real(6);
    pendingVars.Set(m_x, kArrayNoIndex, &six);
    Game().activationChanges.Add(&pending);
    EXPECT_EQ(ScopedX(kObjectA), 6);
}

TEST_F(VariableWorld, InstanceIdsAllAndNoone) {
    SetX(a1, 1);
    SetX(a2, 2);
    SetX(b1, 3);
    SetX(c1, 4);
    // By id a deactivated instance is still found; a marked one is not.
    a2.i_deactivated = true;
    EXPECT_EQ(ScopedX(100002), 2);
    a2.i_marked = true;
    EXPECT_TRUE(std::isnan(ScopedX(100002)));
    EXPECT_TRUE(g_Variables.instanceNotFound);
    EXPECT_TRUE(std::isnan(ScopedX(100777)));

    // `all` reads the first active instance of the room and writes every one.
    a1.i_deactivated = true;
    EXPECT_EQ(ScopedX(SCOPE_ALL), 3);
    const SValue eight = SValue_Real(8);
    EXPECT_TRUE(Variable_SetScoped(SCOPE_ALL, m_x, kArrayNoIndex, &eight));
    EXPECT_EQ(X(a1), 1);
    EXPECT_EQ(X(b1), 8);
    EXPECT_EQ(X(c1), 8);

    EXPECT_TRUE(std::isnan(ScopedX(SCOPE_NOONE)));
    EXPECT_TRUE(g_Variables.instanceNotFound);
    EXPECT_FALSE(Variable_SetScoped(SCOPE_NOONE, m_x, kArrayNoIndex, &eight));

    const SValue nine = SValue_Real(9);
    EXPECT_TRUE(Variable_SetScoped(100003, m_x, kArrayNoIndex, &nine));
    EXPECT_EQ(X(b1), 9);
}

TEST_F(VariableWorld, AWriteThatFindsNoInstanceIsFatal) {
    const struct {
        int scope;
        const char* message;
    } cases[] = {
        {5, "Unable to find any instance for object index '5'"},
        {100777, "Unable to find any instance for object index '100777'"},
        {SCOPE_ALL, "Unable to find any instance for object index '-3'"},
    };
    Game().room = nullptr;
    for (const auto& c : cases) {
        ErrorCapture errors;
        const SValue one = SValue_Real(1);
        EXPECT_FALSE(Variable_SetScoped(c.scope, m_x, kArrayNoIndex, &one));
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos) << errors.LastMessage();
        EXPECT_EQ(errors.exitCodes.size(), 1u);
    }
}

TEST_F(VariableWorld, BuiltinVariablesGoThroughTheirRoutines) {
    const int speed = Code_Variable_Find("speed");
    const int fps = Code_Variable_Find("fps");
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(fps, 1);
    const SValue v = SValue_Real(2.5);
    EXPECT_TRUE(Variable_SetValue(&a1, speed, kArrayNoIndex, &v));
    EXPECT_EQ(g_speed[&a1], 2.5);
    EXPECT_EQ(a1.i_variables->Count(), 0);  // not an instance variable

    g_builtinCalls = 0;
    EXPECT_FALSE(Variable_SetValue(&a1, fps, kArrayNoIndex, &v));  // read-only
    EXPECT_EQ(g_builtinCalls, 0);
    SValue r = SValue_Real(0);
    EXPECT_TRUE(Variable_GetValue(&a1, fps, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 2.5);
    // An id inside the builtin range with no entry reads and writes nothing.
    EXPECT_FALSE(Variable_GetValue(&a1, 42, kArrayNoIndex, &r));
    EXPECT_FALSE(Variable_SetValue(&a1, 42, kArrayNoIndex, &v));
}

TEST_F(VariableWorld, UnsetReadsDependOnTheGameOption) {
    CVariableList list;
    SValue r = SValue_Real(-1);
    EXPECT_TRUE(list.Get(m_x, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 0.0);
    EXPECT_TRUE(Variable_Global_Get(m_x, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 0.0);
    g_Variables.unsetReadFails = true;
    EXPECT_FALSE(list.Get(m_x, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, kVariableUnsetValue);
    EXPECT_FALSE(Variable_Global_Get(m_x, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 12345678.9);
}

TEST_F(VariableWorld, GlobalvarFlagsGrowInSteps) {
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    EXPECT_EQ(Variable_Global_Declare(50), nullptr);  // a builtin id
    SVariableSlot* slot = Variable_Global_Declare(115000);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->id, 115000);
    EXPECT_EQ(Variable_Global_FlagCount(), 16000);
    EXPECT_TRUE(Variable_Global_IsDeclared(115000));
    EXPECT_FALSE(Variable_Global_IsDeclared(115001));
    EXPECT_FALSE(Variable_Global_IsDeclared(900000));
    EXPECT_TRUE(Variable_Global_List()->Exists(115000));

    // A new game starts with no globals and no declarations.
    Variable_Global_Init();
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    EXPECT_FALSE(Variable_Global_IsDeclared(115000));
    EXPECT_EQ(Variable_Global_List()->Count(), 0);
}

TEST_F(VariableWorld, AssignCopiesArraysSoTheCopyWritesAlone) {
    CVariableList source, copy;
    const SValue one = SValue_Real(1);
    source.Set(m_x, 2, &one);
    SValue text = SValue_Undefined();
    SValue_SetString(&text, "t");
    source.Set(m_x + 1, kArrayNoIndex, &text);
    SValue_Free(&text);

    copy.Assign(&source);
    EXPECT_EQ(copy.Count(), 2);
    const SValue two = SValue_Real(2);
    copy.Set(m_x, 2, &two);
    SValue r = SValue_Real(0);
    ASSERT_TRUE(source.Get(m_x, 2, &r));
    EXPECT_EQ(r.real, 1);
    ASSERT_TRUE(copy.Get(m_x + 1, kArrayNoIndex, &r));
    EXPECT_STREQ(r.str, "t");
    SValue_Free(&r);

    copy.Assign(&copy);  // onto itself: unchanged
    EXPECT_EQ(copy.Count(), 2);
}

TEST_F(VariableWorld, ListsReuseSlotsAndDumpTheirValues) {
    CVariableList list;
    const SValue one = SValue_Real(1);
    const int y = Code_Variable_Find("y_test_value");
    list.Set(m_x, kArrayNoIndex, &one);
    SValue s = SValue_Undefined();
    SValue_SetString(&s, "hi");
    list.Set(y, kArrayNoIndex, &s);
    SValue_Free(&s);

    TErrStreamConsole dump;
    list.Dump(&dump);
    const std::string text = dump.Text();
    EXPECT_NE(text.find("x_test_value(" + std::to_string(m_x) + ") = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("y_test_value(" + std::to_string(y) + ") = \"hi\"\n"), std::string::npos) << text;

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Exists(m_x));
    SValue r = SValue_Real(-1);
    EXPECT_TRUE(list.Get(m_x, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 0);
    list.Set(m_x, kArrayNoIndex, &one);  // a reused slot starts clean
    ASSERT_TRUE(list.Get(m_x, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 1);
}

TEST(VariableRegistry, NamesIdsAndTheBuiltinTable) {
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Add("x", nullptr, nullptr);
    EXPECT_EQ(Code_Variable_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);  // case matters
    const int id = Code_Variable_Find("registry_test_name");
    EXPECT_GE(id, VARIABLE_USER_BASE);
    EXPECT_EQ(Code_Variable_Find("registry_test_name"), id);
    EXPECT_EQ(Code_Variable_AddUser("registry_test_name"), id);
    EXPECT_EQ(Code_Variable_FindUser("registry_test_name"), id);
    EXPECT_EQ(Code_Variable_FindUser("Registry_test_name"), -1);
    EXPECT_STREQ(Code_Variable_GetName(id), "registry_test_name");
    EXPECT_STREQ(Code_Variable_GetName(0), "x");
    EXPECT_STREQ(Code_Variable_GetName(7), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(VARIABLE_USER_BASE + Code_Variable_GetUserCount()), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetUserName(id - VARIABLE_USER_BASE), "registry_test_name");
    EXPECT_EQ(Code_Variable_GetUserName(-1), nullptr);
    Variable_BuiltIn_Clear();
}

TEST(VariableRegistry, TheBuiltinTableHoldsFiveHundred) {
    Variable_BuiltIn_Clear();
    for (int i = 0; i < 208; ++i) Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), nullptr, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Find("v202"), 202);
    EXPECT_EQ(Variable_BuiltIn_Find("v207"), 207);
    for (int i = 208; i < 501; ++i) Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), nullptr, nullptr);
    EXPECT_EQ(Variable_BuiltIn_GetCount(), kBuiltinVariableMax);
    EXPECT_EQ(Variable_BuiltIn_Find("v500"), -1);  // the 501st was dropped
    const SBuiltinVariable* entry = Variable_BuiltIn_Get(3);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->canSet);
    EXPECT_EQ(Variable_BuiltIn_Get(500), nullptr);
    Variable_BuiltIn_Clear();
    EXPECT_EQ(Variable_BuiltIn_GetCount(), 0);
}

// Lists of every size up to a few doublings, over ids that share home slots
// in every way: each variable reads back its own value, an array keeps its
// owner through every move, a missing id misses, the order of addition is
// kept, and a list of n variables (two to four) holds a table of exactly n
// slots.
TEST(VariableListTable, EverySizeFindsItsOwnAndSmallTablesAreExact) {
    struct SIds {
        const char* what;
        int stride;  // between consecutive ids: 1 spreads, 64 shares every home
    };
    const SIds cases[] = {{"consecutive", 1}, {"every second", 2}, {"one home", 64}, {"scattered", 7919}};
    CBlockPool* small[] = {&g_Variables.twoSlotTables, &g_Variables.threeSlotTables, &g_Variables.fourSlotTables};
    for (const SIds& ids : cases) {
        for (int n = 1; n <= 20; ++n) {
            SCOPED_TRACE(std::string(ids.what) + ", " + std::to_string(n) + " variables");
            size_t before[3];
            for (int k = 0; k < 3; ++k) before[k] = small[k]->Live();
            CVariableList list;
            const auto idOf = [&](int k) { return VARIABLE_USER_BASE + 5 + k * ids.stride; };
            for (int k = 0; k < n; ++k) {
                const SValue v = SValue_Real(k + 0.5);
                list.Set(idOf(k), k == 0 ? 3 : kArrayNoIndex, &v);  // the first holds an array it owns
            }
            EXPECT_EQ(list.Count(), n);
            for (int k = 0; k < n; ++k) {
                const SVariableSlot* slot = list.Find(idOf(k));
                ASSERT_NE(slot, nullptr) << "variable " << k;
                if (k == 0) {
                    ASSERT_EQ(slot->value.Kind(), VALUE_ARRAY);
                    EXPECT_EQ(slot->value.arr->owner, &slot->value);
                } else {
                    EXPECT_EQ(slot->value.real, k + 0.5);
                }
            }
            EXPECT_EQ(list.Find(idOf(n)), nullptr);
            EXPECT_EQ(list.Find(idOf(-1)), nullptr);
            int next = 0;
            list.ForEachInOrder([&](const SVariableSlot& slot) { EXPECT_EQ(slot.id, idOf(next++)); });
            EXPECT_EQ(next, n);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(small[k]->Live() - before[k], std::max(n, 2) == k + 2 ? 1u : 0u) << "pool " << k;
        }
    }
}

// A list emptied keeps its table; declaring again, over ids that share home
// slots in every way, finds each variable new (real 0) in a slot of its own,
// in the order declared, and a text and an array the list held are released
// when it is emptied. The shared empty table takes no variable.
TEST(VariableListTable, AListEmptiedDeclaresItsVariablesAgain) {
    const int strides[] = {1, 2, 64, 7919};
    for (const int stride : strides) {
        for (int n = 1; n <= 9; ++n) {
            SCOPED_TRACE(std::to_string(stride) + " apart, " + std::to_string(n) + " variables");
            CVariableList list;
            const auto idOf = [&](int k) { return VARIABLE_USER_BASE + 3 + k * stride; };
            EXPECT_EQ(list.Declare(idOf(0))->id, idOf(0));  // from the shared empty table
            list.Clear();
            EXPECT_EQ(list.Count(), 0);
            for (int round = 0; round < 3; ++round) {
                for (int k = 0; k < n; ++k) {
                    SVariableSlot* slot = list.Declare(idOf(k));
                    ASSERT_NE(slot, nullptr);
                    EXPECT_EQ(slot->value.Kind(), VALUE_REAL);
                    EXPECT_EQ(slot->value.real, 0.0);
                    if (k % 3 == 1) {
                        SValue_SetString(&slot->value, "held");
                    } else if (k % 3 == 2) {
                        const SValue v = SValue_Real(k);
                        list.Set(idOf(k), 2, &v);
                    } else {
                        slot->value.real = k + 0.5;
                    }
                }
                EXPECT_EQ(list.Count(), n);
                for (int k = 0; k < n; ++k) {
                    const SVariableSlot* slot = list.Find(idOf(k));
                    ASSERT_NE(slot, nullptr) << "variable " << k;
                    EXPECT_EQ(slot->value.Kind(), k % 3 == 1 ? VALUE_STRING : k % 3 == 2 ? VALUE_ARRAY : VALUE_REAL);
                }
                int next = 0;
                list.ForEachInOrder([&](const SVariableSlot& slot) { EXPECT_EQ(slot.id, idOf(next++)); });
                EXPECT_EQ(next, n);
                list.Clear();
                EXPECT_EQ(list.Count(), 0);
                for (int k = 0; k < n; ++k) EXPECT_EQ(list.Find(idOf(k)), nullptr);
            }
        }
    }
}
