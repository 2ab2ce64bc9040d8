// The "File.." group as game code uses it: text, binary and older files in
// the save area, the search of both areas, copies from the game folder, INI
// documents, JSON and secure maps, zip archives, programs, and the names that
// must never reach outside the file areas.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>

#include <cstdio>
#include <fstream>
#include <map>

#include "builtins/Script_Builtins_Fixture.h"
#include "builtins/files/File_State.h"
#include "builtins/files/Function_File.h"
#include "builtins/services/Platform_Queries.h"
#include "ds/DS_Map.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/File_GameFiles.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "platform/os/OS_Files.h"
#include "support/Shell.h"

namespace {

namespace fs = std::filesystem;
using wftest::ReadFileText;

// Runs a command and returns what it wrote on standard output.
std::string Capture(const std::string& command) { return RunCommand(command, false).output; }

// The game folder lies two folders below the temporary folder, so that
// "../../x" from it (the current folder) names a decoy inside the test's
// own folder.
class FileBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("string") < 0) InitMathFunctions();
        if (vmtest::FunctionId("file_bin_open") < 0) File_RegisterFunctions();
        LoadSave_Reset();
        LoadSave_SetGameDirectory(game.c_str());
        save = LoadSave_SetSaveArea("FileGame", false);
        File_ResetTables();
        LoadSave_SetEndHook(&File_EndOfGame);  // as the group's registration does
    }
    void TearDown() override {
        File_EndOfGame(true);
        SValue r{};
        F_FileFindClose(&r, nullptr, nullptr, 0, nullptr);
        Registry_Clear();
        LoadSave_SetEndHook(nullptr);
        LoadSave_Reset();
        ScriptBuiltins::TearDown();
    }
    // Calls a builtin directly with these arguments (texts may hold NULs).
    SValue Call(const char* name, std::vector<SValue> args) {
        const SBuiltinFunction* f = Code_Function_Get(vmtest::FunctionId(name));
        EXPECT_NE(f, nullptr) << name;
        SValue r = SValue_Real(0);
        if (f != nullptr) f->routine(&r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        for (SValue& a : args) SValue_Free(&a);
        return r;
    }
    void Do(const char* name, std::vector<SValue> args) {
        SValue r = Call(name, std::move(args));
        SValue_Free(&r);
    }
    static SValue Text(const std::string& text) {
        SValue v = SValue_Real(0);
        SValue_SetString(&v, "");
        SValue_AppendString(&v, text.data(), text.size());
        return v;
    }
    static std::string AsText(SValue v) {
        std::string s = v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
        SValue_Free(&v);
        return s;
    }
    static double AsReal(SValue v) {
        const double d = v.Kind() == VALUE_STRING ? -999 : v.real;
        SValue_Free(&v);
        return d;
    }

    wftest::TempDir tmp;
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    std::string game = tmp.MakeDir("g1/g2/game");
    wftest::ScopedCwd cwd{game};
    wftest::ConsoleRecorder log;
    std::string save;
};

TEST_F(FileBuiltins, TextFilesRoundTripThroughTheSaveAreaWithTheirLineRules) {
    EXPECT_EQ(RunReal(R"(
        f = file_text_open_write("notes/a.txt");
        file_text_write_string(f, "abc");
        file_text_writeln(f);
        file_text_write_real(f, 1.5);
        file_text_write_string(f, "def");
        file_text_close(f);
        return f;
    )"),
              1);
    EXPECT_EQ(ReadFileText(save + "notes/a.txt"), "abc\r\n1.5 def");
    EXPECT_FALSE(fs::exists(game + "/notes"));

    // read_string stops before the line end; readln takes it; eof at the end.
    EXPECT_EQ(RunText(R"(
        f = file_text_open_read("notes/a.txt");
        s = file_text_read_string(f) + "|" + string(file_text_eoln(f)) + "|";
        s += file_text_readln(f);
        n = file_text_read_real(f);
        s += "|" + string(n) + "|" + file_text_read_string(f) + "|" + file_text_read_string(f);
        s += "|" + string(file_text_eof(f));
        file_text_close(f);
        return s;
    )"),
              "abc|1|\r\n|1.50| def||1");

    // Appending to a file shipped with the game appends to a copy in the save area.
    tmp.WriteFile("g1/g2/game/shipped.txt", "ship");
    RunSource(R"(f = file_text_open_append("shipped.txt"); file_text_write_string(f, "+more"); file_text_close(f);)");
    EXPECT_EQ(ReadFileText(save + "shipped.txt"), "ship+more");
    EXPECT_EQ(ReadFileText(game + "/shipped.txt"), "ship");

    // A text opened from a string reads like a file and writes nothing.
    EXPECT_EQ(
        RunText(R"(f = file_text_open_from_string("x y"); s = file_text_readln(f); file_text_close(f); return s;)"),
        "x y");
    // Missing files, closed ids and wrong states.
    EXPECT_EQ(RunReal(R"(return file_text_open_read("nothing.txt");)"), -1);
    EXPECT_NE(log.text.find("ERROR!!! :: Failed to open file: nothing.txt"), std::string::npos);
    RunSource("file_text_close(5);");
    EXPECT_EQ(errors.LastMessage(), "");
    RunSource("file_text_close(32);");
    EXPECT_NE(errors.LastMessage().find("Trying to close text file that has not been opened."), std::string::npos);
}

