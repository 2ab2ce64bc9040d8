/*
 * Mixes several Ogg sounds into one device source so that they stay in step, with one thread for
 * each group. The caller creates a group, adds sounds with SyncGroup_Play and then starts it;
 * start, stop, pause and resume only raise request flags under the group's lock, and GroupLoop
 * takes them and does the work. Start fills and queues two buffers, and Refill mixes a new piece
 * into each one that has played out. The group's count of mixed samples is the common clock:
 * MixStep places a sound at that count modulo its length. Destroying a group joins its thread
 * before the sounds and device objects are let go.
 */
#include "audio/Audio_Sync.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_OggChannel.h"
#include "platform/audio/Audio_Device.h"
#include "platform/os/OS_Thread.h"
#include "platform/os/OS_Time.h"

// The lock guards the requests, the messages, mixing, and each channel's command, active flag and
// pending sound. The atomics let the calling side ask for position, underruns and playing without
// it. The calling side alone changes soundsAdded, and the group's thread alone opens and reads the
// streams while it runs.
struct COggSyncGroup {
    SOggMessages messages;
    bool quit = false;
    std::vector<std::unique_ptr<SOggChannel>> channels;
    int32_t capacity = 0;
    int32_t soundsAdded = 0;
    int32_t index = 0;
    std::mutex lock;
    COSThread thread;
    // The end of the mixed audio in sample frames since the start, published for
    // SyncGroup_TrackPos.
    std::atomic<int64_t> position{0};
    int64_t mixedSamples = 0;
    std::atomic<int32_t> underruns{0};
    bool stopRequest = false, startRequest = false, pauseRequest = false, resumeRequest = false;
    bool loop = false;
    // What was last asked for, not what the device does: SyncGroup_Start sets it, SyncGroup_Stop
    // clears it and a pause leaves it true.
    std::atomic<bool> playing{false};
    // Under the lock: the thread has streams open and mixes them (from a
    // start until it has taken a stop).
    bool mixing = false;
    std::vector<int16_t> mix;  // two halves of kOggBufferBytes
    int half = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    // The thread's own.
    int32_t inUse = 0;
    int format = AUD_FORMAT_MONO16;
    int rate = 44100;
    // Sample frames in one buffer: 32768 in mono, 16384 in stereo.
    int64_t perBuffer = 0;
};

SSyncGroups::SSyncGroups() : list(8) {}
SSyncGroups::~SSyncGroups() = default;

