// The other image files a texture page may hold: BMP, TGA and DDS (DXT1,
// DXT3 and DXT5 blocks, or uncompressed texels with channel masks), read
// into 32-bit pixels; and the one entry point that decodes any page.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

namespace {

// Decodes a texture page of whichever supported kind into 32-bit pixels, with the BMP, TGA and DDS
// readers written out here. Image_DecodePage picks a reader from the first bytes and clears the
// result if that reader fails. The BMP, TGA and DDS readers follow one order: parse the header,
// refuse bad sides or data that would run past the end, and only then allocate with NewPixels and
// fill the result. They share the little-endian readers U16 and U32, and Argb to pack a pixel;
// Channel serves the formats whose colours are described by masks.
bool Refuse(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
bool SideOk(int64_t side) { return side > 0 && side <= kImageMaxSide; }

// Takes sides that have passed SideOk, so the product is at most 8192 * 8192 * 4 bytes, which a
// size_t holds. The block passes to the caller through SDecodedImage.
uint32_t* NewPixels(int width, int height) {
    auto* p = static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4));
    std::memset(p, 0, size_t(width) * size_t(height) * 4);
    return p;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A channel picked out of a texel by its mask, scaled to 0..255; `none`
// when the mask is empty.
uint32_t Channel(uint32_t texel, uint32_t mask, uint32_t none) {
    if (mask == 0) return none;
    // The empty mask has been dealt with above, so this search for the lowest set bit ends. For
    // mask 0x03E0 and texel 0x0200 the shift is 5, the largest value 31 and the channel 16, giving
    // (16 * 255 + 15) / 31 = 132. Adding half of the maximum rounds to the nearest value, and the
    // 64-bit product leaves room for a mask as wide as the whole texel.
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t max = mask >> shift;
    return uint32_t((uint64_t((texel & mask) >> shift) * 255 + max / 2) / max);
}

// ---- BMP ----

bool DecodeBMP(const uint8_t* d, size_t size, SDecodedImage& out, std::string* error) {
    // 26 bytes cover the file header and the short 12-byte info header, the least that is read
    // before the header kinds part ways.
    if (size < 26 || d[0] != 'B' || d[1] != 'M') return Refuse(error, "not a BMP file");
    const uint32_t pixelsAt = U32(d + 10), header = U32(d + 14);
    int64_t width, height;
    uint32_t bpp, compression = 0, used = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    const bool core = header == 12;
    // The 12-byte header stores its sides in 16 bits and has no compression or colour-count field,
    // so those two keep their zero defaults. Longer headers use 32-bit sides at other offsets.
    if (core) {
        width = int64_t(U16(d + 18));
        height = int64_t(int16_t(U16(d + 20)));
        bpp = U16(d + 24);
    } else {
        if (header < 40 || size < 14 + uint64_t(header)) return Refuse(error, "BMP header runs past its end");
        width = int32_t(U32(d + 18));
        height = int32_t(U32(d + 22));
        bpp = U16(d + 28);
        compression = U32(d + 30);
        used = U32(d + 46);
        if (compression == 3 || compression == 6) {
            // The masks follow a 40-byte header, or sit inside a longer one.
            const size_t at = 14 + 40;
            if (size < at + 12) return Refuse(error, "BMP masks run past the end");
            for (int i = 0; i < 3; ++i) masks[i] = U32(d + at + 4 * i);
            // With a plain 40-byte header and compression 3 only three masks are stored, and the
            // bytes after them belong to something else. The alpha mask then stays 0, which
            // Channel turns into opaque alpha.
            if ((header >= 56 || compression == 6) && size >= at + 16) masks[3] = U32(d + at + 12);
        }
    }
    // A negative height marks rows stored from the top. The sign must be noted before it is
    // dropped; the 64-bit type lets even the lowest 32-bit value be negated.
    const bool topDown = height < 0;
    height = height < 0 ? -height : height;
    if (!SideOk(width) || !SideOk(height)) return Refuse(error, "BMP size outside 1..8192");
    if (compression != 0 && compression != 3 && compression != 6) return Refuse(error, "compressed BMP not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Refuse(error, "BMP of an unknown depth");
    if (bpp <= 8 && compression != 0) return Refuse(error, "BMP of an unknown layout");
    // Plain 16-bit texels carry no masks in the file, so they get the standard layout of five bits
    // for each colour, and the top bit is ignored.
    if (compression == 0 && bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    // Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits, and (72 + 31)
    // / 32 * 4 gives a row of 12 bytes.
    const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
    // The offset is compared with the size first, so the subtraction cannot wrap. After this test
    // the row pointers below stay inside the data.
    if (pixelsAt > size || uint64_t(size) - pixelsAt < stride * uint64_t(height))
        return Refuse(error, "BMP texels run past the end");
    uint32_t palette[256] = {};
    if (bpp <= 8) {
        // A colour count of 0, or one larger than the depth can index, means a full table: at 4
        // bits both 0 and 17 give 16 entries. Indices beyond a shorter table find the zeroed rest
        // of the palette and come out as transparent black.
        const uint32_t count = used != 0 && used <= (1u << bpp) ? used : 1u << bpp;
        // The table follows the info header directly. Its entries are blue, green, red, with a
        // fourth padding byte except under the 12-byte header.
        const size_t entry = core ? 3 : 4, at = 14 + size_t(header);
        if (at + uint64_t(count) * entry > size) return Refuse(error, "BMP palette runs past the end");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* c = d + at + i * entry;
            palette[i] = Argb(255, c[2], c[1], c[0]);
        }
    }
    out.width = int(width);
    out.height = int(height);
    out.pixels = NewPixels(out.width, out.height);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = d + pixelsAt + stride * uint64_t(topDown ? y : height - 1 - y);
        uint32_t* to = out.pixels + y * width;
        for (int64_t x = 0; x < width; ++x) {
            switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 0
                    // shifts by 4 and takes the high nibble, while x = 1 starts at bit 4, shifts
                    // by 0 and takes the low one.
                    const uint64_t bit = uint64_t(x) * bpp;
                    const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                    to[x] = palette[index];
                    break;
                }
                case 24: to[x] = Argb(255, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
                default: {
                    const uint32_t t = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
                    // The top byte of a plain 32-bit texel is not taken as alpha, so the pixel is
                    // made opaque. Only texels with masks, or 16-bit ones, go through Channel.
                    if (bpp == 32 && compression == 0)
                        to[x] = Argb(255, (t >> 16) & 255, (t >> 8) & 255, t & 255);
                    else
                        to[x] = Argb(Channel(t, masks[3], 255), Channel(t, masks[0], 0), Channel(t, masks[1], 0),
                                     Channel(t, masks[2], 0));
                }
            }
        }
    }
    return true;
}