TEST_F(FileBuiltins, BinaryFilesOlderFilesAndTheTableLimit) {
    EXPECT_EQ(RunReal(R"(
        f = file_bin_open("bin/data.bin", 1);
        for (i = 0; i < 5; i += 1) file_bin_write_byte(f, 250 + i);   // 254, then 255, 256 -> 0 ...
        file_bin_close(f);
        f = file_bin_open("bin/data.bin", 0);
        s = file_bin_size(f) * 1000;
        file_bin_seek(f, 3);
        s += file_bin_read_byte(f) + file_bin_position(f) * 10000000;
        file_bin_close(f);
        return s;
    )"),
              5000 + 253 + 40000000);
    EXPECT_EQ(ReadFileText(save + "bin/data.bin"), std::string("\xfa\xfb\xfc\xfd\xfe", 5));

    // Reading from a write-only file is an error and answers 0.
    EXPECT_EQ(RunReal(R"(f = file_bin_open("w.bin", 1); n = file_bin_read_byte(f); file_bin_close(f); return n;)"), 0);
    EXPECT_NE(errors.LastMessage().find("Error reading byte."), std::string::npos);

    // 31 files at once; the 32nd is refused.
    errors.Rearm();
    EXPECT_EQ(RunReal(R"(
        for (i = 1; i <= 31; i += 1) if (file_bin_open("many" + string(i), 1) != i) return -i;
        n = file_bin_open("one_more", 1);
        for (i = 1; i <= 31; i += 1) file_bin_close(i);
        return n;
    )"),
              -1);
    EXPECT_NE(errors.LastMessage().find("Cannot open another file (maximum exceeded)."), std::string::npos);

    // The older single file goes through the file areas too.
    RunSource(
        R"(file_open_write("old.txt"); file_write_string("v="); file_write_real(1.5); file_writeln(); file_close();)");
    EXPECT_EQ(ReadFileText(save + "old.txt"), "v=    1.5000\n");
    EXPECT_EQ(
        RunText(
            R"(file_open_read("old.txt"); s = file_read_string(); s += "|" + string(file_eof()); file_close(); return s;)"),
        "v=    1.5000|1");
}

TEST_F(FileBuiltins, FilesAndFoldersSearchCopyAndNames) {
    tmp.WriteFile("g1/g2/game/both.txt", "game");
    tmp.WriteFile("g1/g2/game/levels/l1.dat", "1");
    tmp.WriteFile("g1/g2/game/zz_only_game.txt", "z");
    tmp.WriteFile("data/FileGame/both.txt", "save");
    tmp.WriteFile("data/FileGame/a_only_save.txt", "s");

    // The save area first, each name once; folders only with the folder bit.
    EXPECT_EQ(RunText(R"(
        s = file_find_first("*.txt", 0);
        for (n = file_find_next(); n != ""; n = file_find_next()) s += "," + n;
        file_find_close();
        return s + "|" + file_find_next();
    )"),
              "a_only_save.txt,both.txt,zz_only_game.txt|");
    EXPECT_EQ(
        RunText(
            R"(s = file_find_first("*", 16); for (n = file_find_next(); n != ""; n = file_find_next()) s += "," + n; return s;)"),
        "a_only_save.txt,both.txt,levels,zz_only_game.txt");
    // Attribute bits other than the folder bit pick entries that have them: 2 hidden files.
    tmp.WriteFile("data/FileGame/.hidden.txt", "h");
    EXPECT_EQ(RunText(R"(s = file_find_first("*.TXT", 2); return s + "," + file_find_next();)"), ".hidden.txt,");
    fs::remove(tmp / "data/FileGame/.hidden.txt");

    // Existence in either area; only the save area changes.
    EXPECT_EQ(
        RunReal(
            R"(return file_exists("both.txt") + file_exists("zz_only_game.txt") * 10 + file_exists("none") * 100;)"),
        11);
    EXPECT_EQ(RunReal(R"(return file_delete("zz_only_game.txt");)"), 0);
    EXPECT_TRUE(fs::exists(game + "/zz_only_game.txt"));
    EXPECT_EQ(
        RunReal(R"(return file_copy("levels/l1.dat", "copies/l1.dat") + file_copy("both.txt", "copies/l1.dat") * 10;)"),
        0);
    EXPECT_EQ(ReadFileText(save + "copies/l1.dat"), "save");
    EXPECT_EQ(RunReal(R"(return file_copy("missing", "x");)"), -1);
    EXPECT_EQ(RunReal(R"(return file_rename("copies/l1.dat", "copies/l2.dat") + file_exists("copies/l1.dat") * 10;)"),
              1);
    EXPECT_EQ(
        RunReal(
            R"(return directory_create("d/e/f") + directory_exists("d/e") * 10 + directory_exists("levels") * 100;)"),
        111);
    RunSource(R"(directory_destroy("d");)");
    EXPECT_FALSE(fs::exists(save + "d"));
    // directory_destroy never leaves the save area's folders, nor removes the area itself.
    RunSource(R"(directory_destroy("levels"); directory_destroy(".");)");
    EXPECT_TRUE(fs::exists(game + "/levels/l1.dat"));
    EXPECT_TRUE(fs::exists(save + "both.txt"));
    // A link inside a destroyed folder is removed, never followed.
    tmp.WriteFile("outside/keep.txt", "k");
    fs::create_directories(save + "linked");
    fs::create_directory_symlink(tmp / "outside", save + "linked/out");
    RunSource(R"(directory_destroy("linked");)");
    EXPECT_FALSE(fs::exists(save + "linked"));
    EXPECT_TRUE(fs::exists(tmp / "outside/keep.txt"));

    struct Case {
        const char* source;
        const char* expected;
    };
    const Case names[] = {
        {R"(filename_change_ext("a.txt", ".png"))", "a.png"},
        {R"(filename_change_ext("a.txt", "png"))", "apng"},
        {R"(filename_change_ext("a", "png"))", "a.png"},
        {R"(filename_path("dir\file.txt"))", "dir\\"},
        {R"(filename_dir("dir\file.txt"))", "dir"},
        {R"(filename_name("a/b\c"))", "c"},
        {R"(filename_name("a\b/c"))", "b/c"},
        {R"(filename_ext("x/y.tar.gz"))", ".gz"},
        {R"(filename_drive("C:\x"))", "C:"},
        {R"(filename_dir("a_only_save.txt"))", nullptr},
    };
    for (const Case& c : names) {
        const std::string expected = c.expected != nullptr ? c.expected : save.substr(0, save.size() - 1);
        EXPECT_EQ(RunText(std::string("return ") + c.source + ";"), expected) << c.source;
    }
}

