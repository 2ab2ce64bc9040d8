#include "audio/Audio_Install.h"

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Main.h"
#include "audio/Sound_Resources.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "platform/audio/Audio_Device.h"
#include "script/Code_ResourceFinders.h"
#include "world/run/Run_State.h"
#include "world/services/Audio_Services.h"

namespace {

// The sound chunks go to the sound system the game's option chooses.
bool ReadSOND(CDataView& view, const SChunk& chunk) {
    // The option chunk stands before the sounds.
    Audio().newAudio = Options().NewAudio();
    return Audio().newAudio ? Audio_Load(view, chunk) : Sound_Init(view, chunk);
}

bool ReadAUDO(CDataView& view, const SChunk& chunk) {
    if (Audio().newAudio)
        Audio_WAVs(view.Base(), view.Size(), chunk.offset, 0);
    else
        Wave_Init(view.Base(), view.Size(), chunk.offset);
    return true;
}

bool ReadAGRP(CDataView& view, const SChunk& chunk) { return !Options().NewAudio() || AudioGroup_Load(view, chunk); }

void ResetSounds() {
    Audio_ResetAll();
    Sound_Reset();
}

// The sounds' step of game preparation: the device and the older system's
// back end, the new system's sources and listener, then the sounds of group
// 0 and the older system's preloaded sounds.
bool PrepareSounds() {
    Audio().newAudio = Options().NewAudio();
    Sound_InitHardware(CommandLineOption().noAudio);
    Audio_PrepareSounds();
    Sound_Prepare();
    return true;
}

class CAudioServices : public IAudioServices {
public:
    void Tick() override { Sound_Tick(); }
    // At the game's end: every sound stops, the older system's samples and
    // music are released, the channel threads end and the device closes (a
    // game that follows opens it again). A restart runs the same game again
    // without preparing its sounds anew: there the sounds only stop.
    void StopAll() override {
        Sound_StopAll();
        Audio_StopAll(true);
        if (Game().newRoom == ROOM_CHANGE_RESTART) return;
        Sound_Quit();
        Audio_Shutdown();
        AudioDevice_Close();
    }
};

}  // namespace

IAudioServices* Audio_RunServices() {
    SAudioState& state = Audio();
    if (!state.runServices) state.runServices = std::make_unique<CAudioServices>();
    return state.runServices.get();
}

void Audio_Install() {
    GameData_SetChunkReader(ChunkId("SOND"), ReadSOND);
    GameData_SetChunkReader(ChunkId("AUDO"), ReadAUDO);
    GameData_SetChunkReader(ChunkId("AGRP"), ReadAGRP);
    GameData_SetReset(RESET_SOUNDS, ResetSounds);
    GameData_SetPrepare(PREPARE_SOUNDS, PrepareSounds);
    Code_Constant_SetResourceFinder(CODE_RESOURCE_AUDIO, [](const char* n) { return Audio_Find(n); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SOUND, [](const char* n) { return Sound_Find(n); });
    g_AudioServices.Install(Audio_RunServices());
    Sound_InstallServices();
}
