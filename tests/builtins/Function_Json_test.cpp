// json_decode read straight into ds_maps and ds_lists: what the lenient
// JSON of the format takes and how names, nulls and nesting come out, what
// an element costs in the memory manager's blocks, and the bound on what one
// decode may build.
#include <gtest/gtest.h>

#include <string>

#include "builtins/Script_Builtins_Fixture.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/MemoryManager.h"
#include "support/Crc_Collisions.h"
#include "support/Walk_Fixture.h"

namespace {

class JsonBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("string") < 0) InitMathFunctions();
        if (vmtest::FunctionId("json_encode") < 0) File_RegisterFunctions();
    }
};

std::string Nested(int levels) { return std::string(size_t(levels), '[') + "1" + std::string(size_t(levels), ']'); }

TEST_F(JsonBuiltins, DecodedTextsComeOutAsTheFormatReadsThem) {
    const struct {
        std::string text;
        const char* encoded;  // json_encode of the map, or null for -1
    } cases[] = {
        {R"({"a": 1, "b": "x", "a": 2})", R"({ "b": "x", "a": 2.000000 })"},  // the later value (in the map's order)
        {R"({"a": 1, "a": null, "b": null})", "{ }"},                         // null members left out
        {R"({"a": [1], "a": {"b": [2]}, "c": [3], "c": null})", R"({ "a": { "b": [ 2.000000 ] } })"},
        {R"({"l": [null, true, false, -1.5e1]})", R"({ "l": [ 0.000000, 1.000000, 0.000000, -15.000000 ] })"},
        // Two strings in a row: not JSON, so the text itself under "default".
        {"{ /* note */ 'q': 'it''s' // end\n}", "{ \"default\": \"{ \\/* note *\\/ 'q': 'it''s' \\/\\/ end\\n}\" }"},
        {"{ /* note */ 'q': 'single', \"t\": [1, 2,], }", R"({ "q": "single", "t": [ 1.000000, 2.000000 ] })"},
        {R"({"u": "\u00e9\ud83d\ude00\/"})", "{ \"u\": \"\xc3\xa9\xf0\x9f\x98\x80\\/\" }"},
        {R"({"e": "\x"})", nullptr},
        {R"({"n": NaN})", R"({ "n": null })"},
        {"{\"d\": " + Nested(31) + "}", nullptr},  // 32 levels with the object: checked below
        {"{\"d\": " + Nested(32) + "}", nullptr},  // 33 levels: refused
        {R"({"a": 1} x)", nullptr},
        {R"({"a": [1, {"b": [2]}], "c": {}})", R"({ "c": { }, "a": [ 1.000000, { "b": [ 2.000000 ] } ] })"},
    };
    for (const auto& c : cases) {
        Clean();
        SValue text = SValue_Real(0);
        SValue_SetString(&text, c.text.c_str());
        const int id = vmtest::FunctionId("json_decode");
        ASSERT_GE(id, 0);
        std::string source = "m = json_decode(global.t); if (m < 0) return \"-1\"; return json_encode(m);";
        Variable_Global_Set(Code_Variable_Find("t"), kArrayNoIndex, &text);
        SValue_Free(&text);
        const std::string encoded = RunText(source);
        // What a later name replaced went with it: the containers alive are
        // the ones the map holds.
        if (c.text.rfind(R"({"a": [1], "a")", 0) == 0)
            EXPECT_EQ(
                RunReal("n = 0; for (i = 0; i < 8; i += 1) n += ds_exists(i, ds_type_list) + ds_exists(i, ds_type_map);"
                        "return n;"),
                3);
        if (c.text == "{\"d\": " + Nested(31) + "}") {
            EXPECT_NE(encoded, "-1") << "32 levels are read";
        } else if (c.encoded == nullptr) {
            EXPECT_EQ(encoded, "-1") << c.text;
        } else {
            EXPECT_EQ(encoded, c.encoded) << c.text;
        }
    }
}

// An element costs its value's slot in its list (16 bytes, and the list's
// room to grow), not a parser's node besides; the text is read in place.
TEST_F(JsonBuiltins, AnElementCostsAboutItsValue) {
    constexpr int kElements = 100000;
    std::string text = "[";
    for (int i = 0; i < kElements; ++i) text += i ? ",0" : "0";
    text += "]";
    SValue value = SValue_Real(0);
    SValue_SetString(&value, text.c_str());
    Variable_Global_Set(Code_Variable_Find("t"), kArrayNoIndex, &value);
    SValue_Free(&value);
    MemoryManager::ResetThreadPeak();
    EXPECT_EQ(RunReal("m = json_decode(global.t); return ds_list_size(ds_map_find_value(m, \"default\"));"), kElements);
    const int64_t peak = MemoryManager::ThreadPeakBytes();
    EXPECT_LE(peak, int64_t{kElements} * 40) << double(peak) / kElements << " bytes an element";
}