// file_attributes answers the bits of the entry the name finds, in the save
// area first: read-only 1, hidden 2, folder 16, archive 32 for every file.
TEST_F(FileBuiltins, FileAttributesAreTheBitsOfTheEntryFoundInEitherArea) {
    tmp.WriteFile("g1/g2/game/both.txt", "game");
    tmp.WriteFile("data/FileGame/both.txt", "save");
    tmp.WriteFile("g1/g2/game/locked.txt", "l");
    tmp.WriteFile("data/FileGame/.hidden", "h");
    tmp.WriteFile("g1/g2/game/levels/l1.dat", "1");
    tmp.WriteFile("g1/x", "outside");  // "../../x" from the game folder
    fs::permissions(game + "/both.txt", fs::perms::owner_read);
    fs::permissions(game + "/locked.txt", fs::perms::owner_read | fs::perms::group_read);
    const struct {
        const char* call;
        double bits;
    } table[] = {
        {R"(file_attributes("both.txt", 0))", 32},  // the save area's copy, not the read-only one
        {R"(file_attributes("locked.txt", 1))", 33},
        {R"(file_attributes(".hidden", 0))", 34},
        {R"(file_attributes("levels", 16))", 16},
        {R"(file_attributes("levels/l1.dat", 0))", 32},
        {R"(file_attributes("missing.txt", 0))", 0},
        {R"(file_attributes("../../x", 0))", 0},
        {R"(file_attributes("", 0))", 0},
        {R"(file_attributes(3, 0))", 0},
    };
    for (const auto& row : table) EXPECT_EQ(RunReal(std::string("return ") + row.call + ";"), row.bits) << row.call;
    fs::permissions(game + "/both.txt", fs::perms::owner_all);
    fs::permissions(game + "/locked.txt", fs::perms::owner_all);
}

