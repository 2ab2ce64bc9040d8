// The platform-service builtins: URLs through a fake xdg-open (one argument,
// no shell, refused texts), the fixed answers of absent services, and the
// argument checks that report instead of answering.
#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "builtins/Math_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"

namespace {

// Calls the service builtins by name and checks three channels: the returned value, the script
// errors and the console text. URL tests put a recording script in front of the real opener on
// PATH and read back what it was given. Reading NewErrors also empties it, so each check sees just
// the errors raised since the one before, and an empty answer at the end proves the calls in
// between were quiet.
class ServiceBuiltins : public MathBuiltins {
protected:
    ServiceBuiltins() { Zarn_RegisterFunctions(); }
};

TEST_F(ServiceBuiltins, UrlsGoToXdgOpenAsOneArgument) {
    wftest::TempDir tmp;
    const std::string log = tmp / "argv.txt";
    // The script logs its argument count before the first argument, so a line starting with "1|"
    // proves that the text was not split.
    const std::string fake =
        tmp.WriteFile("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log + "'\n");
    // Without the execute bit the fake could not be started.
    chmod(fake.c_str(), 0755);
    // The fake's directory goes first so that it is found before an installed opener; the rest of
    // PATH stays usable.
    const std::string path = tmp.path() + "/bin:" + std::getenv("PATH");
    wftest::ScopedEnv pathEnv("PATH", path.c_str());
    wftest::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").c_str());
    LoadSave_Reset();
    LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
    LoadSave_SetSaveArea("UrlGame", false);
    tmp.WriteFile("game/manual.html", "<p>");

    // A shell would split this at the space and the semicolon and run the part in brackets. It has
    // to arrive unchanged.
    EXPECT_EQ(Real("url_open", {"https://example.com/a b;$(x)"}), 0);
    EXPECT_EQ(Real("url_open_ext", {"mailto:someone@example.com", "_blank"}), 0);
    EXPECT_EQ(Real("url_open", {"manual.html"}), 0);
    EXPECT_EQ(NewErrors(), "");
    // Refused: an option-like start, control characters, no file, file URLs.
    EXPECT_EQ(Real("url_open", {"-x:y"}), 1);
    EXPECT_EQ(Real("url_open", {"http://a\nb"}), 1);
    EXPECT_EQ(Real("url_open", {"nowhere.html"}), 1);
    EXPECT_NE(NewErrors().find("Protocol missing from URL."), std::string::npos);
    EXPECT_EQ(Real("url_open", {"FILE:/etc/passwd"}), 1);
    EXPECT_NE(NewErrors().find("file URI protocol not support."), std::string::npos);
    // The answer 0 alone does not mean that something was opened: a number instead of text also
    // gives 0, with an error.
    EXPECT_EQ(Real("url_open", {3.0}), 0);
    EXPECT_NE(NewErrors().find("Illegal argument type"), std::string::npos);
    EXPECT_EQ(Text("url_get_domain", {""}), "localhost");

    // The openers run on their own: wait for three lines, in any order.
    auto lines = [&] {
        const std::string t = wftest::ReadFileText(log);
        return std::count(t.begin(), t.end(), '\n');
    };
    // Waits at most 300 * 10 ms, about three seconds, and stops as soon as three lines are there.
    for (int i = 0; i < 300 && lines() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string got = wftest::ReadFileText(log);
    for (const std::string& line :
         {std::string("1|https://example.com/a b;$(x)\n"), std::string("1|mailto:someone@example.com\n"),
          "1|file:/" + tmp.path() + "/game/manual.html\n"})
        EXPECT_NE(got.find(line), std::string::npos) << got;
    // Exactly three lines, so none of the refused texts has reached the opener by now.
    EXPECT_EQ(lines(), 3) << got;
    LoadSave_Reset();
}

TEST_F(ServiceBuiltins, AbsentServicesAnswerInAFixedWay) {
    EXPECT_EQ(Text("facebook_status", {}), "IDLE");
    EXPECT_EQ(Real("facebook_request_read_permissions", {"x"}), -1);
    EXPECT_EQ(Real("xboxone_get_user_count", {1, 2, 3}), -1);
    EXPECT_EQ(Text("mirevaultLoad", {"a"}), "");
    EXPECT_EQ(Real("achievement_available", {}), 0);
    EXPECT_EQ(Real("display_get_dpi_x", {}), 96);
    EXPECT_EQ(Real("Zarn_GetDevice", {}), -1);
    EXPECT_EQ(Text("extension_stubfunc_string", {}), "");
    EXPECT_EQ(NewErrors(), "");

    // Each message is searched for as part of the error text, so the wording around it may differ.
    const struct {
        const char* name;
        std::initializer_list<Value> args;
        const char* message;
    } reports[] = {
        {"achievement_post", {"name"}, "Illegal argument count"},
        {"achievement_post", {1.0, 2.0}, "Illegal argument type"},
        {"ads_move", {0.0, 0.0, 5.0}, "Illegal advertising slot number"},
        {"Zarn_DisableAds", {}, "Illegal argument count"},
        {"shop_leave_rating", {"a", "b", "c", 4.0}, "Illegal argument type"},
        {"analytics_event_ext", {"ev", 1.0, 2.0}, "malformed analytics parameter must be string, number pair"},
        {"immersion_play_effect", {}, "Too few arguments to immersion_play()"},
        {"get_timer", {1.0}, "Illegal argument count"},
    };
    for (const auto& r : reports) {
        Call(r.name, r.args);
        EXPECT_NE(NewErrors().find(r.message), std::string::npos) << r.name;
    }
    // A name and three further arguments: one pair, the last ignored.
    Call("analytics_event_ext", {"ev", "k", 1.0, "odd"});
    // Slot 4 is still accepted where slot 5 was reported above, so 4 is the highest slot.
    Call("ads_move", {0.0, 0.0, 4.0});
    EXPECT_EQ(NewErrors(), "");
}

// These builtins write to the console, for a wrong argument as well. The recorder is cleared in
// between because the whole text is compared.
TEST_F(ServiceBuiltins, TilesPrintTheirLines) {
    wftest::ConsoleRecorder console;
    Call("winphone_tile_count", {"x"});
    EXPECT_EQ(console.text, "incorrect arguments to winphone_tile_count( count )\n");
    console.Clear();
    Call("winphone_tile_count", {3.0});
    EXPECT_EQ(console.text, "Windows Phone functionality not supported on this platform\n");
}

}  // namespace
