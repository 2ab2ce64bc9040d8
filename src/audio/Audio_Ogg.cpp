// The Ogg front end: the channel threads and their channels.
#include "audio/Audio_Ogg.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/Audio_Main.h"
#include "audio/Audio_OggChannel.h"
#include "audio/Audio_Sync.h"
#include "foundation/Timing.h"
#include "platform/audio/Audio_Device.h"
#include "platform/os/OS_Thread.h"
#include "platform/os/OS_Time.h"

// Callers hold the lock that guards the messages. The text never passes 2047 characters: with 2000
// held, a 100-character line is cut to 47, and once full, further lines are dropped until a flush.
// The last character of a piece is overwritten when it is not a newline, so that Flush always
// finds whole lines.
void SOggMessages::Add(const std::string& line) {
    if (line.empty() || text.size() >= 2047) return;
    std::string piece = line.substr(0, 255);
    if (text.size() + piece.size() > 2047) piece.resize(2047 - text.size());
    if (piece.back() != '\n') piece.back() = '\n';
    text += piece;
    pending = true;
}

// Splits the text at its newlines so that each line gets the prefix. It empties the text, which
// makes room for Add again, so the caller must hold the same lock.
void SOggMessages::Flush(const char* prefix) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size() - 1;
        Audio_Log("%s%.*s\n", prefix, int(end - at), text.c_str() + at);
        at = end + 1;
    }
    text.clear();
    pending = false;
}

// Leaves the sound, the source and the buffers alone: the channel can be opened again without
// making anything new. The source must already be stopped and its queue emptied, which StopChannel
// sees to.
void OggChannel_Close(SOggChannel* c) {
    OggDecoder_Close(c->decoder);
    c->decoder = nullptr;
    c->playState = OGG_IDLE;
    c->buffersPlayed = 0;
}

// On failure the channel is left closed and idle, with the reason in error. A total of zero or
// less from the decoder is stored as 0.
bool OggChannel_Open(SOggChannel* c, CSoundAsset* sound, std::string* error) {
    OggChannel_Close(c);
    c->decoder = OggDecoder_Open(sound, error);
    if (c->decoder == nullptr) return false;
    c->sound = sound;
    c->channels = OggDecoder_Channels(c->decoder);
    c->rate = OggDecoder_Rate(c->decoder);
    const int64_t total = OggDecoder_TotalSamples(c->decoder);
    c->totalSamples = total > 0 ? total : 0;
    return true;
}

// One channel thread and what it shares with the main thread. The lock guards the messages, quit,
// loops and the commands of the channels. The channel list is filled before the thread starts and
// not resized afterwards, so both sides may walk it without the lock.
struct COggThread {
    SOggMessages messages;
    bool quit = false;
    bool started = false;
    // Under the lock: the loops begun (each takes the commands, then acts on
    // them before the next begins).
    uint64_t loops = 0;
    std::vector<std::unique_ptr<SOggChannel>> channels;
    // Channel i serves source firstSource + kOggThreads * i.
    int32_t firstSource = 0;
    // This loop's copy of each channel's command, so that the slow decoding runs without the lock.
    std::vector<uint8_t> slots;
    std::mutex lock;
    COSThread thread;
};

// Defined here because COggThread, which the thread list owns, is a complete type only in this
// file.
COggAudio::COggAudio() = default;
COggAudio::~COggAudio() = default;

// The source must be stopped first: OpenAL gives back only buffers it has finished with, and
// stopping marks every queued one so.
void OggChannel_UnqueueAll(uint32_t source) {
    int32_t queued = 0;
    AudioDevice().GetSourcei(source, AUD_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
        uint32_t b = 0;
        AudioDevice().SourceUnqueueBuffers(source, 1, &b);
    }
}

