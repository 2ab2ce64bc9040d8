// The vertex-buffer builtins (the second half of the "Buffers.." group) and the
// vertex-format builtins (the second half of the "Shaders.." group).
#include "graphics/Graphics_Builtins.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kVertexBufferRows[] = {
    {"vertex_create_buffer", 0, nullptr},
    {"vertex_create_buffer_ext", 1, nullptr},
    {"vertex_delete_buffer", 1, nullptr},
    {"vertex_begin", 2, nullptr},
    {"vertex_end", 1, nullptr},
    {"vertex_position", 3, nullptr},
    {"vertex_position_3d", 4, nullptr},
    {"vertex_colour", 3, nullptr},
    {"vertex_argb", 2, nullptr},
    {"vertex_texcoord", 3, nullptr},
    {"vertex_normal", 4, nullptr},
    {"vertex_float1", 2, nullptr},
    {"vertex_float2", 3, nullptr},
    {"vertex_float3", 4, nullptr},
    {"vertex_float4", 5, nullptr},
    {"vertex_ubyte4", 5, nullptr},
    {"vertex_submit", 3, nullptr},
    {"vertex_freeze", 1, nullptr},
    {"vertex_get_number", 1, nullptr},
    {"vertex_get_buffer_size", 1, nullptr},
    {"vertex_create_buffer_from_buffer", 2, nullptr},
    {"vertex_create_buffer_from_buffer_ext", 4, nullptr},
};

constexpr SBuiltinRow kVertexFormatRows[] = {
    {"vertex_format_begin", 0, nullptr},
    {"vertex_format_end", 0, nullptr},
    {"vertex_format_add_position", 0, nullptr},
    {"vertex_format_add_position_3d", 0, nullptr},
    {"vertex_format_add_colour", 0, nullptr},
    {"vertex_format_add_normal", 0, nullptr},
    {"vertex_format_add_textcoord", 0, nullptr},
    {"vertex_format_add_custom", 2, nullptr},
    {"vertex_format_delete", 1, nullptr},
};

}  // namespace

void VertexBuffer_RegisterBuiltins() { Code_Function_AddRows(kVertexBufferRows); }

void VertexFormat_RegisterBuiltins() { Code_Function_AddRows(kVertexFormatRows); }
