// The sound mixer under the thread sanitizer: on an output device (OpenAL
// Soft's null output) the feeder thread mixes while the game thread and a
// stream thread make, play, change, query and delete sources and buffers, as
// the audio tick and the Ogg channels do. Exit code 0 when all is well; the
// sanitizer fails the run on any race it finds.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/Audio_Device.h"

namespace {

// Plays short sounds on a few sources of its own, changing their settings
// and asking their state, for the given rounds.
void Play(int rounds, int seed) {
    IAudioDevice& d = AudioDevice();
    uint32_t sources[4] = {}, buffers[4] = {};
    d.GenSources(4, sources);
    d.GenBuffers(4, buffers);
    std::vector<int16_t> pcm(441);
    for (int round = 0; round < rounds; ++round) {
        const int i = (round + seed) % 4;
        for (size_t k = 0; k < pcm.size(); ++k) pcm[k] = int16_t((k * 37 + size_t(round)) % 2000);
        d.SourceStop(sources[i]);
        d.Sourcei(sources[i], AUD_BUFFER, 0);
        d.BufferData(buffers[i], round % 2 ? AUD_FORMAT_MONO16 : AUD_FORMAT_STEREO16, pcm.data(), int(pcm.size() * 2),
                     22050 + 100 * seed);
        d.Sourcei(sources[i], AUD_BUFFER, int32_t(buffers[i]));
        d.Sourcef(sources[i], AUD_GAIN, float(round % 10) / 10);
        d.Sourcef(sources[i], AUD_PITCH, 0.5f + float(round % 3));
        d.Source3f(sources[i], AUD_POSITION, float(round % 7), 0, -1);
        d.SourcePlay(sources[i]);
        int32_t state = 0, offset = 0;
        d.GetSourcei(sources[(i + 1) % 4], AUD_SOURCE_STATE, &state);
        d.GetSourcei(sources[(i + 2) % 4], AUD_SAMPLE_OFFSET, &offset);
        if (round % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        d.GetError();
    }
    d.SourceStopv(4, sources);
    d.DeleteSources(4, sources);
    d.DeleteBuffers(4, buffers);
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    for (int open = 0; open < 2; ++open) {
        if (!AudioDevice_Open()) {
            std::fprintf(stderr, "no output device: %s\n", AudioDevice_LastError().c_str());
            return 1;
        }
        IAudioDevice& d = AudioDevice();
        d.Listenerf(AUD_GAIN, 0.5f);
        std::thread stream(Play, 2000, 1);
        Play(2000, 0);
        stream.join();
        AudioDevice_Close();
    }
    std::puts("ok");
    return 0;
}
