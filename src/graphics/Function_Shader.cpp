// The shader builtins of the "Shaders.." group. Every failed check reports a
// non-fatal runtime error and leaves the result as it stands (-1 for most).
#include <cmath>
#include <vector>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Matrix_Maths.h"
#include "graphics/Shader_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Texture_PageEntry.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "value/SValueArray.h"

namespace {

// Checks the arguments scripts pass to the shader functions and hands them on to the shader and
// texture code. Each builtin stores its default result first, so a failed check can report and
// return at once. Drawing waits in a batch that would otherwise pick up later state, so changes to
// uniforms or texture stages flush it first, except where a uniform's new value cannot affect what
// is batched. Related builtins share one body and differ by a flag and the message, and the table
// at the end binds them to their script names.
void SetReal(SValue* result, double d) {
    SValue_Free(result);
    *result = SValue_Real(d);
}

void Report(const char* message) { Code_ReportRuntimeError(message, false); }

// Exactly these three kinds pass; a string holding digits does not.
bool IsNumber(const SValue& v) {
    const uint32_t k = v.kind;
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// A shader id argument; null with "Illegal shader handle" when outside the table.
CShader* ShaderArg(const SValue* args, int i) {
    // The report is made here, so callers only have to stop on null.
    CShader* s = Shader_Get(Arg_GetInt32(args, i));
    if (s == nullptr) Report("Illegal shader handle");
    return s;
}

// The flush has to come first, so that batched drawing goes out before the shader or its uniforms
// change. A shader still pending is then applied before the caller writes the value.
void PrepareUniformWrite() {
    GraphicsFlush();
    if (Shader_Pending()) Shader_Apply();
}

// The first row of an array argument as reals; false with a report when it is not an array.
bool FirstRow(const SValue& v, std::vector<double>* out) {
    if (v.kind != VALUE_ARRAY) {
        Report("Illegal argument type");
        return false;
    }
    out->clear();
    const SValueArray* a = v.arr;
    // An empty array still counts as success and leaves out empty; the caller decides whether that
    // is an error.
    if (a == nullptr || a->rowCount < 1 || a->rows == nullptr || a->rows[0].length < 1) return true;
    const SValueArrayRow& row = a->rows[0];
    // An element that is not a number becomes 0 instead of being skipped, so later ones keep their
    // positions: 1, "a", 3 gives 1, 0, 3.
    for (int i = 0; i < row.length; ++i) out->push_back(IsNumber(row.elements[i]) ? Arg_GetReal(row.elements, i) : 0.0);
    return true;
}

// A texture argument: a real, a 64-bit or 32-bit integer or a pointer.
bool IsTextureArgument(const SValue& v) { return IsNumber(v) || v.kind == VALUE_PTR; }

// The device texture a texture argument stands for: a texture id, none for -1
// or for an id in the table's range that is not valid, else a texture-page entry.
CDeviceTexture* TextureOf(int64_t value) {
    if (value == -1) return nullptr;
    // An id within the table's range is settled here, so a dead one gives no texture and is never
    // looked up as a page entry.
    if (value >= 0 && value < GR_Texture_Count())
        return GR_Texture_Exists(int(value)) ? GR_Texture_Get(int(value)) : nullptr;
    const STexturePageEntry* entry = g_TexturePageEntries->Find(value);
    // The entry can name a texture that does not exist, so this is checked before fetching it.
    return entry != nullptr && GR_Texture_Exists(entry->texture) ? GR_Texture_Get(entry->texture) : nullptr;
}

WF_BUILTIN(F_ShaderSet) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {"shader_set: Illegal argument count"})) return;
    const int id = Arg_GetInt32(args, 0);
    // -1 means no shader and has to be caught before ShaderArg looks it up in the table.
    if (id == -1) {
        Shader_Select(nullptr);
        return;
    }
    if (CShader* s = ShaderArg(args, 0)) Shader_Select(s);
}

WF_BUILTIN(F_ShaderReset) {
    SetReal(result, -1);
    if (argc != 0) {
        Report("shader_set: Illegal argument count");
        return;
    }
    // Batched drawing is sent while the shader is still selected.
    GraphicsFlush();
    Shader_Select(nullptr);
}

