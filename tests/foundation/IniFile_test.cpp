// INI documents: parsing, lookups, changes, the written text format, and
// reading and writing named documents through the file areas.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "FileTestHelpers.h"
#include "foundation/IniFile.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

using wftest::ConsoleRecorder;
using wftest::ScopedCwd;
using wftest::ScopedEnv;
using wftest::TempDir;
namespace fs = std::filesystem;

namespace {

// Serialise hands its caller a heap block to release with MEM_FREE, so the text is copied into a
// std::string first and the block is freed here. Tests that go through this helper need no cleanup
// of their own.
std::string SerialiseText(IniFile& ini) {
    char* text = ini.Serialise();
    std::string out(text);
    MEM_FREE(text);
    return out;
}

// Goes through a nameless document, so the result depends only on the parser and the writer and no
// file area has to be set up.
std::string Reserialise(const char* text) {
    IniFile ini;
    ini.LoadFromString(text);
    return SerialiseText(ini);
}

// Sections, and keys within a section, are put at the front as they are read, so one pass turns
// a(x, y), b(z) into b(z), a(y, x) and a second pass turns it back. The input already has quoted
// values and CRLF line ends, the form the writer uses, which is why the second result can equal it
// byte for byte.
TEST(IniFile, WrittenOrderIsReversedAndRestoredOnRereading) {
    const char* file = "[a]\r\nx=\"1\"\r\ny=\"2\"\r\n[b]\r\nz=\"3\"\r\n";
    const std::string once = Reserialise(file);
    EXPECT_EQ(once, "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_EQ(Reserialise(once.c_str()), file);
    EXPECT_EQ(Reserialise(""), "");
}

// One key looked up in a small document per case.
TEST(IniFile, ParsingRules) {
    // A quoted value keeps its blanks, comment signs and even line breaks up to its closing quote,
    // and a doubled quote stands for one. Without a proper closing quote the value ends with its
    // line and loses trailing blanks: in k="typo, then j="next", the quote after j= is followed by
    // more text, so it does not close k, and both keys are read. A value that is empty or only a
    // comment leaves no key at all.
    const struct {
        const char* text;
        const char* section;
        const char* key;
        const char* value;  // null: the key does not exist
    } cases[] = {
        {"[s]\nk = v  ; note\n", "s", "k", "v"},
        {"[s]\nk\t=\tv w \t# note\n", "s", "k", "v w"},
        {"[s]\nk = 'a;b#c'  trailing\n", "s", "k", "a;b#c"},
        {"[s]\nk = \"x ; y\"\n", "s", "k", "x ; y"},
        {"[s]\nk = \"quoted  \"\n", "s", "k", "quoted  "},
        {"[s]\nk = \"open  \n", "s", "k", "open"},
        {"[s]\nk = 'it''s'\n", "s", "k", "it's"},
        {"[s]\nk = \"say \"\"hi\"\"\"\n", "s", "k", "say \"hi\""},
        {"[s]\nk = \"two\r\nlines\" \r\n", "s", "k", "two\r\nlines"},
        {"[s]\nk=\"typo\nj=\"next\"\n", "s", "j", "next"},
        {"[s]\nk=\"typo\nj=\"next\"\n", "s", "k", "typo"},
        {"[s]\na=\"x\nb=\"y\nc=q\"r\n", "s", "b", "y"},
        {"[s]\na=\"x\nb=\"y\nc=q\"r\n", "s", "c", "q\"r"},
        {"[s]\na=\"\"\"x\nb=\"\"\"y\"\n", "s", "a", "\"x"},
        {"[s]\nk = \"open\r\nnext=1\n", "s", "k", "open"},
        {"[s]\nk =\nother=1\n", "s", "k", nullptr},
        {"[s]\nk = ; comment only\n", "s", "k", nullptr},
        {"[s]\nk = # comment only\n", "s", "k", nullptr},
        {"[s]\nk=", "s", "k", nullptr},
        {"[s]\nk=last", "s", "k", "last"},
        {"[s]\nk ;=v\n", "s", "k", "v"},
        {"; comment\n[s]\nk=v\n", "s", "k", "v"},
        {"# comment\r\n[s]\r\nk=v\r\n", "s", "k", "v"},
        {"k=before\n[s]\nk=v\n", "s", "k", "v"},
        {"k=before\n[s]\n", "s", "k", nullptr},
        {"[s] k=same line\n", "s", "k", "same line"},
        {"[s]\nno equals here\nk=v\n", "s", "k", "v"},
        {"[s]\nk=1\nk=2\n", "s", "k", "2"},
        {"[with space]\nk=v\n", "with space", "k", "v"},
        {"[Case]\nKey=v\n", "case", "key", nullptr},
        {"\xEF\xBB\xBF[s]\nk=bom\n", "s", "k", "bom"},
        {"[s]\n=empty name\n", "s", "", "empty name"},
        {"[unclosed\nk=v\n", "unclosed", "k", "v"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.LoadFromString(c.text);
        // The null default tells a key that does not exist from one with an empty value, which
        // would read as "".
        const char* got = ini.ReadString(c.section, c.key, nullptr);
        if (c.value == nullptr) {
            EXPECT_EQ(got, nullptr) << c.text;
        } else {
            // An ASSERT leaves the whole test, so the cases after a missing key are not run; a
            // wrong value only marks its own case.
            ASSERT_NE(got, nullptr) << c.text;
            EXPECT_STREQ(got, c.value) << c.text;
        }
    }
}

TEST(IniFile, MalformedTextIsReadAsFarAsItGoes) {
    // These texts carry no expected content: the loop checks that loading and writing them out
    // come to an end. Several stop in the middle of a token, such as a lone bracket, an open quote
    // or two of the three bytes of a byte order mark.
    for (const char* text : {"[", "]", "=", "[]", "[s]", "[s]=", "[s]\n=", "[s]\n\"", "[s]\nk=\"", "[s]\nk='",
                             "\xEF\xBB", "\xEF\xBB\xBF", ";;;;", "[s]\nk", "[[[[", "[s]\n[t]\n[", "\n\n\r\r\t"}) {
        IniFile ini;
        ini.LoadFromString(text);
        MEM_FREE(ini.Serialise());
    }
    IniFile ini;
    // The unclosed [t takes its name up to the end of the line, the line without an equals sign is
    // skipped, and the open quote before x ends with its line, so j lands in section t.
    ini.LoadFromString("[s]\nk=1\n[t\ngarbage without equals\nj='x\n");
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "1");
    EXPECT_STREQ(ini.ReadString("t", "j", nullptr), "x");
    ini.LoadFromString(nullptr);  // no text adds nothing
    // The key from the earlier load is still there, so a null text does not clear the document
    // either.
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "1");
}

TEST(IniFile, SameSectionTwice) {
    IniFile ini;
    ini.LoadFromString("[s]\na=1\n[t]\nb=2\n[s]\nc=3\n");
    // The two [s] sections are kept apart, not merged. The lookup stops at the later one and does
    // not go on to the earlier one, where a does exist.
    EXPECT_EQ(ini.ReadString("s", "a", nullptr), nullptr) << "the later section is found";
    EXPECT_STREQ(ini.ReadString("s", "c", nullptr), "3");
    EXPECT_EQ(SerialiseText(ini), "[s]\r\nc=\"3\"\r\n[t]\r\nb=\"2\"\r\n[s]\r\na=\"1\"\r\n");
}

TEST(IniFile, ReadInt) {
    IniFile ini;
    ini.LoadFromString(
        "[n]\nletters=12abc\nneg= -7\nplus=+5\nword=abc\nhuge=99999999999\ntiny=-99999999999\n"
        "max=2147483647\nmin=-2147483648\nspaced=\" 42\"\nfrac=3.9\n");
    // Blanks and a sign may lead, and digits count up to the first other character, so 12abc gives
    // 12 and 3.9 gives 3. Numbers beyond the int range stop at INT_MAX or INT_MIN. A key whose
    // text has no number gives 0; the default of -1 is for a missing key.
    const struct {
        const char* key;
        int value;
    } cases[] = {
        {"letters", 12},  {"neg", -7},      {"plus", 5},    {"word", 0}, {"huge", INT_MAX}, {"tiny", INT_MIN},
        {"max", INT_MAX}, {"min", INT_MIN}, {"spaced", 42}, {"frac", 3}, {"missing", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadInt("n", c.key, -1), c.value) << c.key;
    EXPECT_EQ(ini.ReadInt("nosection", "letters", 9), 9);
}

TEST(IniFile, ChangingADocument) {
    IniFile ini;
    ini.LoadFromString("[a]\nx=1\n");
    EXPECT_FALSE(ini.IsDirty());
    // A null section or key is refused before anything is touched, so the document must still
    // count as unchanged below.
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("a", nullptr, "v"));
    EXPECT_FALSE(ini.IsDirty());

    EXPECT_TRUE(ini.WriteString("a", "x", "changed"));
    // A null value is stored as an empty string: the key then exists, and ReadString returns ""
    // for it instead of the default.
    EXPECT_TRUE(ini.WriteString("a", "y", nullptr));
    EXPECT_TRUE(ini.WriteString("new", "k", "v"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_STREQ(ini.ReadString("a", "y", "default"), "");
    // The rewritten x keeps its place, while the new key y and the new section go in front of the
    // older ones.
    EXPECT_EQ(SerialiseText(ini), "[new]\r\nk=\"v\"\r\n[a]\r\ny=\"\"\r\nx=\"changed\"\r\n");

    // A second document is needed here because ini is already dirty and could not show that a
    // failed delete leaves the flag alone.
    IniFile clean;
    clean.LoadFromString("[a]\nx=1\n");
    EXPECT_FALSE(clean.DeleteKey("a", "missing"));
    EXPECT_FALSE(clean.DeleteKey("missing", "x"));
    EXPECT_FALSE(clean.DeleteSection("missing"));
    EXPECT_FALSE(clean.IsDirty()) << "deleting nothing changes nothing";
    EXPECT_TRUE(ini.DeleteKey("a", "x"));
    EXPECT_EQ(ini.FindKey("a", "x"), nullptr);
    EXPECT_TRUE(ini.DeleteSection("new"));
    EXPECT_EQ(ini.FindSection("new"), nullptr);
    EXPECT_EQ(SerialiseText(ini), "[a]\r\ny=\"\"\r\n");
}

// A document of many keys, or of many sections, costs the same work per
// write, read and delete as a small one: the lookups compare a bounded number
// of entries whatever the document holds.
TEST(IniFile, EachLookupCostsTheSameAtAnySize) {
    // Returns the lookup steps for n names. Each name becomes a key in the one section "keys" and
    // also a section of its own, so the key list and the section list both grow with n.
    auto work = [](int n) {
        IniFile ini;
        for (int i = 0; i < n; ++i) {
            const std::string name = "k" + std::to_string(i);
            ini.WriteString("keys", name.c_str(), "1");
            ini.WriteString(("s" + name).c_str(), "k", "1");
        }
        for (int i = 0; i < n; ++i) {
            const std::string name = "k" + std::to_string(i);
            EXPECT_NE(ini.FindKey("keys", name.c_str()), nullptr);
            // Misses are measured too: without an index, a name that is not there would cost a
            // walk over the whole list.
            EXPECT_EQ(ini.FindKey("keys", (name + "x").c_str()), nullptr);
            EXPECT_NE(ini.FindSection(("s" + name).c_str()), nullptr);
        }
        for (int i = 0; i < n; ++i) {  // the oldest first: the far end of each list
            const std::string name = "k" + std::to_string(i);
            EXPECT_TRUE(ini.DeleteKey("keys", name.c_str()));
            EXPECT_TRUE(ini.DeleteSection(("s" + name).c_str()));
        }
        // Deleting the last key does not remove its section, so the bare header is still written.
        EXPECT_EQ(SerialiseText(ini), "[keys]\r\n");
        return ini.LookupSteps();
    };
    const uint64_t small = work(500);
    const uint64_t large = work(4000);
    // 4000 names are 8 times 500, so steady lookups cost about 8 times the steps, and the factor 2
    // leaves slack. Walking the lists would cost about 64 times as much and break the limit of 16.
    EXPECT_LE(large, small * 8 * 2) << small << " steps for 500 keys";
}

// Names that stand twice: the one met last in the file (or written last) is
// found; deleting it brings back the earlier one, in keys and sections alike.
TEST(IniFile, DeletingANameThatStandsTwiceUncoversTheEarlierOne) {
    IniFile ini;
    ini.LoadFromString("[s]\nk=1\nj=0\nk=2\n[t]\na=1\n[s]\nk=3\n");
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "3");
    // Removes only the later [s], the one holding k=3. The earlier one comes back into view with
    // its own two k entries, of which the later, 2, is found first.
    EXPECT_TRUE(ini.DeleteSection("s"));
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "2");
    EXPECT_TRUE(ini.DeleteKey("s", "k"));
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "1");
    // Overwrites the uncovered k=1 in place and adds no second entry, which is why one DeleteKey
    // further down removes k for good and the next returns false.
    EXPECT_TRUE(ini.WriteString("s", "k", "4"));
    EXPECT_TRUE(ini.DeleteKey("s", "j"));
    EXPECT_EQ(SerialiseText(ini), "[t]\r\na=\"1\"\r\n[s]\r\nk=\"4\"\r\n");
    EXPECT_TRUE(ini.DeleteKey("s", "k"));
    EXPECT_FALSE(ini.DeleteKey("s", "k"));
    // The section outlived its last key, so this delete still succeeds and only the repeat fails.
    EXPECT_TRUE(ini.DeleteSection("s"));
    EXPECT_FALSE(ini.DeleteSection("s"));
    EXPECT_EQ(ini.FindSection("s"), nullptr);
    EXPECT_TRUE(ini.WriteString("s", "k", "5"));
    EXPECT_EQ(SerialiseText(ini), "[s]\r\nk=\"5\"\r\n[t]\r\na=\"1\"\r\n");
}

