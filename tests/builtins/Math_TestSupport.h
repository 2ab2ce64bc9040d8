// Test helpers of the "Math.." group: the group registered into an empty
// builtin table, and calls by name with owned arguments and results, as the
// virtual machine makes them (the running builtin named for messages).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Builtin_TestSupport.h"
#include "script/Error_Capture.h"

// An argument or result value that frees what it holds.
struct Value {
    Value() : v(SValue_Real(0.0)) {}
    Value(double d) : v(SValue_Real(d)) {}
    Value(int i) : v(SValue_Real(i)) {}
    Value(const char* text) : v(SValue_Real(0.0)) { SValue_SetString(&v, text); }
    Value(const std::string& text) : Value(text.c_str()) {}
    static Value Of(const SValue& s) {
        Value out;
        SValue_Copy(&out.v, &s);
        return out;
    }
    Value(const Value& o) { SValue_Copy(&v, &o.v); }
    Value& operator=(const Value& o) {
        if (this != &o) {
            SValue_Free(&v);
            SValue_Copy(&v, &o.v);
        }
        return *this;
    }
    ~Value() { SValue_Free(&v); }

    bool IsString() const { return v.Kind() == VALUE_STRING; }
    // The text of a string value ("" without text); "<not a string>" otherwise.
    std::string Text() const { return IsString() ? (v.str != nullptr ? v.str : "") : "<not a string>"; }
    // The real of a real value; NaN for any other kind.
    double Real() const { return v.kind == VALUE_REAL ? v.real : __builtin_nan(""); }

    SValue v;
};

class MathBuiltins : public ::testing::Test {
protected:
    MathBuiltins() { InitMathFunctions(); }

    // Calls the builtin as the machine does: result cleared, the builtin
    // current, the arguments copies that are freed afterwards.
    Value Call(const char* name, std::initializer_list<Value> arguments) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return Value();
        std::vector<SValue> args(arguments.size());
        size_t i = 0;
        for (const Value& a : arguments) SValue_Copy(&args[i++], &a.v);
        Value result;
        const SBuiltinFunction* saved = g_CurrentBuiltin;
        g_CurrentBuiltin = Code_Function_Get(id);
        g_CurrentBuiltin->routine(&result.v, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        g_CurrentBuiltin = saved;
        for (SValue& a : args) SValue_Free(&a);
        return result;
    }
    double Real(const char* name, std::initializer_list<Value> arguments) { return Call(name, arguments).Real(); }
    std::string Text(const char* name, std::initializer_list<Value> arguments) { return Call(name, arguments).Text(); }

    // The messages the error reporter showed since the last call.
    std::string NewErrors() {
        const std::string all = errors.Output();
        const std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }

    BuiltinTableEmpty table;
    ErrorCapture errors;

private:
    size_t m_seen = 0;
};