// Looks up a name in a shader, among samplers or uniforms depending on the flag. The result stays
// -1 when an argument is refused; otherwise it is whatever the lookup returns.
void FindUniform(SValue* result, int argc, SValue* args, const char* countMessage, bool sampler) {
    SetReal(result, -1);
    if (argc != 2) {
        Report(countMessage);
        return;
    }
    if (!IsNumber(args[0]) || args[1].kind != VALUE_STRING) {
        Report("Illegal argument type");
        return;
    }
    CShader* s = ShaderArg(args, 0);
    if (s == nullptr) return;
    const char* name = Arg_GetString(args, 1);
    SetReal(result, sampler ? Shader_FindSampler(s, name) : Shader_FindUniform(s, name));
}

WF_BUILTIN(F_ShaderGetUniform) { FindUniform(result, argc, args, "shader_get_uniform: Illegal argument count", false); }
WF_BUILTIN(F_ShaderGetSamplerIndex) {
    FindUniform(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}

void SetUniformVector(SValue* result, int argc, SValue* args, const char* countMessage, bool integers) {
    SetReal(result, -1);
    // Two to five arguments: the uniform's handle and one to four components.
    if (!Arg_CheckEach(argc, args, 2, 5, 'n', {countMessage})) return;
    double values[4] = {};
    // Shifts the components down past the handle: a handle with 0.5 and 1 gives a count of 2 and
    // the values 0.5, 1, 0, 0.
    for (int i = 1; i < argc; ++i) values[i - 1] = Arg_GetReal(args, i);
    // The value the uniform holds already (a game setting it again for each
    // instance it draws): the sprites batched so far draw the same with it,
    // so the batch goes on.
    if (!integers && !Shader_Pending() && GR_Shader_UniformHoldsF(Arg_GetInt32(args, 0), argc - 1, values)) return;
    // A value the vertices carry: those batched so far keep the value they
    // were given, so the batch goes on too.
    if (!GR_Shader_UniformIsCarried(Arg_GetInt32(args, 0))) PrepareUniformWrite();
    if (integers)
        GR_Shader_SetUniformI(Arg_GetInt32(args, 0), argc - 1, values);
    else
        GR_Shader_SetUniformF(Arg_GetInt32(args, 0), argc - 1, values);
}

WF_BUILTIN(F_ShaderSetUniformI) {
    SetUniformVector(result, argc, args, "shader_set_uniform_i: Illegal argument count", true);
}
WF_BUILTIN(F_ShaderSetUniformF) {
    SetUniformVector(result, argc, args, "shader_set_uniform_f: Illegal argument count", false);
}

// Sends the first row of a script array to a uniform. A refused handle or a value that is not an
// array returns before the batch is flushed.
void SetUniformArray(SValue* result, int argc, SValue* args, const char* countMessage, bool integers) {
    SetReal(result, -1);
    if (argc != 2) {
        Report(countMessage);
        return;
    }
    if (!IsNumber(args[0])) {
        Report("Illegal argument type");
        return;
    }
    std::vector<double> values;
    if (!FirstRow(args[1], &values)) return;
    PrepareUniformWrite();
    if (values.empty()) {
        Report("Illegal array count");
        return;
    }
    if (integers) {
        // Cuts towards zero, so -1.7 becomes -1.
        for (double& v : values) v = std::trunc(v);
        GR_Shader_SetUniformIArray(Arg_GetInt32(args, 0), int(values.size()), values.data());
    } else {
        GR_Shader_SetUniformFArray(Arg_GetInt32(args, 0), int(values.size()), values.data());
    }
}

WF_BUILTIN(F_ShaderSetUniformIArray) {
    SetUniformArray(result, argc, args, "shader_set_uniform_i_array: Illegal argument count", true);
}
WF_BUILTIN(F_ShaderSetUniformFArray) {
    SetUniformArray(result, argc, args, "shader_set_uniform_f_array: Illegal argument count", false);
}

WF_BUILTIN(F_ShaderSetUniformMatrix) {
    SetReal(result, -1);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {"shader_set_uniform_matrix: Illegal argument count"})) return;
    PrepareUniformWrite();
    SMatrix world;
    // The script passes only the handle; the matrix sent is the world matrix the device holds at
    // this moment.
    GR_D3D_GetMatrix(eMatrix_World, &world);
    GR_Shader_SetMatrices(Arg_GetInt32(args, 0), 1, &world);
}