namespace {

COggSyncGroup* GroupAt(int32_t i) {
    return i >= 0 && size_t(i) < Audio().syncGroups.list.size() ? Audio().syncGroups.list[size_t(i)].get() : nullptr;
}

// The offset is in 16-bit values, so a half of 65536 bytes is 32768 of them.
int16_t* Half(COggSyncGroup* g, int h) { return g->mix.data() + size_t(h) * (kOggBufferBytes / 2); }

// Takes the group's lock, which is not recursive, so it must not be called with that lock held.
// The same goes for CloseChannel.
void Log(COggSyncGroup* g, const std::string& text) {
    std::lock_guard<std::mutex> hold(g->lock);
    g->messages.Add(text);
}

// The channel keeps its sound, so the next SyncGroup_Start can make it active and open it again.
void CloseChannel(COggSyncGroup* g, SOggChannel* c) {
    OggChannel_Close(c);
    std::lock_guard<std::mutex> hold(g->lock);
    c->active = false;
}

// Decodes one piece of the channel and adds it, ramped from its last gain to
// the sound's gain, into the group's current half. The bytes decoded.
int64_t MixPiece(COggSyncGroup* g, SOggChannel* c) {
    uint8_t* own = c->memory.data() + size_t(c->half) * kOggBufferBytes;
    std::string err;
    int64_t n = OggDecoder_Fill(c->decoder, own, kOggBufferBytes, g->loop, &err);
    if (!err.empty()) Log(g, err);
    if (n <= 0) return 0;
    // Counts 16-bit values, not frames. When the stream gives less than a full piece, only these
    // are added and the rest of the half keeps what was there.
    const int64_t k = n / 2;
    const float target = c->sound->gain;
    const float from = c->lastGain;
    const auto* in = reinterpret_cast<const int16_t*>(own);
    int16_t* out = Half(g, g->half);
    for (int64_t i = 0; i < k; ++i) {
        // A straight ramp over the piece: from gain 0 to 1 over 32768 values, value 16384 is
        // scaled by 0.5. The next piece begins at the target, so a change of gain makes no jump in
        // level.
        const float gain = from + (target - from) * float(i) / float(k);
        int v = int(gain * float(in[i]) + float(out[i]));
        // The sum is clamped after each channel is added, so that it cannot wrap: 30000 plus 10000
        // becomes 32767.
        out[i] = int16_t(v < -32767 ? -32767 : (v > 32767 ? 32767 : v));
    }
    c->lastGain = target;
    c->half ^= 1;
    return n;
}

// Adds one piece of each audible channel to the current half. The caller must have cleared that
// half, and must advance mixedSamples only afterwards, because the seek target is the piece's
// start.
void MixStep(COggSyncGroup* g) {
    for (int32_t i = 0; i < g->inUse; ++i) {
        SOggChannel* c = g->channels[size_t(i)].get();
        bool active;
        {
            // Held just for the flag, so that the decoding below does not keep the calling side
            // waiting.
            std::lock_guard<std::mutex> hold(g->lock);
            active = c->active;
        }
        if (!active || c->decoder == nullptr || c->sound == nullptr) continue;
        // A sound stays silent (and undecoded) once its gain is below 0.01 and
        // its last piece has faded out to that gain; rising again, it fades
        // in from there.
        const float gain = c->sound->gain;
        if (gain < 0.01f && c->lastGain < 0.01f) {
            c->lastGain = gain;
            continue;
        }
        // A channel whose length is unknown is not mixed.
        if (c->totalSamples <= 0) continue;
        ++c->buffersPlayed;
        // With 98304 frames mixed and a sound of 44100, the place is 10104 frames into its third
        // pass. A sound that was silent for a while has not been decoded, and this seek brings it
        // back in step with the others; one already at the right place is not disturbed.
        const int64_t target = g->mixedSamples % c->totalSamples;
        if (OggDecoder_Tell(c->decoder) != target) OggDecoder_SeekSample(c->decoder, target);
        if (MixPiece(g, c) == 0) CloseChannel(g, c);
    }
}

// GroupLoop must have stopped the source and emptied its queue first, since both buffers are
// filled anew here.
void Start(COggSyncGroup* g) {
    std::memset(g->mix.data(), 0, g->mix.size() * 2);
    g->mixedSamples = 0;
    g->inUse = 0;
    // Finds the last channel with a sound; channels without one below it are skipped in the loops.
    for (int32_t i = 0; i < g->capacity; ++i)
        if (g->channels[size_t(i)]->sound != nullptr) g->inUse = i + 1;
    g->half = 0;
    for (int32_t i = 0; i < g->inUse; ++i) {
        SOggChannel* c = g->channels[size_t(i)].get();
        if (c->sound == nullptr) continue;
        // Makes the first piece play at the sound's gain from its first sample, with no fade in.
        c->lastGain = c->sound->gain;
        std::string error;
        // A sound that cannot be opened is logged and drops out alone; the rest of the group still
        // starts.
        if (!OggChannel_Open(c, c->sound, &error)) {
            Log(g, error);
            CloseChannel(g, c);
            continue;
        }
        c->playState = OGG_LOOPING;
        c->half = 0;
        // A silent sound keeps its stream open without decoding. MixStep seeks it into place when
        // its gain rises.
        if (c->sound->gain < 0.01f) continue;
        if (MixPiece(g, c) == 0) CloseChannel(g, c);
    }
    // The first channel sets the format and rate of the whole mix. Samples of the other sounds are
    // added as they are, with no conversion, so sounds of one group must share its rate and
    // channel count.
    const SOggChannel* first = g->channels[0].get();
    const int channels = first->sound != nullptr && first->channels > 0 ? first->channels : 1;
    g->format = channels == 1 ? AUD_FORMAT_MONO16 : AUD_FORMAT_STEREO16;
    g->rate = first->rate > 0 ? first->rate : 44100;
    g->perBuffer = kOggBufferBytes / (channels * 2);
    AudioDevice().BufferData(g->buffers[0], g->format, Half(g, 0), kOggBufferBytes, g->rate);
    g->half = 1;
    // Advanced before the second MixStep, so that the second piece is taken from where the first
    // one ended.
    g->mixedSamples += g->perBuffer;
    g->position = g->mixedSamples;
    std::memset(Half(g, 1), 0, kOggBufferBytes);
    MixStep(g);
    AudioDevice().BufferData(g->buffers[1], g->format, Half(g, 1), kOggBufferBytes, g->rate);
    g->mixedSamples += g->perBuffer;
    AudioDevice().SourceQueueBuffers(g->source, 2, g->buffers);
    g->position = g->mixedSamples;
    AudioDevice().SourcePlay(g->source);
    // The source was made with gain 0 and is silent until this point.
    AudioDevice().Sourcef(g->source, AUD_GAIN, 1);
    g->half = 0;
}

// Closes every open stream of the group: nothing of the sounds is read until
// the next start opens them again.
void CloseStreams(COggSyncGroup* g) {
    for (auto& c : g->channels) OggChannel_Close(c.get());
    g->inUse = 0;
    // The flag falls only after the streams are closed, because SyncGroup_UsesAudioGroup takes it
    // as the sign that the thread may still read the sounds.
    std::lock_guard<std::mutex> hold(g->lock);
    g->mixing = false;
}

// Each played buffer is taken off the queue, filled with the next piece and queued again behind
// the other. If both have played out, both are refilled in this one call.
void Refill(COggSyncGroup* g, bool ranDry) {
    int32_t processed = 0;
    AudioDevice().GetSourcei(g->source, AUD_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        uint32_t b = 0;
        AudioDevice().SourceUnqueueBuffers(g->source, 1, &b);
        // Kept aside until after MixStep, which needs the old count as the start of this piece.
        const int64_t next = g->mixedSamples + g->perBuffer;
        std::memset(Half(g, g->half), 0, kOggBufferBytes);
        MixStep(g);
        AudioDevice().BufferData(b, g->format, Half(g, g->half), kOggBufferBytes, g->rate);
        g->half ^= 1;
        g->mixedSamples = next;
        g->position = next;
        AudioDevice().SourceQueueBuffers(g->source, 1, &b);
    }
    // A source that has stopped does not go on by itself when buffers are queued, so it must be
    // played again.
    if (ranDry) {
        AudioDevice().SourcePlay(g->source);
        ++g->underruns;
    }
}

// Each pass takes the requests, acts on them and tops up the queue. It has to come round again
// before the queued audio runs out: two mono buffers at 44100 Hz last about 1.5 seconds.
void GroupLoop(COggSyncGroup* g) {
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        bool quit, start, stop, pause, resume;
        {
            std::lock_guard<std::mutex> hold(g->lock);
            quit = g->quit;
            start = g->startRequest;
            stop = g->stopRequest;
            pause = g->pauseRequest;
            resume = g->resumeRequest;
            // Read and cleared under one hold of the lock, so a request is acted on once, and one
            // raised during the device work below waits for the next pass.
            g->startRequest = g->stopRequest = g->pauseRequest = g->resumeRequest = false;
            // Taken in the same pass as the request, so that the group is
            // seen as using its sounds from the request on.
            if (start) g->mixing = true;
            for (auto& c : g->channels) {
                // The thread works from its own sound pointer, which changes only here, so a sound
                // added by SyncGroup_Play never appears in the middle of a mix.
                if (c->command & OGG_CMD_START) c->sound = c->pendingSound;
                c->command = 0;
            }
        }
        if (quit) break;
        int32_t state = 0;
        AudioDevice().GetSourcei(g->source, AUD_SOURCE_STATE, &state);
        if (start) {
            AudioDevice().SourceStop(g->source);
            OggChannel_UnqueueAll(g->source);
            Start(g);
            // Read again because Start has changed the state; the older value would mislead the
            // tests below.
            AudioDevice().GetSourcei(g->source, AUD_SOURCE_STATE, &state);
        }
        if (stop) {
            AudioDevice().SourceStop(g->source);
            OggChannel_UnqueueAll(g->source);
            // This also sets inUse to 0, without which the next pass would take the stopped source
            // for one that ran dry and play it again.
            CloseStreams(g);
        } else if (state == AUD_PLAYING || (g->inUse > 0 && state == AUD_STOPPED)) {
            // A stopped source with streams open has played out its whole queue. A paused source
            // is not refilled.
            Refill(g, state == AUD_STOPPED);
        }
        if (pause && state == AUD_PLAYING) AudioDevice().SourcePause(g->source);
        if (resume && state == AUD_PAUSED) AudioDevice().SourcePlay(g->source);
        // What is left of a 16 ms pass, rounded up to whole milliseconds: after 5.3 ms of work,
        // 10.7 remain and 11 are slept.
        const auto rest = std::chrono::milliseconds(16) - (std::chrono::steady_clock::now() - began);
        OS_SleepMillis(std::chrono::ceil<std::chrono::milliseconds>(rest).count());
    }
    AudioDevice().SourceStop(g->source);
    for (auto& c : g->channels)
        if (c->playState != OGG_IDLE) CloseChannel(g, c.get());
    CloseStreams(g);
}

