// Tremor decoders over a sound's file or its bytes in memory, the memory
// callbacks, the whole-sound decoder and the probe.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "foundation/LoadSave.h"
#include "platform/os/OS_Files.h"

// The vf member reads through a pointer to memory or to file inside this same object, so a decoder
// must stay at one address while it is open. It is therefore made on the heap and passed about by
// pointer.
struct SOggDecoder {
    OggVorbis_File vf{};
    SOggMemory memory;
    OS_ReadStream file;  // a streamed sound's file
    int channels = 1;
    int rate = 0;
};

// The result is in bytes, which equals the number of items when size is 1. With 10 bytes of data
// and position 8, a request for 1 x 4 copies 2 bytes and answers 2; the next request answers 0,
// which the decoder takes as the end of the data.
size_t OggMemory_Read(void* dest, size_t size, size_t count, void* source) {
    auto* m = static_cast<SOggMemory*>(source);
    if (size == 0 || count == 0 || m->position >= m->length) return 0;
    // Widened to 64 bits first, so the product cannot wrap where size_t has 32 bits.
    const uint64_t want = uint64_t(size) * count;
    const uint64_t left = uint64_t(m->length - m->position);
    const uint64_t n = want < left ? want : left;
    std::memcpy(dest, m->data + m->position, size_t(n));
    m->position += int64_t(n);
    return size_t(n);
}

// As fseek: whence 2 counts from the end; a position before the start is
// refused and one past the end is cut to the end.
int OggMemory_Seek(void* source, int64_t offset, int whence) {
    auto* m = static_cast<SOggMemory*>(source);
    int64_t to;
    switch (whence) {
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = m->position + offset; break;
        case SEEK_END: to = m->length + offset; break;
        default: return -1;
    }
    if (to < 0) return -1;
    // The position moves even though the answer is a failure: with a length of 100, seeking to 120
    // leaves the position at 100 and answers -1, while seeking to exactly 100 succeeds.
    if (to > m->length) {
        m->position = m->length;
        return -1;
    }
    m->position = to;
    return 0;
}

long OggMemory_Tell(void* source) { return long(static_cast<SOggMemory*>(source)->position); }

namespace {

// The bytes belong to the sound, so closing the stream frees nothing.
int MemoryClose(void*) { return 0; }
int MemorySeek(void* source, ogg_int64_t offset, int whence) { return OggMemory_Seek(source, offset, whence); }

// Answers whole items as fread does, so a partly read last item is not counted. The division in
// the guard keeps size * count from wrapping.
size_t FileRead(void* dest, size_t size, size_t count, void* source) {
    if (size == 0 || count > SIZE_MAX / size) return 0;
    return static_cast<OS_ReadStream*>(source)->Read(dest, size * count) / size;
}
int FileSeek(void* source, ogg_int64_t offset, int whence) {
    return static_cast<OS_ReadStream*>(source)->Seek(offset, whence);
}
int FileClose(void*) { return 0; }  // the decoder's owner closes the file
long FileTell(void* source) { return long(static_cast<OS_ReadStream*>(source)->Tell()); }

}  // namespace

