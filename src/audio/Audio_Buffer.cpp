/*
 * Turns game buffers into playable sounds, strings such sounds together on play queues, registers
 * sound files as streams and records from capture devices into new game buffers. The state is
 * shared through Audio(): buffer sounds, queues and streams sit in slot tables, and an id is the
 * base of its kind plus the slot. Audio_QueueSound makes a buffer sound for each call and hands it
 * to the source of the queue's voice; AudioQueue_Tick later takes back what has played, frees it
 * and posts an async event. AudioRecording_Tick posts recorded samples the same way, one new
 * buffer per event.
 */
#include "audio/Audio_Buffer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio_Main.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "platform/audio/Audio_Capture.h"
#include "platform/audio/Audio_Device.h"
#include "script/Code_Error.h"
#include "world/async/Async_Requests.h"

namespace {

// Gives 0 when the voice has no valid index into the source table; the callers that drain or stop
// a queue take 0 as no source and leave the device alone.
uint32_t SourceOfVoice(const CAudioVoice* v) {
    const SAudioState& s = Audio();
    return v->sourceIndex >= 0 && size_t(v->sourceIndex) < s.sources.size() ? s.sources[size_t(v->sourceIndex)] : 0;
}

// Finds the voice playing a queue by its soundId, which holds the queue's id. A voice with a stop
// countdown running is passed over, so the next queued sound gets a new voice. queueVisits counts
// the voices looked at.
CAudioVoice* QueueVoice(int32_t queueId) {
    for (auto& v : Audio().voices) {
        ++Audio().queueVisits;
        if (v->stopCountdown == 0 && v->soundId == queueId) return v.get();
    }
    return nullptr;
}

}  // namespace

