// Samples of the older sound system on OpenAL: loading, four-source play,
// stopping, fades and the per-frame tick.
#include "audio/Sound_Hardware.h"

#include <algorithm>

#include "audio/Audio_Main.h"
#include "audio/Audio_Wav.h"
#include "audio/Sound_Main.h"
#include "foundation/Console.h"
#include "platform/audio/Audio_Device.h"
#include "platform/mci/Mci_Device.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

namespace {

// Plays the older system's samples through OpenAL and steps their volume fades. Load turns a WAV
// image into one buffer shared by four sources, and Play uses those sources in turn. SetVolume and
// SetMusicVolume only record a step size and a count; Tick must run once per frame to carry the
// fades out and to update the media player. Init has to run first, since m_off starts true and
// makes the sample operations return at once.
bool HaveContext() { return AudioDevice().HasContext(); }

}  // namespace

SSoundSample::~SSoundSample() {
    if (!HaveContext()) return;
    for (uint32_t& s : sources) {
        if (s == 0) continue;
        AudioDevice().SourceStop(s);
        // OpenAL refuses to delete a buffer that is still attached to a source, so each source is
        // stopped and detached before the buffer goes.
        AudioDevice().Sourcei(s, AUD_BUFFER, 0);
        AudioDevice().DeleteSources(1, &s);
        s = 0;
    }
    if (buffer != 0) AudioDevice().DeleteBuffers(1, &buffer);
    buffer = 0;
    // Clears an error raised by the clean-up, so that a later check does not report it as its own.
    AudioDevice().GetError();
}

