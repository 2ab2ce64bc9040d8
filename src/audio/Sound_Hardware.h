// The back end of the older sound system: WAV samples in OpenAL buffers, each
// playable on four sources at once, a master volume, volume fades run once
// per frame, and music (MP3, and MIDI through the MP3 of the same base name)
// handed to the media player under aliases "MediaFile<n>". With no sound
// (-noaudio or no device) every operation returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One loaded sample; releasing it deletes its sources and buffer.
struct SSoundSample {
    ~SSoundSample();
    uint32_t buffer = 0;
    uint32_t sources[4] = {};
    int32_t nextSource = 0;
    float gain = 1.0f;
    float step = 0.0f;
    int32_t steps = 0;
};

class SoundHardware {
public:
    // Starts the back end on the current device (silent when off is set).
    void Init(bool off);
    void Quit();
    bool Off() const { return m_off; }

    // A sample from a WAV image; none (with a console line) when it cannot.
    std::unique_ptr<SSoundSample> Load(const uint8_t* bytes, size_t length);
    void Play(SSoundSample* sample, bool loop);
    void Stop(SSoundSample* sample);
    bool Playing(SSoundSample* sample);
    // Starts a fade of the sample (or, for none, of the music) to volume over
    // ms; answers the number of steps (ticks).
    int32_t SetVolume(SSoundSample* sample, float volume, int32_t ms);
    int32_t SetMusicVolume(float volume, int32_t ms);
    void SetMasterVolume(float volume) { m_master = volume; }
    float MasterVolume() const { return m_master; }
    float MusicVolume() const { return m_musicVolume; }

    void PlayMP3(const std::string& name, bool loop);
    void PlayMIDI(const std::string& name, bool loop);
    void StopMusic();
    bool PlayingMP3();
    const std::string& PlayingMusicName() const { return m_musicName; }
    int32_t MusicAlias() const { return m_alias; }

    // Once per frame: fade steps of samples (given by the slot table) and music.
    void Tick();

private:
    void PlayFile(const std::string& name, bool loop);
    void ApplyMusicVolume(float volume);
    bool MusicActive();
    void StopMusicFile();

    bool m_off = true;
    float m_master = 1.0f;
    std::string m_musicName;
    int32_t m_alias = 0;
    float m_musicVolume = 1.0f;
    float m_musicStep = 0.0f;
    int32_t m_musicSteps = 0;
};

// The file of a music name: in the game folder, else in the save area; ""
// when the name lies in neither area (a "..", or an absolute path outside).
std::string Sound_MusicPath(const std::string& name);
// Writes the pending OpenAL error, if any, as "AL Error : %08x(%d)".
void SoundHardware_CheckErrors();
// Fade steps for ms at the current room's speed (30 without a room): ms
// counted in frames of 1000 / speed whole milliseconds, at least 1 (the new
// system's count, Audio_FadeSteps).
int32_t SoundHardware_FadeSteps(int32_t ms);