// Every file builtin refuses names that lead out of the file areas: they act
// as a failed open, and nothing outside the areas is read, listed, changed
// or created.
TEST_F(FileBuiltins, TraversalNamesAreRefusedByEveryFileBuiltin) {
    const std::string decoy = "[s]\r\nk=\"leak\"\r\n";
    tmp.WriteFile("g1/x", decoy);     // "../../x" from the game folder
    tmp.WriteFile("g1/g2/x", decoy);  // "a/../../x"
    tmp.WriteFile("data/FileGame/inside.txt", "in");
    tmp.WriteFile("data/FileGame/good.zip", Capture("python3 -c \"import zipfile,io,sys; b=io.BytesIO(); "
                                                    "z=zipfile.ZipFile(b,'w'); z.writestr('e.txt','e'); z.close(); "
                                                    "sys.stdout.buffer.write(b.getvalue())\""));
    const std::string withNul("inside.txt\0../../x", 18);
    const std::vector<std::string> names = {"../../x", "/etc/passwd", "a/../../x", "..\\..\\x", withNul};
    const auto outside = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
            if (e.path().string().rfind(tmp / "data", 0) != 0 && e.path().string().rfind(game, 0) != 0)
                found.push_back(e.path().string());
        return found;
    };
    const std::vector<std::string> before = outside();
    const auto real = [](double d) { return SValue_Real(d); };

    for (const std::string& name : names) {
        SCOPED_TRACE(name.size() == withNul.size() ? std::string("name with NUL") : name);
        for (int mode : {0, 1, 2}) EXPECT_EQ(AsReal(Call("file_bin_open", {Text(name), real(mode)})), -1);
        EXPECT_EQ(AsReal(Call("file_text_open_read", {Text(name)})), -1);
        EXPECT_EQ(AsReal(Call("file_text_open_write", {Text(name)})), -1);
        EXPECT_EQ(AsReal(Call("file_text_open_append", {Text(name)})), -1);
        Do("file_open_write", {Text(name)});
        Do("file_write_string", {Text("pwned")});
        Do("file_close", {});
        Do("file_open_append", {Text(name)});
        Do("file_write_string", {Text("pwned")});
        Do("file_close", {});
        Do("file_open_read", {Text(name)});
        EXPECT_EQ(AsText(Call("file_read_string", {})), "");
        Do("file_close", {});
        EXPECT_EQ(AsReal(Call("file_exists", {Text(name)})), 0);
        EXPECT_EQ(AsReal(Call("file_delete", {Text(name)})), 0);
        EXPECT_EQ(AsReal(Call("file_rename", {Text(name), Text("r.txt")})), 0);
        EXPECT_EQ(AsReal(Call("file_rename", {Text("inside.txt"), Text(name)})), 0);
        EXPECT_EQ(AsReal(Call("file_copy", {Text(name), Text("c.txt")})), -1);
        EXPECT_EQ(AsReal(Call("file_copy", {Text("inside.txt"), Text(name)})), -1);
        EXPECT_EQ(AsReal(Call("directory_create", {Text(name + "d")})), 0);
        Do("directory_destroy", {Text(name)});
        EXPECT_EQ(AsText(Call("file_find_first", {Text(name), real(0)})), "");
        Do("ini_open", {Text(name)});
        EXPECT_EQ(AsText(Call("ini_read_string", {Text("s"), Text("k"), Text("default")})), "default");
        Do("ini_write_string", {Text("s"), Text("k"), Text("pwned")});
        Do("ini_close", {});
        EXPECT_EQ(AsReal(Call("zip_unzip", {Text(name), Text("unz")})), 0);
        Do("zip_unzip", {Text("good.zip"), Text(name)});
        const SValue m = Call("ds_map_create", {});
        Do("ds_map_secure_save", {real(m.real), Text(name)});
        EXPECT_EQ(AsReal(Call("ds_map_secure_load", {Text(name)})), -1);
    }
    EXPECT_EQ(ReadFileText(tmp / "g1/x"), decoy);
    EXPECT_EQ(ReadFileText(tmp / "g1/g2/x"), decoy);
    EXPECT_EQ(ReadFileText(save + "inside.txt"), "in");
    EXPECT_EQ(outside(), before);
}

TEST_F(FileBuiltins, IniDocumentsAndTheRegistry) {
    RunSource(R"(
        ini_open("cfg/settings.ini");
        ini_write_string("video", "mode", "full screen");
        ini_write_real("video", "scale", 0.5);
        ini_close();
    )");
    EXPECT_EQ(ReadFileText(save + "cfg/settings.ini"), "[video]\r\nscale=\"0.500000\"\r\nmode=\"full screen\"\r\n");
    EXPECT_EQ(RunText(R"(
        ini_open("cfg/settings.ini");
        s = ini_read_string("video", "mode", "") + "|" + string(ini_read_real("video", "scale", 9));
        s += "|" + ini_read_string("video", "missing", 2.7) + "|" + string(ini_key_exists("video", "mode"));
        s += string(ini_section_exists("audio"));
        ini_key_delete("video", "mode");
        s += string(ini_key_exists("video", "mode"));
        ini_close();
        return s;
    )"),
              "full screen|0.50|2|100");
    // A document from a string is never written; a real with a comma reads its integer part.
    EXPECT_EQ(
        RunText(
            R"(ini_open_from_string("[a]" + chr(10) + "b=1,5"); ini_write_string("a", "c", "d"); return string(ini_read_real("a", "b", 0)) + ini_close();)"),
        "1[a]\r\nc=\"d\"\r\nb=\"1,5\"\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1);  // cfg/ only
    EXPECT_EQ(RunText(R"(return ini_close();)"), "");
    EXPECT_EQ(RunReal(R"(return ini_read_real("a", "b", 4);)"), 4);
    EXPECT_NE(errors.LastMessage().find("Trying to read from undefined INI file"), std::string::npos);

    EXPECT_EQ(RunText(R"(
        registry_write_string("One", "1"); registry_write_string("two", "2"); registry_write_real("three", 3);
        registry_write_string("ONE", "uno");
        return registry_read_string("one") + registry_read_string("TWO") + string(registry_read_real("Three"))
             + string(registry_exists("four")) + string(registry_exists_ext("k", "one")) + registry_read_string_ext("k", "one");
    )"),
              "uno2300");
}

TEST_F(FileBuiltins, WhatIsStillOpenIsWrittenWhenTheGameEnds) {
    RunSource(R"(
        f = file_text_open_write("progress.txt"); file_text_write_string(f, "level 3");
        b = file_bin_open("progress.bin", 1); file_bin_write_byte(b, 7);
        ini_open("progress.ini"); ini_write_string("p", "level", "3");
    )");
    EXPECT_FALSE(fs::exists(save + "progress.txt"));
    LoadSave_FlushOpenFiles();  // the exit hook: written, still open
    EXPECT_EQ(ReadFileText(save + "progress.ini"), "[p]\r\nlevel=\"3\"\r\n");
    LoadSave_CloseAllFiles();  // the game's end
    EXPECT_EQ(ReadFileText(save + "progress.txt"), "level 3");
    EXPECT_EQ(ReadFileText(save + "progress.bin"), "\x07");
    EXPECT_EQ(LoadSave_OpenFileCount(), 0);
    EXPECT_EQ(RunText("return ini_close();"), "");  // the document is gone
}

// json_decode then json_encode agrees with Python's reading of the same text
// (members that are null are left out; null list elements become 0).
TEST_F(FileBuiltins, JsonRoundTripMatchesPython) {
    const std::string json =
        R"({"name": "h\u00e9llo \"q\"", "n": 3, "pi": 3.25, "neg": -0.5, "t": true, "f": false, "nothing": null,)"
        R"( "list": [1, "two", null, [3, [4]], {"k": "v", "z": null}], "map": {"inner": {"deep": [true]}}, "empty": {}, "none": []})";
    tmp.WriteFile("in.json", json);
    tmp.WriteFile("data/FileGame/in.json", json);
    const std::string encoded = RunText(R"(
        f = file_text_open_read("in.json"); t = file_text_readln(f); file_text_close(f);
        m = json_decode(t); s = json_encode(m); ds_map_destroy(m); return s;
    )");
    tmp.WriteFile("out.json", encoded);
    const std::string script =
        "import json,sys\n"
        "def clean(v):\n"
        "  if isinstance(v, dict): return {k: clean(x) for k, x in v.items() if x is not None}\n"
        "  if isinstance(v, list): return [0 if x is None else clean(x) for x in v]\n"
        "  if isinstance(v, bool): return 1 if v else 0\n"
        "  return v\n"
        "a = clean(json.load(open(sys.argv[1])))\n"
        "b = json.load(open(sys.argv[2]))\n"
        "print('same' if a == b else 'differ: %r != %r' % (a, b))\n";
    tmp.WriteFile("cmp.py", script);
    EXPECT_EQ(Capture("python3 " + (tmp / "cmp.py") + " " + (tmp / "in.json") + " " + (tmp / "out.json")), "same\n")
        << encoded;
}