// Whatever a game writes reads back the same after the file is written and
// parsed again.
TEST(IniFile, OddValuesAndNamesSurviveRoundTrip) {
    // Section names may hold =, ;, #, [ and blanks at either end, since they run up to the closing
    // bracket. Keys may hold comment signs and brackets in the middle, and may be empty.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"s", "k", "say \"hi\""},
        {"s", "k", "it's"},
        {"s", "k", "both \"kinds' of quote"},
        {"s", "k", "\"'"},
        {"s", "k", "\""},
        {"s", "k", "semi;colon#hash"},
        {"s", "k", "  padded  "},
        {"s", "k", "trailing\t "},
        {"s", "k", "line\nbreak"},
        {"s", "k", "cr\r\nlf\r\n"},
        {"s", "k", "\n"},
        {"s", "k", "\"\nx\" y"},
        {"s", "k", "[not a section]"},
        {"s", "k", ""},
        {"s", "k", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"s", "k#in;middle[x]", "v"},
        {"s", "k]", "v"},
        {"s", "", "empty key"},
        {"a=b;c#d[e", "k", "v"},
        {" leading blank", "k", "v"},
        {"[", "k", "v"},
        {"", "k", "v"},
        {"trailing ", "k", "v"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ASSERT_TRUE(ini.WriteString("first", "other", "kept")) << c.section << "/" << c.key;
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
        // New sections go to the front, so "last" is written above the odd entry and "first" below
        // it. A value that ran past its quotes would damage a neighbour, which the "kept" checks
        // would show.
        ASSERT_TRUE(ini.WriteString("last", "other", "kept")) << c.section << "/" << c.key;
        const std::string text = SerialiseText(ini);
        IniFile back;
        back.LoadFromString(text.c_str());
        const char* got = back.ReadString(c.section, c.key, nullptr);
        ASSERT_NE(got, nullptr) << text;
        EXPECT_STREQ(got, c.value) << text;
        EXPECT_STREQ(back.ReadString("first", "other", nullptr), "kept") << text;
        EXPECT_STREQ(back.ReadString("last", "other", nullptr), "kept") << text;
        // Loading text into back reversed the order once; writing back out and rereading that
        // reverses it again, so the result must match text exactly.
        EXPECT_EQ(Reserialise(SerialiseText(back).c_str()), text);  // the order comes back too
    }
}

