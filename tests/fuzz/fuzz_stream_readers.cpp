// Feeds arbitrary bytes to the readers of outside data built on byte streams:
// the BMP reader, stream items (strings, sub-streams, compressed blocks) and
// the hexadecimal text form, which must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CStream input(0);
    input.WriteBuffer(data, static_cast<int64_t>(size));

    TBitmap* bmp = TBitmap::Create();
    bmp->LoadFromStream(&input);
    if (bmp->m_pBlock != nullptr) {
        int stride = 0;
        uint8_t* last = nullptr;
        bmp->Lock(bmp->GetHeight() - 1, &last, &stride);
        // The whole last row must be inside the block.
        if (last + stride > bmp->m_pBlock + bmp->m_BlockSize) std::abort();
        volatile uint8_t sink = stride > 0 ? last[stride - 1] : 0;
        (void)sink;
    }
    delete bmp;

    // Items in a sequence chosen by the data itself.
    input.SetPosition(0);
    for (int step = 0; step < 64 && input.GetPosition() < input.GetSize(); ++step) {
        const int64_t before = input.GetPosition();
        const uint8_t op = static_cast<uint8_t*>(input.GetMemory())[before] % 5;
        input.SetPosition(before + 1);
        switch (op) {
            case 0: MEM_FREE(input.ReadNewString()); break;
            case 2: CStream_Delete(input.ZDecompressStream()); break;
            case 3: input.ReadInteger(); break;
            default: input.ReadReal(); break;
        }
        if (input.GetPosition() < before) std::abort();
    }

    // The text form of any bytes reads back to the same bytes.
    input.SetPosition(input.GetSize());
    char* hex = nullptr;
    const int64_t n = input.ToHexString(&hex);
    if (n > 0) {
        CStream back(0);
        back.FromHexString(hex);
        if (back.GetSize() != n || std::memcmp(back.GetMemory(), data, static_cast<size_t>(n)) != 0) std::abort();
    }
    MEM_FREE(hex);

    // Arbitrary text as a hexadecimal form.
    std::string text(reinterpret_cast<const char*>(data), size);
    CStream fromText(0);
    fromText.FromHexString(text.c_str());
    return 0;
}