TEST_F(FileBuiltins, JsonDecodeWrapsTextThatIsNotJsonWithoutParsingIt) {
    struct Case {
        const char* source;
        const char* expected;  // the map's "default", or null for -1
    };
    const Case cases[] = {
        {R"(json_decode("hello"))", "hello"},
        {R"(json_decode('{not json}'))", "{not json}"},  // retried whole as a string
        {R"(json_decode(3.14159))", "3.14"},
        {R"(json_decode('{"a":}'))", nullptr},    // damaged JSON: the retry fails too
        {R"(json_decode('say "hi"'))", nullptr},  // a double quote inside plain text
        {R"(json_decode('  hi", "x": "injected  '))", nullptr},
        {R"(json_decode('a", "default": "b'))", nullptr},  // a member of its own cannot replace the text
        {R"(json_decode('back\nslash'))", nullptr},        // an escape changes the text: not exactly it
        {R"(json_decode('[1], "x": [2]'))", nullptr},      // brackets cannot add members either
    };
    for (const Case& c : cases) {
        if (c.expected == nullptr) {
            EXPECT_EQ(RunReal(std::string("return ") + c.source + ";"), -1) << c.source;
            continue;
        }
        EXPECT_EQ(RunText(std::string("m = ") + c.source +
                          "; return ds_map_find_value(m, \"default\") + string(ds_map_size(m));"),
                  std::string(c.expected) + "1")
            << c.source;
    }
    EXPECT_EQ(
        RunReal(
            R"(m = json_decode("[1, 2, 3]"); l = ds_map_find_value(m, "default"); return ds_list_size(l) * 10 + ds_list_find_value(l, 2);)"),
        33);
    // Encoding: 64-bit integers are null, undefined an empty object, real keys truncated.
    EXPECT_EQ(RunText(R"(m = ds_map_create(); ds_map_add(m, 2.7, "x"); return json_encode(m) + json_encode(99);)"),
              R"({ "2": "x" })");
    const int32_t id = DS_Map_Create();
    DS_Map_AddInt64(id, "big", 5);
    SValue key = SValue_Real(0);
    SValue_SetString(&key, "u");
    const SValue undefined = SValue_Undefined();
    DS_GetMap(id)->Add(&key, &undefined);
    SValue_Free(&key);
    char* text = Json_EncodeMapId(id);
    const std::string encoded = text;
    MEM_FREE(text);
    EXPECT_NE(encoded.find(R"("big": null)"), std::string::npos) << encoded;
    EXPECT_NE(encoded.find(R"("u": { })"), std::string::npos) << encoded;
}

