// Sound bytes from outside: WAV images, the AUDO table of a data file or an
// audio-group file, and Ogg data behind the memory callbacks, taken from
// arbitrary bytes. The sanitizers catch any read outside the bytes; every
// reader must return.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Wav.h"
#include "foundation/Console.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every damaged table writes a line: at millions of inputs that is a log
    // of hundreds of megabytes.
    Console_Settings().headless = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copies, so that a read past the end lands outside the block.
    const std::vector<uint8_t> bytes(data, data + size);
    SWavInfo wav;
    if (Wav_Parse(bytes.data(), bytes.size(), &wav)) {
        const uint8_t* end = bytes.data() + bytes.size();
        if (wav.samples < bytes.data() || wav.samples + wav.sampleBytes > end) __builtin_trap();
    }

    // The AUDO table binds entries to three assets at the indices the first
    // bytes name.
    SAudioState& s = Audio();
    s.assets.clear();
    s.names.assign(3, "a");
    s.named.assign(3, true);
    for (int i = 0; i < 3; ++i) {
        auto a = std::make_unique<CSoundAsset>();
        a->audoIndex = size > size_t(i) ? data[i] % 8 : 0;
        s.assets.push_back(std::move(a));
    }
    Audio_WAVs(bytes.data(), bytes.size(), size > 3 ? data[3] % 16 : 0, 0);
    for (const auto& a : s.assets)
        if (a->data != nullptr && (a->data < bytes.data() || a->data + a->dataLength > bytes.data() + bytes.size()))
            __builtin_trap();
    s.assets.clear();
    s.names.clear();
    s.named.clear();

    // Ogg data in memory: opening and decoding a little of it.
    CSoundAsset sound;
    sound.compressed = true;
    sound.oggData = bytes.data();
    sound.oggLength = uint32_t(bytes.size());
    if (SOggDecoder* d = OggDecoder_Open(&sound, nullptr)) {
        std::vector<uint8_t> out(16384);
        OggDecoder_Fill(d, out.data(), int64_t(out.size()), true, nullptr);
        OggDecoder_Close(d);
    }
    return 0;
}