// ---- TGA ----

// A texel of 8 (grey), 15/16 (one bit of alpha, five of each colour), 24
// or 32 bits.
uint32_t TgaTexel(const uint8_t* p, uint32_t depth, bool alpha) {
    switch (depth) {
        case 8: return Argb(255, p[0], p[0], p[0]);
        case 15:
        case 16: {
            const uint32_t t = U16(p);
            // Copies the top bits into the low ones so the full range is reached: 31 becomes 248 |
            // 7 = 255, and 16 becomes 128 | 4 = 132.
            auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
            return Argb(depth == 16 && alpha ? ((t & 0x8000) ? 255 : 0) : 255, five((t >> 10) & 31),
                        five((t >> 5) & 31), five(t & 31));
        }
        case 24: return Argb(255, p[2], p[1], p[0]);
        default: return Argb(alpha ? p[3] : 255, p[2], p[1], p[0]);
    }
}

// TGA has no signature at its start, so the header fields are tested for a combination that makes
// sense: a known image type, a colour map exactly when the type needs one, and a depth that fits
// the type. DecodeTGA relies on this for its 18 header bytes and for the depths it passes to
// TgaTexel.
bool LooksLikeTGA(const uint8_t* d, size_t size) {
    if (size < 18 || d[1] > 1) return false;
    const uint32_t type = d[2], depth = d[16];
    const bool mapped = type == 1 || type == 9;
    if (!(mapped || type == 2 || type == 3 || type == 10 || type == 11)) return false;
    if (mapped != (d[1] == 1)) return false;
    if (mapped) return depth == 8;
    return type == 3 || type == 11 ? depth == 8 : depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

bool DecodeTGA(const uint8_t* d, size_t size, SDecodedImage& out, std::string* error) {
    if (!LooksLikeTGA(d, size)) return Refuse(error, "not a TGA file");
    const uint32_t type = d[2], mapFirst = U16(d + 3), mapLength = U16(d + 5), mapDepth = d[7];
    const int64_t width = U16(d + 12), height = U16(d + 14);
    const uint32_t depth = d[16], descriptor = d[17];
    if (!SideOk(width) || !SideOk(height)) return Refuse(error, "TGA size outside 1..8192");
    // The low four bits of the descriptor count the alpha bits. When they are 0, whatever the
    // texel holds in its alpha place is ignored and the pixel is opaque.
    const bool alpha = (descriptor & 15) != 0;
    // The first header byte is the length of an identification field between the header and the
    // colour map, which has to be skipped.
    size_t at = 18 + size_t(d[0]);
    std::vector<uint32_t> map;
    if (d[1] == 1) {
        if (mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)
            return Refuse(error, "TGA colour map of an unknown depth");
        const size_t entry = (mapDepth + 7) / 8;
        if (at + uint64_t(mapLength) * entry > size) return Refuse(error, "TGA colour map runs past the end");
        for (uint32_t i = 0; i < mapLength; ++i) map.push_back(TgaTexel(d + at + i * entry, mapDepth, true));
        at += mapLength * entry;
    }
    // Rounds up to whole bytes, so 15-bit texels take 2 bytes like 16-bit ones.
    const size_t bytes = (depth + 7) / 8;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    std::vector<uint32_t> texels;
    texels.reserve(size_t(count));
    auto texel = [&](const uint8_t* p) -> uint32_t {
        if (map.empty() && (type == 1 || type == 9)) return 0;
        if (type == 1 || type == 9) {
            // Indices count from the map's first entry: with mapFirst 16, index 20 reads map[4].
            // An index below or beyond the stored entries gives transparent black instead of
            // reading outside the vector.
            const uint32_t index = p[0];
            return index >= mapFirst && index - mapFirst < map.size() ? map[index - mapFirst] : 0;
        }
        return TgaTexel(p, depth, alpha);
    };
    // Types below 9 are stored plainly, so one length test covers the whole image. The run-length
    // types can only be tested packet by packet.
    if (type < 9) {
        if (at > size || uint64_t(size - at) < count * bytes) return Refuse(error, "TGA texels run past the end");
        for (uint64_t i = 0; i < count; ++i) texels.push_back(texel(d + at + i * bytes));
    } else {
        while (texels.size() < count) {
            if (at >= size) return Refuse(error, "TGA texels run past the end");
            // The low seven bits hold the run length less one, and the top bit tells the packet
            // kind. 0x83 repeats the one texel that follows four times; 0x02 is followed by three
            // separate texels.
            const uint32_t head = d[at++], run = (head & 127) + 1;
            const bool repeated = (head & 128) != 0;
            const uint64_t need = repeated ? bytes : uint64_t(run) * bytes;
            if (uint64_t(size - at) < need) return Refuse(error, "TGA texels run past the end");
            // A last packet may claim more texels than the image still needs. The extra ones are
            // dropped, so the vector ends with exactly count entries.
            for (uint32_t k = 0; k < run && texels.size() < count; ++k)
                texels.push_back(texel(d + at + (repeated ? 0 : k * bytes)));
            at += size_t(need);
        }
    }
    out.width = int(width);
    out.height = int(height);
    out.pixels = NewPixels(out.width, out.height);
    const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    // The texels are still in file order, which the two descriptor bits define. Without either bit
    // the file starts at the bottom left, so output row 0 is taken from the last stored row.
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            const int64_t sy = topDown ? y : height - 1 - y, sx = rightToLeft ? width - 1 - x : x;
            out.pixels[y * width + x] = texels[size_t(sy * width + sx)];
        }
    return true;
}

