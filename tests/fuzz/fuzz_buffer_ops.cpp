// Drives buffers of every kind with operations, offsets and sizes taken from
// arbitrary bytes; the sanitizers and the invariants below catch any access
// outside a buffer, and every operation must return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/MemoryManager.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Small values most of the time, extreme ones now and then.
    int64_t Arg() {
        // Half of the kinds fall to the default and give 0 to 39, near the buffers' own sizes. The
        // others sit at the edges: -1, within 255 of INT64_MIN or INT32_MAX, or 0 down to -255.
        const uint8_t kind = Byte();
        switch (kind % 8) {
            case 0: return -1;
            case 1: return INT64_MIN + Byte();
            case 2: return INT32_MAX - Byte();
            case 3: return -static_cast<int64_t>(Byte());
            default: return Byte() % 40;
        }
    }
};

// The position has no upper bound here, but the used size must stay within the size. The wrap
// offset must be below the alignment, so an alignment of 0 fails too, although the target may ask
// for one.
void Check(const IBuffer& b) {
    if (b.GetPosition() < 0 || b.GetUsedSize() > b.GetSize() || b.GetSize() < 0) std::abort();
    if (b.m_WrapOffset < 0 || b.m_WrapOffset >= b.GetAlignment()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const uint32_t kind = r.Byte() % 5;
    const int64_t initial = r.Byte() % 24;
    const int alignment = r.Byte() % 9;
    IBuffer* b = kind == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(initial, kind, alignment))
                                      : new Buffer_Standard(initial, kind, alignment);
    // A second, byte-aligned buffer of another size and kind, as the partner for the copies.
    Buffer_Standard other(r.Byte() % 16, r.Byte() % 3, 1);
    const char* texts[] = {"", "a", "hello world", nullptr};
    uint8_t scratch[256] = {};  // raw reads and writes move at most 3 x 64 bytes
    for (int step = 0; step < 200 && r.at < r.size; ++step) {
        const int op = r.Byte() % 14;
        const int type = r.Byte() % 15;
        double real = static_cast<double>(r.Arg());
        const char* text = texts[r.Byte() % 4];
        // Text types are handed the address of a char pointer, which may itself be null; the rest
        // get the address of a double.
        const void* value = (type == eBuffer_String || type == eBuffer_Text) ? static_cast<const void*>(&text)
                                                                             : static_cast<const void*>(&real);
        // Both results start empty because the frees after the switch run for every operation,
        // including those that produce nothing.
        SBufferItem out{};
        char* made = nullptr;
        switch (op) {
            case 0: b->Write(type, value); break;
            case 1: b->Read(type, &out); break;
            case 2: b->Seek(r.Byte() % 4, r.Arg()); break;
            case 3: b->Peek(r.Arg(), type, &out); break;
            case 4: b->Poke(r.Arg(), type, value); break;
            case 5: {
                int64_t count = r.Arg();  // the caller's block holds what it asks to write
                // Only the top is capped: negative counts go through as they are. 64 items at the
                // largest stride, 3, span 192 of the 256 bytes.
                if (count > 64) count = 64;
                b->WriteBytes(scratch, r.Byte() % 4, count);
                break;
            }
            case 6: b->ReadBytes(scratch, 1, r.Byte() % 64); break;
            // May shrink the buffer below what is already used, in which case Check needs the used
            // size to have come down with it.
            case 7: b->Resize(r.Byte() % 48); break;
            case 8: b->Fill(r.Arg(), r.Arg(), type, value, r.Arg(), r.Byte() & 1); break;
            case 9: b->Copy(r.Arg(), r.Arg(), &other, r.Arg()); break;
            case 10: other.Copy(r.Arg(), r.Arg(), b, r.Arg()); break;
            case 11: made = b->MD5(r.Arg(), r.Byte()); break;
            case 12: made = b->Base64Encode(r.Arg(), r.Arg()); break;
            default: {
                // Exactly five bytes, so a source offset or length that is not clamped reads off
                // the array.
                const uint8_t bytes[5] = {1, 2, 3, 4, 5};
                b->SetBytes(bytes, 5, r.Arg(), r.Arg(), r.Arg());
                break;
            }
        }
        MEM_FREE(out.text);
        MEM_FREE(made);
        Check(*b);
        Check(other);
        // Leaves the loop rather than the function, so the buffer is still deleted.
        if (b->GetSize() > (1 << 20) || other.GetSize() > (1 << 20)) break;  // keep each run small
    }
    delete b;
    return 0;
}
