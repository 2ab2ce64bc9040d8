// Test helper: scripts compiled from source and run by the virtual machine
// with the ds and buffer groups registered, the containers, buffers,
// asynchronous requests and group state emptied before and after each test.
#pragma once

#include "builtins/Builtin_Groups.h"
#include "builtins/Builtin_Registrars.h"
#include "builtins/files/Function_Buffer.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer_Table.h"
#include "script/VM_TestSupport.h"
#include "world/async/Async_Requests.h"

class ScriptBuiltins : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        if (vmtest::FunctionId("ds_list_create") < 0) DS_RegisterFunctions();
        if (vmtest::FunctionId("buffer_create") < 0) InitBufferFunctions();
        Clean();
    }
    void TearDown() override {
        Clean();
        Code_Function_SetChecked(true);
        VMTest::TearDown();
    }
    static void Clean() {
        Async_FreeRequests();
        Buffer_AsyncReset();
        DS_Pools_Reset();
        Buffer_Table_Reset();
    }
    // The text of a string result ("<kind n>" otherwise).
    std::string RunText(const std::string& source) {
        SValue v = RunSource(source);
        std::string s = v.Kind() == VALUE_STRING ? (v.str ? v.str : "") : "<kind " + std::to_string(v.Kind()) + ">";
        SValue_Free(&v);
        return s;
    }
    uint32_t RunKind(const std::string& source) {
        SValue v = RunSource(source);
        const uint32_t k = v.kind;
        SValue_Free(&v);
        return k;
    }
};
