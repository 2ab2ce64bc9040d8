// Helpers for the ds_* container tests: owned values that free themselves,
// a readable description of a value for comparisons, a check that every
// pool is empty after a test, and capture of the containers' reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ds/DS_Pools.h"
#include "ds/DS_Value.h"
#include "foundation/Random.h"
#include "value/SValue.h"

namespace dstest {

// A value that owns what it holds.
class Val {
public:
    Val() { v_ = SValue_Real(0); }
    explicit Val(const SValue& v) {
        v_ = SValue_Undefined();
        v_.i64 = 0;
        SValue_Copy(&v_, &v);
    }
    Val(const Val& o) : Val(o.v_) {}
    Val& operator=(const Val& o) {
        if (this != std::addressof(o)) DS_SlotCopy(&v_, &o.v_);
        return *this;
    }
    ~Val() { SValue_Free(&v_); }

    static Val Real(double d) { return Val(SValue_Real(d)); }
    static Val Str(const char* s) {
        Val v;
        SValue_SetString(&v.v_, s);
        return v;
    }
    static Val NullStr() {
        Val v;
        v.v_.i64 = 0;
        v.v_.kind = VALUE_STRING;
        return v;
    }
    static Val Int64(int64_t i) { return Val(SValue_Int64(i)); }
    static Val Int32(int32_t i) { return Val(SValue_Int32(i)); }
    static Val Undef() { return Val(SValue_Undefined()); }
    static Val Ptr(void* p) { return Val(SValue_Pointer(p)); }
    static Val Marked(double id, uint32_t mark) {
        Val v = Real(id);
        v.v_.kind |= mark;
        return v;
    }

    SValue* operator&() { return &v_; }
    const SValue* operator&() const { return &v_; }
    const SValue& raw() const { return v_; }

private:
    SValue v_;
};

// "r:1.5", "s:ab", "s:<null>", "u", "i64:5", "i32:5", "p:..", "a:..", with
// "L|" or "M|" in front of a marked value.
inline std::string Describe(const SValue* v) {
    if (v == nullptr) return "<none>";
    std::string mark;
    if (v->kind & VALUE_FLAG_DS_MAP) mark += "M|";
    if (v->kind & VALUE_FLAG_DS_LIST) mark += "L|";
    char buf[64];
    switch (v->kind & kValueKindMask) {
        case VALUE_REAL: std::snprintf(buf, sizeof buf, "r:%.17g", v->real); return mark + buf;
        case VALUE_STRING: return mark + "s:" + (v->str != nullptr ? v->str : "<null>");
        case VALUE_INT64: std::snprintf(buf, sizeof buf, "i64:%lld", static_cast<long long>(v->i64)); return mark + buf;
        case VALUE_INT32: std::snprintf(buf, sizeof buf, "i32:%d", v->i32); return mark + buf;
        case VALUE_UNDEFINED: return mark + "u";
        case VALUE_PTR: std::snprintf(buf, sizeof buf, "p:%p", v->ptr); return mark + buf;
        case VALUE_ARRAY: return mark + "a";
        default: std::snprintf(buf, sizeof buf, "k:%u", v->kind); return buf;
    }
}
inline std::string Describe(const Val& v) { return Describe(&v); }

// The reports of the by-id functions, captured while a test runs.
inline std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
}

// Every test starts and ends with empty pools (ids from 0) and its reports
// captured.
class DSTest : public ::testing::Test {
protected:
    void SetUp() override {
        DS_SetPrecision(1e-8);
        Reports().clear();
        DS_SetErrorReporter([](const char* text) { Reports().emplace_back(text); });
        EXPECT_EQ(TotalLiveIds(), 0) << "a previous test left containers in the pools";
        DS_Pools_Reset();  // ids start at 0 whatever ran before
    }
    void TearDown() override {
        DS_SetErrorReporter(nullptr);
        EXPECT_EQ(TotalLiveIds(), 0) << "the test left containers in the pools";
        DS_Pools_Reset();
    }
    static int32_t TotalLiveIds() {
        int32_t n = 0;
        n += PoolLive(DS_GetStackPool);
        n += PoolLive(DS_GetQueuePool);
        n += PoolLive(DS_GetListPool);
        n += PoolLive(DS_GetMapPool);
        n += PoolLive(DS_GetPriorityPool);
        n += PoolLive(DS_GetGridPool);
        return n;
    }
    template <typename T>
    static int32_t PoolLive(T* const* (*pool)(int32_t*)) {
        int32_t count = 0;
        T* const* slots = pool(&count);
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) n += slots[i] != nullptr;
        return n;
    }
};

}  // namespace dstest
