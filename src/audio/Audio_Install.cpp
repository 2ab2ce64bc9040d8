#include "audio/Audio_Install.h"

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "platform/audio/Audio_Device.h"
#include "script/Code_ResourceFinders.h"
#include "world/Audio_Services.h"

namespace {

bool ReadSOND(CDataView& view, const SChunk& chunk) {
    // The option chunk stands before the sounds.
    Audio().newAudio = Options().NewAudio();
    return Audio_Load(view, chunk);
}

bool ReadAUDO(CDataView& view, const SChunk& chunk) {
    Audio_WAVs(view.Base(), view.Size(), chunk.offset, 0);
    return true;
}

// The sounds' step of game preparation: the device, the sources and the
// listener, then the sounds of group 0.
bool PrepareSounds() {
    Audio().newAudio = Options().NewAudio();
    Audio_Init(CommandLineOption().noAudio);
    Audio_PrepareSounds();
    return true;
}

class CAudioServices : public IAudioServices {
public:
    void Tick() override { Audio_Tick(); }
    // At the game's end: every voice stops, the channel threads end and the
    // device closes (a game that follows opens it again).
    void StopAll() override {
        Audio_StopAll(true);
        Audio_Shutdown();
        AudioDevice_Close();
    }
};
CAudioServices g_audioServices;

}  // namespace

void Audio_Install() {
    GameData_SetChunkReader(ChunkId("SOND"), ReadSOND);
    GameData_SetChunkReader(ChunkId("AUDO"), ReadAUDO);
    GameData_SetChunkReader(ChunkId("AGRP"), AudioGroup_Load);
    GameData_SetReset(RESET_SOUNDS, Audio_ResetAll);
    GameData_SetPrepare(PREPARE_SOUNDS, PrepareSounds);
    Code_Constant_SetResourceFinder(CODE_RESOURCE_AUDIO, [](const char* n) { return Audio_Find(n); });
    g_AudioServices.Install(&g_audioServices);
}