// Names the file cannot give back are refused, with a debug line, and the
// document stays as it was.
TEST(IniFile, NamesThatCannotBeReadBackAreRefused) {
    // Each name would come back as something else: a]b would end at the bracket as a, a=b would
    // split at the equals sign, k; would lose its last character, #k would be a comment and [k
    // would open a section.
    const struct {
        const char* section;
        const char* key;
    } cases[] = {
        {"a]b", "k"}, {"a\nb", "k"}, {"a\rb", "k"}, {"s", "a=b"}, {"s", "a\nb"}, {"s", " lead"}, {"s", "\tlead"},
        {"s", "#k"},  {"s", ";k"},   {"s", "[k"},   {"s", "k "},  {"s", "k;"},   {"s", "k#"},
    };
    for (const auto& c : cases) {
        // Recorder and document are made anew for each case, so the refusal line found below
        // belongs to this name and not to an earlier one.
        ConsoleRecorder log;
        IniFile ini;
        ini.LoadFromString("[s]\nk=1\n");
        EXPECT_FALSE(ini.WriteString(c.section, c.key, "v")) << c.section << "/" << c.key;
        EXPECT_FALSE(ini.IsDirty());
        EXPECT_EQ(SerialiseText(ini), "[s]\r\nk=\"1\"\r\n");
        EXPECT_NE(log.text.find("INI write refused"), std::string::npos) << c.section << "/" << c.key;
    }
}