// ---- DDS ----

void Colour565(uint32_t c, uint32_t rgb[3]) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The 16 colours of a colour block; the three-colour mode (with
// transparent black) only for DXT1.
void ColourBlock(const uint8_t* p, bool dxt1, uint32_t out[16]) {
    const uint32_t c0 = U16(p), c1 = U16(p + 2);
    uint32_t a[3], b[3], palette[4];
    Colour565(c0, a);
    Colour565(c1, b);
    palette[0] = Argb(255, a[0], a[1], a[2]);
    palette[1] = Argb(255, b[0], b[1], b[2]);
    // The order of the two raw 16-bit words selects the mode, so they are compared before
    // widening. Red ends of 255 and 0 give 170 and 85 in between in the four-colour mode, but a
    // single 127 in the other, where index 3 is transparent.
    if (!dxt1 || c0 > c1) {
        palette[2] = Argb(255, (2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3);
        palette[3] = Argb(255, (a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3);
    } else {
        palette[2] = Argb(255, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
        palette[3] = 0;
    }
    // Two bits per texel, the first texel in the lowest bits, running along the rows of the 4 x 4
    // block.
    const uint32_t indices = U32(p + 4);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// Replaces only the alpha byte, so it must run after ColourBlock has filled the texels. Even
// texels use the low nibble of a byte and odd ones the high nibble; 15 * 17 gives 255.
void AlphaBlockExplicit(const uint8_t* p, uint32_t texels[16]) {
    for (int i = 0; i < 16; ++i) {
        const uint32_t a = (p[i / 2] >> (4 * (i % 2))) & 15;
        texels[i] = (texels[i] & 0xFFFFFFu) | (a * 17) << 24;
    }
}

void AlphaBlockInterpolated(const uint8_t* p, uint32_t texels[16]) {
    const uint32_t a0 = p[0], a1 = p[1];
    uint32_t alpha[8] = {a0, a1};
    // The order of the ends selects the table. Ends 255 and 0 give six steps between them, the
    // first 6 * 255 / 7 = 218. Ends 0 and 255 give four steps, the first 51, and the last two
    // entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits and cross byte borders, so the six bytes are first joined
    // into one number.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) texels[i] = (texels[i] & 0xFFFFFFu) | alpha[(bits >> (3 * i)) & 7] << 24;
}

bool DecodeDDS(const uint8_t* d, size_t size, SDecodedImage& out, std::string* error) {
    // The data starts after the 4-byte magic and the 124-byte header. Requiring all 128 bytes here
    // makes the fixed header offsets below readable and keeps size - 128 from wrapping.
    if (size < 128 || std::memcmp(d, "DDS ", 4) != 0 || U32(d + 4) != 124) return Refuse(error, "not a DDS file");
    const int64_t height = U32(d + 12), width = U32(d + 16);
    const uint32_t formatFlags = U32(d + 80), bitCount = U32(d + 88);
    if (!SideOk(width) || !SideOk(height)) return Refuse(error, "DDS size outside 1..8192");
    const uint8_t* data = d + 128;
    const size_t available = size - 128;
    if (formatFlags & 0x4) {  // a four-character code
        const uint8_t* code = d + 84;
        // DXT2 and DXT4 have the same block layout as DXT3 and DXT5, so each pair shares one kind.
        int kind = 0;
        if (std::memcmp(code, "DXT1", 4) == 0)
            kind = 1;
        else if (std::memcmp(code, "DXT2", 4) == 0 || std::memcmp(code, "DXT3", 4) == 0)
            kind = 3;
        else if (std::memcmp(code, "DXT4", 4) == 0 || std::memcmp(code, "DXT5", 4) == 0)
            kind = 5;
        if (kind == 0) return Refuse(error, "DDS of an unknown compression");
        // Blocks cover 4 x 4 texels and partial ones are stored whole, so a width of 5 needs (5 +
        // 3) / 4 = 2 blocks.
        const int64_t bw = (width + 3) / 4, bh = (height + 3) / 4, blockSize = kind == 1 ? 8 : 16;
        if (uint64_t(bw * bh * blockSize) > available) return Refuse(error, "DDS blocks run past the end");
        out.width = int(width);
        out.height = int(height);
        out.pixels = NewPixels(out.width, out.height);
        for (int64_t by = 0; by < bh; ++by)
            for (int64_t bx = 0; bx < bw; ++bx) {
                const uint8_t* block = data + (by * bw + bx) * blockSize;
                uint32_t texels[16];
                // A DXT1 block is colour alone. The 16-byte kinds put 8 bytes of alpha first, so
                // their colours start at byte 8.
                ColourBlock(block + (kind == 1 ? 0 : 8), kind == 1, texels);
                if (kind == 3) AlphaBlockExplicit(block, texels);
                if (kind == 5) AlphaBlockInterpolated(block, texels);
                for (int i = 0; i < 16; ++i) {
                    const int64_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks on the right and bottom edges may reach past the image. Their surplus
                    // texels are dropped here; writing them would spill into the next row or past
                    // the end of the pixels.
                    if (x < width && y < height) out.pixels[y * width + x] = texels[i];
                }
            }
        return true;
    }
    if (!(formatFlags & 0x40) || (bitCount != 16 && bitCount != 24 && bitCount != 32))
        return Refuse(error, "DDS of an unknown pixel format");
    const uint32_t bytes = bitCount / 8;
    if (uint64_t(width) * uint64_t(height) * bytes > available) return Refuse(error, "DDS texels run past the end");
    // The alpha mask counts only when its flag is set. Otherwise it is 0, and Channel answers 255
    // for alpha.
    const uint32_t r = U32(d + 92), g = U32(d + 96), b = U32(d + 100), a = (formatFlags & 0x1) ? U32(d + 104) : 0;
    out.width = int(width);
    out.height = int(height);
    out.pixels = NewPixels(out.width, out.height);
    for (int64_t i = 0, n = width * height; i < n; ++i) {
        const uint8_t* p = data + i * bytes;
        // A 24-bit texel is put together from three bytes, because a 32-bit read of the last one
        // would go past the data.
        const uint32_t t = bytes == 2 ? U16(p) : bytes == 3 ? U16(p) | uint32_t(p[2]) << 16 : U32(p);
        out.pixels[i] = Argb(Channel(t, a, 255), Channel(t, r, 0), Channel(t, g, 0), Channel(t, b, 0));
    }
    return true;
}

// JPEG_Decode reports only success or failure, with details going to the console, so the caller's
// reason is supplied here.
bool DecodeJPEG(const uint8_t* d, size_t size, SDecodedImage& out, std::string* error) {
    SDecodedImage image;
    if (!JPEG_Decode(d, size, image)) return Refuse(error, "damaged JPEG image");
    if (!SideOk(image.width) || !SideOk(image.height)) {
        MEM_FREE(image.pixels);
        return Refuse(error, "JPEG size outside 1..8192");
    }
    out = image;
    return true;
}

}  // namespace

// The signatures are tried first and TGA last, since LooksLikeTGA judges by plausible header
// values alone.
bool Image_DecodePage(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error) {
    out = SDecodedImage{};
    if (data == nullptr || size < 4) return Refuse(error, "image too short");
    bool ok;
    if (Image_IsPNG(data, size))
        ok = Image_DecodePNG(data, size, out, error);
    else if (Image_IsRaw(data, size))
        ok = Image_DecodeRaw(data, size, out, error);
    else if (Image_IsJPEG(data, size))
        ok = DecodeJPEG(data, size, out, error);
    else if (data[0] == 'B' && data[1] == 'M')
        ok = DecodeBMP(data, size, out, error);
    else if (std::memcmp(data, "DDS ", 4) == 0)
        ok = DecodeDDS(data, size, out, error);
    else if (LooksLikeTGA(data, size))
        ok = DecodeTGA(data, size, out, error);
    else
        ok = Refuse(error, "image of an unknown kind");
    // Keeps the promise that a failure leaves no pixels, whichever reader failed. This works
    // because the result was emptied at the start, so a pointer found here was set by this call.
    if (!ok && out.pixels != nullptr) {
        MEM_FREE(out.pixels);
        out = SDecodedImage{};
    }
    return ok;
}
