// The Ogg front end: four channel threads, each feeding the sources t, t+4,
// t+8, ... from Ogg Vorbis decoded with Tremor into two 64 KB buffers per
// channel; the whole-sound decoder for sounds decoded on load; the probe of a
// sound's length, rate and channels. The main thread orders a channel
// through its command byte under the thread's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CSoundAsset;

constexpr int kOggThreads = 4;

struct COggThread;
// The channel threads (source s belongs to thread s % kOggThreads), held by
// the audio system's state.
struct COggAudio {
    COggAudio();
    ~COggAudio();
    std::unique_ptr<COggThread> threads[kOggThreads];
    int32_t channelTotal = 0;
    int32_t sourceCount = 0;
};
constexpr int kOggBufferBytes = 65536;

// Sets the front end up for the sources (no thread starts yet).
void OggAudio_Setup(int32_t sourceCount);
// Orders a start on the source's channel; the channel number, or -1 when the
// sound is refused (a streamed sound whose file was not found).
int32_t OggAudio_PlaySound(int32_t source, CSoundAsset* sound, bool loop, float startSeconds);
void OggAudio_Stop(int32_t source);
void OggAudio_Seek(int32_t source, float seconds);
void OggAudio_Pause(int32_t source);
void OggAudio_Resume(int32_t source);
// Flushes the threads' log lines and retires the Ogg-played voices whose
// channels have stopped.
void OggAudio_Update();
// The channel's buffers played and start position (seconds), for the track
// position; false when the channel does not exist.
bool OggAudio_ChannelPosition(int32_t source, int32_t* buffersPlayed, float* startSeconds);
// True when the source's channel waits for nothing from its thread: it has
// no sound, its stream has ended, or both its buffers are queued, none has
// played out and the source is started (tests render against this).
bool OggAudio_ChannelSettled(int32_t source);
// Takes a destroyed stream (its voices stopped): freed at once when no
// thread can read it, else kept in Audio().retired until none can.
void OggAudio_Retire(std::unique_ptr<CSoundAsset> sound);
// Frees the retired streams no thread can read any more (each audio tick).
void OggAudio_FreeRetired();
// Stops and frees every thread (and every sync group), and the retired
// streams.
void OggAudio_Shutdown();
// Fills the sound's length, rate, channels and total samples.
void OggAudio_Probe(CSoundAsset* sound);
// Decodes the sound's whole Ogg data into 16-bit samples (any thread); false
// when it cannot be opened or holds nothing.
bool DecompressOgg(CSoundAsset* sound, std::vector<uint8_t>* out, int* channels, int* rate);

// ---- shared with the sync groups

// A Tremor decoder over a file or over memory, with the memory callbacks'
// read position.
struct SOggDecoder;
// Opens the sound's file or its bytes; null when it cannot, with the line
// (naming the sound) in error and the decoder's code in code.
SOggDecoder* OggDecoder_Open(CSoundAsset* sound, std::string* error, int* code = nullptr);
void OggDecoder_Close(SOggDecoder* decoder);
int OggDecoder_Channels(SOggDecoder* decoder);
int OggDecoder_Rate(SOggDecoder* decoder);
int64_t OggDecoder_TotalSamples(SOggDecoder* decoder);  // -1 unknown
int64_t OggDecoder_Tell(SOggDecoder* decoder);
bool OggDecoder_SeekSample(SOggDecoder* decoder, int64_t sample);
bool OggDecoder_SeekMs(SOggDecoder* decoder, int64_t ms);
// Decodes 16-bit samples into out until it holds room bytes, or the stream
// ends (looping: rewinds and goes on; a rewind that then decodes nothing
// stops). Answers the bytes decoded, or -1 on a read error (logged into err).
int64_t OggDecoder_Fill(SOggDecoder* decoder, uint8_t* out, int64_t room, bool loop, std::string* err);

// The memory callbacks over a sound's Ogg bytes (exposed for tests).
struct SOggMemory {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;
};
size_t OggMemory_Read(void* dest, size_t size, size_t count, void* source);
int OggMemory_Seek(void* source, int64_t offset, int whence);
long OggMemory_Tell(void* source);
