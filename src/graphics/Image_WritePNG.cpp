// Writing 32-bit pixels as a PNG file in the save area through libpng.
#include <png.h>

#include <csetjmp>
#include <vector>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "graphics/Bitmap32.h"

namespace {

// Encodes 32-bit pixels as a PNG in memory and hands the finished bytes to the save area; two
// helpers change pixels in place. write_png_file lets libpng append its output to the sink through
// WriteBytes, and when an error jumps back, the sink's stage tells which step failed. The save
// file is written only after the whole image has been encoded.
struct SPngSink {
    std::vector<uint8_t> bytes;
    const char* stage = "";
};

void WriteBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* sink = static_cast<SPngSink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + count);
}

// Memory needs no flush, but a function must be given: for a null one libpng falls back to its
// default, which treats the io pointer as a FILE.
void FlushBytes(png_structp) {}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int width, int height) {
    if (name == nullptr || pixels == nullptr || width < 1 || height < 1) return false;
    SPngSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // volatile keeps the value readable after the jump; while it is still null, delete[] does
    // nothing.
    png_bytep* volatile rows = nullptr;
    sink.stage = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png))) {
        DebugConsole->Output("%s", sink.stage);
        png_destroy_write_struct(&png, &info);
        delete[] rows;
        return false;
    }
    png_set_write_fn(png, &sink, WriteBytes, FlushBytes);
    sink.stage = "[write_png_file] Error during writing header\n";
    // Eight bits a channel in the byte order red, green, blue, alpha; no transform is set, so the
    // pixels must already be in that order.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    sink.stage = "[write_png_file] Error during writing bytes\n";
    rows = new png_bytep[size_t(height)];
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * 4);
    png_write_image(png, rows);
    sink.stage = "[write_png_file] Error during end of write\n";
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    delete[] rows;
    return LoadSave_WriteSaveFile(name, sink.bytes.data(), sink.bytes.size());
}

void Graphics_SwapRedBlue(uint32_t* pixels, int width, int height) {
    const size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = pixels[i];
        // 0x80112233 keeps 0x80002200, while 0x33 and 0x11 trade places: 0x80332211. A second call
        // restores the first value.
        pixels[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
}

void Graphics_FillAlpha(uint32_t* pixels, int width, int height) {
    const size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    for (size_t i = 0; i < n; ++i) pixels[i] |= 0xFF000000u;
}
