// The audio views of the debug overlay: the selection word they set and the
// rows the sources view draws, recorded through a canvas of our own.
#include <cstring>

#include "Audio_TestSupport.h"
#include "audio/Audio_DebugViews.h"
#include "foundation/Run_CommandLine.h"
#include "support/Restore.h"

using namespace audiotest;

namespace {

struct SDrawn {
    std::vector<std::string> texts;
    std::vector<float> ys;
    int rects = 0;
};
SDrawn* g_drawn = nullptr;

void RecordText(float, float y, uint32_t, uint32_t, const char* text) {
    g_drawn->texts.push_back(text);
    g_drawn->ys.push_back(y);
}
void RecordRect(float, float, float, float, uint32_t) { ++g_drawn->rects; }
int Width(const char* text) { return 8 * int(std::strlen(text)); }

class AudioDebugViews : public LoopbackFixture {
protected:
    SDrawn Draw(void (*view)(const SAudioDebugCanvas&)) {
        SDrawn drawn;
        Restore<SDrawn*> into(g_drawn, &drawn);
        view(SAudioDebugCanvas{RecordText, RecordRect, Width});
        return drawn;
    }
};

TEST_F(AudioDebugViews, TheViewsReplaceTheWholeSelection) {
    Restore<int> word(CommandLineOption().debugOverlay, 2);  // the frame-rate view
    Restore<int32_t> group(Audio().debugSyncGroup);
    Audio_ShowDebug(true);
    EXPECT_EQ(CommandLineOption().debugOverlay, 0x10);
    Audio_ShowSyncDebug(3);
    EXPECT_EQ(CommandLineOption().debugOverlay, 0x20);
    EXPECT_EQ(Audio().debugSyncGroup, 3);
    Audio_ShowSyncDebug(-1);
    EXPECT_EQ(CommandLineOption().debugOverlay, 0);
    Audio_ShowDebug(false);
    EXPECT_EQ(CommandLineOption().debugOverlay, 0);
    // A group that does not exist draws nothing.
    Audio_ShowSyncDebug(5);
    EXPECT_TRUE(Draw(Audio_DrawSyncDebug).texts.empty());
}

TEST_F(AudioDebugViews, TheSourcesViewDrawsOneRowPerPlayingSource) {
    EXPECT_TRUE(Draw(Audio_DrawDebug).texts.empty()) << "nothing plays, nothing is drawn";
    const int32_t snd = AddSound(MakeTone(dir, "tone.wav", "wav", 1, 0.5, 440, 8000), 0);
    const int32_t voice = Audio_PlaySimpleSound(snd, 1, 1);
    const CAudioVoice* v = Audio_FindVoice(voice);
    ASSERT_NE(v, nullptr);
    const SDrawn drawn = Draw(Audio_DrawDebug);
    // name, buffer, processed, queued, gain, offset, then the one box's label
    ASSERT_EQ(drawn.texts.size(), 7u);
    EXPECT_EQ(drawn.texts[0], std::to_string(Audio().sources[size_t(v->sourceIndex)]));
    EXPECT_EQ(drawn.texts[3], "1");
    EXPECT_EQ(drawn.texts[4], "65536") << "gain 1 as 16.16";
    EXPECT_EQ(drawn.texts[5], "00000000");
    for (const float y : drawn.ys) EXPECT_EQ(y, 100);
    EXPECT_EQ(drawn.rects, 2) << "one box and its marker";
}

}  // namespace
