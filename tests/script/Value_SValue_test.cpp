// Script values: ownership of copies, releases and assignments, text and
// debug forms, conversions and equality.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VALUE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VALUE_TEST_ASAN 1
#endif
#if defined(VALUE_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "Error_Capture.h"
#include "Value_TextForm.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Functions.h"
#include "support/Restore.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
#include "value/SValue_Reporter.h"
#include "value/SValue_Text.h"

namespace {

SValue Str(const char* text) {
    SValue v = SValue_Undefined();
    SValue_SetString(&v, text);
    return v;
}

std::string Text(const SValue& v) { return ValueText(v); }

std::string Debug(const SValue& v) {
    TErrStreamConsole console;
    SValue_Print(&console, &v);
    return console.Text();
}

// An array value with the given (non-empty) rows of reals.
SValue MakeArray(std::initializer_list<std::initializer_list<double>> rows) {
    SValue a = SValue_Real(0);
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (double d : row) {
            SValue e = SValue_Real(d);
            SValue_SetElement(&a, &e, r * kArrayRowStride + c++);
        }
        ++r;
    }
    a.arr->owner = nullptr;  // the value moves on return: let its receiver own it
    return a;
}

}  // namespace

TEST(ValueText, RealsIntegersAndSpecialValues) {
    const struct {
        SValue value;
        const char* text;
    } cases[] = {
        {SValue_Real(3), "3"},
        {SValue_Real(3.5), "3.50"},
        {SValue_Real(-0.25), "-0.25"},
        {SValue_Real(-7), "-7"},
        {SValue_Real(1e20), "100000000000000000000.00"},
        {SValue_Real(std::nan("")), "NaN"},
        {SValue_Real(std::numeric_limits<double>::infinity()), "inf"},
        {SValue_Real(-std::numeric_limits<double>::infinity()), "-inf"},
        {SValue_Real(0.005), "0.01"},
        {SValue_Int64(int64_t{1} << 40), "1099511627776"},
        {SValue_Int32(-12), "-12"},
        {SValue_Undefined(), "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

// A locale whose decimal separator is a comma, built into a temporary folder
// (the machine may have none installed); empty when it cannot be made.
static std::string MakeCommaLocale() {
    char folder[] = "/tmp/wf_locale_XXXXXX";
    if (mkdtemp(folder) == nullptr) return "";
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(folder);
        return "";
    }
    return folder;
}

TEST(ValueText, NumbersIgnoreTheLocale) {
    const std::string folder = MakeCommaLocale();
    if (folder.empty()) GTEST_SKIP() << "no way to make a locale with a decimal comma";
    setenv("LOCPATH", folder.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the C library does follow the locale

    EXPECT_EQ(Text(SValue_Real(3.5)), "3.50");
    EXPECT_EQ(Debug(SValue_Real(2.5)), "2.500000");
    SValue s = Str("2.5");
    EXPECT_EQ(SValue_ToReal(&s), 2.5);
    SValue_Free(&s);

    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

TEST(ValueText, StringsArraysAndGrowth) {
    SValue s = Str("hello");
    SValue nullText = SValue_Undefined();
    nullText.kind = VALUE_STRING;
    nullText.str = nullptr;
    EXPECT_EQ(Text(s), "hello");
    EXPECT_EQ(Text(nullText), "");

    SValue a = MakeArray({{1, 2}, {3}});
    EXPECT_EQ(Text(a), "{ { 1,2 }, { 3 },  }");
    SValue empty = SValue_Undefined();
    empty.kind = VALUE_ARRAY;
    empty.arr = nullptr;
    EXPECT_EQ(Text(empty), "{  }");

    // Appending past the capacity keeps everything written so far.
    char* cursor = nullptr;
    char* start = nullptr;
    size_t capacity = 0;
    for (int i = 0; i < 1000; ++i) SValue_AppendText(&cursor, &start, &capacity, &s);
    EXPECT_EQ(std::strlen(start), 5000u);
    EXPECT_EQ(cursor, start + 5000);
    EXPECT_LE(5001u, capacity);
    MEM_FREE(start);

    SValue_Free(&s);
    SValue_Free(&a);
}

TEST(ValueDebugForm, Kinds) {
    SValue s = Str("a b");
    SValue marked = SValue_Real(4);
    marked.kind |= VALUE_FLAG_DS_MAP;
    const struct {
        SValue value;
        const char* text;
    } cases[] = {
        {SValue_Real(2.5), "2.500000"},
        {SValue_Real(3.0), "3"},
        {SValue_Real(-4e9), "-4000000000.000000"},
        {s, "\"a b\""},
        {marked, ""},
        {SValue_Int64(int64_t{1} << 40), "1099511627776"},
        {SValue_Int32(9), "9"},
        {SValue_Undefined(), "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(Debug(c.value), c.text) << c.text;
    SValue_Free(&s);

    SValue a = MakeArray({{1, 2}, {3}});
    EXPECT_EQ(Debug(a), "{ { 1 ,2},  { 3},   }");
    SValue_Free(&a);
}

TEST(ValueDebugForm, LongArraysAreCutAtThirty) {
    SValue a = SValue_Real(0);
    for (int r = 0; r < 31; ++r) {
        for (int c = 0; c < 31; ++c) {
            SValue e = SValue_Real(c);
            SValue_SetElement(&a, &e, r * kArrayRowStride + c);
        }
    }
    std::string row = "{ ";
    for (int c = 0; c < 30; ++c) row += (c ? " ," : "") + std::to_string(c);
    row += " ... },  ";
    std::string expected = "{ ";
    for (int r = 0; r < 30; ++r) expected += row;
    expected += " ...  }";
    EXPECT_EQ(Debug(a), expected);
    SValue_Free(&a);
}

TEST(ValueEqual, Table) {
    SValue a1 = Str("a"), a2 = Str("a"), emptyText = Str("");
    SValue nullText = SValue_Undefined();
    nullText.kind = VALUE_STRING;
    nullText.str = nullptr;
    SValue arr = MakeArray({{1}});
    int x = 0, y = 0;
    const struct {
        SValue a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {SValue_Real(1.0), SValue_Real(1.000009), true, "reals within epsilon"},
        {SValue_Real(1.0), SValue_Real(1.00001), false, "reals at epsilon"},
        {a1, a2, true, "equal texts"},
        {nullText, emptyText, false, "null text and empty text"},
        {nullText, nullText, true, "two null texts"},
        {arr, arr, false, "an array and itself"},
        {SValue_Int32(5), SValue_Int64(5), false, "int32 and int64"},
        {SValue_Int64(int64_t{1} << 40), SValue_Int64((int64_t{1} << 40) + 1), false, "int64 low bits"},
        {SValue_Pointer(&x), SValue_Pointer(&x), true, "same pointer"},
        {SValue_Pointer(&x), SValue_Pointer(&y), false, "other pointer"},
        {SValue_Pointer(reinterpret_cast<void*>(0x100000001ull)), SValue_Pointer(reinterpret_cast<void*>(0x1ull)),
         false, "pointers differing above 32 bits"},
        {SValue_Undefined(), SValue_Undefined(), true, "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(SValue_Equal(&c.a, &c.b), c.equal) << c.what;
    SValue_Free(&a1);
    SValue_Free(&a2);
    SValue_Free(&emptyText);
    SValue_Free(&arr);
}

TEST(ValueConvert, TextsAndNumbers) {
    SValue twelve = Str("12abc"), letters = Str("abc"), hex = Str("ff"), hex0x = Str("0x1F"), real = Str("  -2.5e1x");
    EXPECT_EQ(SValue_ToInt64(&twelve), 12);
    EXPECT_EQ(SValue_ToInt64(&letters), 0);
    EXPECT_EQ(SValue_ToPointer(&hex), reinterpret_cast<void*>(255));
    EXPECT_EQ(SValue_ToPointer(&hex0x), reinterpret_cast<void*>(31));
    EXPECT_EQ(SValue_ToReal(&real), -25.0);

    SValue r = SValue_Real(-2.7);
    EXPECT_EQ(SValue_ToInt64(&r), -2);
    SValue big = SValue_Real(1e30);
    EXPECT_EQ(SValue_ToInt64(&big), INT64_MIN);  // out of range, no undefined behaviour
    SValue i32 = SValue_Int32(-1);
    EXPECT_EQ(SValue_ToInt64(&i32), -1);
    EXPECT_EQ(SValue_ToPointer(&i32), reinterpret_cast<void*>(intptr_t{-1}));

    // Pointers keep all 64 bits.
    void* high = reinterpret_cast<void*>(0x123456789ABCull);
    SValue p = SValue_Pointer(high);
    EXPECT_EQ(SValue_ToPointer(&p), high);
    EXPECT_EQ(SValue_ToInt64(&p), 0x123456789ABCll);
    EXPECT_EQ(SValue_ToReal(&p), static_cast<double>(0x123456789ABCull));
    SValue i64 = SValue_Int64(0x123456789ABCll);
    EXPECT_EQ(SValue_ToPointer(&i64), high);

    for (SValue* v : {&twelve, &letters, &hex, &hex0x, &real}) SValue_Free(v);
}

TEST(ValueConvert, WrongKindsAreFatalWithTheBuiltinsName) {
    SBuiltinFunction entry{};
    std::strcpy(entry.name, "real");
    Restore<const SBuiltinFunction*> running(g_CurrentBuiltin, &entry);
    const struct {
        SValue value;
        const char* message;
    } cases[] = {
        {SValue_Undefined(), "real argument incorrect type"},
        {MakeArray({{1}}), "real argument incorrect type"},
        {SValue_Pointer(reinterpret_cast<void*>((1ull << 60) + 1)), "real conversion results in loss of data"},
    };
    for (auto c : cases) {
        ErrorCapture errors;
        if (c.value.Kind() == VALUE_PTR) {
            SValue_ToReal(&c.value);
        } else {
            EXPECT_EQ(SValue_ToReal(&c.value), 0.0);
            EXPECT_EQ(SValue_ToInt64(&c.value), 0);
            EXPECT_EQ(SValue_ToPointer(&c.value), nullptr);
        }
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos) << errors.LastMessage();
        EXPECT_NE(errors.LastMessage().find("FATAL ERROR"), std::string::npos);
        ASSERT_FALSE(errors.exitCodes.empty());
        EXPECT_EQ(errors.exitCodes[0], -1);
        SValue_Free(&c.value);
    }
}

// Before the script engine installs its reporter a value's fault is only
// logged: the conversion answers its neutral value and nothing ends.
TEST(ValueConvert, WithoutTheEnginesReporterFaultsAreLogged) {
    TServiceGuard<IValueReporter> none(g_ValueReporter, nullptr);
    SValue undefined = SValue_Undefined();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SValue_ToReal(&undefined), 0.0);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("<unknown> argument incorrect type"), std::string::npos) << logged;
}

TEST(ValueOwnership, CopyReleaseFreeOfEveryKind) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    {
        SValue s = Str("text");
        SValue copy;
        SValue_Copy(&copy, &s);
        EXPECT_EQ(copy.str, s.str);  // the copy shares the text
        EXPECT_STREQ(copy.str, "text");
        SValue_Release(&s);
        EXPECT_EQ(s.str, nullptr);
        EXPECT_EQ(s.Kind(), VALUE_STRING);  // release keeps the kind word
        EXPECT_STREQ(copy.str, "text");     // the other holder keeps it
        SValue_Free(&copy);
        EXPECT_EQ(copy.kind, VALUE_UNDEFINED);
        EXPECT_EQ(copy.ptr, nullptr);
    }
    {
        // Marks travel with a copy.
        SValue marked = SValue_Real(7);
        marked.kind |= VALUE_FLAG_DS_LIST;
        SValue copy;
        SValue_Copy(&copy, &marked);
        EXPECT_EQ(copy.kind, marked.kind);
        EXPECT_EQ(copy.real, 7);
    }
    int target = 0;
    for (SValue plain : {SValue_Int64(-5), SValue_Int32(6), SValue_Pointer(&target), SValue_Undefined()}) {
        SValue copy;
        SValue_Copy(&copy, &plain);
        EXPECT_TRUE(SValue_Equal(&copy, &plain));
        SValue_Free(&copy);
    }
    {
        // An array value without block copies and releases as a plain null.
        SValue a = SValue_Undefined();
        a.kind = VALUE_ARRAY;
        a.arr = nullptr;
        SValue copy;
        SValue_Copy(&copy, &a);
        EXPECT_EQ(copy.arr, nullptr);
        SValue_Free(&copy);
        SValue_Free(&a);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueOwnership, ArrayCopiesShareAndOwnersFollowTheRules) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    SValue holder = SValue_Undefined();
    holder.kind = VALUE_ARRAY;
    holder.arr = SValueArray_New(nullptr);  // an ownerless block
    SValue first, second;
    SValue_Copy(&first, &holder);
    EXPECT_EQ(holder.arr->refCount, 2);
    EXPECT_EQ(holder.arr->owner, &first);  // the copy becomes the owner
    SValue_Copy(&second, &first);
    EXPECT_EQ(holder.arr->refCount, 3);
    EXPECT_EQ(holder.arr->owner, &first);

    SValueArray* block = holder.arr;
    SValue_Release(&first);  // the owner goes: the entry clears, the block stays
    EXPECT_EQ(block->owner, nullptr);
    EXPECT_EQ(block->refCount, 2);
    SValue_Free(&second);
    EXPECT_EQ(block->refCount, 1);
    SValue_Free(&holder);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueOwnership, AssignCopiesDeeply) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    // A text is shared with the source; the destination's own text goes.
    SValue dest = Str("a longer text than the next");
    SValue shortText = Str("short");
    SValue_Assign(&dest, &shortText);
    EXPECT_EQ(dest.str, shortText.str);
    EXPECT_STREQ(dest.str, "short");
    SValue longText = Str("a text that is longer than the block it goes into");
    SValue_Assign(&dest, &longText);
    EXPECT_STREQ(dest.str, longText.str);
    SValue nullText = SValue_Undefined();
    nullText.kind = VALUE_STRING;
    nullText.str = nullptr;
    SValue_Assign(&dest, &nullText);
    EXPECT_EQ(dest.str, nullptr);
    EXPECT_EQ(dest.Kind(), VALUE_STRING);

    // An array is cloned: writing the copy leaves the source alone.
    SValue src = MakeArray({{1, 2}});
    SValue copy = SValue_Real(0);
    SValue_Assign(&copy, &src);
    EXPECT_NE(copy.arr, src.arr);
    EXPECT_EQ(copy.arr->owner, &copy);
    SValue nine = SValue_Real(9);
    SValue_SetElement(&copy, &nine, 0);
    EXPECT_EQ(src.arr->rows[0].elements[0].real, 1);

    for (SValue* v : {&dest, &shortText, &longText, &src, &copy}) SValue_Free(v);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

// Copies share one text block whatever its length; a change to one holder's
// text (appending) leaves the others' alone; the last holder frees the block.
TEST(ValueOwnership, CopiesShareTheirTextUntilOneChanges) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    SValue big = Str(std::string(1 << 20, 'b').c_str());
    SValue copies[3];
    for (SValue& c : copies) SValue_Copy(&c, &big);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);
    for (SValue& c : copies) EXPECT_EQ(c.str, big.str);

    SValue_AppendString(&copies[0], "!", 1);
    EXPECT_NE(copies[0].str, big.str);
    EXPECT_EQ(VM_TextLength(copies[0].str), (1u << 20) + 1);
    EXPECT_EQ(VM_TextLength(big.str), 1u << 20);
    EXPECT_EQ(big.str[1 << 20], '\0');

    // Assigning shares too, and appending to the assigned one copies it.
    SValue assigned = Str("old");
    SValue_Assign(&assigned, &copies[1]);
    EXPECT_EQ(assigned.str, big.str);
    SValue_AppendString(&assigned, "?", 1);
    EXPECT_EQ(VM_TextLength(big.str), 1u << 20);

    // The holders go in any order; the text lives until the last.
    SValue_Free(&big);
    EXPECT_EQ(VM_TextLength(copies[2].str), 1u << 20);
    for (SValue* v : {&copies[0], &copies[1], &copies[2], &assigned}) SValue_Free(v);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);

    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueOwnership, AppendingGrowsInPlaceAndKeepsCopiesApart) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    // Built a character at a time: the block grows by doubling, not per
    // append, and the text stays whole.
    SValue s = Str("");
    std::string expected;
    int moves = 0;
    for (int i = 0; i < 5000; ++i) {
        const char c[2] = {static_cast<char>('a' + i % 26), '\0'};
        char* before = s.str;
        SValue_AppendString(&s, c, 1);
        moves += s.str != before;
        expected += c;
    }
    EXPECT_EQ(std::string(s.str), expected);
    EXPECT_EQ(VM_TextLength(s.str), expected.size());
    EXPECT_LT(moves, 20) << "a new block per append would make building a text quadratic";

    // A copy taken before an append keeps its text; so does the value
    // appended from.
    SValue copy;
    SValue_Copy(&copy, &s);
    SValue tail = Str("!?");
    SValue_AppendString(&s, tail.str, 2);
    EXPECT_EQ(std::string(copy.str), expected);
    EXPECT_EQ(std::string(s.str), expected + "!?");
    EXPECT_STREQ(tail.str, "!?");

    // Appending a value's own text to itself, across a growth.
    SValue self = Str("abc");
    for (int i = 0; i < 6; ++i) SValue_AppendString(&self, self.str, VM_TextLength(self.str));
    std::string abc;
    for (int i = 0; i < 64; ++i) abc += "abc";
    EXPECT_EQ(std::string(self.str), abc);

    // A null text becomes an empty one, also when nothing is appended; a
    // text assigned in place over a longer one is measured anew.
    SValue none = SValue_Undefined();
    none.kind = VALUE_STRING;
    SValue_AppendString(&none, "", 0);
    ASSERT_NE(none.str, nullptr);
    EXPECT_STREQ(none.str, "");
    SValue_Assign(&self, &tail);
    SValue_AppendString(&self, "#", 1);
    EXPECT_STREQ(self.str, "!?#");

    for (SValue* v : {&s, &copy, &tail, &self, &none}) SValue_Free(v);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

// ---------------------------------------------------------------------------
// Texts: joins, equality and order without measuring

namespace {

// Under the address sanitizer, makes the first 8 bytes of a text unreadable
// for the life of the object: a comparison that walks the text is reported.
struct SUnreadableStart {
    explicit SUnreadableStart(const char* text) : at(text) {
#if defined(VALUE_TEST_ASAN)
        __asan_poison_memory_region(at, 8);
#endif
    }
    ~SUnreadableStart() {
#if defined(VALUE_TEST_ASAN)
        __asan_unpoison_memory_region(at, 8);
#endif
    }
    const char* at;
};

}  // namespace

TEST(ValueTexts, TextsWhoseRecordedLengthsDifferCompareUnequalWithoutBeingRead) {
    SValue a = Str("apple pie"), b = Str("apple tart"), c = Str("apple pie");
    {
        const SUnreadableStart ua(a.str), ub(b.str);
        EXPECT_FALSE(SValue_Equal(&a, &b));
        EXPECT_FALSE(Text_Equal(a.str, b.str));
    }
    // The same length: the bytes decide.
    EXPECT_TRUE(SValue_Equal(&a, &c));
    EXPECT_FALSE(Text_Equal(a.str, "apple pit"));  // a text that is no block of the manager
    EXPECT_TRUE(Text_Equal("apple pie", a.str));
    SValue_Free(&a);
    SValue_Free(&b);
    SValue_Free(&c);
}

TEST(ValueTexts, OrderIsByteOrderForBlocksAndForeignTexts) {
    const struct {
        const char* left;
        const char* right;
        int order;
    } cases[] = {
        {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},   {"abc", "ab", 1},
        {"", "a", -1},      {"", "", 0},       {"same", "same", 0}, {"\xC3\xA9", "z", 1},  // bytes compare unsigned
    };
    for (const auto& c : cases) {
        char* l = VM_StrDup(c.left);
        char* r = VM_StrDup(c.right);
        EXPECT_EQ(Text_Order(l, r), c.order) << c.left << " " << c.right;
        EXPECT_EQ(Text_Order(c.left, r), c.order) << c.left << " " << c.right;
        EXPECT_EQ(Text_Equal(l, r), c.order == 0) << c.left << " " << c.right;
        EXPECT_EQ(Text_Equal(l, c.right), c.order == 0) << c.left << " " << c.right;
        VM_Free(l);
        VM_Free(r);
    }
}

TEST(ValueTexts, AJoinGrowsATextOnlyItsCallerHoldsAndCopiesAnyOther) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    char* none = nullptr;
    char* key = Text_Join(&none, "enemy_", false);
    ASSERT_NE(key, nullptr);
    // A chain of short joins appends to the first one's block: no new block.
    for (const char* part : {"orc", "_hp"}) {
        char* held = key;
        char* joined = Text_Join(&held, part, true);
        EXPECT_EQ(held, nullptr);
        EXPECT_EQ(joined, key) << part;
        key = joined;
    }
    EXPECT_STREQ(key, "enemy_orc_hp");
    EXPECT_EQ(VM_TextLength(key), 12u);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);

    // A text another value holds stays as it is; so does one the caller
    // may not give up, and one that is also the right text.
    char* shared = VM_StrShare(key);
    char* held = key;
    char* other = Text_Join(&held, "!", true);
    EXPECT_EQ(held, key);
    EXPECT_STREQ(key, "enemy_orc_hp");
    EXPECT_STREQ(other, "enemy_orc_hp!");
    VM_Free(shared);
    char* kept = Text_Join(&held, "?", false);
    EXPECT_EQ(held, key);
    EXPECT_STREQ(key, "enemy_orc_hp");
    char* twice = Text_Join(&held, key, true);
    EXPECT_EQ(held, key);
    EXPECT_STREQ(twice, "enemy_orc_hpenemy_orc_hp");

    // Appending part of itself past the block's room: the block moves, and
    // the part is read from where it went.
    char* grown = VM_StrDup("0123456789");
    held = grown;
    char* moved = Text_Join(&held, grown + 2, true);
    EXPECT_EQ(held, nullptr);
    EXPECT_STREQ(moved, "012345678923456789");
    EXPECT_EQ(VM_TextLength(moved), 18u);

    // Null texts read as empty.
    char* empty = Text_Join(&none, nullptr, true);
    EXPECT_STREQ(empty, "");
    for (char* t : {key, other, kept, twice, moved, empty}) VM_Free(t);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}
