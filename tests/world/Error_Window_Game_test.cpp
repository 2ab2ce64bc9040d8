// A fatal error the player can see: where no message box can be shown (here
// the off-screen window of the tests), the report is drawn in the game
// window itself with the built-in font and the dialog's Abort button, and the
// process ends after the answer with the error's exit status (-1 after a
// fatal error of the virtual machine). The tests' variable
// WF_TEST_ERROR_ANSWER answers the page and writes what it showed.
#include <gtest/gtest.h>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

// The page's colours as the PNG file holds them (0xRRGGBB).
constexpr uint32_t kBackground = 0x102040, kTitleBar = 0x103080, kInk = 0xFFFFFF, kButtonEdge = 0x80A0C0;

struct SPage {
    SDecodedImage image{};
    uint32_t At(int x, int y) const { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)] & 0xFFFFFFu; }
    // The pixels of colour c in the rectangle.
    int Count(int x0, int y0, int x1, int y1, uint32_t c) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) == c ? 1 : 0;
        return n;
    }
};

TEST(ErrorWindowGame, FatalErrorShowsTheReportInTheWindowThenEndsWithMinusOne) {
    TempDir dir;
    EnvGuard answer("WF_TEST_ERROR_ANSWER", "abort:report.png");
    RunGameInBothForms(dir, "fatal_room", 3, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 255) << run.Form() << "\n" << run.result.output;  // -1 as the parent sees it
        EXPECT_NE(run.log.find("FATAL ERROR"), std::string::npos) << run.Form();
        SPage page;
        ASSERT_TRUE(ReadDumpedFrame(dir, "report.png", &page.image)) << "no page drawn (" << run.Form() << ")";
        ASSERT_EQ(page.image.width, 320);
        ASSERT_EQ(page.image.height, 240);
        EXPECT_EQ(page.At(2, 2), kTitleBar) << run.Form();
        EXPECT_EQ(page.At(2, 237), kBackground) << run.Form();
        // "Code Error" in the title bar, the report's lines below it.
        EXPECT_GT(page.Count(8, 5, 68, 15, kInk), 40) << run.Form();
        EXPECT_GT(page.Count(8, 28, 312, 120, kInk), 300) << run.Form();
        // Abort, Copy and Clear along the bottom; no Ignore for a fatal error.
        const int top = 240 - 8 - 20;
        const struct {
            int x;
            bool shown;
            const char* what;
        } buttons[] = {{312 - 3 * 72 + 8 - 72, false, "no Ignore"},
                       {312 - 3 * 72 + 8, true, "Abort"},
                       {312 - 2 * 72 + 8, true, "Copy"},
                       {312 - 72 + 8, true, "Clear"}};
        for (const auto& b : buttons) {
            EXPECT_EQ(page.At(b.x, top + 10) == kButtonEdge, b.shown) << b.what << " (" << run.Form() << ")";
            EXPECT_EQ(page.Count(b.x + 2, top + 2, b.x + 62, top + 18, kInk) > 20, b.shown)
                << b.what << " (" << run.Form() << ")";
        }
        MemoryManager::Free(page.image.pixels);
        std::filesystem::remove_all(dir.File("save"));
    });
}

// A non-fatal error (a builtin given a wrong argument) offers Ignore as well:
// Ignore goes on with the game, which ends normally; Abort ends it as a
// fatal error would.
TEST(ErrorWindowGame, NonFatalErrorOffersIgnoreWhichGoesOn) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("error_ignore"), dir.File("ignore.win"), false), "");
    for (const bool ignore : {true, false}) {
        EnvGuard answer("WF_TEST_ERROR_ANSWER", ignore ? "ignore:report.png" : "abort:report.png");
        std::filesystem::remove_all(dir.File("save"));
        const RunResult r = RunRunner(dir, {"-game", dir.File("ignore.win"), "-output", dir.File("out.txt")});
        EXPECT_EQ(r.exitCode, ignore ? 0 : 255) << ignore << "\n" << r.output;
        EXPECT_NE(ReadText(dir.File("out.txt")).find("Illegal argument type"), std::string::npos) << ignore;
        SPage page;
        ASSERT_TRUE(ReadDumpedFrame(dir, "report.png", &page.image)) << "no page drawn";
        const int top = 240 - 8 - 20;
        // Abort, Ignore, Copy and Clear from the left.
        for (const int x : {32, 104, 176, 248}) {
            EXPECT_EQ(page.At(x, top + 10), kButtonEdge) << "a button at " << x;
            EXPECT_GT(page.Count(x + 2, top + 2, x + 62, top + 18, kInk), 20) << "a label at " << x;
        }
        MemoryManager::Free(page.image.pixels);
    }
}

// Without the tests' answer an off-screen window shows nobody a page: the
// run ends at once as before, the report only in the log.
TEST(ErrorWindowGame, OffscreenWindowWithoutAnAnswerEndsAtOnce) {
    TempDir dir;
    EnvGuard answer("WF_TEST_ERROR_ANSWER", nullptr);
    ASSERT_EQ(Pack(GameProject("fatal_room"), dir.File("fatal.win"), false), "");
    const RunResult r = RunRunner(dir, {"-game", dir.File("fatal.win")});
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_NE(r.output.find("ERROR!!! :: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FATAL ERROR"), std::string::npos) << r.output;
    SDecodedImage image{};
    EXPECT_FALSE(ReadDumpedFrame(dir, "report.png", &image));
}

}  // namespace
