// MP3 playback under aliases and the disc-less CD device.
#include "platform/mci/Mci_Device.h"

#include "platform/audio/Audio_Device.h"

#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kBuffers = 4;
// At 44100 Hz one buffer lasts about 186 ms and the four together about 743 ms; Mci_Update has to
// come round within that time or the sound runs dry.
constexpr size_t kFramesPerBuffer = 8192;
constexpr const char* kCdDevice = "cdaudio";

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One open file: its decoder and the source its buffers are queued on.
struct SMusic {
    // The source is stopped and its queue detached before the buffers are deleted, so none is
    // deleted while in use. Without an audio context only the decoder is freed. A source of 0
    // marks a music whose opening failed before it had its device objects.
    ~SMusic() {
        if (source != 0 && AudioDevice().HasContext()) {
            AudioDevice().SourceStop(source);
            AudioDevice().Sourcei(source, AUD_BUFFER, 0);
            AudioDevice().DeleteSources(1, &source);
            AudioDevice().DeleteBuffers(kBuffers, buffers);
            AudioDevice().GetError();
        }
        if (decoder != nullptr) mpg123_delete(decoder);
    }
    mpg123_handle* decoder = nullptr;
    uint32_t source = 0;
    uint32_t buffers[kBuffers] = {};
    long rate = 0;
    int channels = 0;
    // Stays true during a pause, so a paused file has both flags set; Mci_Mode therefore tests
    // paused first.
    bool playing = false;  // play was asked and the file has not ended
    bool paused = false;
    bool repeat = false;
    // Set by Fill while the last buffers may still be sounding; Feed clears playing only once
    // those are heard.
    bool ended = false;         // the decoder reached the end (without repeat)
    int64_t decodedFrames = 0;  // since the last rewind
    // Grows as finished buffers leave the queue. The source's sample offset is added to it to get
    // the place now heard.
    int64_t playedFrames = 0;   // frames of buffers already played, since the last rewind
    float gain = 1.0f;
};

// The device's state: the music open under its aliases, whether the CD
// device is open, and the decoder library's start-up (once a process).
struct SMciState {
    std::map<std::string, std::unique_ptr<SMusic>> aliases;
    bool cdOpen = false;
    std::once_flag decoderStarted;
};
SMciState& Mci() {
    static SMciState state;
    return state;
}
std::map<std::string, std::unique_ptr<SMusic>>& Aliases() { return Mci().aliases; }

// Keys are stored in lower case, so "Music" and "music" are the same alias. The map owns the
// object: the pointer is good until the alias is closed.
SMusic* Find(const std::string& alias) {
    auto& all = Aliases();
    auto it = all.find(Lower(alias));
    return it != all.end() ? it->second.get() : nullptr;
}

bool IsCd(const std::string& alias) { return Lower(alias) == kCdDevice; }

// Moves the decoder and the counters but leaves the source's queue alone. Old sound is dropped by
// Unqueue, which Mci_SeekStart calls before this and Start calls after it.
void Rewind(SMusic& m) {
    mpg123_seek(m.decoder, 0, SEEK_SET);
    m.decodedFrames = 0;
    m.playedFrames = 0;
    m.ended = false;
}

// Decodes up to one buffer's worth into buffer; false when nothing is left.
bool Fill(SMusic& m, uint32_t buffer) {
    const size_t frameBytes = size_t(m.channels) * 2;
    std::vector<unsigned char> pcm(kFramesPerBuffer * frameBytes);
    size_t got = 0;
    // One read may give less than asked, or only report a new format, so reads go on until the
    // buffer is full. For stereo that is 8192 * 4 = 32768 bytes. The limit of 64 reads keeps a
    // stream that yields little or nothing from holding the loop.
    for (int guard = 0; got < pcm.size() && guard < 64; ++guard) {
        size_t done = 0;
        const int r = mpg123_read(m.decoder, pcm.data() + got, pcm.size() - got, &done);
        got += done;
        m.decodedFrames += int64_t(done / frameBytes);
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
        // The end of the file (or a stream too broken to go on).
        if (m.repeat && m.decodedFrames > 0) {
            mpg123_seek(m.decoder, 0, SEEK_SET);
            m.decodedFrames = 0;
            continue;
        }
        m.ended = true;
        break;
    }
    // Cuts a trailing part of a frame, so the device gets whole frames of 2 bytes per channel.
    got -= got % frameBytes;
    if (got == 0) return false;
    AudioDevice().BufferData(buffer, m.channels == 1 ? AUD_FORMAT_MONO16 : AUD_FORMAT_STEREO16, pcm.data(), int(got),
                             int(m.rate));
    // A buffer the device refuses also counts as not filled, and the callers then leave it off the
    // queue.
    return AudioDevice().GetError() == AUD_NO_ERROR;
}