// One decode builds at most what a walk may visit: past it the decode is
// refused with the refusal reported, and nothing it made is left.
TEST_F(JsonBuiltins, WhatOneDecodeBuildsIsBounded) {
    const walktest::CWalkLimit limit(1 << 14);
    std::string text = "{\"l\": [";
    for (int i = 0; i < 2000; ++i) text += i ? ",[0]" : "[0]";
    text += "]}";
    SValue value = SValue_Real(0);
    SValue_SetString(&value, text.c_str());
    Variable_Global_Set(Code_Variable_Find("t"), kArrayNoIndex, &value);
    SValue_Free(&value);
    errors.Rearm();
    const size_t before = errors.Output().size();
    EXPECT_EQ(RunReal("after = 0; m = json_decode(global.t); after = 1; return m;"), -1);
    EXPECT_EQ(Var(self, "after"), 1);
    const std::string out = errors.Output().substr(before);
    EXPECT_NE(out.find("json_decode: refused: the nested values take more than 16384 units"), std::string::npos) << out;
    EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
    EXPECT_EQ(
        RunReal("n = 0; for (i = 0; i < 2000; i += 1) n += ds_exists(i, ds_type_list) + ds_exists(i, ds_type_map);"
                "return n;"),
        0)
        << "every list and map made went";
    EXPECT_EQ(RunReal("return json_decode('{\"a\": [1, 2]}');"), 0) << "a small text is read";
    errors.Rearm();
    Code_Error_Reset();
}

// An object whose names a peer chose to share one CRC-32 decodes with a few
// key comparisons a name, at two sizes, and keeps every name.
TEST_F(JsonBuiltins, NamesSharingAHashDecodeWithAFewComparisonsEach) {
    auto perName = [&](size_t n) {
        Clean();
        const std::vector<std::string> names = crctest::CollidingTexts(n, 0x0BADC0DEu);
        std::string text = "{";
        for (size_t i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + names[i] + "\": " + std::to_string(i);
        text += "}";
        SValue value = SValue_Real(0);
        SValue_SetString(&value, text.c_str());
        Variable_Global_Set(Code_Variable_Find("t"), kArrayNoIndex, &value);
        SValue_Free(&value);
        const int id = static_cast<int>(RunReal("return json_decode(global.t);"));
        const CDS_Map* map = DS_GetMap(id);
        EXPECT_NE(map, nullptr);
        if (map == nullptr) return 0.0;
        EXPECT_EQ(map->Size(), static_cast<int32_t>(n));
        return static_cast<double>(map->KeysCompared()) / static_cast<double>(n);
    };
    const double small = perName(500);
    const double large = perName(4000);
    EXPECT_LT(large, 60.0);
    EXPECT_LT(large, small * 1.5) << small << " comparisons a name at 500 names, " << large << " at 4000";
}

// What the writer puts in a JSON string, and a name that two keys share (a
// number's name is its integer part): one member, in the first one's place,
// with the later value.
TEST_F(JsonBuiltins, EncodedStringsAndSharedNames) {
    EXPECT_EQ(RunText("m = ds_map_create(); ds_map_add(m, \"k/\", \"a\" + chr(34) + \"b\" + chr(92) + \"c/d\" + chr(10)"
                      " + chr(1) + chr(9) + \"\xc3\xa9\"); return json_encode(m);"),
              "{ \"k\\/\": \"a\\\"b\\\\c\\/d\\n\\u0001\\t\xc3\xa9\" }");
    const std::string shared = RunText(
        "m = ds_map_create(); ds_map_add(m, \"1\", \"text\"); ds_map_add(m, 1.5, \"real\");"
        " ds_map_add(m, \"b\", 2); return json_encode(m);");
    const std::string first = RunText(
        "m = ds_map_create(); ds_map_add(m, \"1\", 0); ds_map_add(m, 1.5, 0);"
        " if (ds_map_find_first(m) == \"1\") return \"text\"; return \"real\";");
    const std::string later = first == "text" ? "real" : "text";
    EXPECT_NE(shared.find("\"1\": \"" + later + "\""), std::string::npos) << shared;
    EXPECT_EQ(shared.find("\"1\"", shared.find("\"1\"") + 1), std::string::npos) << shared;
    EXPECT_NE(shared.find("\"b\": 2.000000"), std::string::npos) << shared;
}

}  // namespace