// Must run on another thread than the group's own, since it waits for that one to end. A group
// whose thread could not be created is not joinable and skips the wait.
void Free(COggSyncGroup* g) {
    if (g->thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(g->lock);
            g->quit = true;
        }
        // The lock has been released by now; the loop needs it to see quit, so joining with it
        // held would never return.
        g->thread.join();
    }
    if (g->messages.pending) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "(sync %d): ", g->index);
        g->messages.Flush(prefix);
    }
    // Its thread has ended: the group lets go of its sounds.
    for (int32_t i = 0; i < g->soundsAdded; ++i)
        if (CSoundAsset* a = g->channels[size_t(i)]->pendingSound) --a->syncUses;
    if (AudioDevice().HasContext()) {
        AudioDevice().SourceStop(g->source);
        // The buffers are detached and the source deleted before them, because OpenAL refuses to
        // delete a buffer still attached to a source.
        AudioDevice().Sourcei(g->source, AUD_BUFFER, 0);
        AudioDevice().DeleteSources(1, &g->source);
        AudioDevice().DeleteBuffers(2, g->buffers);
        for (auto& c : g->channels) OggChannel_Close(c.get());
        AudioDevice().GetError();
    }
}

}  // namespace

// Answers the group's slot in the list, or -1 when the audio is off, the limit is reached, or the
// source or thread cannot be made. The new group is empty and silent.
int32_t SyncGroup_Create(bool loop) {
    if (!Audio_Active()) return -1;
    // Each group is a thread and its buffers: bound them.
    int32_t existing = 0;
    for (const auto& other : Audio().syncGroups.list)
        if (other) ++existing;
    if (existing >= Audio().limits.syncGroups) {
        Audio_Log("audio_create_sync_group: %d sync groups exist, the most there can be; destroy one first\n",
                  existing);
        return -1;
    }
    auto g = std::make_unique<COggSyncGroup>();
    const int32_t sources = Audio().sourceCount;
    // A quarter of the source count, rounded up: 10 sources give 3 channels and 128 give 32.
    g->capacity = ((sources + 3) / 4 * 4) / 4;
    // Channel 0 must exist, because Start and SyncGroup_TrackPos read it without a test.
    if (g->capacity < 1) g->capacity = 1;
    // A channel's decode memory is taken when a sound is added to it.
    for (int32_t i = 0; i < g->capacity; ++i) g->channels.push_back(std::make_unique<SOggChannel>());
    g->loop = loop;
    g->mix.assign(kOggBufferBytes, 0);
    // Clears any earlier error, so that the test below speaks only for the two calls in between.
    AudioDevice().GetError();
    AudioDevice().GenBuffers(2, g->buffers);
    AudioDevice().GenSources(1, &g->source);
    if (AudioDevice().GetError() != AUD_NO_ERROR) {
        Audio_Log("OpenAL error: the sync group's source could not be made\n");
        return -1;
    }
    AudioDevice().Sourcef(g->source, AUD_GAIN, 0);
    // Placed relative to the listener, so moving the listener does not pan or fade the mix.
    AudioDevice().Sourcei(g->source, AUD_SOURCE_RELATIVE, AUD_TRUE);
    // The first free slot is reused and the list grows by 8 when full. The list holds pointers, so
    // the groups stay where they are and the running threads' raw pointers remain valid.
    size_t slot = 0;
    while (slot < Audio().syncGroups.list.size() && Audio().syncGroups.list[slot]) ++slot;
    if (slot == Audio().syncGroups.list.size()) Audio().syncGroups.list.resize(Audio().syncGroups.list.size() + 8);
    g->index = int32_t(slot);
    COggSyncGroup* raw = g.get();
    Audio().syncGroups.list[slot] = std::move(g);
    try {
        raw->thread = COSThread([raw] { GroupLoop(raw); });
    } catch (const std::system_error& e) {
        // A group without its thread would never play: none is made.
        Audio_Log("Error %d creating ogg thread\n", e.code().value());
        // The group is already in the list, so the ordinary destroy releases its source and
        // buffers.
        SyncGroup_Destroy(int32_t(slot));
        return -1;
    }
    Audio_CheckError("Audio_CreateSyncGroup");
    return int32_t(slot);
}

