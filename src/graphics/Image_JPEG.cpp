// JPEG decoding through libjpeg, over a memory source that never reads past
// the bytes given: a stream that ends early is finished with an inserted
// end marker, and skips are clamped to what is left. Library errors come
// back here (logged) instead of ending the process.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

namespace {

// Decodes a JPEG held in memory through libjpeg, one row at a time, into 32-bit pixels.
// JPEG_Decode supplies the library with two sets of callbacks: a data source over the caller's
// bytes, and error handlers. When the data runs out, FillInput offers an end marker, so the
// library finishes instead of waiting for more. A library error goes through OnError, which logs
// it and jumps back into JPEG_Decode, where everything made so far is released.
struct SJpegErrors {
    // Must stay the first member: the library hands back a pointer to this manager, and OnError
    // casts it to the whole structure to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf back;
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

// Nothing to prepare or release, as JPEG_Decode sets the source's pointers itself before reading
// starts.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
    // The data is all there: what is asked for past its end is an end marker.
    info->src->next_input_byte = kEndMarker;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    // A damaged length can ask to skip more than is left. Clamping empties the buffer at most, and
    // the next read then gets the end marker from FillInput.
    if (size_t(count) > src->bytes_in_buffer) count = long(src->bytes_in_buffer);
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

// The library requires that this handler does not return, hence the jump. It is valid only while
// JPEG_Decode is still running.
void OnError(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    DebugConsole->Output("JPEG_Decode: %s\n", text);
    longjmp(reinterpret_cast<SJpegErrors*>(info->err)->back, 1);
}

// Replaces the library's default, which would print its messages to the standard error stream.
void OnMessage(j_common_ptr) {}

}  // namespace

bool JPEG_Decode(const uint8_t* data, size_t size, SDecodedImage& out) {
    out = SDecodedImage{};
    if (data == nullptr || size == 0) return false;
    jpeg_decompress_struct info;
    SJpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.output_message = OnMessage;
    jpeg_source_mgr source;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    // Both pointers change after setjmp, and without volatile their values would be indeterminate
    // once longjmp has returned there.
    uint8_t* volatile line = nullptr;
    uint32_t* volatile pixels = nullptr;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        MEM_FREE(line);
        MEM_FREE(pixels);
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source;
    int header;
    do {
        header = jpeg_read_header(&info, TRUE);
    } while (header == JPEG_HEADER_TABLES_ONLY);
    if (header != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height), components = info.output_components;
    if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide ||
        (components != 1 && components != 3 && components != 4)) {
        DebugConsole->Output("JPEG_Decode: unsupported image of %d x %d with %d components\n", w, h, components);
        jpeg_destroy_decompress(&info);
        return false;
    }
    line = static_cast<uint8_t*>(MEM_ALLOC_RAW(size_t(w) * components));
    pixels = static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(w) * h * 4));
    while (info.output_scanline < info.output_height) {
        // The library advances output_scanline as it reads, so the row's address is taken before
        // the call.
        uint32_t* out = pixels + size_t(info.output_scanline) * w;
        JSAMPROW row = line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        const uint8_t* s = line;
        for (int x = 0; x < w; ++x, s += components) {
            // The multiplication copies the grey sample into all three colours: 0x80 gives
            // 0xFF808080.
            if (components == 1)
                out[x] = 0xFF000000u | uint32_t(s[0]) * 0x010101u;
            else if (components == 3)
                out[x] = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
            else
                out[x] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MEM_FREE(line);
    // The result is filled in only after the library has finished, because an error during that
    // last step still frees the pixels.
    out.width = w;
    out.height = h;
    out.pixels = pixels;
    return true;
}
