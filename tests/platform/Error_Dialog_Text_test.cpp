// The error box's text: lines wrapped at blanks to a number of characters,
// and a report fitted to a screen so that the box, which sizes itself to
// its longest line and does not scroll, stays on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/Window_ErrorDialog.h"

namespace {

int Characters(const std::string& s) {
    return int(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(ErrorDialogText, LinesWrapAtBlanksWithinTheColumns) {
    struct SCase {
        const char* name;
        std::string text;
        int columns;
        std::vector<std::string> lines;
    };
    const SCase cases[] = {
        {"short lines stay", "ab cd\nef", 10, {"ab cd", "ef"}},
        {"a break at the last blank that fits", "one two three four", 9, {"one two", "three", "four"}},
        {"a word longer than a line is cut", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
        {"blanks at a break go", "aaa    bbb", 5, {"aaa", "bbb"}},
        {"a line of blanks wider than the columns", "      x", 3, {"   ", "x"}},
        {"indentation of a line stays", "  at line 3", 20, {"  at line 3"}},
        {"empty lines stay", "a\n\nb", 3, {"a", "", "b"}},
        {"a character of several bytes counts once",
         "\xC3\xA9\xC3\xA9\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC",
         3,
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xE2\x82\xAC\xE2\x82\xAC"}},
        {"exactly the columns", "abcd efgh", 4, {"abcd", "efgh"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorDialog_WrapLines(c.text, c.columns), c.lines);
    }
}

// A report with a line far wider than a 1,024-pixel screen, and more lines
// than fit down one of 768: the fitted text is as wide and as tall as the
// screen takes, keeps every word of the lines it shows, and says how many
// lines are left out.
TEST(ErrorDialogText, AReportFitsTheScreen) {
    std::string longLine;
    for (int i = 0; i < 40; ++i) longLine += "word" + std::to_string(i) + " ";
    std::string report = "ERROR in\naction number 1\n" + longLine + "\n" + std::string(92, '#') + "\n";
    for (int i = 0; i < 40; ++i) report += "called from line " + std::to_string(i) + "\n";
    struct SScreen {
        int w, h;
    };
    for (const SScreen screen : {SScreen{1024, 768}, SScreen{800, 600}, SScreen{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        const std::string fitted = ErrorDialog_FitText(report, screen.w, screen.h);
        const std::vector<std::string> lines = ErrorDialog_WrapLines(fitted, 1 << 20);
        int widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, Characters(line));
        EXPECT_LE(widest * kErrorDialogMaxCharWidth + kErrorDialogFrameWidth, screen.w) << fitted;
        EXPECT_LE(int(lines.size()) * kErrorDialogLineHeight + kErrorDialogFrameHeight, screen.h) << fitted;
        EXPECT_NE(fitted.find("word0 word1"), std::string::npos) << fitted;
        if (fitted.find("called from line 39") == std::string::npos)
            EXPECT_NE(lines.back().find("more lines (Copy takes the whole report)"), std::string::npos) << fitted;
    }
    // On a screen that takes it all, the report is shown as it is.
    EXPECT_EQ(ErrorDialog_FitText("a\nb c", 1920, 1080), "a\nb c");
}

}  // namespace