int32_t Queued(const SMusic& m) {
    int32_t n = 0;
    AudioDevice().GetSourcei(m.source, AUD_BUFFERS_QUEUED, &n);
    return n;
}

// With all set, stops the source and empties its queue without counting what was heard, so a
// caller that needs the place must read it first. Otherwise takes off the finished buffers, counts
// their frames and queues them again with new sound.
void Unqueue(SMusic& m, bool all) {
    int32_t processed = 0;
    AudioDevice().GetSourcei(m.source, AUD_BUFFERS_PROCESSED, &processed);
    if (all) {
        AudioDevice().SourceStop(m.source);
        AudioDevice().Sourcei(m.source, AUD_BUFFER, 0);
        AudioDevice().GetError();
        return;
    }
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t b = 0;
        AudioDevice().SourceUnqueueBuffers(m.source, 1, &b);
        int32_t size = 0;
        // The size has to be read before Fill puts new data in the buffer. 32768 bytes of stereo
        // count as 32768 / 4 = 8192 frames.
        AudioDevice().GetBufferi(b, AUD_SIZE, &size);
        m.playedFrames += size / (m.channels * 2);
        // Once the decoder has ended, finished buffers are not queued again, so the queue drains
        // and the source stops by itself.
        if (!m.ended && Fill(m, b)) AudioDevice().SourceQueueBuffers(m.source, 1, &b);
    }
}

// Queues every buffer from the decoder's place and starts the source.
void Start(SMusic& m) {
    Unqueue(m, true);
    for (uint32_t b : m.buffers)
        if (!m.ended && Fill(m, b)) AudioDevice().SourceQueueBuffers(m.source, 1, &b);
    AudioDevice().Sourcef(m.source, AUD_GAIN, m.gain);
    if (Queued(m) > 0) AudioDevice().SourcePlay(m.source);
    AudioDevice().GetError();
}

// Keeps one file fed; notices its end.
void Feed(SMusic& m) {
    // A paused source is not in the playing state either; without this test the code below would
    // take it for one that ran dry and start it again.
    if (!m.playing || m.paused) return;
    Unqueue(m, false);
    int32_t state = 0;
    AudioDevice().GetSourcei(m.source, AUD_SOURCE_STATE, &state);
    if (state == AUD_PLAYING) return;
    if (Queued(m) > 0) {
        // Ran dry before the refill: go on.
        int32_t processed = 0;
        AudioDevice().GetSourcei(m.source, AUD_BUFFERS_PROCESSED, &processed);
        // Queued buffers include those already played, so the source is restarted only if at least
        // one is still unheard.
        if (processed < Queued(m)) {
            AudioDevice().SourcePlay(m.source);
            return;
        }
    }
    // Reached with nothing left to hear. If the decoder has not ended, playing stays true and the
    // next call tries to refill again.
    if (m.ended) m.playing = false;
}

}  // namespace

std::string Mci_ErrorText(int code) {
    switch (code) {
        case MCI_OK: return "";
        case MCI_ERROR_UNKNOWN_COMMAND: return "The command is not one this player knows.";
        case MCI_ERROR_UNKNOWN_DEVICE: return "The device or alias is not open.";
        case MCI_ERROR_ALIAS_IN_USE: return "The alias is already in use.";
        case MCI_ERROR_FILE: return "The file cannot be found or is not an MP3 file.";
        case MCI_ERROR_DEVICE_TYPE: return "Only MP3 files (type mpegvideo) and cdaudio can be opened.";
        case MCI_ERROR_NO_MEDIA: return "There is no disc in the CD drive (no media).";
        case MCI_ERROR_BAD_PARAMETER: return "A parameter of the command is missing or not valid.";
        case MCI_ERROR_NO_AUDIO_DEVICE: return "No audio device is open.";
        default: return "Unknown error.";
    }
}