namespace {

// ---- on the channel's thread ----

void Log(COggThread* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Takes the thread's lock, so it must not be called while that lock is held. The line, cut at 255
// characters, waits for OggAudio_Update to write it on the main thread.
void Log(COggThread* t, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(t->lock);
    t->messages.Add(text);
}

// Tells the main thread that the sound is over: OggAudio_Update retires a voice whose channel is
// no longer active. Takes the lock, so the caller must not hold it.
void ClearActive(COggThread* t, SOggChannel* c) {
    std::lock_guard<std::mutex> hold(t->lock);
    c->active = false;
}

int Format(const SOggChannel* c) { return c->channels == 1 ? AUD_FORMAT_MONO16 : AUD_FORMAT_STEREO16; }

// Decodes the next piece into one half of the channel's memory and hands it to the OpenAL buffer.
// Answers the bytes decoded; 0 means the end or a decoder failure, which callers treat alike. The
// buffer must not be queued at the time, as OpenAL refuses new data for a buffer in use.
int64_t Fill(COggThread* t, SOggChannel* c, uint32_t buffer, bool loop) {
    uint8_t* half = c->memory.data() + size_t(c->half) * kOggBufferBytes;
    std::string err;
    int64_t n = OggDecoder_Fill(c->decoder, half, kOggBufferBytes, loop, &err);
    if (!err.empty()) Log(t, "%s", err.c_str());
    if (n < 0) n = 0;
    if (n > 0) AudioDevice().BufferData(buffer, Format(c), half, int(n), c->rate);
    // The halves take turns: 0, 1, 0 and so on.
    c->half ^= 1;
    return n;
}

// Stop, unqueue, close, in that order. The active flag is left to the caller, since some callers
// already hold the lock.
void StopChannel(SOggChannel* c) {
    if (c->playState == OGG_IDLE) return;
    AudioDevice().SourceStop(c->source);
    OggChannel_UnqueueAll(c->source);
    OggChannel_Close(c);
}

// Fills both buffers and starts the source; false when nothing decoded.
bool Prime(COggThread* t, SOggChannel* c, bool loop) {
    c->half = 0;
    if (Fill(t, c, c->buffers[0], loop) == 0) return false;
    const bool second = Fill(t, c, c->buffers[1], loop) > 0;
    // With nothing left to decode, Refill must not ask for more; it only waits for the source to
    // stop.
    if (!second) c->playState = OGG_ENDING;  // the whole stream fits in one buffer
    AudioDevice().SourceQueueBuffers(c->source, second ? 2 : 1, c->buffers);
    AudioDevice().SourcePlay(c->source);
    return true;
}

// Any failure here clears the active flag, so that the main thread retires the voice instead of
// waiting for a sound that will not come.
void StartChannel(COggThread* t, SOggChannel* c, bool loop, int32_t ms, bool paused) {
    std::string error;
    if (c->sound == nullptr || !OggChannel_Open(c, c->sound, &error)) {
        if (!error.empty()) Log(t, "%s", error.c_str());
        ClearActive(t, c);
        return;
    }
    // Set before Prime, which may change it to OGG_ENDING for a short sound.
    c->playState = loop ? OGG_LOOPING : OGG_PLAYING;
    c->buffersPlayed = 0;
    // The source may last have played a plain buffer, and OpenAL does not queue buffers on a
    // source that has one attached; setting 0 detaches it.
    AudioDevice().Sourcei(c->source, AUD_BUFFER, 0);
    // Looping is done by the decoder. A source that loops by itself never reports a buffer as
    // processed, so Refill would get none back.
    AudioDevice().Sourcei(c->source, AUD_LOOPING, AUD_FALSE);
    if (ms > 0) OggDecoder_SeekMs(c->decoder, ms);
    if (!Prime(t, c, loop)) {
        StopChannel(c);
        ClearActive(t, c);
        return;
    }
    // Paused only after Prime has started it, because OpenAL ignores a pause on a source that is
    // not playing.
    if (paused) AudioDevice().SourcePause(c->source);
}

void SeekChannel(COggThread* t, SOggChannel* c, int32_t ms) {
    if (c->playState == OGG_IDLE) return;
    int32_t state = 0;
    // Read before the stop below, which would lose the fact that the source was paused.
    AudioDevice().GetSourcei(c->source, AUD_SOURCE_STATE, &state);
    AudioDevice().SourceStop(c->source);
    OggChannel_UnqueueAll(c->source);
    c->buffersPlayed = 0;
    OggDecoder_SeekMs(c->decoder, ms);
    if (!Prime(t, c, c->playState == OGG_LOOPING)) {
        StopChannel(c);
        ClearActive(t, c);
        return;
    }
    AudioDevice().Sourcei(c->source, AUD_SAMPLE_OFFSET, 0);
    if (state == AUD_PAUSED) AudioDevice().SourcePause(c->source);
}

// Takes back each buffer the source has finished, fills it and queues it again. When a fill gives
// nothing the state becomes OGG_ENDING, and the buffers that follow are taken off without being
// filled.
void Refill(COggThread* t, SOggChannel* c, bool loop) {
    int32_t processed = 0;
    AudioDevice().GetSourcei(c->source, AUD_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        uint32_t b = 0;
        AudioDevice().SourceUnqueueBuffers(c->source, 1, &b);
        ++c->buffersPlayed;
        if (c->playState == OGG_ENDING || Fill(t, c, b, loop) == 0)
            c->playState = OGG_ENDING;
        else
            AudioDevice().SourceQueueBuffers(c->source, 1, &b);
    }
    int32_t state = 0;
    AudioDevice().GetSourcei(c->source, AUD_SOURCE_STATE, &state);
    // A stopped source has played all it had. In OGG_ENDING that is the true end; otherwise the
    // refill came too late, and the source is started again on the buffers just queued.
    if (state == AUD_STOPPED) {
        if (c->playState == OGG_ENDING) {
            StopChannel(c);
            ClearActive(t, c);
        } else {
            AudioDevice().SourcePlay(c->source);  // it ran dry
        }
    }
}

// Each pass takes all commands under the lock, then acts on them and refills without it, so the
// main thread is held up only briefly.
void ThreadLoop(COggThread* t) {
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        bool quit, took = false;
        {
            std::lock_guard<std::mutex> hold(t->lock);
            quit = t->quit;
            // Counted in the same locked step that takes the commands: OggAudio_Retire relies on
            // this to know when an earlier pass is over.
            ++t->loops;
            for (size_t i = 0; i < t->channels.size(); ++i) {
                SOggChannel* c = t->channels[i].get();
                t->slots[i] = c->command;
                if (c->command & (OGG_CMD_START | OGG_CMD_SEEK)) {
                    c->sound = c->pendingSound;
                    // Seconds to milliseconds: 1.5 becomes 1500.
                    c->startMs = int32_t(c->pendingPosition.load() * 1000);
                }
                // Keeps OggAudio_ChannelSettled from trusting the old play state between taking
                // the command and finishing it.
                c->acting = c->command != 0;
                took |= c->acting;
                c->command = 0;
            }
        }
        if (quit) break;
        for (size_t i = 0; i < t->channels.size(); ++i) {
            SOggChannel* c = t->channels[i].get();
            const uint8_t cmd = t->slots[i];
            if (cmd == 0 && c->playState == OGG_IDLE) continue;
            // A start on a busy channel first ends the sound under way, so the source's queue is
            // empty when the new one is primed.
            if (((cmd & OGG_CMD_START) || cmd == OGG_CMD_STOP) && c->playState != OGG_IDLE) {
                CSoundAsset* keep = c->sound;
                StopChannel(c);
                c->sound = keep;
                if (cmd == OGG_CMD_STOP) ClearActive(t, c);
            }
            if (cmd == OGG_CMD_STOP) {
                c->sound = nullptr;  // a stopped channel names no sound
                continue;
            }
            if (cmd & OGG_CMD_START)
                StartChannel(t, c, (cmd & OGG_CMD_LOOP) != 0, (cmd & OGG_CMD_SEEK) ? c->startMs : 0,
                             (cmd & OGG_CMD_PAUSED) != 0);
            else if (cmd & OGG_CMD_SEEK)
                SeekChannel(t, c, c->startMs);
            if (c->playState != OGG_IDLE) Refill(t, c, c->playState == OGG_LOOPING);
        }
        // Cleared only after the whole pass, and the lock is taken again only when some command
        // was taken.
        if (took) {
            std::lock_guard<std::mutex> hold(t->lock);
            for (auto& c : t->channels) c->acting = false;
        }
        const auto spent = std::chrono::steady_clock::now() - began;
        // Aims at one pass every 16 ms: after 4.2 ms of work the rest is 11.8 ms, rounded up to a
        // sleep of 12.
        const auto rest = std::chrono::milliseconds(16) - spent;
        OS_SleepMillis(std::chrono::ceil<std::chrono::milliseconds>(rest).count());
    }
    // Unqueues what still plays, so that OggAudio_Shutdown can delete the buffers. The flag is set
    // directly, as ClearActive would take the lock a second time.
    std::lock_guard<std::mutex> hold(t->lock);
    for (auto& c : t->channels)
        if (c->playState != OGG_IDLE) {
            StopChannel(c.get());
            c->active = false;
        }
}

// ---- on the main thread ----

COggThread* EnsureThread(int32_t source) {
    // Threads are made when a source first needs one. Were there four, source 6 would belong to
    // thread 2 as its channel 1.
    if (source < 0 || source >= Audio().ogg.sourceCount) return nullptr;
    auto& slot = Audio().ogg.threads[source % kOggThreads];
    if (slot && slot->started) return slot.get();
    auto t = std::make_unique<COggThread>();
    t->firstSource = source % kOggThreads;
    const SAudioState& s = Audio();
    const int32_t n = Audio().ogg.channelTotal / kOggThreads;
    // Drops an older error, so that the checks below report only their own.
    AudioDevice().GetError();
    for (int32_t i = 0; i < n; ++i) {
        auto c = std::make_unique<SOggChannel>();
        c->sourceIndex = t->firstSource + kOggThreads * i;
        if (c->sourceIndex < int32_t(s.sources.size())) {
            c->source = s.sources[size_t(c->sourceIndex)];
            Audio_CheckError("SOggChannel before alGenBuffers");
            AudioDevice().GenBuffers(2, c->buffers);
            Audio_CheckError("SOggChannel alGenBuffers");
            c->memory.resize(2 * kOggBufferBytes);
        } else {
            // The channel count is rounded up, so the last channels may have no source; they get
            // no buffers either.
            c->sourceIndex = -1;
        }
        t->channels.push_back(std::move(c));
    }
    t->slots.assign(t->channels.size(), 0);
    try {
        // The thread keeps a plain pointer; moving the owner into its slot below does not move the
        // object.
        t->thread = COSThread([own = t.get()] { ThreadLoop(own); });
    } catch (const std::system_error& e) {
        // The slot stays empty, so the next call for such a source tries again.
        Audio_Log("Error %d creating ogg thread\n", e.code().value());
        for (auto& c : t->channels)
            if (c->buffers[0] != 0) AudioDevice().DeleteBuffers(2, c->buffers);
        return nullptr;
    }
    t->started = true;
    slot = std::move(t);
    return slot.get();
}

// Starts the thread when it does not run yet, even for a stop or a pause. Null when the source is
// out of range or the thread cannot be made.
SOggChannel* ChannelOf(int32_t source, COggThread** thread) {
    COggThread* t = EnsureThread(source);
    if (t == nullptr) return nullptr;
    *thread = t;
    const size_t i = size_t(source / kOggThreads);
    return i < t->channels.size() ? t->channels[i].get() : nullptr;
}

int32_t StateOf(int32_t source) {
    const SAudioState& s = Audio();
    if (source < 0 || size_t(source) >= s.sources.size()) return AUD_INITIAL;
    int32_t st = AUD_INITIAL;
    AudioDevice().GetSourcei(s.sources[size_t(source)], AUD_SOURCE_STATE, &st);
    return st;
}

}  // namespace