WF_BUILTIN(F_ShaderSetUniformMatrixArray) {
    SetReal(result, -1);
    if (argc != 2) {
        Report("shader_set_uniform_matrix: Illegal argument count");
        return;
    }
    if (!IsNumber(args[0])) {
        Report("Illegal argument type");
        return;
    }
    std::vector<double> values;
    if (!FirstRow(args[1], &values)) return;
    // At least one full matrix is needed, and the check precedes the flush, so a refused call
    // leaves the batch alone.
    if (values.size() < 16) {
        Report("Illegal array count");
        return;
    }
    PrepareUniformWrite();
    // Whole matrices only: 40 values make two, and the last 8 are ignored.
    std::vector<SMatrix> matrices(values.size() / 16);
    for (size_t k = 0; k < matrices.size(); ++k)
        for (int i = 0; i < 16; ++i) matrices[k].m[i] = float(values[k * 16 + size_t(i)]);
    GR_Shader_SetMatrices(Arg_GetInt32(args, 0), int(matrices.size()), matrices.data());
}

WF_BUILTIN(F_ShaderIsCompiled) {
    // The default is 0 here, so an illegal handle reads as not compiled.
    SetReal(result, 0);
    if (!Arg_CheckEach(argc, args, 1, 1, 'n', {"shader_set: Illegal argument count"})) return;
    if (CShader* s = ShaderArg(args, 0)) SetReal(result, s->hasError ? 0 : 1);
}

WF_BUILTIN(F_ShadersAreSupported) {
    SetReal(result, 0);
    if (argc != 0) {
        Report("shaders_are_supported: Illegal argument count");
        return;
    }
    SetReal(result, GR_D3D_ShadersSupported() ? 1 : 0);
}

WF_BUILTIN(F_TextureSetStage) {
    SetReal(result, -1);
    if (argc != 2) {
        Report("texture_set_stage: Illegal argument count");
        return;
    }
    if (!IsNumber(args[0]) || !IsTextureArgument(args[1])) {
        Report("Illegal argument type");
        return;
    }
    const int stage = Arg_GetInt32(args, 0);
    // Stages 0 to 8 are accepted; others are ignored without a report and without a flush.
    if (stage < 0 || stage > 8) return;
    // Drawing batched so far has to go out with the texture this stage held before.
    GraphicsFlush();
    GR_D3D_SetTexture(stage, TextureOf(int64_t(Arg_GetIntOrPointer(args, 1))));
}

// The result stays 1 when no texture is found or the argument is refused.
void TexelSize(SValue* result, int argc, SValue* args, bool width) {
    SetReal(result, 1);
    if (argc != 1 || !IsTextureArgument(args[0])) {
        Report(argc != 1 ? (width ? "texture_get_texel_width: Illegal argument count"
                                  : "texture_get_texel_height: Illegal argument count")
                         : "Illegal argument type");
        return;
    }
    const CDeviceTexture* t = TextureOf(int64_t(Arg_GetIntOrPointer(args, 0)));
    // A page entry is measured by its whole texture, not its own rectangle: a texture 256 wide
    // gives 1 / 256 = 0.00390625.
    if (t != nullptr) SetReal(result, 1.0 / double(width ? t->Width() : t->Height()));
}

WF_BUILTIN(F_TextureGetTexelWidth) { TexelSize(result, argc, args, true); }
WF_BUILTIN(F_TextureGetTexelHeight) { TexelSize(result, argc, args, false); }

// Every builtin of the group in registration order, which fixes their ids.
constexpr SBuiltinRow kShaderRows[] = {
    {"shader_set", 1, F_ShaderSet},
    {"shader_reset", 0, F_ShaderReset},
    {"shader_get_uniform", 2, F_ShaderGetUniform},
    {"shader_get_sampler_index", 2, F_ShaderGetSamplerIndex},
    {"shader_set_uniform_i", -1, F_ShaderSetUniformI},
    {"shader_set_uniform_i_array", 2, F_ShaderSetUniformIArray},
    {"shader_set_uniform_f", -1, F_ShaderSetUniformF},
    {"shader_set_uniform_f_array", 2, F_ShaderSetUniformFArray},
    {"shader_set_uniform_matrix", 1, F_ShaderSetUniformMatrix},
    {"shader_set_uniform_matrix_array", 2, F_ShaderSetUniformMatrixArray},
    {"shader_is_compiled", 1, F_ShaderIsCompiled},
    {"shaders_are_supported", 0, F_ShadersAreSupported},
    {"texture_set_stage", 2, F_TextureSetStage},
    {"texture_get_texel_width", 1, F_TextureGetTexelWidth},
    {"texture_get_texel_height", 1, F_TextureGetTexelHeight},
};

}  // namespace

// Adds the rows in table order, so inserting or moving one shifts the ids of those after it.
void Shader_RegisterBuiltins() { Code_Function_AddRows(kShaderRows); }