// Until ov_open_callbacks has succeeded, the failure exits only delete d. After that point vf
// holds decoder state, so the last refusal goes through OggDecoder_Close.
SOggDecoder* OggDecoder_Open(CSoundAsset* sound, std::string* error, int* code) {
    auto* d = new SOggDecoder;
    int rc;
    char text[512];
    const char* label = Audio_SoundLabel(sound);
    if (code) *code = 0;
    if (sound->streamed) {
        if (!d->file.Open(sound->filePath)) {
            std::snprintf(text, sizeof text, "Could not open Ogg file %s\n", sound->filePath.c_str());
            if (error) *error = text;
            if (code) *code = -1;
            delete d;
            return nullptr;
        }
        const ov_callbacks cb = {FileRead, FileSeek, FileClose, FileTell};
        rc = ov_open_callbacks(&d->file, &d->vf, nullptr, 0, cb);
        if (rc < 0) {
            std::snprintf(text, sizeof text, "ov_open error %d for sound %s\n", rc, label);
            if (error) *error = text;
            if (code) *code = rc;
            delete d;
            return nullptr;
        }
    } else {
        if (sound->oggData == nullptr) {
            std::snprintf(text, sizeof text, "ov_open_callbacks error -1 for sound %s (its data is not loaded)\n",
                          label);
            if (error) *error = text;
            if (code) *code = -1;
            delete d;
            return nullptr;
        }
        // The decoder borrows the sound's bytes without copying them, so they must stay loaded and
        // unmoved until OggDecoder_Close.
        d->memory = SOggMemory{sound->oggData, int64_t(sound->oggLength), 0};
        const ov_callbacks cb = {OggMemory_Read, MemorySeek, MemoryClose, OggMemory_Tell};
        rc = ov_open_callbacks(&d->memory, &d->vf, nullptr, 0, cb);
        if (rc < 0) {
            std::snprintf(text, sizeof text, "ov_open_callbacks error %d for sound %s\n", rc, label);
            if (error) *error = text;
            if (code) *code = rc;
            delete d;
            return nullptr;
        }
    }
    // The -1 asks for the current logical stream. A null answer gives 0 channels, which the range
    // test below refuses.
    const vorbis_info* info = ov_info(&d->vf, -1);
    d->channels = info != nullptr ? info->channels : 0;
    d->rate = info != nullptr ? int(info->rate) : 0;
    // The users of a decoder know only frames of 2 bytes (mono) and 4 bytes (stereo), and they
    // divide by the rate, so anything else is refused here once for all of them.
    if (d->channels < 1 || d->channels > 2 || d->rate <= 0) {
        std::snprintf(text, sizeof text,
                      "Ogg stream of %d channels at %d Hz is not played (1 or 2 channels only) for sound %s\n",
                      d->channels, d->rate, label);
        if (error) *error = text;
        if (code) *code = -1;
        OggDecoder_Close(d);
        return nullptr;
    }
    return d;
}

// The order matters: ov_clear still uses the callbacks and the data source, and both the source
// and vf itself lie inside d.
void OggDecoder_Close(SOggDecoder* d) {
    if (d == nullptr) return;
    ov_clear(&d->vf);
    delete d;  // closes the file
}

int OggDecoder_Channels(SOggDecoder* d) { return d->channels; }
int OggDecoder_Rate(SOggDecoder* d) { return d->rate; }

int64_t OggDecoder_TotalSamples(SOggDecoder* d) {
    const ogg_int64_t n = ov_pcm_total(&d->vf, -1);
    return n < 0 ? -1 : int64_t(n);
}

int64_t OggDecoder_Tell(SOggDecoder* d) { return int64_t(ov_pcm_tell(&d->vf)); }
bool OggDecoder_SeekSample(SOggDecoder* d, int64_t sample) { return ov_pcm_seek(&d->vf, sample) == 0; }
// Tremor's time seek takes whole milliseconds, not the floating-point seconds of the desktop
// vorbisfile library.
bool OggDecoder_SeekMs(SOggDecoder* d, int64_t ms) { return ov_time_seek(&d->vf, ms) == 0; }

// One ov_read gives only a small piece, so the loop goes on until the room is full. A read error
// answers -1 even when earlier pieces were already written to out; a failed rewind instead keeps
// them and answers their size, with the reason in err.
int64_t OggDecoder_Fill(SOggDecoder* d, uint8_t* out, int64_t room, bool loop, std::string* err) {
    int64_t got = 0;
    bool rewound = false;
    // Counted over the whole call: the first seven holes are skipped, and the eighth falls through
    // to the read error below.
    int holes = 0;
    char text[64];
    while (got < room) {
        int bitstream = 0;
        const long n = ov_read(&d->vf, reinterpret_cast<char*>(out + got), int(room - got), &bitstream);
        // A hole (after a seek or at a wrap) is an interruption, not an end.
        if (n == OV_HOLE && ++holes < 8) continue;
        if (n < 0) {
            std::snprintf(text, sizeof text, "ov_read error: %ld\n", n);
            if (err) *err += text;
            return -1;
        }
        if (n == 0) {
            // A rewind that decodes nothing ends the stream instead of spinning.
            if (!loop || rewound) break;
            const int rc = ov_raw_seek(&d->vf, 0);
            if (rc != 0) {
                std::snprintf(text, sizeof text, "ov_raw_seek error %d\n", rc);
                if (err) *err += text;
                break;
            }
            rewound = true;
            continue;
        }
        // Any decoded data permits another rewind, so a short sound can repeat within one call: a
        // stream of 10000 bytes fills 65536 with six full passes and 5536 bytes of a seventh.
        rewound = false;
        got += n;
    }
    return got;
}