void SyncGroup_Destroy(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return;
    Free(g);
    Audio().syncGroups.list[size_t(index)].reset();
}

// Adds the sound to the group and answers its channel there. Nothing is opened or heard until
// SyncGroup_Start; a sound added to a running group waits for the next start.
int32_t SyncGroup_Play(int32_t index, int32_t soundId) {
    if (!Audio_Active()) return -1;
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return -1;
    CSoundAsset* a = Audio_GetSound(soundId);
    if (a == nullptr) {
        Audio_Log("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!a->OggPlayed()) {
        Audio_Log("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(a->group)) {
        Audio_Log("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), a->group);
        return -1;
    }
    if (a->streamed && a->filePath.empty()) a->filePath = Audio_FindFile(a->fileName.c_str(), false);
    if (a->streamed && a->filePath.empty()) {
        Audio_Log("COggAudio::PlaySound- could not find audio file for sound %s\n", a->fileName.c_str());
        return -1;
    }
    if (g->soundsAdded >= g->capacity) {
        Audio_Log("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    // Channels are given out in order and none is given back, so the capacity limits the sounds
    // added over the group's whole life.
    const int32_t n = g->soundsAdded++;
    SOggChannel* c = g->channels[size_t(n)].get();
    std::lock_guard<std::mutex> hold(g->lock);
    if (c->memory.empty()) c->memory.resize(2 * kOggBufferBytes);
    c->command = OGG_CMD_START;
    c->pendingSound = a;
    // Counted once for each channel, so a sound added twice counts twice. Free takes off one for
    // each channel.
    ++a->syncUses;
    c->pendingPosition = 0;
    c->active = true;
    c->buffersPlayed = 0;
    return n;
}

void SyncGroup_Start(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return;
    std::lock_guard<std::mutex> hold(g->lock);
    // A group with no sounds ignores the start and does not report itself as playing.
    if (g->soundsAdded > 0) {
        g->startRequest = true;
        g->playing = true;
        // Every channel with a sound is opened afresh.
        for (int32_t i = 0; i < g->soundsAdded; ++i) {
            SOggChannel* c = g->channels[size_t(i)].get();
            // A channel that failed or ended was made inactive by CloseChannel, and MixStep would
            // go on skipping it.
            c->active = true;
            if (c->pendingSound != nullptr) c->command = OGG_CMD_START;
        }
    }
}

// Only asks for the stop: the sounds remain in use until the thread has reached CloseStreams.
void SyncGroup_Stop(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return;
    std::lock_guard<std::mutex> hold(g->lock);
    g->stopRequest = true;
    g->playing = false;
}

void SyncGroup_Pause(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return;
    std::lock_guard<std::mutex> hold(g->lock);
    g->pauseRequest = true;
}

void SyncGroup_Resume(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return;
    std::lock_guard<std::mutex> hold(g->lock);
    g->resumeRequest = true;
}

bool SyncGroup_IsPlaying(int32_t index) {
    if (!Audio_Active()) return false;
    COggSyncGroup* g = GroupAt(index);
    return g != nullptr && g->playing;
}

// The time heard since the start, in seconds. It is not wrapped to the sound's length, so it goes
// on growing when the group loops.
float SyncGroup_TrackPos(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return -1;
    int rate = 44100;
    CSoundAsset* first = g->channels[0]->pendingSound;
    if (first != nullptr) {
        if (first->sampleRate <= 0) OggAudio_Probe(first);
        if (first->sampleRate > 0) rate = first->sampleRate;
    }
    int32_t offset = 0;
    AudioDevice().GetSourcei(g->source, AUD_SAMPLE_OFFSET, &offset);
    // The position counts the queued audio's end; the offset lies in the
    // first of the two queued buffers.
    const int64_t channels = first != nullptr && first->channels > 0 ? first->channels : 1;
    const int64_t perBuffer = kOggBufferBytes / (channels * 2);
    // For mono at 44100 Hz with 98304 frames mixed, the queue starts at 98304 - 65536 = 32768; an
    // offset of 11332 then gives 44100 frames, which is 1 second. Before the first start the
    // difference is negative and counts as 0.
    int64_t start = g->position - 2 * perBuffer;
    if (start < 0) start = 0;
    return float(double(offset + start) / rate);
}

uint32_t SyncGroup_Source(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    return g != nullptr ? g->source : 0;
}

int32_t SyncGroup_Underruns(int32_t index) {
    COggSyncGroup* g = GroupAt(index);
    return g != nullptr ? g->underruns.load() : 0;
}

bool SyncGroup_UsesAudioGroup(int32_t audioGroup) {
    for (auto& g : Audio().syncGroups.list) {
        if (!g) continue;
        std::lock_guard<std::mutex> hold(g->lock);
        // The start request covers the time before the thread takes it, and mixing covers the time
        // from then until the streams are closed, with no gap between the two.
        if (!g->mixing && !g->startRequest) continue;
        for (int32_t i = 0; i < g->soundsAdded; ++i) {
            const CSoundAsset* a = g->channels[size_t(i)]->pendingSound;
            if (a != nullptr && a->group == audioGroup) return true;
        }
    }
    return false;
}

// One sound of the audio group is enough to stop a whole sync group. The stop is only requested
// here; SyncGroup_UsesAudioGroup tells when the threads have let go.
void SyncGroup_StopUsing(int32_t audioGroup) {
    for (size_t i = 0; i < Audio().syncGroups.list.size(); ++i) {
        COggSyncGroup* g = Audio().syncGroups.list[i].get();
        if (g == nullptr) continue;
        bool uses = false;
        {
            // Held in its own block, because SyncGroup_Stop takes the same lock and would wait for
            // ever if it were still held.
            std::lock_guard<std::mutex> hold(g->lock);
            for (int32_t k = 0; k < g->soundsAdded && !uses; ++k) {
                const CSoundAsset* a = g->channels[size_t(k)]->pendingSound;
                uses = a != nullptr && a->group == audioGroup;
            }
        }
        if (uses) SyncGroup_Stop(int32_t(i));
    }
}

void SyncGroup_FlushMessages() {
    for (auto& g : Audio().syncGroups.list) {
        if (!g) continue;
        std::lock_guard<std::mutex> hold(g->lock);
        if (!g->messages.pending) continue;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "(sync %d): ", g->index);
        g->messages.Flush(prefix);
    }
}

// Waits for each group's thread in turn, then brings the list back to the 8 empty slots it begins
// with.
void SyncGroup_DestroyAll() {
    for (size_t i = 0; i < Audio().syncGroups.list.size(); ++i)
        if (Audio().syncGroups.list[i]) SyncGroup_Destroy(int32_t(i));
    Audio().syncGroups.list.clear();
    Audio().syncGroups.list.resize(8);
}

bool SyncGroup_DebugInfo(int32_t index, SSyncGroupDebugInfo* out) {
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr) return false;
    out->index = g->index;
    out->soundsAdded = g->soundsAdded;
    out->underruns = g->underruns;
    out->source = g->source;
    out->mixedSamples = g->mixedSamples;
    out->channels.clear();
    for (int32_t i = 0; i < g->soundsAdded && size_t(i) < g->channels.size(); ++i) {
        const SOggChannel* c = g->channels[size_t(i)].get();
        SSyncGroupDebugInfo::SChannel info;
        // The thread's own sound, null until it has taken the start command, so a sound just added
        // can appear here as an entry without a sound.
        const CSoundAsset* sound = c != nullptr ? c->sound : nullptr;
        if (sound != nullptr) {
            info.hasSound = true;
            info.fileName = sound->fileName;
            info.channels = sound->channels;
            info.rate = sound->sampleRate > 0 ? sound->sampleRate : 44100;
            info.gain = sound->gain;
        }
        // Stays 0 until the channel's stream has been opened.
        info.totalSamples = c != nullptr ? c->totalSamples : 0;
        out->channels.push_back(info);
    }
    return true;
}
