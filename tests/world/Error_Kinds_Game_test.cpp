// Which mistakes of a running game are fatal and which it survives, as
// docs/reference/language.md ("Errors") lists them: every mistake of the
// code's own operations ends the game with exit code -1; a builtin's
// complaint about its arguments lets it go on, unless the game's option
// errors_fatal is on. Each case is a game of one Create event whose code
// makes the mistake and then writes "went on" (made of two texts, so that the
// report's copy of the line does not hold it).
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

struct SMistake {
    const char* what;
    const char* code;
    const char* options;  // the project's "options" object
    bool fatal;
};

const SMistake kMistakes[] = {
    {"adding a text and a number", "s = \"a\"; x = s + 1;", "{}", true},
    {"multiplying a text", "s = \"abc\"; x = s * 2;", "{}", true},
    {"negating a text", "s = \"a\"; x = -s;", "{}", true},
    {"comparing a text with a number", "s = \"a\"; if (s < 1) x = 1;", "{}", true},
    {"a switch of a text over number cases", "s = \"a\"; switch (s) { case 1: x = 1; break; }", "{}", true},
    {"reading a missing instance's variable", "inst = 100999; x = inst.hp;", "{}", true},
    {"setting a missing instance's variable", "inst = 100999; inst.hp = 3;", "{}", true},
    {"an index below 0", "a[-1] = 0;", "{}", true},
    {"indexing a number", "s = 3; x = s[2];", "{}", true},
    {"dividing by zero", "y = 0; x = 1 / y;", "{}", true},
    {"calling a missing script", "script_execute(9999);", "{}", true},
    {"reading an unset variable, its errors on", "x = never_set + 1;", "{\"uninitialised_errors\": true}", true},
    {"a builtin's wrong kind of argument", "network_send_packet(\"not a socket\", 0, 0);", "{}", false},
    {"a missing data structure", "ds_list_add(12345, 1);", "{}", false},
    {"a builtin's index out of range", "x = string_copy(\"abc\", 10, 1);", "{}", false},
    {"a builtin's complaint under errors_fatal", "network_send_packet(\"not a socket\", 0, 0);",
     "{\"errors_fatal\": true}", true},
    {"with over an instance that does not exist", "with (100999) { hp = 1; }", "{}", false},
    {"reading an unset variable", "x = never_set + 1;", "{}", false},
};

// The project's text, with the code as a JSON string.
std::string Project(const SMistake& m) {
    std::string code;
    for (const char* p = m.code; *p != '\0'; ++p) code += *p == '"' ? std::string("\\\"") : std::string(1, *p);
    return std::string("{\"name\": \"Mistake\", \"window\": {\"width\": 32, \"height\": 32}, \"options\": ") +
           m.options + ", \"objects\": [{\"name\": \"obj_mistake\", \"events\": [{\"type\": \"create\", \"code\": \"" +
           code +
           " show_debug_message(\\\"went\\\" + \\\" on\\\");\"}]}], \"rooms\": [{\"name\": \"rm_only\", "
           "\"instances\": " +
           "[{\"x\": 0, \"y\": 0, \"object\": \"obj_mistake\"}]}]}";
}

TEST(ErrorKindsGame, TheCodesOwnMistakesAreFatalABuiltinsComplaintsAreNot) {
    for (const SMistake& m : kMistakes) {
        SCOPED_TRACE(m.what);
        TempDir dir;
        fs::create_directories(dir.File("project"));
        WriteText(dir.File("project/project.json"), Project(m));
        ASSERT_EQ(Pack(dir.File("project"), dir.File("game.win"), false), "");
        const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-output", dir.File("out.txt")});
        const std::string log = ReadText(dir.File("out.txt"));
        EXPECT_EQ(r.exitCode, m.fatal ? 255 : 0) << log;  // -1 as the parent sees it
        // A fatal error of the code stops it at once; a builtin's complaint
        // under errors_fatal ends the game once the builtin has returned.
        const bool wentOn = log.find("went on") != std::string::npos;
        EXPECT_EQ(wentOn, !m.fatal || std::string(m.options).find("errors_fatal") != std::string::npos) << log;
    }
}

}  // namespace
