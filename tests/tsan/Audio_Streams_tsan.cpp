// The Ogg channel threads and the game thread's destroyed streams under the
// thread sanitizer: streams are played on the channels (on OpenAL Soft's
// null output), stopped and destroyed at every point of a start, and each
// record is freed as soon as no channel thread can read it. The rest of the
// audio system is replaced by the stand-ins below. Exit code 0 when all is
// well; the sanitizer fails the run on any race or freed read it finds.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Sync.h"
#include "foundation/LoadSave.h"
#include "platform/audio/Audio_Device.h"
#include "world/services/Audio_Services.h"

// ---- stand-ins for the parts of the audio system not under test
struct CAudioGroup {};
struct COggSyncGroup {};
SAudioGroups::SAudioGroups() = default;
SAudioGroups::~SAudioGroups() = default;
SSyncGroups::SSyncGroups() = default;
SSyncGroups::~SSyncGroups() = default;
SAudioState::SAudioState() = default;
SAudioState::~SAudioState() = default;
CSoundAsset::~CSoundAsset() = default;
SAudioState& Audio() {
    static SAudioState state;
    return state;
}
void Audio_Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
}
int Audio_CheckError(const char*) { return AudioDevice().GetError(); }
void Audio_RetireVoice(CAudioVoice* voice) { voice->active = false; }
const char* Audio_SoundLabel(const CSoundAsset* sound) { return sound->fileName.c_str(); }
std::string Audio_FindFile(const char*, bool) { return ""; }
std::string LoadSave_MapBundlePath(const char* name) { return name; }
void SyncGroup_FlushMessages() {}
void SyncGroup_DestroyAll() {}

namespace {

constexpr int kSources = 8;

bool WaitNoneRetired() {
    for (int i = 0; i < 5000 && !Audio().retired.empty(); ++i) {
        OggAudio_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Audio().retired.empty();
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (!AudioDevice_Open()) {
        std::fprintf(stderr, "no output device: %s\n", AudioDevice_LastError().c_str());
        return 1;
    }
    // A real stream when oggenc can make one; else a missing file, which
    // the channel still reads the record to name.
    char folder[] = "/tmp/wf_tsan_streams_XXXXXX";
    const std::string dir = mkdtemp(folder);
    std::string song = dir + "/song.ogg";
    const std::string make = "command -v oggenc >/dev/null 2>&1 && head -c 88200 /dev/urandom > " + dir +
                             "/song.raw && oggenc -Q -r -C 1 -R 44100 -o " + song + " " + dir + "/song.raw";
    if (std::system(make.c_str()) != 0) song = dir + "/missing.ogg";

    SAudioState& s = Audio();
    s.sources.resize(kSources);
    AudioDevice().GenSources(kSources, s.sources.data());
    s.sourceCount = kSources;
    OggAudio_Setup(kSources);
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        auto sound = std::make_unique<CSoundAsset>();
        sound->streamed = sound->compressed = true;
        sound->fileName = sound->filePath = song;
        const int32_t source = round % kSources;
        OggAudio_PlaySound(source, sound.get(), round % 2 == 0, 0);
        if (round % 4 == 1) std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 40)));
        if (round % 4 != 3) OggAudio_Stop(source);  // else the start is taken back at the destroy
        OggAudio_Retire(std::move(sound));
        OggAudio_Update();
        if (round % 50 == 49 && !WaitNoneRetired()) ++failures;
    }
    if (!WaitNoneRetired()) ++failures;
    OggAudio_Shutdown();
    AudioDevice().DeleteSources(kSources, s.sources.data());
    AudioDevice_Close();
    std::system(("rm -rf " + dir).c_str());
    if (failures > 0) {
        std::fprintf(stderr, "%d times a destroyed stream was kept after its threads had moved on\n", failures);
        return 1;
    }
    std::puts("ok");
    return 0;
}