// JSON has no words for NaN or infinity, and a map that holds itself has no
// end: both are written as null, so the text stays JSON and the encoder ends.
TEST_F(FileBuiltins, JsonEncodeWritesNullForWhatJsonCannotHold) {
    const int32_t numbers = DS_Map_Create();
    DS_Map_AddReal(numbers, "nan", std::nan(""));
    DS_Map_AddReal(numbers, "inf", HUGE_VAL);
    DS_Map_AddReal(numbers, "one", 1);
    char* text = Json_EncodeMapId(numbers);
    const std::string encoded = text;
    MEM_FREE(text);
    EXPECT_NE(encoded.find(R"("nan": null)"), std::string::npos) << encoded;
    EXPECT_NE(encoded.find(R"("inf": null)"), std::string::npos) << encoded;
    EXPECT_EQ(encoded.find(": nan"), std::string::npos) << encoded;
    EXPECT_EQ(encoded.find(": inf"), std::string::npos) << encoded;

    const int32_t self = DS_Map_Create();
    DS_Map_AddMap(self, "self", self);
    text = Json_EncodeMapId(self);
    const std::string nested = text;
    MEM_FREE(text);
    EXPECT_NE(nested.find("null"), std::string::npos);
    // Unmark the loop before the pools are emptied, so the map is freed once.
    DS_Map_AddReal(self, "self", 0);
}

TEST_F(FileBuiltins, SecureMapsLoadOnlyOnTheMachineThatSavedThem) {
    EXPECT_EQ(RunText(R"(
        m = ds_map_create(); ds_map_add(m, "gold", 12); l = ds_list_create(); ds_list_add(l, "sword");
        ds_map_add_list(m, "items", l);
        ds_map_secure_save(m, "save.dat");
        n = ds_map_secure_load("save.dat");
        return string(ds_map_find_value(n, "gold")) + ds_list_find_value(ds_map_find_value(n, "items"), 0);
    )"),
              "12sword");
    std::string file = ReadFileText(save + "save.dat");
    ASSERT_GT(file.size(), 80u);
    char header[81];
    SecureMap_MakeHeader(header);
    EXPECT_EQ(file.substr(0, 80), header);
    file[5] = file[5] == '0' ? '1' : '0';
    tmp.WriteFile("data/FileGame/edited.dat", file);
    tmp.WriteFile("g1/g2/game/shipped.dat", ReadFileText(save + "save.dat"));
    EXPECT_EQ(RunReal(R"(return ds_map_secure_load("edited.dat") * 10 + ds_map_secure_load("shipped.dat");)"), -11);
    EXPECT_EQ(RunReal(R"(ds_map_secure_save(77, "none.dat"); return ds_map_size(ds_map_secure_load("none.dat"));)"), 0);
}

TEST_F(FileBuiltins, ZipArchivesUnpackIntoTheSaveAreaAndHostileEntriesAreContained) {
    const std::string make =
        "import zipfile,sys\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('pack/', '')\n"
        "z.writestr('pack/a.txt', 'alpha')\n"
        "z.writestr('pack/sub/b.txt', 'beta' * 1000)\n"
        "z.close()\n"
        "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
        "for n in ['../evil.txt', '/abs_evil.txt', 'a/../../evil2.txt', 'C:/drive.txt', '..\\\\evil3.txt', 'ok.txt']:\n"
        "  z.writestr(zipfile.ZipInfo(n), 'x')\n"
        "z.writestr(zipfile.ZipInfo('bomb.bin'), b'\\0' * (4 << 20), zipfile.ZIP_DEFLATED)\n"
        "z.writestr(zipfile.ZipInfo('after.txt'), 'y')\n"
        "z.close()\n";
    tmp.WriteFile("make.py", make);
    fs::create_directories(save);
    Capture("python3 " + (tmp / "make.py") + " " + (game + "/good.zip") + " " + (save + "bad.zip"));
    ASSERT_TRUE(fs::exists(game + "/good.zip"));

    EXPECT_EQ(RunReal(R"(return zip_unzip("good.zip", "out");)"), 3);
    EXPECT_EQ(ReadFileText(save + "out/pack/a.txt"), "alpha");
    EXPECT_EQ(ReadFileText(save + "out/pack/sub/b.txt").size(), 4000u);

    const uint64_t limit = Zip_SetSizeLimit(1 << 20);
    EXPECT_EQ(RunReal(R"(return zip_unzip("bad.zip", "bad");)"), 8);
    Zip_SetSizeLimit(limit);
    EXPECT_EQ(ReadFileText(save + "bad/ok.txt"), "x");
    EXPECT_FALSE(fs::exists(save + "bad/bomb.bin"));   // stopped at the limit, the part removed
    EXPECT_FALSE(fs::exists(save + "bad/after.txt"));  // and nothing after it
    for (const char* evil : {"evil.txt", "abs_evil.txt", "evil2.txt", "drive.txt", "evil3.txt"}) {
        EXPECT_FALSE(fs::exists(save + evil)) << evil;
        EXPECT_FALSE(fs::exists(tmp / (std::string("data/") + evil))) << evil;
    }
    EXPECT_FALSE(fs::exists("/abs_evil.txt"));
    EXPECT_NE(log.text.find("passes the size limit"), std::string::npos);

    // good.zip holds 3 entries: at a limit of 3 it unpacks, below it nothing is written.
    for (const uint64_t entries : {2, 3}) {
        SCOPED_TRACE(entries);
        const uint64_t previous = Zip_SetEntryLimit(entries);
        EXPECT_EQ(RunReal(R"(return zip_unzip("good.zip", "counted");)"), entries == 3 ? 3 : 0);
        Zip_SetEntryLimit(previous);
        EXPECT_EQ(fs::exists(save + "counted/pack/a.txt"), entries == 3);
    }
    EXPECT_NE(log.text.find("good.zip holds 3 entries, more than the 2 one archive may hold; nothing extracted"),
              std::string::npos)
        << log.text;
    // At the limit a game starts with: one entry more than it is refused at once.
    tmp.WriteFile("many.py",
                  "import zipfile,sys\n"
                  "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                  "for i in range(10001): z.writestr('m/%d' % i, 'x')\n"
                  "z.close()\n");
    Capture("python3 " + (tmp / "many.py") + " " + (save + "many.zip"));
    ASSERT_TRUE(fs::exists(save + "many.zip"));
    EXPECT_EQ(RunReal(R"(return zip_unzip("many.zip", "many");)"), 0);
    EXPECT_FALSE(fs::exists(save + "many"));
    EXPECT_NE(log.text.find("many.zip holds 10001 entries, more than the 10000"), std::string::npos);

    EXPECT_EQ(AsReal(Call("zip_unzip", {Text("good.zip")})), 0);
    EXPECT_NE(errors.LastMessage().find("Wrong number of arguments"), std::string::npos);
    RunSource(R"(zip_unzip(1, "x");)");
    EXPECT_NE(errors.LastMessage().find("Wrong type of arguments to zip_unzip()"), std::string::npos);
}

