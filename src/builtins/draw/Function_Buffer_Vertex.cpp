// The buffer builtins that read vertex buffers: a new buffer from a vertex
// buffer's vertices, or those vertices copied into a buffer. Every report is
// a non-fatal runtime error.
#include <algorithm>
#include <cstdio>

#include "builtins/files/Function_Buffer.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "graphics/Vertex_Buffer.h"
#include "graphics/Vertex_Format.h"
#include "script/Code_Error.h"

namespace {

void SetReal(SValue* result, double d) {
    SValue_Free(result);
    *result = SValue_Real(d);
}

void Report(const char* prefix, const char* text) {
    char message[256];
    std::snprintf(message, sizeof message, "%s%s", prefix, text);
    Code_ReportRuntimeError(message, false);
}

// A vertex buffer whose vertices can be read: its bytes from the first
// vertex on and their vertex size.
struct SVertexSource {
    const uint8_t* data = nullptr;
    int stride = 0;
    int first = 0;
    int count = 0;  // vertices from the first on
};

// The checks shared by the three builtins, on the vertex buffer of argument
// 0; `texts` are the reports for a missing, frozen and empty vertex buffer.
struct SVertexTexts {
    const char* missing;
    const char* frozen;
    const char* empty;
};

bool ReadVertexSource(const SValue* args, const char* prefix, const SVertexTexts& texts, SVertexSource* out) {
    const CVertexBuffer* buffer = VertexBuffer_Get(BufferArg_Int(args, 0));
    if (buffer == nullptr) {
        Report(prefix, texts.missing);
        return false;
    }
    if (buffer->frozen) {
        Report(prefix, texts.frozen);
        return false;
    }
    const CVertexFormat* format = VertexFormat_Get(buffer->format);
    const int held =
        format != nullptr && format->stride > 0 ? std::min(buffer->vertexCount, buffer->used / format->stride) : 0;
    if (held <= 0) {
        Report(prefix, texts.empty);
        return false;
    }
    *out = SVertexSource{buffer->data, format->stride, 0, held};
    return true;
}

// Narrows the source to (first vertex, vertex count): a count of at least 1,
// a first vertex inside the buffer, the count cut to what remains.
bool SelectVertices(int64_t first, int64_t count, const char* prefix, SVertexSource* source) {
    if (count <= 0) {
        Report(prefix, "Specified number of verts invalid.");
        return false;
    }
    if (first < 0 || first >= source->count) {
        Report(prefix, "Specified start vertex out of range.");
        return false;
    }
    source->first = static_cast<int>(first);
    source->count = static_cast<int>(std::min<int64_t>(count, source->count - first));
    return true;
}

constexpr SVertexTexts kCreateTexts{"Specified vertex buffer doesn't exist.",
                                    "Can't create buffer from frozen vertex buffer.",
                                    "Can't create buffer from empty vertex buffer."};

// buffer_create_from_vertex_buffer(_ext): (vertex buffer, kind, alignment[, first vertex, vertex count]).
void CreateFromVertexBuffer(SValue* result, int argc, SValue* args, bool ext) {
    SetReal(result, -1);
    const char* prefix = ext ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
    SVertexSource source;
    if (!BufferArg_Check(argc, args, ext ? "nnnnn" : "nnn", prefix) ||
        !ReadVertexSource(args, prefix, kCreateTexts, &source))
        return;
    const int64_t kind = BufferArg_Int(args, 1);
    const int64_t alignment = BufferArg_Int(args, 2);
    if (alignment < 1 || alignment > kBufferMaxAlignment) return Report(prefix, "Illegal alignment size");
    if (ext && !SelectVertices(BufferArg_Int(args, 3), BufferArg_Int(args, 4), prefix, &source)) return;
    if (!Buffer_KindValid(kind)) {
        VM_Error(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
        return;
    }
    const int64_t bytes = int64_t(source.count) * source.stride;
    const int32_t id = Buffer_Create(bytes, kind, static_cast<int>(alignment));
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr || buffer->GetSize() < bytes) {
        Buffer_Delete(id);
        return Report("buffer_create_from_vertex_buffer: ", "Error occurred created buffer");
    }
    Buffer_CopyMemoryToBuffer(buffer, source.data, bytes + int64_t(source.first) * source.stride,
                              int64_t(source.first) * source.stride, bytes, 0, false, false, false);
    SetReal(result, id);
}

}  // namespace

WF_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer) { CreateFromVertexBuffer(result, argc, args, false); }

WF_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer_Ext) { CreateFromVertexBuffer(result, argc, args, true); }

WF_BUILTIN(F_BUFFER_Copy_From_Vertex_Buffer) {
    SetReal(result, 0);
    const char* prefix = "buffer_copy_from_vertex_buffer: ";
    static constexpr SVertexTexts kTexts{"Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                                         "Can't copy from empty vertex buffer."};
    SVertexSource source;
    if (!BufferArg_Check(argc, args, "nnnnn", prefix) || !ReadVertexSource(args, prefix, kTexts, &source) ||
        !SelectVertices(BufferArg_Int(args, 1), BufferArg_Int(args, 2), prefix, &source))
        return;
    IBuffer* dest = BufferArg_Find(args, 3);
    if (dest == nullptr) return Report(prefix, "Illegal Destination Buffer Index");
    const int64_t offset = int64_t(source.first) * source.stride;
    const int64_t bytes = int64_t(source.count) * source.stride;
    Buffer_CopyMemoryToBuffer(dest, source.data, offset + bytes, offset, bytes, BufferArg_Int(args, 4),
                              dest->GetKind() == eBuffer_Grow || dest->GetSize() == 0, dest->GetKind() == eBuffer_Wrap,
                              false);
}