// Named documents read from the save area or the game folder and are written
// into the save area.
class IniFiles : public ::testing::Test {
protected:
    // Runs after the members are built, so XDG_DATA_HOME already points into the temporary folder
    // when the save area is worked out from it. The false argument picks the data folder, not the
    // configuration folder.
    void SetUp() override {
        LoadSave_Reset();
        LoadSave_SetGameDirectory((tmp / "game").c_str());
        LoadSave_SetSaveArea("IniGame", false);
        saveRoot = tmp / "data/IniGame";
    }
    // The file areas are state shared by the whole process; without the reset, the next test would
    // inherit folders of this one.
    void TearDown() override { LoadSave_Reset(); }

    // Must stay the first member: xdg and cwd take their paths from it while they are being built.
    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedCwd cwd{tmp.MakeDir("game")};
    ConsoleRecorder log;
    std::string saveRoot;
};

TEST_F(IniFiles, ReadChangeFlushAndReadBack) {
    tmp.WriteFile("game/settings.ini", "; shipped\r\n[video]\r\nwidth=640\r\nfull = 0\r\n");
    {
        IniFile ini("settings.ini", false);
        EXPECT_EQ(ini.ReadInt("video", "width", 0), 640);
        ini.WriteString("video", "width", "1280");
        ini.WriteString("audio", "volume", "0.5");
        MEM_FREE(ini.Serialise());
    }
    // Read only after the block has ended, when the document that wrote the file is gone.
    const std::string written = wftest::ReadFileText(saveRoot + "/settings.ini");
    // The file is written from the parsed entries, so the shipped comment and the spacing around =
    // are lost, and the new section stands first.
    EXPECT_EQ(written, "[audio]\r\nvolume=\"0.5\"\r\n[video]\r\nfull=\"0\"\r\nwidth=\"1280\"\r\n");
    EXPECT_EQ(wftest::ReadFileText(tmp / "game/settings.ini"), "; shipped\r\n[video]\r\nwidth=640\r\nfull = 0\r\n");

    // The save area's copy is read first from now on.
    IniFile again("settings.ini", false);
    EXPECT_EQ(again.ReadInt("video", "width", 0), 1280);
    EXPECT_STREQ(again.ReadString("audio", "volume", ""), "0.5");
}

