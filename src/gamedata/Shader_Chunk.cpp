// Reads the SHDR chunk's entries (every offset, count and text checked
// against the file) and loads them into the shader table.
#include "gamedata/Shader_Chunk.h"

#include <vector>

#include "graphics/Shader_Main.h"

namespace {

// The entry is a run of four-byte words: name, type, eight sources, the attribute count at word
// 10, then the attributes, so what follows shifts with their number. With two attributes the blob
// count is word 13, the first blob's offset and size are words 14 and 15, and the two further
// offsets are words 22 and 24.
bool ReadEntry(CDataView& view, uint32_t at, SShaderEntry* e) {
    auto word = [&](uint64_t index, uint32_t& out) { return view.U32(uint64_t(at) + index * 4, out); };
    uint32_t nameOffset, type, attributeCount;
    if (!word(0, nameOffset) || !word(1, type) || !view.String(nameOffset, e->name, false)) return false;
    e->type = type;
    for (int i = 0; i < 8; ++i) {
        uint32_t offset;
        if (!word(2 + uint64_t(i), offset) || !view.String(offset, e->sources[i])) return false;
    }
    if (!word(10, attributeCount)) return false;
    // Stops a damaged count before the loop starts. The product is 64-bit, as a count of
    // 0x40000000 would wrap to 0 in 32 bits and pass.
    if (uint64_t(attributeCount) * 4 > view.Size()) return view.Fail(uint64_t(at) + 40, "attribute count");
    for (uint32_t i = 0; i < attributeCount; ++i) {
        uint32_t offset;
        const char* name = nullptr;
        if (!word(11 + uint64_t(i), offset) || !view.String(offset, name)) return false;
        e->attributes.push_back(name);
    }
    // Without the top bit the entry ends here, and the next word belongs to something else.
    if ((type & 0x80000000u) == 0) return true;
    const uint64_t n = attributeCount;
    uint32_t blobCount;
    if (!word(11 + n, blobCount)) return false;
    if (blobCount > 0) {
        for (int i = 0; i < 4; ++i) {
            uint32_t offset, size;
            if (!word(12 + n + uint64_t(i) * 2, offset) || !word(13 + n + uint64_t(i) * 2, size)) return false;
            if (offset == 0) continue;
            if (!view.InRange(offset, size)) return view.Fail(offset, "shader blob");
            // The entry points into the view's bytes and makes no copy, so those bytes must
            // outlive it.
            e->blobs[i] = view.Base() + offset;
            e->blobSizes[i] = size;
        }
    }
    if (blobCount >= 2) {
        for (int i = 0; i < 2; ++i) {
            uint32_t offset;
            if (!word(20 + n + uint64_t(i) * 2, offset)) return false;
            if (offset != 0 && !view.InRange(offset, 1)) return view.Fail(offset, "shader data");
            e->further[i] = offset != 0 ? reinterpret_cast<const char*>(view.Base() + offset) : nullptr;
        }
    }
    return true;
}

}  // namespace

// The entries are gathered first and handed over together: one bad entry returns false before the
// shader table is touched.
bool Shader_LoadChunk(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    std::vector<SShaderEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        if (!r.Entry(i, offset)) return false;
        if (offset == 0) continue;
        SShaderEntry e;
        if (!ReadEntry(view, offset, &e)) return false;
        entries.push_back(std::move(e));
    }
    return Shader_Load(entries);
}
