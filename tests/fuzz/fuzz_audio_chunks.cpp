// Fuzz target of the sound chunks and the audio-group files. The first byte
// picks what the rest is:
//   0: a SOND chunk, read by both sound systems, then looked up by name;
//   1: an AGRP chunk, then the group table asked about every group;
//   2: an audio-group file for group 1, whose four sounds take their kind
//      and entry index from the next bytes; it is loaded on the group's
//      thread as a game loads it, and its prepared samples must lie inside
//      what was decoded or inside the file.
// Every reader must return without reading outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Main.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_View.h"

namespace {

void ReadSond(uint8_t* data, size_t size) {
    CDataView view(data, size);
    const SChunk chunk{ChunkId("SOND"), 0, uint32_t(size)};
    if (Audio_Load(view, chunk)) {
        const SAudioState& s = Audio();
        for (size_t i = 0; i < s.names.size(); ++i) {
            if (!s.named[i]) continue;
            if (Audio_Find(s.names[i].c_str()) < 0) __builtin_trap();
            volatile size_t sink = std::strlen(Audio_SoundLabel(s.assets[i].get()));
            (void)sink;
        }
    }
    Audio().assets.clear();
    Audio().names.clear();
    Audio().named.clear();
    if (Sound_Init(view, chunk))
        for (int32_t i = 0; i < Sound_Count(); ++i) {
            const char* name = Sound_GetName(i);
            if (name == nullptr) __builtin_trap();
            if (*name != '\0' && Sound_Find(name) < 0) __builtin_trap();
        }
    Sound_Free();
}

void ReadAgrp(uint8_t* data, size_t size) {
    CDataView view(data, size);
    if (AudioGroup_Load(view, SChunk{ChunkId("AGRP"), 0, uint32_t(size)})) {
        for (int32_t n = -1; n < 70; ++n) {
            volatile size_t sink = std::strlen(AudioGroup_Name(n)) + size_t(AudioGroup_Progress(n));
            (void)sink;
            AudioGroup_IsLoaded(n);
        }
    }
    AudioGroup_Free();
    Audio().hasGroups = false;
}

// A table of two unnamed groups.
void MakeTwoGroups() {
    static uint8_t kAgrp[] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CDataView view(kAgrp, sizeof kAgrp);
    AudioGroup_Load(view, SChunk{ChunkId("AGRP"), 0, sizeof kAgrp});
}

void LoadGroupFile(const uint8_t* data, size_t size) {
    if (size < 8) return;
    SAudioState& s = Audio();
    MakeTwoGroups();
    static const int32_t kKinds[] = {0, 1, 102, 103};
    for (int i = 0; i < 4; ++i) {
        auto a = std::make_unique<CSoundAsset>();
        a->name = "s" + std::to_string(i);
        a->fileName = a->name + ".ogg";
        const int32_t kind = kKinds[data[i] % 4];
        a->streamed = kind == 1;
        a->compressed = kind == 1 || kind == 102;
        a->decompressOnLoad = kind == 103;
        a->group = 1;
        a->audoIndex = data[4 + i] % 8;
        s.assets.push_back(std::move(a));
        s.names.push_back("s" + std::to_string(i));
        s.named.push_back(true);
    }
    AudioGroup_BuildLists();
    auto* file = static_cast<uint8_t*>(MEM_ALLOC_RAW(size - 8 + 1));
    std::memcpy(file, data + 8, size - 8);
    if (AudioGroup_TakeFile(1, file, size - 8)) {
        AudioGroup_WaitLoaders();
        for (const auto& a : s.assets) {
            if (a->data != nullptr && (a->data < file || a->data + a->dataLength > file + (size - 8))) __builtin_trap();
            if (a->pcm == nullptr) continue;
            const bool inFile = a->pcm >= file && a->pcm + a->pcmBytes <= file + (size - 8);
            const bool decoded = a->pcm == a->pcmOwned.data() && a->pcmBytes == a->pcmOwned.size();
            if (!inFile && !decoded) __builtin_trap();
        }
    }
    AudioGroup_Free();
    s.assets.clear();
    s.names.clear();
    s.named.clear();
    s.hasGroups = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;  // every refusal writes a line
    Audio().noAudio = false;             // sounds are prepared; no device is opened
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (4u << 20)) return 0;
    // A copy, so that a read past the end lands outside the block.
    std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 3) {
        case 0: ReadSond(bytes.data(), bytes.size()); break;
        case 1: ReadAgrp(bytes.data(), bytes.size()); break;
        default: LoadGroupFile(bytes.data(), bytes.size()); break;
    }
    return 0;
}
