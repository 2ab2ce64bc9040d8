// Screen captures into bitmaps.
#include "graphics/Screen_Capture.h"

#include <algorithm>
#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/MemoryManager.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"

// Cuts the requested rectangle to the view region, then copies the device's pixels into a locked
// bitmap that the caller owns.
TBitmap* GR_CaptureScreenBitmap(int x, int y, int width, int height) {
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int boundWidth = GR_View().regionRight - GR_View().regionLeft,
              boundHeight = GR_View().regionBottom - GR_View().regionTop;
    // Keeps what lies right of the position: in a region 640 wide, x 600 and width 100 give 40.
    width = std::min(width, boundWidth - x);
    height = std::min(height, boundHeight - y);
    if (width < 1 || height < 1) return nullptr;
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetFormat(eBitmap_32Bit);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* rows = nullptr;
    int stride = 0;
    if (bitmap->Lock(0, &rows, &stride) == nullptr || rows == nullptr) {
        delete bitmap;
        return nullptr;
    }
    int readWidth = width, readHeight = height;
    if (uint32_t* pixels = GR_D3D_ReadScreenPixels(boundWidth, boundHeight, x, y, &readWidth, &readHeight)) {
        // Goes row by row because the bitmap's stride may differ from the packed readWidth * 4
        // bytes of the pixels read.
        for (int r = 0; r < readHeight; ++r)
            std::memcpy(rows + size_t(r) * size_t(stride), pixels + size_t(r) * size_t(readWidth),
                        size_t(readWidth) * 4);
        MEM_FREE(pixels);
    }
    bitmap->Unlock(rows);
    return bitmap;
}