TEST_F(IniFiles, FlushCommandWritesAtOnce) {
    IniFile ini("flush.ini", false);
    EXPECT_FALSE(fs::exists(saveRoot + "/flush.ini"));
    // The value differs from the command only in letter case, and the next line differs in the
    // key. Neither may flush, and neither may be stored as an ordinary entry.
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now");
    ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW");
    EXPECT_FALSE(fs::exists(saveRoot + "/flush.ini")) << "only the exact command flushes";
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr) << "commands are not stored";
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_TRUE(fs::exists(saveRoot + "/flush.ini")) << "even an unchanged document is written";
    EXPECT_EQ(fs::file_size(saveRoot + "/flush.ini"), 0u);

    ini.WriteString("k", "v", "1");
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/flush.ini"), "[k]\r\nv=\"1\"\r\n");
}

TEST_F(IniFiles, MissingFileGivesEmptyDocumentAndLogFlagShowsText) {
    {
        IniFile ini("missing.ini", true);
        EXPECT_EQ(ini.FirstSection(), nullptr);
        EXPECT_STREQ(ini.GetFileName(), "missing.ini");
        // The log flag is set, but with no file found there is no text to show.
        EXPECT_EQ(log.text.find("file contents"), std::string::npos);
        MEM_FREE(ini.Serialise());
        EXPECT_FALSE(fs::exists(saveRoot + "/missing.ini")) << "an unchanged document is not written";
    }
    tmp.WriteFile("game/shown.ini", "[a]\nb=c\n");
    log.Clear();
    IniFile shown("shown.ini", true);
    // The log holds the text as it was read, LF line ends included, with one more newline after
    // it.
    EXPECT_NE(log.text.find("shown.ini file contents: [a]\nb=c\n\n"), std::string::npos) << log.text;

    // A document from a text has no name and is never written.
    IniFile fromText;
    fromText.LoadFromString("[a]\nb=c\n");
    fromText.WriteString("a", "b", "d");
    MEM_FREE(fromText.Serialise());
    // Not even the save folder has been made: neither reading nor writing out an unchanged or
    // nameless document creates it.
    EXPECT_FALSE(fs::exists(saveRoot));
}