namespace {

// Makes a buffer sound for caller (the builtin named in its lines); -1 when
// refused.
int32_t CreateBufferSound(const char* caller, int32_t bufferId, int32_t type, int32_t rate, int32_t offset,
                          int32_t length, int32_t layout) {
    if (!Audio_Active()) return -1;
    if (type != 1 && type != 4) {
        Code_ReportRuntimeError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) {
        Audio_Log("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (buffer->GetUsedSize() <= 0) {
        Audio_Log("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    // A rate out of range is adjusted, not refused: 96000 becomes 48000.
    rate = std::clamp(rate, 1000, 48000);
    if (layout < 0 || layout > 2) {
        Code_ReportRuntimeError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d",
                                false);
        return -1;
    }
    if (offset < 0) offset = 0;
    if (length < 0) {
        Audio_Log("audio_create_buffer_sound: negative length %d\n", length);
        return -1;
    }
    // The sum is made in 64 bits, so a large offset and length can't overflow and slip past the
    // check.
    const int64_t used = buffer->GetUsedSize();
    if (int64_t(offset) + length > used) {
        Audio_Log("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                  offset, length);
        return -1;
    }
    // Length 0 means everything from the offset on: with 1000 bytes used and offset 200 it becomes
    // 800. At offset 1000 it stays 0 and is refused below.
    if (length == 0) length = int32_t(used - offset);
    const int channels = layout == 1 ? 2 : 1;
    const int bytes = type == 1 ? 1 : 2;
    // For 16-bit stereo a frame is 4 bytes, so a length of 1003 is cut to 1000.
    const int frame = channels * bytes;
    length -= length % frame;  // whole sample frames only
    if (length <= 0) {
        Audio_Log("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                  offset, length);
        return -1;
    }
    SAudioState& s = Audio();
    // Every buffer sound holds its own copy of the samples: bound them.
    if (s.bufferSoundCount >= s.limits.bufferSounds) {
        Audio_Log("%s: %d buffer sounds exist (queued ones included), the most there can be; free some first\n", caller,
                  s.bufferSoundCount);
        return -1;
    }
    // The byte total is checked apart from the count, since a few long sounds can hold more memory
    // than many short ones.
    if (s.bufferSoundBytes + length > s.limits.bufferSoundBytes) {
        Audio_Log(
            "%s: buffer sounds hold %lld bytes of samples and %d more would pass the bound of %lld; free some "
            "first\n",
            caller, static_cast<long long>(s.bufferSoundBytes), length,
            static_cast<long long>(s.limits.bufferSoundBytes));
        return -1;
    }
    // Reading the error clears it, so an older failure isn't blamed on the calls below.
    AudioDevice().GetError();
    uint32_t al = 0;
    AudioDevice().GenBuffers(1, &al);
    Audio_CheckError("Audio_CreateBufferSound(1)");
    const int format = type == 1 ? (channels == 2 ? AUD_FORMAT_STEREO8 : AUD_FORMAT_MONO8)
                                 : (channels == 2 ? AUD_FORMAT_STEREO16 : AUD_FORMAT_MONO16);
    AudioDevice().BufferData(al, format, buffer->GetData() + offset, length, rate);
    Audio_CheckError("Audio_CreateBufferSound(2)");
    auto a = std::make_unique<CSoundAsset>();
    a->alBuffer = int32_t(al);
    a->channels = channels;
    a->sampleRate = rate;
    // Seconds of play: 96000 bytes of 16-bit stereo at 48000 Hz are 96000 / (48000 * 2 * 2) = 0.5.
    a->length = float(double(length) / (double(rate) * channels * bytes));
    a->sourceBuffer = bufferId;
    a->bufferBytes = uint32_t(length);
    // Marks the game buffer as in use by one more sound; FreeBufferSound takes this back.
    ++buffer->m_InUseCount;
    const size_t slot = s.bufferSounds.Put(std::move(a), 16);
    // Maps the device's buffer back to its slot, because a drained queue reports only the device
    // buffer. 0 is no buffer, so it isn't entered.
    if (al != 0) s.bufferSoundOfAl[al] = slot;
    s.bufferSoundBytes += length;
    ++s.bufferSoundCount;
    return kBufferSoundBase + int32_t(slot);
}

// Frees the buffer sound in slot n, queued or not.
void FreeBufferSound(size_t n) {
    SAudioState& s = Audio();
    const int32_t id = kBufferSoundBase + int32_t(n);
    // Voices playing the sound are stopped before its record goes away.
    for (auto& v : s.voices)
        if (v->soundId == id) Audio_StopVoice(v.get(), true);
    CSoundAsset* a = s.bufferSounds[n].get();
    // The game buffer may be gone by now, so it is looked up again by id and not kept as a
    // pointer.
    if (IBuffer* b = Buffer_Get(a->sourceBuffer))
        if (b->m_InUseCount > 0) --b->m_InUseCount;
    // bufferBytes is the trimmed length that was added on creation, so the total returns to
    // exactly what it was before.
    s.bufferSoundBytes -= a->bufferBytes;
    --s.bufferSoundCount;
    // The entry is erased only while it still points at this slot; one that has since been set for
    // another sound stays.
    if (const auto at = s.bufferSoundOfAl.find(uint32_t(a->alBuffer)); at != s.bufferSoundOfAl.end() && at->second == n)
        s.bufferSoundOfAl.erase(at);
    // Emptying the slot ends the record, so a must not be used after this.
    s.bufferSounds.Take(n);
}

}  // namespace

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout) {
    return CreateBufferSound("audio_create_buffer_sound", bufferId, type, rate, offset, length, layout);
}

// Returns 1 when the sound was freed, and 0 for an id out of range, an empty slot or a sound still
// waiting on a queue.
int32_t Audio_FreeBufferSound(int32_t id) {
    SAudioState& s = Audio();
    // Widened to 64 bits so that subtracting the base from a very negative id can't overflow.
    const int64_t n = int64_t(id) - kBufferSoundBase;
    if (n < 0 || n >= int64_t(s.bufferSounds.size()) || !s.bufferSounds[size_t(n)]) return 0;
    // Its OpenAL buffer stays on the queue's source until it has played;
    // the queue frees it then and reports its game buffer.
    if (const int32_t queue = s.bufferSounds[size_t(n)]->queuedOn; queue >= 0) {
        Audio_Log("audio_free_buffer_sound: sound %d waits on play queue %d, which frees it once played\n", id, queue);
        return 0;
    }
    FreeBufferSound(size_t(n));
    return 1;
}

// Makes only the queue's record, with the format, rate and layout its sounds will share. No voice
// is taken until the first sound is queued.
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t layout) {
    if (!Audio_Active()) return -1;
    if (layout < 0 || layout > 2) {
        Code_ReportRuntimeError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d",
                                false);
        return -1;
    }
    if (rate < 1000) rate = 1000;
    if (type != 1 && type != 4) {
        Code_ReportRuntimeError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    SAudioState& s = Audio();
    // Each queue is a record game code may make without end: bound them
    // (and keep their ids below the streams').
    if (s.queues.Count() >= std::min(s.limits.playQueues, kStreamBase - kPlayQueueBase)) {
        Audio_Log("audio_create_play_queue: %d play queues exist, the most there can be; free one first\n",
                  s.queues.Count());
        return -1;
    }
    auto q = std::make_unique<CSoundAsset>();
    q->channels = 1;
    q->length = 0;
    // With the lower bound above, this keeps the rate within 1000 to 48000, the range
    // CreateBufferSound clamps to, so queued sounds keep the queue's rate unchanged.
    q->sampleRate = std::min(rate, 48000);
    q->queueFormat = type;
    q->queueLayout = layout;
    q->isPlayQueue = true;
    const size_t slot = s.queues.Put(std::move(q), 1);
    const int32_t id = kPlayQueueBase + int32_t(slot);
    Audio_Log("create queue %d\n", id);
    return id;
}

// Copies part of a game buffer into a new buffer sound and appends it to the queue's source.
// Returns the id of the voice playing the queue, the same one for later calls while that voice
// lives, or -1 when refused.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length) {
    if (!Audio_Active()) return -1;
    SAudioState& s = Audio();
    const int64_t n = int64_t(queueId) - kPlayQueueBase;
    CSoundAsset* q = n >= 0 && n < int64_t(s.queues.size()) ? s.queues[size_t(n)].get() : nullptr;
    if (q == nullptr) {
        Audio_Log("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Format, rate and layout come from the queue and not from the caller, because OpenAL wants
    // the buffers queued on one source to share a format.
    const int32_t soundId =
        CreateBufferSound("audio_queue_sound", buffer, q->queueFormat, q->sampleRate, offset, length, q->queueLayout);
    CSoundAsset* sound = Audio_GetSound(soundId);
    // CreateBufferSound returns -1 when it refuses, which is below the base and ends here.
    if (sound == nullptr || soundId < kBufferSoundBase) {
        Audio_Log("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    CAudioVoice* v = QueueVoice(queueId);
    if (v == nullptr) {
        v = Audio_AllocVoice(queueId, 10);
        if (v == nullptr) {
            // Without a voice the new sound can't be queued and its id would reach nobody, so it
            // is freed at once.
            FreeBufferSound(size_t(soundId - kBufferSoundBase));
            return -1;
        }
        v->voiceId = s.nextVoiceId++;
        v->soundId = queueId;
        v->gain = 1;
        v->pitch = 1;
        v->fadeSteps = 0;
        v->listenerMask = s.listenerMask;
        v->loop = false;
        v->priority = 10;
        v->active = true;
        v->oggPlayed = false;
        v->finished = false;
        const uint32_t src = SourceOfVoice(v);
        // A source holding a single fixed buffer can't take queued ones, so whatever an earlier
        // use left attached is removed first.
        AudioDevice().Sourcei(src, AUD_BUFFER, 0);
        AudioDevice().Sourcef(src, AUD_MAX_DISTANCE, 100000);
        // OpenAL refuses a negative gain, so it is raised to 0.
        AudioDevice().Sourcef(src, AUD_GAIN, std::max(0.0f, q->gain.load()));
        AudioDevice().Sourcef(src, AUD_PITCH, q->pitch);
        // Positions are taken relative to the listener, so the zero position below puts the queue
        // at the listener wherever that moves.
        AudioDevice().Sourcei(src, AUD_SOURCE_RELATIVE, AUD_TRUE);
        AudioDevice().Source3f(src, AUD_POSITION, 0, 0, 0);
        AudioDevice().Source3f(src, AUD_VELOCITY, 0, 0, 0);
    }
    const uint32_t src = SourceOfVoice(v);
    const uint32_t al = uint32_t(sound->alBuffer);
    AudioDevice().GetError();
    AudioDevice().SourceQueueBuffers(src, 1, &al);
    if (AudioDevice().GetError() != AUD_NO_ERROR)
        Audio_Log("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    else
        sound->queuedOn = queueId;
    // A looping source doesn't report its queued buffers as processed, so the queue would never
    // hand them back.
    AudioDevice().Sourcei(src, AUD_LOOPING, AUD_FALSE);
    if (AudioDevice().GetError() != AUD_NO_ERROR)
        Audio_Log("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return v->voiceId;
}

// Takes each finished buffer off the voice's source, frees its buffer sound and posts one event
// for it: three processed buffers give three events. shutting is passed on to the game as
// queue_shutdown.
void Audio_TakeQueueBuffers(CAudioVoice* v, int32_t queueId, bool shutting) {
    if (v == nullptr) return;
    const uint32_t src = SourceOfVoice(v);
    if (src == 0) return;
    SAudioState& s = Audio();
    int32_t processed = 0;
    AudioDevice().GetSourcei(src, AUD_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        uint32_t b = 0;
        AudioDevice().SourceUnqueueBuffers(src, 1, &b);
        int32_t bufferId = -1;
        ++s.queueVisits;
        if (const auto at = s.bufferSoundOfAl.find(b); at != s.bufferSoundOfAl.end()) {
            const size_t slot = at->second;
            // The game buffer's id is read first, since FreeBufferSound ends the record that holds
            // it. The event carries -1 when the device buffer isn't in the map.
            bufferId = s.bufferSounds[slot]->sourceBuffer;
            FreeBufferSound(slot);
        }
        // Only ids in the play queue range produce an event; for others the buffers are just taken
        // off and freed.
        if (queueId >= kPlayQueueBase && queueId < kStreamBase) {
            const SDSPair pairs[] = {{"queue_id", double(queueId), nullptr},
                                     {"buffer_id", double(bufferId), nullptr},
                                     {"queue_shutdown", shutting ? 1.0 : 0.0, nullptr}};
            Async_QueueMapEvent(DS_CreateMapFromPairArray(3, pairs), ASYNC_EVENT_AUDIO_PLAYBACK);
        }
    }
}

// Each voice that plays a play queue (one a queue) hands back the buffers
// it has played: one look at each voice, however many queues exist.
void AudioQueue_Tick() {
    SAudioState& s = Audio();
    if (s.queues.Count() == 0) return;  // no voice plays a queue
    for (size_t i = 0; i < s.voices.size(); ++i) {
        CAudioVoice* v = s.voices[i].get();
        ++s.queueVisits;
        const int64_t n = int64_t(v->soundId) - kPlayQueueBase;
        // A freed queue leaves its voice with soundId -1, which makes n negative, so such a voice
        // is skipped, as are voices already stopping.
        if (v->stopCountdown != 0 || n < 0 || n >= int64_t(s.queues.size()) || !s.queues[size_t(n)]) continue;
        Audio_TakeQueueBuffers(v, v->soundId, false);
    }
}

// Plays out no remaining sound: what is still queued is marked as processed, handed back with
// queue_shutdown set, and then the voice and the record go. Returns 0 when there is no such queue.
int32_t Audio_FreePlayQueue(int32_t queueId) {
    SAudioState& s = Audio();
    const int64_t n = int64_t(queueId) - kPlayQueueBase;
    if (n < 0 || n >= int64_t(s.queues.size()) || !s.queues[size_t(n)]) return 0;
    if (CAudioVoice* v = QueueVoice(queueId)) {
        const uint32_t src = SourceOfVoice(v);
        if (src != 0) {
            // Stopping a source that was never started does nothing and leaves its buffers
            // unprocessed. Starting it first makes the stop mark the whole queue as processed, so
            // the drain below gets all of it.
            AudioDevice().SourcePlay(src);
            AudioDevice().SourceStop(src);
        }
        Audio_TakeQueueBuffers(v, queueId, true);
        Audio_StopVoice(v, true);
        // The slot can be given to a new queue with the same id, so this voice must no longer
        // match it.
        v->soundId = -1;
    }
    s.queues.Take(size_t(n));
    return 1;
}

// Registers a file as a stream and returns its id. Only the path is stored; the file's contents
// aren't read here, which is why the length is 0.
int32_t Audio_CreateStream(const char* fileName) {
    if (!Audio_Active()) return -1;
    const std::string path = Audio_FindFile(fileName, true);
    if (path.empty()) {
        Audio_Log("audio_create_stream : could not file file '%s'\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    SAudioState& s = Audio();
    // The second bound keeps stream ids below kVoiceBase, where Audio_DestroyStream stops
    // accepting them.
    if (s.streams.Count() >= std::min(s.limits.streams, kVoiceBase - kStreamBase)) {
        Audio_Log("audio_create_stream: %d streams exist, the most there can be; destroy one first\n",
                  s.streams.Count());
        return -1;
    }
    auto a = std::make_unique<CSoundAsset>();
    a->channels = 1;
    a->length = 0;
    a->streamed = a->compressed = true;
    a->fileName = path;
    a->filePath = path;
    const size_t slot = s.streams.Put(std::move(a), 1);
    const int32_t id = kStreamBase + int32_t(slot);
    Audio_Log("create stream %d\n", id);
    return id;
}

// Returns 1 when the stream was destroyed, and -1 for an id outside the stream range or a slot
// already empty.
int32_t Audio_DestroyStream(int32_t id) {
    if (id < kStreamBase || id >= kVoiceBase) {
        Audio_Log("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    SAudioState& s = Audio();
    const size_t n = size_t(id - kStreamBase);
    if (n >= s.streams.size() || !s.streams[n]) return -1;
    for (auto& v : s.voices)
        if (v->soundId == id) {
            Audio_StopVoice(v.get(), true);
            v->soundId = -1;  // its channel stops before anything reads the record again
        }
    // A channel thread may read the record until it takes the stop.
    OggAudio_Retire(s.streams.Take(n));
    return 1;
}

// ---- recording ----

int32_t Audio_GetRecorderCount() {
    if (!Audio_Active()) return 0;
    // Refreshes the name list that the recorder indexes refer to. Until it has run the list is
    // empty and every index is refused.
    Audio().recorderNames = AudioCapture()->DeviceNames();
    return int32_t(Audio().recorderNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t index) {
    if (!Audio_Active()) return -1;
    // An index equal to the count passes this test on purpose, so the next one can log it with a
    // message of its own.
    if (index < 0 || index > int32_t(Audio().recorderNames.size())) {
        Audio_Log("audio_get_recorder_info: device %d not available\n", index);
        return -1;
    }
    if (index == int32_t(Audio().recorderNames.size())) {  // the count itself names no device
        Audio_Log("audio_get_recorder_info: device %d no longer attached\n", index);
        return -1;
    }
    // These values are the same for every device: 4 is the 16-bit format that CreateBufferSound
    // accepts, and 16000 is the rate Audio_StartRecording opens with.
    const SDSPair pairs[] = {{"name", 0, Audio().recorderNames[size_t(index)].c_str()},
                             {"index", double(index), nullptr},
                             {"data_format", 4, nullptr},
                             {"sample_rate", 16000, nullptr},
                             {"channels", 0, nullptr}};
    return DS_CreateMapFromPairArray(5, pairs);
}

// Starts recording on a device from the name list and returns the recorder's slot, which is the
// channel number Audio_StopRecording expects and the events carry.
int32_t Audio_StartRecording(int32_t index) {
    if (!Audio_Active()) return -1;
    if (index < 0 || index > int32_t(Audio().recorderNames.size())) {
        Audio_Log("audio_start_recording: device %d out of range\n", index);
        return -1;
    }
    if (index == int32_t(Audio().recorderNames.size())) {
        Audio_Log("audio_start_recording: device %d not available\n", index);
        return -1;
    }
    const std::string& name = Audio().recorderNames[size_t(index)];
    // The table's size stands for not found; the loop replaces it when a recorder already has this
    // device open.
    size_t slot = Audio().recorders.size();
    for (size_t i = 0; i < Audio().recorders.size(); ++i)
        if (Audio().recorders[i] && Audio().recorders[i]->deviceName == name) slot = i;
    if (slot == Audio().recorders.size()) {
        // Takes the first empty slot, or the end of the table when all are filled; the table grows
        // only after the device has opened.
        slot = 0;
        while (slot < Audio().recorders.size() && Audio().recorders[slot]) ++slot;
        void* device = AudioCapture()->Open(name.c_str(), 16000, 32000);
        if (device == nullptr) {
            Audio_Log("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        auto r = std::make_unique<CAudioRecorder>();
        r->deviceName = name;
        r->device = device;
        if (slot == Audio().recorders.size()) Audio().recorders.push_back(nullptr);
        Audio().recorders[slot] = std::move(r);
    }
    CAudioRecorder* r = Audio().recorders[slot].get();
    if (r->recording) {
        Audio_Log("audio_start_recording: device %d already recording\n", index);
        return -1;
    }
    AudioCapture()->Start(r->device);
    r->recording = true;
    return int32_t(slot);
}

int32_t Audio_StopRecording(int32_t channel) {
    if (!Audio_Active()) return -1;
    if (channel < 0 || size_t(channel) >= Audio().recorders.size() || !Audio().recorders[size_t(channel)] ||
        !Audio().recorders[size_t(channel)]->recording) {
        Audio_Log("audio_stop_recording : recorder %d is not currently recording\n", channel);
        return -1;
    }
    CAudioRecorder* r = Audio().recorders[size_t(channel)].get();
    AudioCapture()->Stop(r->device);
    AudioCapture()->Close(r->device);
    // The slot is emptied but not removed, so the channel numbers of other recorders stay valid.
    Audio().recorders[size_t(channel)].reset();
    return 0;
}

void AudioRecording_Tick() {
    for (size_t i = 0; i < Audio().recorders.size(); ++i) {
        CAudioRecorder* r = Audio().recorders[i].get();
        if (r == nullptr || !r->recording) continue;
        const int samples = AudioCapture()->Available(r->device);
        if (samples <= 1600) continue;  // more than 0.1 s at a time
        // A sample takes two bytes: 3200 waiting samples make a buffer of 6400 bytes.
        const int32_t id = Buffer_Create(int64_t(samples) * 2, 3, 0);
        IBuffer* b = Buffer_Get(id);
        // Without a buffer nothing has been taken from the device yet, so the samples can still be
        // fetched on a later tick.
        if (b == nullptr) continue;
        AudioCapture()->Take(r->device, reinterpret_cast<int16_t*>(b->GetData()), samples);
        // The samples were written straight into the buffer's memory, so its used size is set by
        // hand and kept within the buffer's real size.
        b->m_UsedSize = std::min(samples * 2, b->GetSize());
        const SDSPair pairs[] = {{"buffer_id", double(id), nullptr},
                                 {"channel_index", double(i), nullptr},
                                 {"data_len", double(samples) * 2, nullptr}};
        Async_QueueMapBufferEvent(DS_CreateMapFromPairArray(3, pairs), id, ASYNC_EVENT_AUDIO_RECORDING);
    }
}

// Closes every open device, stopping first those that record. The name list goes too, so recording
// again needs a new Audio_GetRecorderCount call.
void AudioRecording_StopAll() {
    for (auto& r : Audio().recorders)
        if (r) {
            if (r->recording) AudioCapture()->Stop(r->device);
            AudioCapture()->Close(r->device);
        }
    Audio().recorders.clear();
    Audio().recorderNames.clear();
}