// Unpacking an archive of many small entries into one folder reads that
// folder's entries once (for dead writers' temporaries), not once per entry
// written: the work grows with the entry count, not with its square.
TEST_F(FileBuiltins, ZipOfManyEntriesListsItsFolderOnce) {
    tmp.WriteFile("entries.py",
                  "import zipfile,sys\n"
                  "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                  "for i in range(int(sys.argv[2])): z.writestr('e%d' % i, 'x')\n"
                  "z.close()\n");
    fs::create_directories(save);
    auto entriesRead = [&](int entries) {
        const std::string name = "e" + std::to_string(entries);
        Capture("python3 " + (tmp / "entries.py") + " " + (save + name + ".zip") + " " + std::to_string(entries));
        const uint64_t before = LoadSave_TemporarySweeps().EntriesRead();
        EXPECT_EQ(RunReal("return zip_unzip(\"" + name + ".zip\", \"" + name + "\");"), entries);
        EXPECT_EQ(ReadFileText(save + name + "/e" + std::to_string(entries - 1)), "x");
        return LoadSave_TemporarySweeps().EntriesRead() - before;
    };
    const uint64_t small = entriesRead(100);
    const uint64_t large = entriesRead(800);
    EXPECT_LE(large, small + 8) << "the folder read for every entry";
}

// Asking for names a folder does not hold and listing files take work in
// proportion to the entries: eight times as many take about eight times the
// work (at most twelve times, where work per entry that grows with the
// entries would take 64); an archive's entries read the folder's names a
// bounded number of times (its time is mostly the one sync of the file
// system, which other programs' writes make vary).
// Every entry lands whole under its name, with no new file left beside;
// two entries whose names differ in letter case only land on one file, the
// later one's bytes, as when each is written before the next is mapped.
TEST_F(FileBuiltins, UnpackingAndNameLookUpsGrowWithTheEntries) {
    tmp.WriteFile("entries.py",
                  "import zipfile,sys\n"
                  "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                  "for i in range(int(sys.argv[2])): z.writestr('Entry%d' % i, 'x%d' % i)\n"
                  "z.writestr('Same.txt', 'first')\n"
                  "z.writestr('same.txt', 'second')\n"
                  "z.close()\n");
    fs::create_directories(save);
    constexpr int kSmall = 100, kLarge = 800;
    for (const int entries : {kSmall, kLarge}) {
        const std::string name = "z" + std::to_string(entries);
        Capture("python3 " + (tmp / "entries.py") + " " + (save + name + ".zip") + " " + std::to_string(entries));
    }
    int unpacked = 0;
    std::map<int, std::string> folders;  // the first folder of each size
    auto unpack = [&](int entries) {
        const std::string name = "z" + std::to_string(entries);
        const std::string folder = name + "_" + std::to_string(unpacked++);
        folders.emplace(entries, folder);
        EXPECT_EQ(RunReal("return zip_unzip(\"" + name + ".zip\", \"" + folder + "\");"), entries + 2);
        return folder;
    };
    const uint64_t before = LoadSave_FolderNames().EntriesRead();
    unpack(kSmall);
    const uint64_t small = LoadSave_FolderNames().EntriesRead() - before;
    const std::string last = save + unpack(kLarge);
    const uint64_t large = LoadSave_FolderNames().EntriesRead() - before - small;
    EXPECT_LE(large, 10 * small + 16) << small << " then " << large;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(last)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, size_t(kLarge) + 1) << "every entry whole under its name, no new file left beside";
    EXPECT_EQ(ReadFileText(last + "/Entry" + std::to_string(kLarge - 1)), "x" + std::to_string(kLarge - 1));
    EXPECT_EQ(ReadFileText(last + "/Same.txt"), "second");

    // Eight times the entries is at most twelve times the work, not 64.
    auto linear = [](uint64_t small, uint64_t large) { return large <= small * 12; };
    // file_exists of names a folder does not hold, in a folder of as many
    // files: the folder entries read on the way (once for the folder, not
    // once for each name).
    auto missing = [&](int entries) {
        const std::string& folder = folders.at(entries);
        LoadSave_FolderNames().Forget();
        const uint64_t before = LoadSave_FolderNames().EntriesRead();
        for (int i = 0; i < entries; ++i)
            EXPECT_EQ(AsReal(Call("file_exists", {Text(folder + "/none" + std::to_string(i))})), 0);
        return LoadSave_FolderNames().EntriesRead() - before;
    };
    const uint64_t missingSmall = missing(kSmall), missingLarge = missing(kLarge);
    EXPECT_GT(missingSmall, 0u);
    EXPECT_PRED2(linear, missingSmall, missingLarge);
    // Listing a folder's files: the names each found name was compared with.
    auto listing = [&](int entries) {
        const std::string& folder = folders.at(entries);
        const uint64_t before = File_State().found.compared;
        int found = AsText(Call("file_find_first", {Text(folder + "/*"), SValue_Real(0)})).empty() ? 0 : 1;
        while (!AsText(Call("file_find_next", {})).empty()) ++found;
        const uint64_t compared = File_State().found.compared - before;
        Do("file_find_close", {});
        EXPECT_EQ(found, entries + 1);
        return compared;
    };
    EXPECT_PRED2(linear, listing(kSmall), listing(kLarge));
}