TEST_F(IniFiles, ReadBeforeTheSaveAreaIsKnown) {
    tmp.WriteFile("game/options.ini", "[Config]\nDebug=1\n");
    // A null game name takes away the save area that SetUp chose. The log is cleared afterwards so
    // that only lines from opening the document count.
    LoadSave_SetSaveArea(nullptr, false);
    log.Clear();
    IniFile ini((tmp / "game/options.ini").c_str(), false);
    EXPECT_EQ(ini.ReadInt("Config", "Debug", 0), 1);
    EXPECT_EQ(log.text, "") << "no refusal logged for the save area that does not exist yet";
}

TEST_F(IniFiles, RefusedNameIsNeitherReadNorWritten) {
    tmp.WriteFile("outside.ini", "[a]\nb=c\n");
    // The current folder is game, so this name leads to the file just written beside it. The file
    // exists, which means the empty document comes from the refusal and not from a missing file.
    IniFile ini("../outside.ini", false);
    EXPECT_EQ(ini.FindKey("a", "b"), nullptr);
    // The change is accepted in memory, so the document is dirty when it is written out, and only
    // the refused name keeps the outside file as it was.
    ini.WriteString("a", "b", "changed");
    MEM_FREE(ini.Serialise());
    EXPECT_EQ(wftest::ReadFileText(tmp / "outside.ini"), "[a]\nb=c\n");
}

}  // namespace
