// The 32-bit bitmap.
#include "graphics/Bitmap32.h"

#include <algorithm>

CBitmap32::CBitmap32(int width, int height) {
    if (width < 1 || height < 1) return;
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * size_t(height), 0);
    m_valid = true;
}

CBitmap32::CBitmap32(int width, int height, const uint32_t* pixels) : CBitmap32(width, height) {
    if (m_valid && pixels != nullptr) std::copy(pixels, pixels + m_pixels.size(), m_pixels.begin());
}

void CBitmap32::GetBoundingBox(int box[4]) const {
    if (!m_valid) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return;
    }
    int left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = m_pixels.data() + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            if ((row[x] >> 24) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
}
