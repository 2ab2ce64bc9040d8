// The Ogg channel record, shared by the channel threads and the sync groups.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Audio_Ogg.h"

struct CSoundAsset;

enum EOggCommand : uint8_t {
    OGG_CMD_START = 0x01,
    OGG_CMD_LOOP = 0x02,
    OGG_CMD_PAUSED = 0x04,
    OGG_CMD_STOP = 0x08,
    OGG_CMD_SEEK = 0x10,
};

enum EOggPlayState { OGG_IDLE = 0, OGG_PLAYING = 1, OGG_LOOPING = 2, OGG_ENDING = 3 };

struct SOggChannel {
    // The thread's own.
    SOggDecoder* decoder = nullptr;
    int channels = 1, rate = 0;
    std::vector<uint8_t> memory;  // two halves of kOggBufferBytes
    int half = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    int32_t sourceIndex = -1;
    CSoundAsset* sound = nullptr;
    std::atomic<int32_t> playState{OGG_IDLE};  // read by the main thread for OggAudio_ChannelSettled
    int32_t startMs = 0;
    float lastGain = 1;
    int64_t totalSamples = 0;
    // Under the owner's lock.
    bool active = false;
    uint8_t command = 0;
    bool acting = false;  // the thread took a command and has not yet acted on it
    CSoundAsset* pendingSound = nullptr;
    // Read by the main thread without the lock (track position).
    std::atomic<int32_t> buffersPlayed{0};
    std::atomic<float> pendingPosition{0};
};

// The log text of a thread: appended under its lock, written out by the main
// thread.
struct SOggMessages {
    std::string text;
    bool pending = false;
    // Appends a line of at most 255 characters, the whole kept within 2047;
    // a line cut short still ends the line.
    void Add(const std::string& line);
    // Writes the text out on the debug console, each line after the prefix,
    // and empties it (main thread, under the owner's lock).
    void Flush(const char* prefix);
};

// Takes every buffer, played or not, off a stopped source's queue.
void OggChannel_UnqueueAll(uint32_t source);
// Closes the channel's decoder and resets its play state.
void OggChannel_Close(SOggChannel* c);
// Opens the pending sound as the channel's stream (its rate and channels);
// false with the reason in error.
bool OggChannel_Open(SOggChannel* c, CSoundAsset* sound, std::string* error);
