// The shader builtins of the "Shaders.." group.
#include "graphics/Graphics_Builtins.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kShaderRows[] = {
    {"shader_set", 1, nullptr},
    {"shader_reset", 0, nullptr},
    {"shader_get_uniform", 2, nullptr},
    {"shader_get_sampler_index", 2, nullptr},
    {"shader_set_uniform_i", -1, nullptr},
    {"shader_set_uniform_i_array", 2, nullptr},
    {"shader_set_uniform_f", -1, nullptr},
    {"shader_set_uniform_f_array", 2, nullptr},
    {"shader_set_uniform_matrix", 1, nullptr},
    {"shader_set_uniform_matrix_array", 2, nullptr},
    {"shader_is_compiled", 1, nullptr},
    {"shaders_are_supported", 0, nullptr},
    {"texture_set_stage", 2, nullptr},
    {"texture_get_texel_width", 1, nullptr},
    {"texture_get_texel_height", 1, nullptr},
};

}  // namespace

void Shader_RegisterBuiltins() { Code_Function_AddRows(kShaderRows); }
