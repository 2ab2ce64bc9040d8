// The command line: its tokens, the switches, and which settings a later
// pass keeps.
#include <gtest/gtest.h>

#include "foundation/Run_CommandLine.h"
#include "support/Restore.h"

namespace {

TEST(CommandLine, SplittingTokens) {
    struct SCase {
        const char* text;
        std::vector<std::string> tokens;
    };
    const SCase cases[] = {
        {"runner -game \"my game.win\"", {"runner", "-game", "my game.win"}},
        {"  a\t\tb\r\nc  ", {"a", "b", "c"}},
        {"x\"y z\"w", {"xy zw"}},          // a quote toggles quoting inside a token
        {"\"\" end", {"", "end"}},         // an empty quoted token stays
        {"caf\xc3\xa9", {"caf\xc3\xa9"}},  // bytes of 128 and above are token bytes
        {"", {}},
    };
    for (const SCase& c : cases) EXPECT_EQ(Main_SplitCommandLine(c.text), c.tokens) << c.text;
    EXPECT_TRUE(Main_SplitCommandLine(nullptr).empty());
}

TEST(CommandLine, Switches) {
    Restore<SCommandLine> saved(CommandLineOption());
    CommandLineOption() = SCommandLine{};
    const std::vector<std::string> tokens = {"runner",        "-debug",    "-game",       "g.win",
                                             "-headless",     "-output",   "out.log",     "-debugoutput",
                                             "dbg.log",       "-unknown",  "-steam",      "-oldexec",
                                             "-trace",        "-exit",     "back.win",    "-record",
                                             "rec.bin",       "-playback", "play.bin",    "-profiledump",
                                             "prof.txt",      "5",         "-audiodebug", "-noaudio",
                                             "-ext",          "-software", "-intel",      "-vanillaGFX",
                                             "-networkdebug", "-dir",      "-noerrors",   "wfplayer://launch/args/"};
    Main_ParseCommandLine(tokens);
    const SCommandLine& cl = CommandLineOption();
    EXPECT_EQ(cl.arguments, tokens);  // every token, switches and values too
    EXPECT_EQ(cl.game, "g.win");
    EXPECT_EQ(cl.output, "out.log");
    EXPECT_EQ(cl.debugOutput, "dbg.log");
    EXPECT_EQ(cl.exitGame, "back.win");
    EXPECT_EQ(cl.recordFile, "play.bin");  // -record and -playback share one name: the later wins
    EXPECT_TRUE(cl.record && cl.playback);
    EXPECT_EQ(cl.profileDump, "prof.txt");
    EXPECT_EQ(cl.profilePeriod, 5);
    EXPECT_EQ(cl.debugOverlay, 2 | 0x10);
    EXPECT_EQ(cl.dir, "-noerrors");  // -dir takes the next token, whatever it is
    EXPECT_FALSE(cl.noErrors);
    EXPECT_EQ(cl.playerLaunchArgs, "launch/args");
    EXPECT_TRUE(cl.debug && cl.headless && cl.steam && cl.oldExec && cl.trace && cl.noAudio && cl.externalCallsOff &&
                cl.software && cl.intel && cl.vanillaGFX && cl.networkDebug);
}

TEST(CommandLine, DebugOnlyBeforeAGameIsNamed) {
    Restore<SCommandLine> saved(CommandLineOption());
    CommandLineOption() = SCommandLine{};
    Main_ParseCommandLine({"runner", "-game", "g.win", "-debug"});
    EXPECT_FALSE(CommandLineOption().debug);
    EXPECT_EQ(CommandLineOption().debugOverlay, 0);

    // data.win beside the executable counts as a named game.
    CommandLineOption() = SCommandLine{};
    CommandLineOption().game = "/exe/data.win";
    Main_ParseCommandLine({"runner", "-debug"});
    EXPECT_FALSE(CommandLineOption().debug);

    CommandLineOption() = SCommandLine{};
    Main_ParseCommandLine({"runner", "-debug", "-game", "g.win"});
    EXPECT_TRUE(CommandLineOption().debug);
}

TEST(CommandLine, ValueAtTheEndIsEmptyAndOtherTokensOnlyStay) {
    Restore<SCommandLine> saved(CommandLineOption());
    for (const char* last : {"-game", "-output", "-debugoutput", "-exit", "-record", "-profiledump"}) {
        CommandLineOption() = SCommandLine{};
        CommandLineOption().output = "before";
        Main_ParseCommandLine({"runner", "stray", last});
        const SCommandLine& cl = CommandLineOption();
        EXPECT_EQ(cl.arguments.size(), 3u) << last;
        EXPECT_TRUE(cl.game.empty() && cl.exitGame.empty() && cl.recordFile.empty() && cl.profileDump.empty()) << last;
        EXPECT_EQ(cl.output, std::string(last) == "-output" ? "" : "before") << last;
    }
    CommandLineOption() = SCommandLine{};
    Main_ParseCommandLine({"runner", "wfplayer:plain/"});
    EXPECT_EQ(CommandLineOption().playerLaunchArgs, "plain");
}

// A later pass keeps -trace, -headless, the log files and the others that are
// never cleared; -debug, -record, -playback, -noaudio, -inawindow, -oldexec,
// -ext and the overlay flags must be repeated.
TEST(CommandLine, WhatALaterPassKeeps) {
    Restore<SCommandLine> saved(CommandLineOption());
    CommandLineOption() = SCommandLine{};
    Main_ParseCommandLine({"runner", "-debug", "-trace", "-headless", "-output", "o.log", "-debugoutput", "d.log",
                           "-record", "r.bin", "-noaudio", "-inawindow", "-oldexec", "-ext", "-audiodebug", "-steam",
                           "-noerrors", "-game", "a.win"});
    CommandLineOption().game.clear();  // the end of a pass frees the game's name
    Main_ParseCommandLine({"runner", "-game", "b.win"});
    const SCommandLine& cl = CommandLineOption();
    EXPECT_TRUE(cl.trace && cl.headless && cl.steam && cl.noErrors);
    EXPECT_EQ(cl.output, "o.log");
    EXPECT_EQ(cl.debugOutput, "d.log");
    EXPECT_FALSE(cl.debug || cl.record || cl.noAudio || cl.inAWindow || cl.oldExec || cl.externalCallsOff);
    EXPECT_EQ(cl.debugOverlay, 0);
    EXPECT_EQ(cl.game, "b.win");
    EXPECT_EQ(cl.arguments, (std::vector<std::string>{"runner", "-game", "b.win"}));
}

}  // namespace