int Mci_OpenFile(const std::string& path, const std::string& alias) {
    std::call_once(Mci().decoderStarted, [] { mpg123_init(); });
    // The CD's name is refused as an alias because the operations test IsCd before they look in
    // the map, so such a file could not be reached.
    if (alias.empty() || IsCd(alias)) return MCI_ERROR_BAD_PARAMETER;
    if (Find(alias) != nullptr) return MCI_ERROR_ALIAS_IN_USE;
    if (!AudioDevice().HasContext()) return MCI_ERROR_NO_AUDIO_DEVICE;
    if (path.empty()) return MCI_ERROR_FILE;
    auto m = std::make_unique<SMusic>();
    int error = 0;
    m->decoder = mpg123_new(nullptr, &error);
    if (m->decoder == nullptr) return MCI_ERROR_FILE;
    mpg123_param(m->decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    int encoding = 0;
    // mpg123_getformat reads as far as the first frame to learn rate and channels. On failure m
    // goes out of scope and its destructor frees the decoder. The rate test also protects the
    // divisions in Mci_Position and Mci_Length.
    if (mpg123_open(m->decoder, path.c_str()) != MPG123_OK ||
        mpg123_getformat(m->decoder, &m->rate, &m->channels, &encoding) != MPG123_OK || m->rate <= 0 ||
        (m->channels != 1 && m->channels != 2))
        return MCI_ERROR_FILE;
    // Clears the accepted formats and allows just one: signed 16-bit at the file's own rate and
    // channels. The frame arithmetic with channels * 2 and the rate given to BufferData depend on
    // it.
    mpg123_format_none(m->decoder);
    mpg123_format(m->decoder, m->rate, m->channels, MPG123_ENC_SIGNED_16);
    // Drops any error left by earlier calls, so the test below sees only that of GenSources.
    AudioDevice().GetError();
    AudioDevice().GenSources(1, &m->source);
    if (AudioDevice().GetError() != AUD_NO_ERROR) {
        m->source = 0;
        return MCI_ERROR_NO_AUDIO_DEVICE;
    }
    AudioDevice().GenBuffers(kBuffers, m->buffers);
    if (AudioDevice().GetError() != AUD_NO_ERROR) {
        AudioDevice().DeleteSources(1, &m->source);
        // Zeroed so that the destructor, which runs on this return, does not delete the source a
        // second time.
        m->source = 0;
        return MCI_ERROR_NO_AUDIO_DEVICE;
    }
    // A position of 0,0,0 relative to the listener keeps the music at the listener wherever that
    // moves.
    AudioDevice().Sourcei(m->source, AUD_SOURCE_RELATIVE, AUD_TRUE);
    AudioDevice().Source3f(m->source, AUD_POSITION, 0, 0, 0);
    AudioDevice().GetError();
    // The alias appears only after each step has succeeded, so a failed opening leaves nothing in
    // the map.
    Aliases()[Lower(alias)] = std::move(m);
    return MCI_OK;
}

int Mci_Close(const std::string& alias) {
    if (IsCd(alias)) {
        Mci().cdOpen = false;
        return MCI_OK;
    }
    if (Lower(alias) == "all") {
        Mci_CloseAll();
        return MCI_OK;
    }
    // Erasing runs the destructor of SMusic, which silences the file and frees its source, buffers
    // and decoder.
    return Aliases().erase(Lower(alias)) > 0 ? MCI_OK : MCI_ERROR_UNKNOWN_DEVICE;
}

// Covers three cases: a paused file goes on from its queue, a stopped one starts from the
// decoder's place, and one already sounding only takes the new repeat flag. If the decoder has
// ended, the file starts over.
int Mci_Play(const std::string& alias, bool repeat) {
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    m->repeat = repeat;
    if (m->paused && m->playing) {
        m->paused = false;
        AudioDevice().SourcePlay(m->source);
        AudioDevice().GetError();
        return MCI_OK;
    }
    m->paused = false;
    if (m->ended || !m->playing) {
        if (m->ended) Rewind(*m);
        m->playing = true;
        Start(*m);
    }
    return MCI_OK;
}

int Mci_Stop(const std::string& alias) {
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    if (m->playing) {
        // Keep the place: what was queued but not heard is decoded again.
        int32_t offset = 0;
        // Read before Unqueue empties the queue, as the offset is lost with it. With 16384 frames
        // played and an offset of 1000 the place is 17384, and the decoder goes back there from
        // wherever it had read ahead.
        AudioDevice().GetSourcei(m->source, AUD_SAMPLE_OFFSET, &offset);
        const int64_t at = m->playedFrames + offset;
        Unqueue(*m, true);
        mpg123_seek(m->decoder, off_t(at), SEEK_SET);
        m->decodedFrames = at;
        m->playedFrames = at;
        m->ended = false;
    }
    m->playing = false;
    m->paused = false;
    return MCI_OK;
}

int Mci_Pause(const std::string& alias) {
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    if (m->playing && !m->paused) {
        AudioDevice().SourcePause(m->source);
        AudioDevice().GetError();
        m->paused = true;
    }
    return MCI_OK;
}

// Unlike Mci_Play, this does not start a stopped file; it answers MCI_OK and changes nothing.
int Mci_Resume(const std::string& alias) {
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    if (m->playing && m->paused) {
        m->paused = false;
        AudioDevice().SourcePlay(m->source);
        AudioDevice().GetError();
    }
    return MCI_OK;
}

// Leaves the file stopped at frame 0; sound returns with the next Mci_Play.
int Mci_SeekStart(const std::string& alias) {
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    Unqueue(*m, true);
    Rewind(*m);
    m->playing = false;
    m->paused = false;
    return MCI_OK;
}

// Checks the name but stores nothing, since places are given in milliseconds whatever was set.
// "tmsf" is accepted for the CD alone.
int Mci_SetTimeFormat(const std::string& alias, const std::string& format) {
    const std::string f = Lower(format);
    if (IsCd(alias)) return f == "milliseconds" || f == "ms" || f == "tmsf" ? MCI_OK : MCI_ERROR_BAD_PARAMETER;
    if (Find(alias) == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    return f == "milliseconds" || f == "ms" ? MCI_OK : MCI_ERROR_BAD_PARAMETER;
}

int Mci_SetSeekExactly(const std::string& alias, bool) {
    return Find(alias) != nullptr ? MCI_OK : MCI_ERROR_UNKNOWN_DEVICE;
}

int Mci_SetVolume(const std::string& alias, int volume) {
    SMusic* m = Find(alias);
    if (m == nullptr) return IsCd(alias) ? MCI_ERROR_NO_MEDIA : MCI_ERROR_UNKNOWN_DEVICE;
    // 250 gives a gain of 0.25 and 1500 is held at 1.0. The value is kept because Start sets it on
    // the source again.
    m->gain = float(std::clamp(volume, 0, 1000)) / 1000.0f;
    AudioDevice().Sourcef(m->source, AUD_GAIN, m->gain);
    AudioDevice().GetError();
    return MCI_OK;
}

int Mci_Mode(const std::string& alias, std::string* mode) {
    if (IsCd(alias)) {
        *mode = "not ready";
        return MCI_OK;
    }
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    // Feeding first lets a caller that polls the mode see the end of the file without waiting for
    // Mci_Update.
    Feed(*m);
    *mode = m->paused ? "paused" : m->playing ? "playing" : "stopped";
    return MCI_OK;
}

int Mci_Position(const std::string& alias, int64_t* ms) {
    *ms = 0;
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    int32_t offset = 0;
    // A stopped file has no queue to ask, and playedFrames alone holds its place. Multiplying
    // before dividing keeps the milliseconds: 66150 frames at 44100 Hz give 1500.
    if (m->playing) AudioDevice().GetSourcei(m->source, AUD_SAMPLE_OFFSET, &offset);
    *ms = (m->playedFrames + offset) * 1000 / m->rate;
    return MCI_OK;
}

int Mci_Length(const std::string& alias, int64_t* ms) {
    *ms = 0;
    if (IsCd(alias)) return MCI_ERROR_NO_MEDIA;
    SMusic* m = Find(alias);
    if (m == nullptr) return MCI_ERROR_UNKNOWN_DEVICE;
    // mpg123 answers a negative number when it cannot tell the length, which becomes 0 here.
    const off_t frames = mpg123_length(m->decoder);
    *ms = frames > 0 ? int64_t(frames) * 1000 / m->rate : 0;
    return MCI_OK;
}

bool Mci_IsOpen(const std::string& alias) { return Find(alias) != nullptr; }

void Mci_Update() {
    if (!AudioDevice().HasContext()) return;
    for (auto& [alias, m] : Aliases()) Feed(*m);
}

void Mci_CloseAll() {
    Aliases().clear();
    Mci().cdOpen = false;
}

// ---- the command language

namespace {

// Words of a command; a text in double quotes is one word.
std::vector<std::string> Words(const std::string& command) {
    // open "a b.mp3" alias m gives four words, the quotes removed. A quote that is not closed
    // takes the rest of the command, and "" gives an empty word. Quotes count only at the start of
    // a word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && std::isspace(static_cast<unsigned char>(command[i]))) ++i;
        if (i >= command.size()) break;
        std::string word;
        if (command[i] == '"') {
            const size_t end = command.find('"', i + 1);
            word = command.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? command.size() : end + 1;
        } else {
            while (i < command.size() && !std::isspace(static_cast<unsigned char>(command[i]))) word += command[i++];
        }
        words.push_back(word);
    }
    // "wait" and "notify" change nothing here: every command completes at once.
    while (!words.empty() && (Lower(words.back()) == "wait" || Lower(words.back()) == "notify")) words.pop_back();
    return words;
}

bool ReadInt(const std::string& text, int64_t* out) {
    // Twelve digits at most keep v far from overflow. Signs and spaces are refused, and *out is
    // written only on success.
    if (text.empty() || text.size() > 12) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

int Open(const std::vector<std::string>& w, MciPathMapper mapper) {
    if (w.size() < 2) return MCI_ERROR_BAD_PARAMETER;
    const std::string& name = w[1];
    std::string type, alias = name;
    // Options come in pairs of key and value. Without an alias option the file name itself becomes
    // the alias.
    for (size_t i = 2; i + 1 < w.size(); i += 2) {
        const std::string key = Lower(w[i]);
        if (key == "type") {
            type = Lower(w[i + 1]);
        } else if (key == "alias") {
            alias = w[i + 1];
        } else {
            return MCI_ERROR_BAD_PARAMETER;
        }
    }
    if (IsCd(name)) {
        if (!type.empty() && type != kCdDevice) return MCI_ERROR_DEVICE_TYPE;
        Mci().cdOpen = true;
        return MCI_OK;
    }
    // The type mpegvideo accepts a name with any ending. Without a type the name must end in .mp3
    // in any letter case, with something before it: "Song.MP3" passes and ".mp3" does not.
    if (type != "mpegvideo" &&
        !(type.empty() && Lower(name).size() > 4 && Lower(name).compare(Lower(name).size() - 4, 4, ".mp3") == 0))
        return MCI_ERROR_DEVICE_TYPE;
    // The file is opened by the mapper's path, not by the name in the command; without a mapper no
    // file can be opened.
    const std::string path = mapper != nullptr ? mapper(name) : std::string();
    if (path.empty()) return MCI_ERROR_FILE;
    return Mci_OpenFile(path, alias);
}

int Status(const std::vector<std::string>& w, std::string* answer) {
    if (w.size() < 3) return MCI_ERROR_BAD_PARAMETER;
    const std::string& alias = w[1];
    std::string item = Lower(w[2]);
    // Joins the remaining words with single spaces, so "number   of tracks" still matches "number
    // of tracks".
    for (size_t i = 3; i < w.size(); ++i) item += " " + Lower(w[i]);
    if (IsCd(alias)) {
        if (item == "media present")
            *answer = "false";
        else if (item == "mode")
            *answer = "not ready";
        else if (item == "ready")
            *answer = "false";
        else if (item == "number of tracks" || item == "current track")
            *answer = "0";
        else
            return MCI_ERROR_NO_MEDIA;
        return MCI_OK;
    }
    int64_t ms = 0;
    // Stands as the answer when no item below matches.
    int result = MCI_ERROR_BAD_PARAMETER;
    if (item == "mode") return Mci_Mode(alias, answer);
    if (item == "position") result = Mci_Position(alias, &ms);
    if (item == "length") result = Mci_Length(alias, &ms);
    if (item == "ready") {
        if (!Mci_IsOpen(alias)) return MCI_ERROR_UNKNOWN_DEVICE;
        *answer = "true";
        return MCI_OK;
    }
    if (result == MCI_OK) *answer = std::to_string(ms);
    return result;
}

int Set(const std::vector<std::string>& w) {
    if (w.size() < 3) return MCI_ERROR_BAD_PARAMETER;
    const std::string& alias = w[1];
    const std::string key = Lower(w[2]);
    if (key == "time" && w.size() == 5 && Lower(w[3]) == "format") return Mci_SetTimeFormat(alias, w[4]);
    if (key == "seek" && w.size() == 5 && Lower(w[3]) == "exactly")
        return Mci_SetSeekExactly(alias, Lower(w[4]) == "on");
    if (key == "door" && w.size() == 4 && IsCd(alias)) return MCI_OK;
    // Reached when no setting matched; an alias that is not open is reported ahead of the bad
    // parameter.
    if (!IsCd(alias) && !Mci_IsOpen(alias)) return MCI_ERROR_UNKNOWN_DEVICE;
    return MCI_ERROR_BAD_PARAMETER;
}

}  // namespace

int Mci_SendString(const std::string& command, std::string* answer, MciPathMapper mapper) {
    answer->clear();
    const std::vector<std::string> w = Words(command);
    if (w.empty()) return MCI_ERROR_UNKNOWN_COMMAND;
    const std::string verb = Lower(w[0]);
    if (verb == "open") return Open(w, mapper);
    // Has to come before w[1] is read. A known verb without its alias is a bad parameter, any
    // other word an unknown command. Open counts its own words.
    if (w.size() < 2)
        return verb == "close" || verb == "play" || verb == "stop" || verb == "pause" || verb == "resume" ||
                       verb == "seek" || verb == "status" || verb == "set" || verb == "setaudio"
                   ? MCI_ERROR_BAD_PARAMETER
                   : MCI_ERROR_UNKNOWN_COMMAND;
    const std::string& alias = w[1];
    if (verb == "close") return Mci_Close(alias);
    if (verb == "play") {
        bool repeat = false;
        // "play m from 0 repeat" skips "from" along with its value and still sets repeat.
        for (size_t i = 2; i < w.size(); ++i) {
            const std::string word = Lower(w[i]);
            if (word == "repeat")
                repeat = true;
            else if (word == "from" || word == "to")
                ++i;  // places are not supported for files
            else
                return MCI_ERROR_BAD_PARAMETER;
        }
        return Mci_Play(alias, repeat);
    }
    if (verb == "stop") return Mci_Stop(alias);
    if (verb == "pause") return Mci_Pause(alias);
    if (verb == "resume") return Mci_Resume(alias);
    if (verb == "seek") {
        if (w.size() == 4 && Lower(w[2]) == "to" && Lower(w[3]) == "start") return Mci_SeekStart(alias);
        return IsCd(alias) ? MCI_ERROR_NO_MEDIA : MCI_ERROR_BAD_PARAMETER;
    }
    if (verb == "status") return Status(w, answer);
    if (verb == "set") return Set(w);
    if (verb == "setaudio") {
        int64_t volume = 0;
        // Limited while still 64 bits wide: twelve digits such as 999999999999 do not fit an int.
        if (w.size() == 5 && Lower(w[2]) == "volume" && Lower(w[3]) == "to" && ReadInt(w[4], &volume))
            return Mci_SetVolume(alias, int(std::min<int64_t>(volume, 1000)));
        return MCI_ERROR_BAD_PARAMETER;
    }
    return MCI_ERROR_UNKNOWN_COMMAND;
}