void SoundHardware_CheckErrors() {
    if (!HaveContext()) return;
    const int error = AudioDevice().GetError();
    if (error != AUD_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", unsigned(error), int(error));
}

int32_t SoundHardware_FadeSteps(int32_t ms) { return Audio_FadeSteps(ms); }

void SoundHardware::Init(bool off) {
    m_off = off || !HaveContext();
    m_master = 1.0f;
    m_musicName.clear();
    m_musicVolume = 1.0f;
    m_musicSteps = 0;
    SoundHardware_CheckErrors();
}

void SoundHardware::Quit() {
    if (!m_off) StopMusic();
    // Runs even when the back end is off; only StopMusic depends on m_off.
    Mci_CloseAll();
    m_alias = 0;
    m_off = true;
}

std::unique_ptr<SSoundSample> SoundHardware::Load(const uint8_t* bytes, size_t length) {
    if (m_off || bytes == nullptr) return nullptr;
    SWavInfo wav;
    if (!Wav_Parse(bytes, length, &wav)) {
        DebugConsole->Output("Sample load error: the data is not a WAV image this runner reads\n");
        return nullptr;
    }
    // Drops an older pending error, so that it is not blamed on this load.
    AudioDevice().GetError();
    const uint32_t buffer = Audio_MakeBuffer(wav.samples, wav.sampleBytes, wav.channels, wav.bits, wav.rate);
    if (buffer == 0) {
        DebugConsole->Output("AL error on load: no buffer for the sample\n");
        return nullptr;
    }
    auto sample = std::make_unique<SSoundSample>();
    // The sample owns the buffer from here on, so the failure return below frees it through the
    // destructor.
    sample->buffer = buffer;
    AudioDevice().GenSources(4, sample->sources);
    if (const int error = AudioDevice().GetError(); error != AUD_NO_ERROR) {
        // Keep no half-made names: the slot stays without a sample.
        DebugConsole->Output("AL error on load %08x(%d): no sources for the sample\n", unsigned(error), int(error));
        // Zeroed names are skipped by the destructor, which then deletes only the buffer.
        for (uint32_t& s : sample->sources) s = 0;
        return nullptr;
    }
    for (const uint32_t s : sample->sources) {
        AudioDevice().Sourcei(s, AUD_BUFFER, int32_t(buffer));
        // Relative to the listener and at the origin, the sample is heard without distance or
        // direction.
        AudioDevice().Sourcei(s, AUD_SOURCE_RELATIVE, AUD_TRUE);
        AudioDevice().Source3f(s, AUD_POSITION, 0, 0, 0);
    }
    SoundHardware_CheckErrors();
    return sample;
}

void SoundHardware::Play(SSoundSample* sample, bool loop) {
    if (m_off || sample == nullptr) return;
    const uint32_t source = sample->sources[sample->nextSource];
    // The sources are used in the order 0, 1, 2, 3, 0, so a fifth play restarts the source of the
    // first even if it still sounds.
    sample->nextSource = (sample->nextSource + 1) % 4;
    // SetMasterVolume only stores its value; a new master volume reaches a source here or at a
    // fade step in Tick.
    AudioDevice().Sourcef(source, AUD_GAIN, sample->gain * m_master);
    AudioDevice().Sourcei(source, AUD_LOOPING, loop ? AUD_TRUE : AUD_FALSE);
    AudioDevice().SourcePlay(source);
    SoundHardware_CheckErrors();
}

void SoundHardware::Stop(SSoundSample* sample) {
    if (m_off || sample == nullptr) return;
    AudioDevice().SourceStopv(4, sample->sources);
    SoundHardware_CheckErrors();
}

bool SoundHardware::Playing(SSoundSample* sample) {
    if (m_off || sample == nullptr) return false;
    // True while at least one of the four sources plays, so overlapping plays count as one.
    bool playing = false;
    for (const uint32_t s : sample->sources) {
        int32_t state = 0;
        AudioDevice().GetSourcei(s, AUD_SOURCE_STATE, &state);
        playing = playing || state == AUD_PLAYING;
    }
    SoundHardware_CheckErrors();
    return playing;
}

int32_t SoundHardware::SetVolume(SSoundSample* sample, float volume, int32_t ms) {
    if (m_off || sample == nullptr) return 0;
    const int32_t steps = SoundHardware_FadeSteps(ms);
    // The fade starts from the current gain and replaces one already running. From 1.0 to 0.25 in
    // 30 steps, each step is -0.025. With a single step the new volume arrives at the next Tick,
    // not at once.
    sample->step = (volume - sample->gain) / float(steps);
    sample->steps = steps;
    return steps;
}

int32_t SoundHardware::SetMusicVolume(float volume, int32_t ms) {
    if (m_off) return 0;
    const int32_t steps = SoundHardware_FadeSteps(ms);
    m_musicStep = (volume - m_musicVolume) / float(steps);
    m_musicSteps = steps;
    return steps;
}

void SoundHardware::Tick() {
    if (m_off) return;
    Audio_CheckError("SoundHardware::Tick");
    for (int32_t id = 0; id < SoundSlot_Count(); ++id) {
        SSoundSlot* slot = SoundSlot_Get(id);
        SSoundSample* s = slot != nullptr && slot->inUse ? slot->sample.get() : nullptr;
        // Slots that are unused, hold no sample or have no fade running are passed over.
        if (s == nullptr || s->steps <= 0) continue;
        s->gain = std::clamp(s->gain + s->step, 0.0f, 1.0f);
        --s->steps;
        for (const uint32_t source : s->sources) {
            int32_t state = 0;
            AudioDevice().GetSourcei(source, AUD_SOURCE_STATE, &state);
            // Idle sources need no update, because Play sets their gain from s->gain, which moves
            // on even while nothing sounds.
            if (state == AUD_PLAYING) AudioDevice().Sourcef(source, AUD_GAIN, s->gain * m_master);
        }
    }
    if (m_musicSteps > 0) {
        --m_musicSteps;
        m_musicVolume += m_musicStep;  // not clamped
        ApplyMusicVolume(m_musicVolume);
    }
    // Needed every frame, whether or not a music fade is running.
    Mci_Update();
    SoundHardware_CheckErrors();
}
