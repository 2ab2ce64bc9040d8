// Reading vector sprite data (a SPRT entry of kind 1, or a ".zrs" file):
// the item list with its gradient ramps and decoded bitmaps, the frames of
// display objects and the run-length collision masks. Every count, length
// and index is checked against the bytes present before it is used; damaged
// data is refused with the reason and the byte where it was found.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Vector.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Image_Decode.h"
#include "graphics/Texture_Main.h"

namespace {

// Masks of one sprite together hold at most this many pixels.
constexpr uint64_t kMaxMaskPixels = uint64_t(1) << 28;

// A little-endian cursor over the data that fails, once, with a reason.
class CVectorReader {
public:
    // The reader keeps the pointer and copies nothing, so the data must outlive it and any pointer
    // that Bytes hands out.
    CVectorReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool U32(uint32_t& out) {
        if (!Has(4, "a value")) return false;
        // Put together byte by byte, so neither the host's byte order nor the alignment of the
        // position matters: bytes 78 56 34 12 give 0x12345678.
        out = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8 | uint32_t(m_data[m_pos + 2]) << 16 |
              uint32_t(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    bool I32(int32_t& out) {
        uint32_t u;
        if (!U32(u)) return false;
        out = int32_t(u);
        return true;
    }
    bool F32(float& out) {
        uint32_t u;
        if (!U32(u)) return false;
        // Copies the bit pattern. A cast of the value would convert the number instead.
        std::memcpy(&out, &u, 4);
        return true;
    }
    bool Floats(float* out, int n) {
        for (int i = 0; i < n; ++i)
            if (!F32(out[i])) return false;
        return true;
    }
    // Hands out a pointer into the data itself. A length of 0 succeeds and moves nothing.
    bool Bytes(uint64_t n, const uint8_t*& out, const char* what) {
        if (!Has(n, what)) return false;
        out = m_data + m_pos;
        m_pos += size_t(n);
        return true;
    }
    // The zero bytes that pad a block of n bytes to a multiple of 4.
    bool Pad(uint64_t n) {
        // For n = 5 this is (4 - 1) % 4 = 3. For n = 8 the outer remainder turns 4 into 0. The
        // skipped bytes' values are not looked at.
        const uint64_t pad = (4 - n % 4) % 4;
        const uint8_t* unused;
        return Bytes(pad, unused, "padding");
    }
    // count records of at least `each` bytes must still fit.
    bool Room(uint64_t count, uint64_t each, const char* what) { return Has(count * each, what); }
    // The first reason is kept, since a later one would be a consequence of it. The result is
    // false in both cases, so callers can return it directly.
    bool Fail(const char* what) {
        if (m_error.empty()) m_error = std::string(what) + " at byte " + std::to_string(m_pos);
        return false;
    }
    const std::string& Error() const { return m_error; }
    size_t Position() const { return m_pos; }

private:
    bool Has(uint64_t n, const char* what) {
        // Written as a subtraction because m_pos + n could wrap for a large n. The subtraction
        // cannot: m_pos moves only after this check has passed, so it stays at or below m_size.
        if (n <= m_size - m_pos) return true;
        return Fail((std::string(what) + " runs past the end of the data").c_str());
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::string m_error;
};

// A colour stored as bytes R, G, B, A (read as one little-endian word) as ARGB.
uint32_t ArgbFromStored(uint32_t stored) {
    // The stored word 0x80332211 (bytes 11 22 33 80) splits into r 11, g 22, b 33, a 80 and comes
    // back as 0x80112233.
    const uint32_t r = stored & 0xFF, g = (stored >> 8) & 0xFF, b = (stored >> 16) & 0xFF, a = stored >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

int32_t Trunc(float v) { return Vector_Truncate(v); }

bool Points(CVectorReader& r, uint32_t count, std::vector<SVectorPoint>& out, const char* what) {
    // Tested before the resize, so a damaged count cannot ask for more memory than the data could
    // fill.
    if (!r.Room(count, 8, what)) return false;
    out.resize(count);
    for (SVectorPoint& p : out)
        if (!r.F32(p.x) || !r.F32(p.y)) return false;
    return true;
}

// count groups of `per` indices (16 bits of each stored word), each below limit.
bool Indices(CVectorReader& r, uint32_t count, int per, uint32_t limit, std::vector<uint16_t>* out, const char* what) {
    // With out null the words are still read, to move the position on, but nothing is stored and
    // limit is not applied. That is how ReadSubShape passes over the edge pairs with a limit of 0.
    if (!r.Room(count, uint64_t(per) * 4, what)) return false;
    if (out != nullptr) out->resize(size_t(count) * size_t(per));
    for (size_t i = 0; i < size_t(count) * size_t(per); ++i) {
        uint32_t word;
        if (!r.U32(word)) return false;
        const uint16_t index = uint16_t(word & 0xFFFF);
        if (out == nullptr) continue;
        // Refusing the index here means the stored triangles and edges can be used on their point
        // lists without another range check.
        if (index >= limit) return r.Fail((std::string(what) + " name a point that does not exist").c_str());
        (*out)[i] = index;
    }
    return true;
}

// The counts come first and the arrays follow in one fixed order. The chained reads below must
// keep that order, because the position is all that tells one array from the next.
bool ReadSubShape(CVectorReader& r, uint32_t version, SVectorSubShape& s) {
    // The fringe counts start at 0 because older versions do not store them. The four fringe reads
    // then succeed without consuming a byte.
    uint32_t unused, P, E, T, Q, U, FE = 0, FO = 0, LE = 0, LO = 0;
    if (!r.U32(unused) || !r.I32(s.fillStyle) || !r.I32(s.lineStyle) || !r.U32(P) || !r.U32(E) || !r.U32(T) ||
        !r.U32(Q) || !r.U32(U))
        return false;
    if (version >= 5 && (!r.U32(FE) || !r.U32(FO))) return false;
    if (version >= 6 && (!r.U32(LE) || !r.U32(LO))) return false;
    // The edge pairs are not used by drawing: read past them.
    return Points(r, P, s.fillPoints, "fill points") && Indices(r, E, 2, 0, nullptr, "edge pairs") &&
           Indices(r, T, 3, P, &s.fillTriangles, "fill triangles") && Points(r, Q, s.linePoints, "line points") &&
           Indices(r, U, 3, Q, &s.lineTriangles, "line triangles") &&
           Indices(r, FE, 2, P, &s.fillFringeEdges, "fill fringe edges") &&
           Points(r, FO, s.fillFringeOffsets, "fill fringe offsets") &&
           Indices(r, LE, 2, Q, &s.lineFringeEdges, "line fringe edges") &&
           Points(r, LO, s.lineFringeOffsets, "line fringe offsets");
}

// A kind that is none of the three consumes just its own word and leaves out null, so a group's
// fill list may hold null entries and users must test for them.
bool ReadFillStyle(CVectorReader& r, const std::vector<SVectorItem>& earlier, std::unique_ptr<SVectorFillStyle>& out) {
    int32_t kind;
    if (!r.I32(kind)) return false;
    if (kind != eVectorFill_Solid && kind != eVectorFill_Gradient && kind != eVectorFill_Bitmap) return true;
    auto f = std::make_unique<SVectorFillStyle>();
    f->kind = kind;
    float m[9];
    if (kind == eVectorFill_Solid) {
        uint32_t stored;
        if (!r.U32(stored)) return false;
        f->colour = ArgbFromStored(stored);
    } else if (kind == eVectorFill_Gradient) {
        uint32_t count;
        if (!r.I32(f->gradientKind) || !r.Floats(m, 9) || !r.U32(count) || !r.Room(count, 8, "gradient records"))
            return false;
        f->ramp.resize(count);
        for (SVectorRampRecord& rec : f->ramp) {
            uint32_t stored;
            if (!r.I32(rec.ratio) || !r.U32(stored)) return false;
            rec.colour = ArgbFromStored(stored);
        }
        f->matrix = Vector_MatrixFrom3x3(m);
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = Vector_RampPixels(f->ramp, f->gradientKind, &w, &h);
        // Made after the last read that can fail in this branch, so a refused style is not dropped
        // while holding a texture. A gradient kind other than 0 or 1 gives no pixels and so no
        // texture.
        if (!pixels.empty()) f->rampTexture = TexturePage_CreateTexture(w, h, pixels.data());
    } else {
        if (!r.I32(f->bitmapFillKind) || !r.U32(f->bitmapId) || !r.Floats(m, 9)) return false;
        f->matrix = Vector_MatrixFrom3x3(m);
        // Searches the items read before this shape and takes the first with the id. The position
        // is stored, not a pointer. Without a match bitmapItem keeps its initial value and the
        // style is still accepted.
        for (size_t i = 0; i < earlier.size(); ++i)
            if (earlier[i].kind == eVectorItem_Bitmap && earlier[i].id == f->bitmapId) {
                f->bitmapItem = int32_t(i);
                break;
            }
    }
    out = std::move(f);
    return true;
}

// On failure item stays partly filled and may already own ramp textures, so the caller has to keep
// it where FreeVectorData will find it.
bool ReadShape(CVectorReader& r, uint32_t version, const std::vector<SVectorItem>& earlier, SVectorItem& item) {
    uint32_t groups;
    for (uint32_t& v : item.values)
        if (!r.U32(v)) return false;
    // 12 bytes is the least a group takes: its three counts F, N and S.
    if (!r.U32(groups) || !r.Room(groups, 12, "style groups")) return false;
    item.groups.resize(groups);
    for (SVectorStyleGroup& g : item.groups) {
        uint32_t F, N, S;
        // A fill style takes at least its 4-byte kind word, which bounds F before the list is
        // resized.
        if (!r.U32(F) || !r.U32(N) || !r.U32(S) || !r.Room(F, 4, "fill styles")) return false;
        g.fills.resize(F);
        for (auto& fill : g.fills)
            if (!ReadFillStyle(r, earlier, fill)) return false;
        if (!r.Room(N, 4, "line colours")) return false;
        g.lineColours.resize(N);
        for (uint32_t& c : g.lineColours) {
            if (!r.U32(c)) return false;
            c = ArgbFromStored(c);
        }
        // 32 bytes are the eight words that open a sub-shape in any version. The version 5 and 6
        // counts come on top and are checked as they are read.
        if (!r.Room(S, 32, "sub-shapes")) return false;
        g.subShapes.resize(S);
        for (SVectorSubShape& s : g.subShapes)
            if (!ReadSubShape(r, version, s)) return false;
    }
    return true;
}

bool ReadObject(CVectorReader& r, SVectorObject& o) {
    int32_t visible;
    float m[9];
    if (!r.I32(visible) || !r.I32(o.item) || !r.I32(o.depth) || !r.I32(o.clipDepth)) return false;
    for (int32_t& v : o.multiply)
        if (!r.I32(v)) return false;
    for (int32_t& v : o.add)
        if (!r.I32(v)) return false;
    if (!r.Floats(o.bounds, 4) || !r.Floats(m, 9)) return false;
    o.visible = visible != 0;
    // The fringe starts with the same additive colour as the object itself.
    std::copy(std::begin(o.add), std::end(o.add), o.fringeAdd);
    // Stored bounds count in twentieths, so 2000 becomes 100. LoadVector scales the sprite's and
    // the frames' bounds the same way.
    for (float& b : o.bounds) b *= 0.05f;
    o.matrix = Vector_MatrixFrom3x3(m);
    return true;
}

// The decoder's pixel block taken into a vector (and freed); false when none.
bool Keep(const SDecodedImage& image, std::vector<uint32_t>& out, int& w, int& h) {
    // With a null block there is nothing to free. Otherwise the block is released even when its
    // size is unusable, so after this call image.pixels must not be touched again.
    if (image.pixels == nullptr) return false;
    const bool ok = image.width > 0 && image.height > 0;
    if (ok) out.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height));
    MEM_FREE(image.pixels);
    w = image.width, h = image.height;
    return ok;
}

bool DecodeJPEG(const uint8_t* data, size_t length, std::vector<uint32_t>& out, int& w, int& h) {
    if (data == nullptr || length == 0) return false;
    SDecodedImage image;
    // Keep runs only after a successful decode and takes over the decoder's block.
    return JPEG_Decode(data, length, image) && Keep(image, out, w, h);
}

// JPEG tables and image data decoded as one stream: the end marker of the
// tables and the start marker of the data between them are dropped.
bool DecodeJPEGWithTables(const uint8_t* tables, size_t tablesLength, const uint8_t* data, size_t length,
                          std::vector<uint32_t>& out, int& w, int& h) {
    std::vector<uint8_t> joined(tables, tables + tablesLength);
    // Both markers go or neither does. Tables ending FF D9 before data starting FF D8 would
    // otherwise end the stream early; if one of them is absent the two blocks are joined
    // unchanged.
    const bool markers = tablesLength >= 2 && tables[tablesLength - 2] == 0xFF && tables[tablesLength - 1] == 0xD9 &&
                         length >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (markers) joined.resize(tablesLength - 2);
    joined.insert(joined.end(), data + (markers ? 2 : 0), data + length);
    return DecodeJPEG(joined.data(), joined.size(), out, w, h);
}

// The JPEG's alpha: a zlib stream inflated whole; byte i is pixel i's alpha.
void ApplyAlpha(const uint8_t* alpha, size_t length, std::vector<uint32_t>& pixels) {
    // Without usable alpha the pixels keep the values the JPEG decoder gave them. The upper limit
    // leaves room for the 4-byte length written in front.
    if (alpha == nullptr || length == 0 || length > size_t(kStreamMaxSize) - 8) return;
    CStream block(int64_t(length) + 4);
    const int32_t n = int32_t(length);
    block.WriteBuffer(&n, 4);
    block.WriteBuffer(alpha, int64_t(length));
    // Writing left the position at the end. It goes back to the length word so that decompression
    // starts from there.
    block.SetPosition(0);
    std::unique_ptr<CStream> inflated(block.ZDecompressStream());
    if (!inflated) return;
    const auto* bytes = static_cast<const uint8_t*>(inflated->GetMemory());
    // An alpha block shorter than the image leaves the rest as decoded.
    const size_t count = std::min(pixels.size(), size_t(std::max<int64_t>(inflated->GetSize(), 0)));
    // Replaces the top byte and keeps the colour: 0xFF102030 with an alpha byte of 40 hex becomes
    // 0x40102030.
    for (size_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0xFFFFFF) | uint32_t(bytes[i]) << 24;
}

uint32_t ArgbFromBytes(const uint8_t* p) {
    // The same R, G, B, A byte order as ArgbFromStored, taken from memory instead of a word: 11 22
    // 33 80 gives 0x80112233.
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Rejects zero and negative sides as well as large ones, so code after this check can multiply the
// sides as size_t.
bool SideOk(int side) { return side >= 1 && side <= kImageMaxSide; }

}  // namespace

// ---- shared helpers ----

int32_t Vector_Truncate(float v) {
    // Converting NaN or an out-of-range float to int is undefined in C++, so NaN becomes 0 and the
    // rest saturates. In range the fraction is dropped towards zero: 3.9 gives 3 and -3.9 gives
    // -3.
    if (!(v == v)) return 0;
    // As a float the constant rounds up to 2147483648, so any value that passes both limits fits
    // in an int32_t.
    if (v >= 2147483647.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return int32_t(0x80000000u);
    return int32_t(v);
}

SMatrix Vector_MatrixFrom3x3(const float s[9]) {
    SMatrix m;
    Matrix_Identity(&m);
    // The source is stored row by row with the translation at the end of the first two rows; the
    // target keeps it in elements 12 and 13. So {2,0,10, 0,2,20, 0,0,1} scales by 2 and moves by
    // (10, 20). The third source row is not used.
    m.m[0] = s[0], m.m[1] = s[3];
    m.m[4] = s[1], m.m[5] = s[4];
    m.m[12] = s[2], m.m[13] = s[5];
    return m;
}

// Finds the first record, from the second on, whose ratio is at least p and blends it with the one
// before. Positions before the first record or after the last take that record's colour; an empty
// ramp gives 0, which is transparent black.
uint32_t Vector_RampColour(const std::vector<SVectorRampRecord>& ramp, int p) {
    p = std::clamp(p, 0, 255);
    if (ramp.empty()) return 0;
    if (p < ramp[0].ratio) return ramp[0].colour;
    size_t i = 1;
    while (i < ramp.size() && ramp[i].ratio < p) ++i;
    if (i >= ramp.size()) return ramp.back().colour;
    const int64_t span = int64_t(ramp[i].ratio) - ramp[i - 1].ratio;
    // f is the blend weight from 0 to 256, where 256 gives the later record exactly. If the first
    // two records share a ratio and p equals it, the span is 0 and the first colour is used.
    // 64-bit arithmetic is needed because ratios are unrestricted 32-bit values from the data.
    const int64_t f = span == 0 ? 0 : ((int64_t(p) - ramp[i - 1].ratio) * 256) / span;
    const uint32_t a = ramp[i - 1].colour, b = ramp[i].colour;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // With ratios 0 and 255 and p = 128, f is 32768 / 255 = 128, so a channel going from 0 to
        // 255 gives 0 + (32640 >> 8) = 127. The two products are shifted separately; adding them
        // first could change the result by one.
        const int64_t c = ((int64_t((a >> shift) & 0xFF) * (256 - f)) >> 8) + ((int64_t((b >> shift) & 0xFF) * f) >> 8);
        out |= uint32_t(std::clamp<int64_t>(c, 0, 255)) << shift;
    }
    return out;
}

std::vector<uint32_t> Vector_RampPixels(const std::vector<SVectorRampRecord>& ramp, int kind, int* width, int* height) {
    std::vector<uint32_t> pixels;
    // Kind 0 is a strip with one texel for each position from 0 to 255. Kind 1 is a square with
    // position 0 at texel (31, 31). Other kinds return no pixels and a size of 0, which the caller
    // must test.
    if (kind == 0) {
        *width = 256, *height = 1;
        for (int i = 0; i < 256; ++i) pixels.push_back(Vector_RampColour(ramp, i));
    } else if (kind == 1) {
        *width = *height = 64;
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column) {
                // Distance 31 from the centre maps to position 255, as at column 62 of row 31. The
                // corner at (63, 63) reaches about 372, which Vector_RampColour clamps to 255.
                const float dx = float(column - 31), dy = float(row - 31);
                pixels.push_back(Vector_RampColour(ramp, int((std::sqrt(dx * dx + dy * dy) / 31.0f) * 255.0f)));
            }
    } else {
        *width = *height = 0;
    }
    return pixels;
}

// In each byte the top bit is the mask value and the low seven bits are the run length less one:
// 0x83 writes four ones, 0x02 three zeros. Runs go on across row ends. If the bytes stop early the
// rest stays 0, and bytes after a full mask are ignored.
void Vector_DecodeMaskRLE(const uint8_t* bytes, size_t length, int width, int height, std::vector<uint8_t>& mask) {
    const size_t total = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    mask.assign(total, 0);
    size_t at = 0;
    for (size_t i = 0; i < length && at < total; ++i) {
        // Cuts the last run at the end of the mask, so memset stays inside the buffer.
        const size_t run = std::min<size_t>((bytes[i] & 0x7F) + 1, total - at);
        std::memset(mask.data() + at, bytes[i] >> 7, run);
        at += run;
    }
}

// ---- the sprite's side ----

void CSprite::FreeVectorData() {
    // Textures are released by hand before the reset, as the data holds them by id. A bitmap fill
    // refers to its item by position and owns no texture, so the loop frees just the ramps of the
    // fills.
    if (!vector) return;
    for (SVectorItem& item : vector->items) {
        TexturePage_FreeTexture(item.texture);
        for (SVectorStyleGroup& g : item.groups)
            for (auto& f : g.fills)
                if (f) TexturePage_FreeTexture(f->rampTexture);
    }
    vector.reset();
}

// A bitmap that cannot be used is no error: the item keeps its initial size and texture, and
// LoadVector carries on with the next item.
void CSprite::LoadVectorBitmap(SVectorItem& item, uint32_t type, int w, int h, const uint8_t* data, size_t length,
                               const uint8_t* alpha, size_t alphaLength, const uint8_t* palette, size_t paletteLength,
                               const uint8_t* tables, size_t tablesLength) {
    if (type > 9) return;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    bool ok = false;
    switch (type) {
        case 0:
            // Shared tables apply to type 0 alone. The JPEGs of types 1 and 2 are decoded from
            // their own data.
            ok = tablesLength > 0 ? DecodeJPEGWithTables(tables, tablesLength, data, length, pixels, width, height)
                                  : DecodeJPEG(data, length, pixels, width, height);
            break;
        case 1:
        case 2:
            ok = DecodeJPEG(data, length, pixels, width, height);
            if (ok && type == 2) ApplyAlpha(alpha, alphaLength, pixels);
            break;
        case 3: {
            SDecodedImage png;
            ok = data != nullptr && Image_DecodePNG(data, length, png) && Keep(png, pixels, width, height);
            break;
        }
        case 4: {
            SDecodedImage gif;
            ok = GIF_Decode(data, length, gif) && Keep(gif, pixels, width, height);
            break;
        }
        case 5:
        case 8: {
            // One byte a pixel into the palette, rows padded to 4 bytes.
            const uint64_t stride = (uint64_t(w) + 3) & ~uint64_t(3);
            // Rows of 5 pixels occupy 8 bytes, so 3 rows need 24. Leaving the switch here keeps ok
            // false, and the item gets no texture.
            if (!SideOk(w) || !SideOk(h) || length < stride * uint64_t(h)) break;
            width = w, height = h;
            const size_t colours = paletteLength / 4;
            pixels.resize(size_t(w) * size_t(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t index = data[size_t(y) * stride + size_t(x)];
                    // An index past the palette's end gives 0, a fully transparent pixel, instead
                    // of reading beyond it.
                    pixels[size_t(y) * size_t(w) + size_t(x)] =
                        index < colours ? ArgbFromBytes(palette + index * 4) : 0;
                }
            ok = true;
            break;
        }
        default:  // 6, 7, 9: bytes R, G, B, A a pixel
            if (!SideOk(w) || !SideOk(h) || length < uint64_t(w) * uint64_t(h) * 4) break;
            width = w, height = h;
            pixels.resize(size_t(w) * size_t(h));
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = ArgbFromBytes(data + i * 4);
            ok = true;
            break;
    }
    // Sizes reported by the image decoders have not met the side limit yet, so it is applied here
    // to every type.
    if (!ok || !SideOk(width) || !SideOk(height)) return;
    // Set before the device test, so an item knows its size even when no texture can be made.
    item.width = width;
    item.height = height;
    // Repeating fills wrap at the texture's edge: the texture has the image's
    // own size, so that it wraps at the image's edges with every pixel kept.
    if (GR_Device() == nullptr) return;
    CDeviceTexture* texture = GR_D3D_CreateTextureExact(pixels.data(), width, height);
    if (texture != nullptr) item.texture = GR_Texture_CreateFromDevice(texture, width, height);
}

// Needs precise, width and height in their final state: they decide whether masks are kept and how
// long each is. The old masks go even when no new ones are set.
void CSprite::SetMasksFromRLE(const uint8_t* const* blocks, const uint32_t* lengths, int count) {
    FreeMasks();
    if (!precise || count <= 0) return;
    masks.resize(size_t(count));
    for (int i = 0; i < count; ++i) Vector_DecodeMaskRLE(blocks[i], lengths[i], width, height, masks[size_t(i)]);
    masksBuilt = true;
}

bool CSprite::LoadVector(const uint8_t* data, size_t size, int xo, int yo, std::string* error) {
    // The old data goes before the new is looked at, so a refused load leaves the sprite without
    // vector data instead of with its previous picture.
    FreeVectorData();
    auto fail = [&](const std::string& why) {
        FreeVectorData();
        if (error != nullptr) *error = why;
        return false;
    };
    if (data == nullptr) return fail("no data");
    vector = std::make_unique<SVectorData>();
    SVectorData& v = *vector;
    CVectorReader r(data, size);

    // Header and JPEG tables.
    int32_t t;
    uint32_t version = 4;
    if (!r.I32(t)) return fail(r.Error());
    // The low 31 bits are the table length and the top bit says that a version word follows. So
    // 0x80000000 followed by 6 means no tables and version 6; without the bit the version stays 4.
    const uint32_t tablesLength = uint32_t(t) & 0x7FFFFFFF;
    if (t < 0 && !r.U32(version)) return fail(r.Error());
    const uint8_t* tables = nullptr;
    if (!r.Bytes(tablesLength, tables, "JPEG tables") || !r.Pad(tablesLength)) return fail(r.Error());

    // Items.
    uint32_t itemCount;
    // 8 bytes are an item's kind and id, the least it can take. This also bounds the reserve
    // below.
    if (!r.U32(itemCount) || !r.Room(itemCount, 8, "items")) return fail(r.Error());
    v.items.reserve(itemCount);
    for (uint32_t i = 0; i < itemCount; ++i) {
        SVectorItem item;
        if (!r.I32(item.kind) || !r.U32(item.id)) return fail(r.Error());
        if (item.kind == eVectorItem_Shape) {
            if (!ReadShape(r, version, v.items, item)) {
                v.items.push_back(std::move(item));  // its ramp textures are freed with the rest
                return fail(r.Error());
            }
        } else if (item.kind == eVectorItem_Bitmap) {
            uint32_t type, w, h, D, A, C;
            const uint8_t *bytes, *alpha, *palette;
            // The three blocks lie back to back and share one padding, taken from their sum:
            // lengths 5, 2 and 0 make 7 and are followed by 1 byte.
            if (!r.U32(type) || !r.U32(w) || !r.U32(h) || !r.U32(D) || !r.U32(A) || !r.U32(C) ||
                !r.Bytes(D, bytes, "bitmap data") || !r.Bytes(A, alpha, "bitmap alpha") ||
                !r.Bytes(C, palette, "bitmap palette") || !r.Pad(uint64_t(D) + A + C))
                return fail(r.Error());
            // The sizes are capped before the conversion so that a large unsigned value does not
            // turn negative.
            LoadVectorBitmap(item, type, int(std::min<uint32_t>(w, 0x7FFFFFFF)), int(std::min<uint32_t>(h, 0x7FFFFFFF)),
                             bytes, D, alpha, A, palette, C, tables, tablesLength);
        }
        // Items of other kinds and bitmaps that failed to decode are stored too, so positions in
        // the list match the order in the data. The item joins after it is read, so a shape's
        // fills can find only items before it.
        v.items.push_back(std::move(item));
    }

    // The frames.
    uint32_t unused, frames, maskCount, maskWidth, maskHeight;
    // 20 bytes are the fixed part of a frame: its object count and four bounds.
    if (!r.U32(unused) || !r.U32(frames) || !r.Floats(v.bounds, 4) || !r.U32(maskCount) || !r.U32(maskWidth) ||
        !r.U32(maskHeight) || !r.Room(frames, 20, "frames"))
        return fail(r.Error());
    for (float& b : v.bounds) b *= 0.05f;
    v.frames.resize(frames);
    for (SVectorFrame& f : v.frames) {
        uint32_t objects;
        if (!r.U32(objects) || !r.Floats(f.bounds, 4) || !r.Room(objects, 100, "display objects"))
            return fail(r.Error());
        for (float& b : f.bounds) b *= 0.05f;
        f.objects.resize(objects);
        for (SVectorObject& o : f.objects)
            if (!ReadObject(r, o)) return fail(r.Error());
    }

    // The collision masks.
    if (!r.Room(maskCount, 4, "collision masks")) return fail(r.Error());
    // The pixel total is limited as well as the sides, because a few stored bytes can expand to a
    // large mask. At 256 x 256 the limit is reached with 4096 masks.
    if (maskCount > 0 && (maskWidth > uint32_t(kImageMaxSide) || maskHeight > uint32_t(kImageMaxSide) ||
                          uint64_t(maskWidth) * maskHeight * maskCount > kMaxMaskPixels))
        return fail("collision masks of " + std::to_string(maskWidth) + " x " + std::to_string(maskHeight) +
                    " pixels are too large");
    // These point into data. They are decoded below, before the function returns, and are not kept
    // in the sprite.
    std::vector<const uint8_t*> blocks(maskCount);
    std::vector<uint32_t> lengths(maskCount);
    for (uint32_t i = 0; i < maskCount; ++i)
        if (!r.U32(lengths[i]) || !r.Bytes(lengths[i], blocks[i], "a collision mask") || !r.Pad(lengths[i]))
            return fail(r.Error());

    // Counts what was consumed, the last mask's padding included. Bytes after that are accepted
    // and not counted.
    v.storedBytes = r.Position();

    // Size, masks, bounding box and culling radius.
    if (maskCount > 0) {
        // Size and precise are set before SetMasksFromRLE, which decodes to that size and keeps
        // nothing unless precise is set. A sprite with vectorFromDataFile set keeps its own
        // precise, so its stored masks may go unused.
        width = int32_t(maskWidth);
        height = int32_t(maskHeight);
        if (!vectorFromDataFile) precise = true;
        SetMasksFromRLE(blocks.data(), lengths.data(), int(maskCount));
    } else {
        // Without masks the size comes from the right and bottom bounds, not from their distance
        // to the left and top.
        width = Trunc(v.bounds[1]);
        height = Trunc(v.bounds[3]);
        if (!vectorFromDataFile) precise = false;
        FreeMasks();
    }
    // The stored bounds hold both x values and then both y values, hence the crossed indices.
    const SRect bounds{Trunc(v.bounds[0]), Trunc(v.bounds[2]), Trunc(v.bounds[1]), Trunc(v.bounds[3])};
    if (!vectorFromDataFile) {
        bboxMode = 0;
        preload = true;
    }
    // A sprite with vectorFromDataFile set and no precise collision keeps its present box and
    // origin, and xo and yo are then ignored.
    if (!vectorFromDataFile || precise) {
        bbox = bounds;
        xOrigin = xo;
        yOrigin = yo;
    }
    frameCount = int32_t(std::min<uint32_t>(frames, 0x7FFFFFFF));
    transparent = true;
    // The culling radius is the distance from the origin to the farthest corner of the box, so it
    // must be worked out after both are settled. A box from (0, 0) to (30, 40) with its origin at
    // (0, 0) gives 50.
    float largest = 0;
    for (const int64_t cx : {int64_t(bbox.left), int64_t(bbox.right)})
        for (const int64_t cy : {int64_t(bbox.top), int64_t(bbox.bottom)}) {
            const int64_t dx = cx - xOrigin, dy = cy - yOrigin;
            largest = std::max(largest, std::sqrt(float(dx * dx) + float(dy * dy)));
        }
    cullRadius = Trunc(largest);
    return true;
}

// A file that cannot be read returns false silently, while refused data is also logged. The bytes
// may go at the end because LoadVector keeps no pointer into them.
bool CSprite::LoadVectorFile(const char* name, int xo, int yo) {
    std::vector<uint8_t> bytes;
    if (!Resource_ReadFile(name, bytes)) return false;
    std::string error;
    if (!LoadVector(bytes.data(), bytes.size(), xo, yo, &error)) {
        DebugConsole->Output("Vector sprite %s refused: %s\n", name, error.c_str());
        return false;
    }
    // Set after success alone, so a failed load does not change the sprite's kind.
    kind = eSpriteKind_Vector;
    return true;
}