// Must run before any sound is played, as EnsureThread sizes the channels from it. The total is
// rounded up to a multiple of the threads: 10 sources on four threads would give 12.
void OggAudio_Setup(int32_t sourceCount) {
    Audio().ogg.sourceCount = sourceCount;
    Audio().ogg.channelTotal = kOggThreads * ((sourceCount + kOggThreads - 1) / kOggThreads);
}

// Only leaves a command; the thread opens and starts the sound on its next pass. Answers the
// channel's index within its thread, or -1.
int32_t OggAudio_PlaySound(int32_t source, CSoundAsset* sound, bool loop, float startSeconds) {
    if (sound->streamed && sound->filePath.empty()) {
        Audio_Log("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    COggThread* t = nullptr;
    SOggChannel* c = ChannelOf(source, &t);
    if (c == nullptr) return -1;
    std::lock_guard<std::mutex> hold(t->lock);
    // Replaces a command not yet taken, so the latest play wins even over a waiting stop.
    c->command = uint8_t(OGG_CMD_START | (loop ? OGG_CMD_LOOP : 0) | (startSeconds > 0 ? OGG_CMD_SEEK : 0));
    c->pendingPosition = startSeconds > 0 ? startSeconds : 0.0f;
    c->pendingSound = sound;
    // Set here and not by the thread: otherwise OggAudio_Update could retire the voice before the
    // start is taken.
    c->active = true;
    c->buffersPlayed = 0;
    sound->givenToChannel = true;
    return source / kOggThreads;
}

void OggAudio_Stop(int32_t source) {
    COggThread* t = nullptr;
    SOggChannel* c = ChannelOf(source, &t);
    if (c == nullptr) return;
    std::lock_guard<std::mutex> hold(t->lock);
    // Replaces rather than adds, so a start not yet taken is never played.
    c->command = OGG_CMD_STOP;
}

void OggAudio_Seek(int32_t source, float seconds) {
    COggThread* t = nullptr;
    SOggChannel* c = ChannelOf(source, &t);
    if (c == nullptr) return;
    std::lock_guard<std::mutex> hold(t->lock);
    // A waiting stop wins. Added to a waiting start, the seek becomes its starting position.
    if (c->command == OGG_CMD_STOP) return;
    c->command |= OGG_CMD_SEEK;
    c->pendingPosition = seconds;
}

// A playing source is paused at once. One that has not started yet gets the flag on its waiting
// start, and the thread pauses it after priming.
void OggAudio_Pause(int32_t source) {
    COggThread* t = nullptr;
    SOggChannel* c = ChannelOf(source, &t);
    if (c == nullptr) return;
    const int32_t st = StateOf(source);
    if (st == AUD_PLAYING) {
        AudioDevice().SourcePause(Audio().sources[size_t(source)]);
        return;
    }
    if (st == AUD_PAUSED) return;
    std::lock_guard<std::mutex> hold(t->lock);
    if (c->command & OGG_CMD_START) c->command |= OGG_CMD_PAUSED;
}

// The reverse of OggAudio_Pause: restarts a paused source, or takes the flag off a start still
// waiting.
void OggAudio_Resume(int32_t source) {
    COggThread* t = nullptr;
    SOggChannel* c = ChannelOf(source, &t);
    if (c == nullptr) return;
    const int32_t st = StateOf(source);
    if (st == AUD_PAUSED) {
        AudioDevice().SourcePlay(Audio().sources[size_t(source)]);
        return;
    }
    if (st == AUD_PLAYING) return;
    std::lock_guard<std::mutex> hold(t->lock);
    if (c->command & OGG_CMD_START) c->command &= uint8_t(~OGG_CMD_PAUSED);
}

void OggAudio_Update() {
    SAudioState& s = Audio();
    for (auto& t : Audio().ogg.threads) {
        if (!t || !t->started) continue;
        std::vector<CAudioVoice*> retire;
        {
            std::lock_guard<std::mutex> hold(t->lock);
            if (t->messages.pending) {
                char prefix[32];
                std::snprintf(prefix, sizeof prefix, "(%d): ", t->firstSource);
                t->messages.Flush(prefix);
            }
            for (auto& c : t->channels) {
                // Source indices rise along the list and the ones without a source come last, so
                // nothing after this can match.
                if (c->sourceIndex < 0 || c->sourceIndex >= int32_t(s.voices.size())) break;
                CAudioVoice* v = s.voices[size_t(c->sourceIndex)].get();
                // The voice must be one played through Ogg, since the same source also serves
                // plain buffers, for which the channel is idle.
                if (v->active && v->oggPlayed && !c->active) retire.push_back(v);
            }
        }
        // Done after the lock is released: a retire that came back to this thread's channel would
        // otherwise lock the mutex twice.
        for (CAudioVoice* v : retire) Audio_RetireVoice(v);
    }
    SyncGroup_FlushMessages();
    OggAudio_FreeRetired();
}

// Takes ownership. The caller must have made sure that no new play can name the sound.
void OggAudio_Retire(std::unique_ptr<CSoundAsset> sound) {
    if (sound == nullptr) return;
    SAudioState& s = Audio();
    if (!sound->givenToChannel && sound->syncUses == 0) return;  // no thread ever saw it
    SRetiredStream r;
    for (int i = 0; i < kOggThreads; ++i) {
        COggThread* t = s.ogg.threads[i].get();
        if (t == nullptr || !t->started) continue;
        std::lock_guard<std::mutex> hold(t->lock);
        // The loop under way may be starting it; a later one cannot, as no
        // channel names it from here on.
        r.loops[i] = t->loops + 1;
        for (auto& c : t->channels)
            if (c->pendingSound == sound.get()) {
                // A start still waiting becomes a stop, so the thread never opens the destroyed
                // sound.
                c->pendingSound = nullptr;
                if (c->command & OGG_CMD_START) c->command = OGG_CMD_STOP;
            }
    }
    r.sound = std::move(sound);
    s.retired.push_back(std::move(r));
    OggAudio_FreeRetired();
}

void OggAudio_FreeRetired() {
    SAudioState& s = Audio();
    if (s.retired.empty()) return;
    // Each thread's count is read once, under its lock, for all the sounds waiting.
    uint64_t loops[kOggThreads] = {};
    for (int i = 0; i < kOggThreads; ++i) {
        COggThread* t = s.ogg.threads[i].get();
        if (t == nullptr || !t->started) continue;
        std::lock_guard<std::mutex> hold(t->lock);
        loops[i] = t->loops;
    }
    // A sound retired at loop 41 waits for 42: at 41 it is kept, at 42 freed. A thread that did
    // not run then has 0 to reach and holds nothing up.
    std::erase_if(s.retired, [&loops](const SRetiredStream& r) {
        if (r.sound->syncUses > 0) return false;
        for (int i = 0; i < kOggThreads; ++i)
            if (loops[i] < r.loops[i]) return false;
        return true;
    });
}

// Does not start a thread. On false the outputs are left as they were. The buffers played count
// from the start position, as a play or a seek sets both anew.
bool OggAudio_ChannelPosition(int32_t source, int32_t* buffersPlayed, float* startSeconds) {
    if (source < 0 || source >= Audio().ogg.sourceCount) return false;
    auto& t = Audio().ogg.threads[source % kOggThreads];
    if (!t || !t->started) return false;
    const size_t i = size_t(source / kOggThreads);
    if (i >= t->channels.size()) return false;
    *buffersPlayed = t->channels[i]->buffersPlayed;
    *startSeconds = t->channels[i]->pendingPosition;
    return true;
}

// True also when there is nothing to wait for: no such channel, no thread, or a sound already
// over.
bool OggAudio_ChannelSettled(int32_t source) {
    if (source < 0 || source >= Audio().ogg.sourceCount) return true;
    auto& t = Audio().ogg.threads[source % kOggThreads];
    if (!t || !t->started) return true;
    const size_t i = size_t(source / kOggThreads);
    if (i >= t->channels.size()) return true;
    SOggChannel* c = t->channels[i].get();
    {
        std::lock_guard<std::mutex> hold(t->lock);
        if (!c->active) return true;
        // A command given or still being acted on: the play state is the
        // last sound's until it is.
        if (c->command != 0 || c->acting) return false;
    }
    const int32_t state = c->playState;
    // A sound in its last buffers may never have two queued, so the test below would not come true
    // for it.
    if (state == OGG_ENDING) return true;
    if (state == OGG_IDLE) return false;
    // Started too: the thread queues both buffers before it starts the
    // source (and starts it again after it ran dry), and a source that has
    // not started plays nothing.
    int32_t queued = 0, processed = 0, sourceState = 0;
    AudioDevice().GetSourcei(c->source, AUD_BUFFERS_QUEUED, &queued);
    AudioDevice().GetSourcei(c->source, AUD_BUFFERS_PROCESSED, &processed);
    AudioDevice().GetSourcei(c->source, AUD_SOURCE_STATE, &sourceState);
    return queued == 2 && processed == 0 && (sourceState == AUD_PLAYING || sourceState == AUD_PAUSED);
}

// Each thread is told to quit and joined before its buffers are deleted, as it may still be
// filling them.
void OggAudio_Shutdown() {
    for (auto& t : Audio().ogg.threads) {
        if (!t) continue;
        if (t->started) {
            {
                // Released before the join: the thread needs the lock to see quit, and would
                // otherwise never end.
                std::lock_guard<std::mutex> hold(t->lock);
                t->quit = true;
            }
            t->thread.join();
        }
        for (auto& c : t->channels)
            if (c->buffers[0] != 0) {
                AudioDevice().DeleteBuffers(2, c->buffers);
                AudioDevice().GetError();
            }
        t.reset();
    }
    SyncGroup_DestroyAll();
    // No thread is left to read a destroyed stream.
    Audio().retired.clear();
}
