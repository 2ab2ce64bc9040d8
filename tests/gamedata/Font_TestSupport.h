// A font for text tests whose glyph boxes are easy to check by pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/Font_Main.h"

namespace wftest {

// A font of characters 32..90 on `texture`: blanks 4 wide, every other glyph
// 6 wide and 10 high, all at (0, 0) of the sheet. Its font id.
inline int AddBlockFont(int texture) {
    std::vector<int16_t> rects;
    for (int c = 32; c <= 90; ++c) rects.insert(rects.end(), {0, 0, int16_t(c == 32 ? 4 : 6), 10});
    auto* font = new CFontWF();
    font->InitBuiltin(rects.data(), 32, 90, texture);
    return Font_AddLoaded(font);
}

}  // namespace wftest