// The names of a search are kept once each, however many there are: adding
// eight times as many names compares each with about as many kept names,
// about eight times the work (at most twelve), not 64.
TEST_F(FileBuiltins, FoundNamesAreKeptOnceInWorkThatGrowsWithThem) {
    auto add = [](int names) {
        SFoundFiles found;
        for (int i = 0; i < names; ++i) found.Add("name" + std::to_string(i));
        for (int i = 0; i < names; i += 2) found.Add("name" + std::to_string(i));
        found.Add(".");
        EXPECT_EQ(found.names.size(), size_t(names));
        return found.compared;
    };
    const uint64_t small = add(2500), large = add(20000);
    EXPECT_GT(small, 0u);
    EXPECT_LE(large, small * 12) << small << " then " << large;
}

TEST_F(FileBuiltins, ExecuteProgramPassesTheExactArgumentVectorWithoutAShell) {
    const std::string helper =
        tmp.WriteFile("helper.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
    fs::permissions(helper, fs::perms::owner_all);
    EXPECT_EQ(AsReal(Call("execute_program",
                          {Text(helper), Text("one \"two three\" 'four' $HOME;rm `x` \"a\"\"b\""), SValue_Real(1)})),
              0);
    EXPECT_EQ(ReadFileText(helper + ".out"), "[one]\n[two three]\n['four']\n[$HOME;rm]\n[`x`]\n[a\"b]\n");
    EXPECT_EQ(RunReal(R"(return execute_program("/no/such/program", "", 1);)"), -1);
    EXPECT_NE(log.text.find("Cannot execute /no/such/program"), std::string::npos);
}

TEST_F(FileBuiltins, ParametersEnvironmentAndOperatingSystemQueries) {
    SCommandLine saved = CommandLineOption();
    CommandLineOption().arguments = {"runner", "-game", "x.win"};
    EXPECT_EQ(
        RunText(
            R"(return string(parameter_count()) + parameter_string(2) + parameter_string(3) + parameter_string(-1);)"),
        "3x.win");
    CommandLineOption() = saved;

    wftest::ScopedEnv lcAll("LC_ALL", nullptr);
    wftest::ScopedEnv lcMessages("LC_MESSAGES", nullptr);
    struct Case {
        const char* lang;
        const char* language;
        const char* region;
    };
    for (const Case& c : {Case{"da_DK.UTF-8", "da", "DK"}, Case{"hsb_DE", "dsb", "DE"}, Case{"xx_YY", "--", "YY"},
                          Case{"C", "--", ""}}) {
        wftest::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(std::string(Platform_GetLanguage()) + "/" + Platform_GetRegion() +
                      RunText("return environment_get_variable(\"LANG\");"),
                  std::string(c.language) + "/" + c.region + c.lang);
    }
    EXPECT_EQ(RunText("return environment_get_variable(\"WF_SURELY_NOT_SET\");"), "");
    EXPECT_EQ(Platform_GetDpiX() + Platform_GetDpiY(), 192);
    EXPECT_GE(Platform_GetOsVersion(), 2 << 16);  // a 2.x kernel or later
    std::ifstream id("/etc/machine-id");
    std::string line;
    if (id && std::getline(id, line) && !line.empty()) EXPECT_EQ(Platform_GetMachineGuid(), line);
    SValue r = SValue_Real(-1);
    F_OsIsNetworkConnected(&r, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(r.real == 0 || r.real == 1);
    F_OsGetInfo(&r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(DS_Exists(static_cast<int32_t>(r.real), DS_TYPE_MAP), 1);
}

}  // namespace
