// The buffer builtins of the "Buffers.." group.
#include "builtins/Builtin_Registrars.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kBufferRows[] = {
    {"buffer_create", 3, nullptr},
    {"buffer_delete", 1, nullptr},
    {"buffer_write", 3, nullptr},
    {"buffer_read", 2, nullptr},
    {"buffer_poke", 4, nullptr},
    {"buffer_peek", 3, nullptr},
    {"buffer_seek", 3, nullptr},
    {"buffer_save", 2, nullptr},
    {"buffer_save_ext", 4, nullptr},
    {"buffer_load", 1, nullptr},
    {"buffer_load_ext", 3, nullptr},
    {"buffer_load_partial", 5, nullptr},
    {"buffer_save_async", 4, nullptr},
    {"buffer_load_async", 4, nullptr},
    {"buffer_async_group_begin", 1, nullptr},
    {"buffer_async_group_end", 0, nullptr},
    {"buffer_async_group_option", 2, nullptr},
    {"buffer_copy", 5, nullptr},
    {"buffer_fill", 5, nullptr},
    {"buffer_get_size", 1, nullptr},
    {"buffer_tell", 1, nullptr},
    {"buffer_resize", 2, nullptr},
    {"buffer_md5", 3, nullptr},
    {"buffer_sha1", 3, nullptr},
    {"buffer_base64_encode", 3, nullptr},
    {"buffer_base64_decode", 1, nullptr},
    {"buffer_base64_decode_ext", 3, nullptr},
    {"buffer_sizeof", 1, nullptr},
    {"buffer_get_address", 1, nullptr},
    {"buffer_get_surface", 5, nullptr},
    {"buffer_set_surface", 5, nullptr},
    {"buffer_create_from_vertex_buffer", 3, nullptr},
    {"buffer_create_from_vertex_buffer_ext", 5, nullptr},
    {"buffer_copy_from_vertex_buffer", 5, nullptr},
};

}  // namespace

void InitBufferFunctions() { Code_Function_AddRows(kBufferRows); }