bool DecompressOgg(CSoundAsset* sound, std::vector<uint8_t>* out, int* channels, int* rate) {
    if (sound->oggData == nullptr) return false;
    Audio_Log("Decoding ogg %s ...\n", sound->fileName.c_str());
    CSoundAsset view;  // the sound's bytes as a compressed sound in memory
    view.name = Audio_SoundLabel(sound);
    view.oggData = sound->oggData;
    view.oggLength = sound->oggLength;
    std::string error;
    int code = 0;
    SOggDecoder* d = OggDecoder_Open(&view, &error, &code);
    if (d == nullptr) {
        Audio_Log("%s", error.c_str());
        Audio_Log("Error %d opening ogg stream for %s\n", code, sound->fileName.c_str());
        return false;
    }
    // Bytes per sample frame, one 16-bit value for each channel. The total counts frames, so 44100
    // of them in stereo make 176400 bytes expected; an unknown total makes expected 0.
    const int frame = d->channels == 1 ? 2 : 4;
    const int64_t total = OggDecoder_TotalSamples(d);
    const int64_t expected = total > 0 ? total * frame : 0;
    // The length the stream claims is not trusted with the allocation: a few
    // bytes can claim gigabytes. The block starts at most 16 MB large and
    // doubles while the samples keep coming.
    constexpr int64_t kMax = int64_t(1) << 31;
    constexpr int64_t kFirst = int64_t(16) << 20;
    out->clear();
    out->resize(size_t(expected > 0 ? std::min(expected, kFirst) : 65536));
    int64_t got = 0;
    for (;;) {
        // Runs only when the block is full. For an expected 40 MB the block grows from 16 to 32
        // and then to 40 MB, where got equals expected and decoding ends. With an unknown length
        // it starts at 64 KB and doubles up to kMax.
        if (got == int64_t(out->size())) {
            if (expected > 0 && got == expected) break;
            if (int64_t(out->size()) >= kMax) break;
            int64_t next = std::min(kMax, int64_t(out->size()) * 2);
            if (expected > got) next = std::min(next, expected);
            out->resize(size_t(next));
        }
        // Each request is cut to 1 MB, because the room left can be larger than an int holds.
        int bitstream = 0;
        const long n = ov_read(&d->vf, reinterpret_cast<char*>(out->data() + got),
                               int(std::min<int64_t>(int64_t(out->size()) - got, 1 << 20)), &bitstream);
        if (n < 0) Audio_Log("ov_read error: %ld\n", n);
        // An error ends decoding as the end of the stream does, and the samples decoded so far are
        // kept.
        if (n <= 0) break;
        got += n;
    }
    if (expected > 0 && got != expected)
        Audio_Log("Ogg unexpected decompressed size: %d (expected: %d)\n", int(got), int(expected));
    // Cuts off the unused tail. If nothing was decoded, out is left empty and the answer is false.
    out->resize(size_t(got));
    *channels = d->channels;
    *rate = d->rate;
    OggDecoder_Close(d);
    return got > 0;
}

// On failure the sound's length, rate and channels stay as they were, so a caller has to test them
// afterwards, as SyncGroup_TrackPos does with the rate. A path found here is kept in the sound and
// not searched for again.
void OggAudio_Probe(CSoundAsset* sound) {
    if (sound->streamed && sound->filePath.empty()) {
        sound->filePath = Audio_FindFile(sound->fileName.c_str(), false);
        if (sound->filePath.empty()) {
            Audio_Log("can't find file for %s at %s\n", sound->fileName.c_str(),
                      LoadSave_MapBundlePath(sound->fileName.c_str()).c_str());
            return;
        }
    }
    std::string error;
    SOggDecoder* d = OggDecoder_Open(sound, &error);
    if (d == nullptr) {
        if (!sound->openErrorLogged) Audio_Log("%s", error.c_str());
        sound->openErrorLogged = true;  // a query each frame writes it once
        return;
    }
    const int64_t total = OggDecoder_TotalSamples(d);
    // An unknown length is stored as 0, for the samples and for the seconds.
    sound->totalSamples = total > 0 ? total : 0;
    sound->sampleRate = d->rate;
    sound->channels = d->channels;
    // The total is per channel, so the channel count does not enter: 88200 samples at 44100 Hz
    // last 2 seconds in mono and in stereo.
    sound->length = total > 0 ? float(double(total) / d->rate) : 0;
    OggDecoder_Close(d);
}
