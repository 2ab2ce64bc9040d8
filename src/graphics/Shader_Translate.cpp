// HLSL to GLSL through glslang (HLSL to SPIR-V) and SPIRV-Cross (SPIR-V to
// GLSL 3.30), with the constant table read from the SPIR-V's reflection.
#include "graphics/Shader_Translate.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

namespace {

// ------------------------------------------------------------ semantics

// A semantic as a number: its base name's place in the list times 16 plus its index.
int SemanticCode(const char* semantic) {
    // A base's place in this list is part of its code, so kSemPosition to kSemTexcoord below rely
    // on the first four staying where they are. New names belong at the end.
    static const char* const kBases[] = {"POSITION", "NORMAL",      "COLOR",        "TEXCOORD",  "TANGENT",
                                         "BINORMAL", "BLENDWEIGHT", "BLENDINDICES", "FOG",       "PSIZE",
                                         "DEPTH",    "TESSFACTOR",  "POSITIONT",    "SV_TARGET", "SV_POSITION"};
    std::string upper;
    for (const char* p = semantic; *p; ++p) upper += char(std::toupper(uint8_t(*p)));
    // Splits the trailing digits from the name: "texcoord3" becomes TEXCOORD and 3, which gives 3
    // * 16 + 3 = 51. A name without digits has index 0, so COLOR and COLOR0 get the same code.
    size_t digits = upper.size();
    while (digits > 0 && std::isdigit(uint8_t(upper[digits - 1]))) --digits;
    const int index = digits < upper.size() ? std::atoi(upper.c_str() + digits) : 0;
    upper.resize(digits);
    // SV_TARGETn shares its codes with COLORn, so a pixel output written either way comes to the
    // same render target: SV_TARGET1 is 2 * 16 + 1 = 33.
    if (upper == "SV_TARGET") upper = "COLOR";
    // The index is held at 15 so that a code stays within its base's sixteen and cannot run into
    // the next base.
    for (int b = 0; b < int(std::size(kBases)); ++b)
        if (upper == kBases[b]) return b * 16 + std::min(index, 15);
    return -1;
}
constexpr int kSemPosition = 0 * 16, kSemNormal = 1 * 16, kSemColour = 2 * 16, kSemTexcoord = 3 * 16;

// The device's vertex attributes: position 0, normal 1, colour 2, texture
// coordinate 3; every other input gets one of 4 to 15.
int AttributeOf(int code, int* next) {
    if (code == kSemPosition) return 0;
    if (code == kSemNormal) return 1;
    if (code == kSemColour) return 2;
    if (code == kSemTexcoord) return 3;
    // With `*next` starting at 4, the first call returns 4 and leaves 5. Fifteen is the last
    // attribute given out; after that each call returns -1, which visitSymbol reports as too many
    // inputs.
    return (*next)++ < 16 ? *next - 1 : -1;
}

// Gives every stage input and output a location that stands for its semantic,
// so that the two halves and the device's attributes meet by semantic.
class CSemanticMapper : public glslang::TIntermTraverser {
public:
    explicit CSemanticMapper(bool vertex) : m_vertex(vertex) {}
    std::string error;

    // Runs for each symbol node of the tree, and one variable can stand at several nodes. The
    // location is worked out from the semantic alone (through m_attributes for vertex inputs), so
    // all its nodes get the same one.
    void visitSymbol(glslang::TIntermSymbol* symbol) override {
        glslang::TQualifier& q = symbol->getQualifier();
        const bool in = q.storage == glslang::EvqVaryingIn, out = q.storage == glslang::EvqVaryingOut;
        // Built-ins are left alone, as they are not linked through a location.
        if ((!in && !out) || q.builtIn != glslang::EbvNone) return;
        const int code = q.semanticName != nullptr ? SemanticCode(q.semanticName) : -1;
        if (code < 0) {
            // The first error is kept and the traversal goes on; Shader_Translate looks at `error`
            // once the whole tree has been visited.
            if (error.empty())
                error = std::string("unsupported semantic \"") + (q.semanticName ? q.semanticName : "") + "\" of " +
                        symbol->getName().c_str();
            return;
        }
        // Vertex outputs and pixel inputs keep the plain code, so TEXCOORD1 is 49 in both halves
        // although they are translated separately.
        int location = code;
        if (m_vertex && in) {
            auto known = m_attributes.find(code);
            // AttributeOf advances the counter, so it is asked once per semantic and the answer is
            // remembered, a refusal of -1 included.
            if (known == m_attributes.end()) known = m_attributes.emplace(code, AttributeOf(code, &m_next)).first;
            location = known->second;
            if (location < 0) {
                if (error.empty()) error = "too many vertex inputs";
                return;
            }
        } else if (!m_vertex && out) {
            // COLOR2 is 34, so it becomes target 2. A DEPTH output is 160 - 32 = 128 and falls
            // outside 0 to 3, as does anything before COLOR, which comes out negative.
            location = code - kSemColour;  // COLORn is render target n
            if (location < 0 || location > 3) {
                if (error.empty()) error = std::string("unsupported pixel output semantic \"") + q.semanticName + "\"";
                return;
            }
        }
        q.layoutLocation = unsigned(location);
    }

private:
    bool m_vertex;
    // Semantic code to attribute number, for vertex inputs.
    std::map<int, int> m_attributes;
    // The next free attribute for inputs other than the four fixed ones.
    int m_next = 4;
};

// ------------------------------------------------------------ SPIR-V to GLSL

struct SCrossContext {
    spvc_context context = nullptr;
    // Destroying the context frees all that was allocated from it: the compiler, the resource
    // lists and the GLSL text. Whatever must outlast ToGLSL has to be copied first.
    ~SCrossContext() {
        if (context != nullptr) spvc_context_destroy(context);
    }
};

// Returns a copy, because the context owns its error string and dies with the caller's holder.
std::string CrossError(spvc_context context) {
    const char* e = spvc_context_get_last_error_string(context);
    return e != nullptr && *e ? e : "the shader could not be translated";
}

// Reads the constants of the uniform block into the table and the register slots.
// `*carriable` is cleared when a constant could not be carried by the
// vertices (see CarriedText).
bool ReadConstants(spvc_compiler c, const spvc_reflected_resource& block, bool vertex, SShaderTranslation* out,
                   bool* carriable) {
    spvc_type type = spvc_compiler_get_type_handle(c, block.base_type_id);
    size_t size = 0;
    spvc_compiler_get_declared_struct_size(c, type, &size);
    out->code.blockSize = UINT(size);
    // The next free register of each set. Both arrays are indexed by the D3DXRS_ value, so the
    // limits must stay in the order bool, int, float.
    int next[3] = {0, 0, 0};
    const int limits[3] = {int(kD3DBoolRegisters), int(kD3DIntRegisters),
                           int(vertex ? kD3DVertexFloatRegisters : kD3DPixelFloatRegisters)};
    const unsigned members = spvc_type_get_num_member_types(type);
    for (unsigned m = 0; m < members; ++m) {
        spvc_type mt = spvc_compiler_get_type_handle(c, spvc_type_get_member_type(type, m));
        const char* name = spvc_compiler_get_member_name(c, block.base_type_id, m);
        SShaderConstant k;
        k.name = name != nullptr ? name : "";
        const spvc_basetype base = spvc_type_get_basetype(mt);
        uint8_t kind;
        if (base == SPVC_BASETYPE_FP32)
            k.type = eSCT_Float, k.registerSet = D3DXRS_FLOAT4, kind = 0;
        else if (base == SPVC_BASETYPE_INT32)
            k.type = eSCT_Int, k.registerSet = D3DXRS_INT4, kind = 1;
        else if (base == SPVC_BASETYPE_UINT32 || base == SPVC_BASETYPE_BOOLEAN)
            k.type = eSCT_Bool, k.registerSet = D3DXRS_BOOL, kind = 2;
        else {
            out->error = "the constant \"" + k.name + "\" has a type this device cannot hold (structures, doubles)";
            return false;
        }
        const unsigned vec = spvc_type_get_vector_size(mt), cols = spvc_type_get_columns(mt);
        // Array dimensions are multiplied together, so [2][3] counts as 6 elements. A dimension
        // reported as 0 counts as 1.
        k.elements = 1;
        for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(mt); ++d)
            k.elements *= int(std::max<SpvId>(1, spvc_type_get_array_dimension(mt, d)));
        unsigned offset = 0, arrayStride = 16, matrixStride = 16;
        spvc_compiler_type_struct_member_offset(c, type, m, &offset);
        if (spvc_type_get_num_array_dimensions(mt) > 0)
            spvc_compiler_type_struct_member_array_stride(c, type, m, &arrayStride);
        // Starting values for a scalar or vector: one register per element, each `stride` bytes
        // after the last. A constant that is not an array keeps the default stride of 16, the size
        // of one register.
        int perElement = 1, components = int(vec);
        uint32_t stride = arrayStride;
        if (cols > 1) {
            spvc_compiler_type_struct_member_matrix_stride(c, type, m, &matrixStride);
            // Column-major constants (the default) keep a column in each register.
            const bool byColumns = spvc_compiler_has_member_decoration(c, block.base_type_id, m, SpvDecorationRowMajor);
            // glslang swaps the rows and columns of HLSL matrices on the way to SPIR-V, so `cols`
            // is the HLSL row count and the row-major decoration marks a column-major HLSL matrix.
            // A column-major float4x3 has cols 4 and vec 3: it reports 4 rows and 3 columns, and
            // takes 3 registers of 4 components.
            k.cls = byColumns ? eSCC_MatrixColumns : eSCC_MatrixRows;
            k.rows = int(cols);
            k.columns = int(vec);
            perElement = byColumns ? int(vec) : int(cols);
            components = byColumns ? int(cols) : int(vec);
            stride = matrixStride;
            // A slot has a single stride for all its registers, so an array of matrices must run
            // on without gaps. For float4x4[2] the array stride must be 4 * 16 = 64.
            if (k.elements > 1 && arrayStride != uint32_t(perElement) * matrixStride) {
                out->error = "the constant \"" + k.name + "\" has a layout this device cannot hold";
                return false;
            }
        } else {
            k.cls = vec > 1 ? eSCC_Vector : eSCC_Scalar;
            k.columns = int(vec);
        }
        k.registerCount = k.elements * perElement;
        // The size of the values packed tightly, not their room in the block: a float3[4] has 48
        // bytes here, though it spans four 16-byte registers.
        k.bytes = k.elements * k.rows * k.columns * 4;
        // Registers are handed out in member order within each set. ToGLSL relies on this when it
        // checks that register r belongs to member r.
        k.registerIndex = next[k.registerSet];
        next[k.registerSet] += k.registerCount;
        // The counter is already past this constant, so filling a set exactly to its limit is
        // accepted.
        if (next[k.registerSet] > limits[k.registerSet]) {
            out->error = "too many constants: \"" + k.name + "\" does not fit in the constant registers";
            return false;
        }
        // Only float scalars and vectors can ride on the vertices.
        if (kind != 0 || cols > 1 || spvc_type_get_num_array_dimensions(mt) > 0) *carriable = false;
        // One slot per block member, in the same order; CarriedText builds its constructor
        // arguments from that order. The clamp keeps `components` within 1 to 4, which CarriedText
        // uses to index its table of suffixes.
        out->code.slots.push_back(D3DShaderSlot{uint8_t(k.registerSet), kind, uint8_t(std::clamp(components, 1, 4)),
                                                uint16_t(k.registerIndex), uint16_t(k.registerCount), offset, stride});
        out->constants.push_back(std::move(k));
    }
    return true;
}

// The pixel text whose constants come from the vertices: the constants'
// block becomes a structure of the same members, filled before the shader
// runs from the flat varyings wf_carried0.., one register each (its first
// components for a scalar or a shorter vector). Empty when the text does not
// have the block as the translation writes it.
std::string CarriedText(const std::string& glsl, const D3DShaderCode& code) {
    // These strings must match the text SPIRV-Cross writes, with the block and instance names
    // ToGLSL sets. A change to either name or to the GLSL options can stop the match, and the text
    // then goes without a carried form.
    const std::string head = "layout(std140) uniform " + code.block + "\n{\n", tail = "\n} wf_pc;\n";
    const size_t begin = glsl.find(head);
    // A second match would leave it unclear which block to rewrite, so it counts as no match. The
    // same goes for the tail.
    if (begin == std::string::npos || glsl.find(head, begin + 1) != std::string::npos) return {};
    const size_t members = begin + head.size();
    const size_t end = glsl.find(tail, members);
    if (end == std::string::npos || glsl.find(tail, end + 1) != std::string::npos) return {};
    // The variable is still called wf_pc, so every use of a constant in the shader's body compiles
    // unchanged against the structure.
    std::string text = glsl.substr(0, begin) + "struct " + code.block + "\n{\n" + glsl.substr(members, end - members) +
                       "\n};\n" + code.block + " wf_pc;\n";
    // Builds one constructor call with an argument per member. For a float followed by a float3 it
    // reads wf_pc = wf_PixelConstants(wf_carried0.x, wf_carried1.xyz).
    std::string fill = "    wf_pc = " + code.block + "(";
    for (size_t r = 0; r < code.slots.size(); ++r) {
        text += "flat in vec4 wf_carried" + std::to_string(r) + ";\n";
        static const char* const kParts[] = {".x", ".xy", ".xyz", ""};
        fill += (r > 0 ? ", wf_carried" : "wf_carried") + std::to_string(r) + kParts[code.slots[r].components - 1];
    }
    text += glsl.substr(end + tail.size());
    // Must be spelled as ToGLSL writes the wrapper, which has to be in the text by now. The
    // assignment goes in at the top of its body, ahead of the call to wf_shader_main, or the
    // shader would read unset constants.
    const std::string entry = "\nvoid wf_pixel_main()\n{\n";
    const size_t at = text.rfind(entry);
    if (at == std::string::npos) return {};
    text.insert(at + entry.size(), fill + ");\n");
    return text;
}

// Reflects on the SPIR-V first, filling the constant table, slots and samplers while renaming the
// resources, and then compiles, since the text takes its names from those calls. The entry
// wrappers are added to the finished text. On failure `out` has an error and may be partly filled.
bool ToGLSL(const std::vector<unsigned>& spirv, bool vertex, SShaderTranslation* out) {
    // Declared first so that each return below releases the context.
    SCrossContext holder;
    if (spvc_context_create(&holder.context) != SPVC_SUCCESS) {
        out->error = "the translator could not start";
        return false;
    }
    spvc_context ctx = holder.context;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler c = nullptr;
    if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &c) !=
            SPVC_SUCCESS) {
        out->error = CrossError(ctx);
        return false;
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(c, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Binding qualifiers in the text need GLSL 4.20 or this extension, and the target is 3.30. The
    // bindings are therefore recorded in `out` and taken off the resources below.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_install_compiler_options(c, options);
    // Joins separate textures and samplers into the combined samplers GLSL 3.30 has. It must come
    // before the combined list is read and before compiling.
    spvc_compiler_build_combined_image_samplers(c);

    spvc_resources res = nullptr;
    spvc_compiler_create_shader_resources(c, &res);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    // The constants' block.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    if (count > 1) {
        out->error = "constant buffers are not supported; declare constants at global scope";
        return false;
    }
    // Only the pixel half can take its constants from the vertices; ReadConstants may clear this,
    // and the slots are checked again at the end.
    bool carriable = !vertex;
    if (count == 1) {
        if (!ReadConstants(c, list[0], vertex, out, &carriable)) return false;
        // CarriedText looks for exactly this block name and the instance name wf_pc.
        out->code.block = vertex ? "wf_VertexConstants" : "wf_PixelConstants";
        spvc_compiler_set_name(c, list[0].base_type_id, out->code.block.c_str());
        spvc_compiler_set_name(c, list[0].id, vertex ? "wf_vc" : "wf_pc");
        spvc_compiler_unset_decoration(c, list[0].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(c, list[0].id, SpvDecorationDescriptorSet);
    }

    // Samplers: the unit is the register the sampler was given.
    auto addSampler = [&](SpvId id, SpvId bindingFrom, const char* name) {
        // Read before the decoration is removed below, because for a plain sampled image `id` and
        // `bindingFrom` are the same. A combined sampler is a new object, so its unit comes from
        // the image it was made from.
        const unsigned unit = spvc_compiler_get_decoration(c, bindingFrom, SpvDecorationBinding);
        // Numbered by order of discovery, not by unit: the first sampler found is wf_sampler0 even
        // when its unit is 5. D3DShaderSampler keeps the pair.
        const std::string glslName = "wf_sampler" + std::to_string(out->code.samplers.size());
        SShaderConstant k;
        k.name = name != nullptr ? name : "";
        k.registerSet = D3DXRS_SAMPLER;
        k.registerIndex = int(unit);
        k.registerCount = 1;
        k.cls = eSCC_Object;
        k.type = eSCT_Sampler2D;
        k.bytes = 4;
        out->constants.push_back(std::move(k));
        out->code.samplers.push_back(D3DShaderSampler{glslName, unit});
        spvc_compiler_set_name(c, id, glslName.c_str());
        spvc_compiler_unset_decoration(c, id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(c, id, SpvDecorationDescriptorSet);
    };
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) addSampler(list[i].id, list[i].id, list[i].name);
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    spvc_compiler_get_combined_image_samplers(c, &combined, &combinedCount);
    for (size_t i = 0; i < combinedCount; ++i)
        addSampler(combined[i].combined_id, combined[i].image_id, spvc_compiler_get_name(c, combined[i].image_id));
    for (const D3DShaderSampler& s : out->code.samplers) {
        if (s.unit >= 16) {
            out->error = "a sampler register above s15";
            return false;
        }
    }

    // Stage inputs and outputs meet by the semantic code in their location.
    bool positionVarying = false, colourOut = false;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        // This is the location CSemanticMapper set: an attribute number for a vertex input, a
        // semantic code for a pixel input.
        const unsigned loc = spvc_compiler_get_decoration(c, list[i].id, SpvDecorationLocation);
        // Pixel inputs and vertex outputs share the wf_v prefix, so TEXCOORD1 is wf_v49 in both
        // texts and the GLSL linker pairs them by name.
        const std::string name = (vertex ? "wf_a" : "wf_v") + std::to_string(loc);
        spvc_compiler_set_name(c, list[i].id, name.c_str());
        // One bit per attribute the shader reads; the test keeps the shift within 32 bits.
        if (vertex && loc < 32) out->code.inputLocations |= 1u << loc;
    }
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned loc = spvc_compiler_get_decoration(c, list[i].id, SpvDecorationLocation);
        std::string name = (vertex ? "wf_v" : "wf_FragColor") + std::to_string(loc);
        if (vertex && loc == unsigned(kSemPosition)) positionVarying = true;
        if (!vertex && loc == 0) colourOut = true;
        spvc_compiler_set_name(c, list[i].id, name.c_str());
    }

    const char* text = nullptr;
    if (spvc_compiler_compile(c, &text) != SPVC_SUCCESS || text == nullptr) {
        out->error = CrossError(ctx);
        return false;
    }
    // The entry point is always "main" in GLSL text; the device's own main calls it.
    std::string& glsl = out->code.glsl;
    // Copies the text, which belongs to the context and goes when `holder` does.
    glsl = text;
    const size_t entry = glsl.rfind("\nvoid main()\n");
    if (entry == std::string::npos) {
        out->error = "the translated shader has no entry point";
        return false;
    }
    // 13 is the length of the string searched for above, both newlines included.
    glsl.replace(entry, 13, "\nvoid wf_shader_main()\n");
    if (vertex) {
        // The wrapper runs the shader and then copies the POSITION output, which is an ordinary
        // varying here, to gl_Position. A shader without that output gets no assignment.
        glsl += "\nvoid wf_vertex_main()\n{\n    wf_shader_main();\n";
        if (positionVarying) glsl += "    gl_Position = wf_v" + std::to_string(kSemPosition) + ";\n";
        glsl += "}\n";
    } else {
        // Declares wf_FragColor0 when the shader has no output at location 0, so the name exists
        // in every pixel text.
        if (!colourOut) glsl += "\nlayout(location = 0) out vec4 wf_FragColor0;\n";
        glsl += "\nvoid wf_pixel_main()\n{\n    wf_shader_main();\n}\n";
        // Each register a member of its own: the registers are 0.. in the
        // members' order.
        const std::vector<D3DShaderSlot>& slots = out->code.slots;
        // A shader without constants has nothing to carry, and one with more than
        // kD3DMaxCarriedRegisters keeps to its uniform block.
        carriable = carriable && !slots.empty() && slots.size() <= kD3DMaxCarriedRegisters;
        for (size_t r = 0; carriable && r < slots.size(); ++r)
            carriable = slots[r].set == D3DXRS_FLOAT4 && slots[r].reg == r && slots[r].count == 1;
        if (carriable) out->code.carriedGlsl = CarriedText(glsl, out->code);
        // Stays 0 whenever CarriedText found no match, so a non-zero count means that carriedGlsl
        // is filled.
        out->code.carriedRegisters = out->code.carriedGlsl.empty() ? 0 : UINT(slots.size());
    }
    return true;
}

// Guards glslang's process-wide start, which must happen once before any parse, whichever entry
// point or thread comes first.
std::once_flag g_glslangStarted;

}  // namespace

namespace {

// Direct3D 9 rules: sampler2D and tex2D as one sampler object.
const auto kMessages = EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslLegalization | EShMsgHlslDX9Compatible);

// The compiler's front end: parses the source into the shader and links it
// alone into the program; false with the compiler's message.
bool ParseAndLink(const char* source, size_t length, EShLanguage stage, glslang::TShader& shader,
                  glslang::TProgram& program, std::string* error) {
    std::call_once(g_glslangStarted, [] { glslang::InitializeProcess(); });
    const char* text = source;
    // Both callers run Shader_CheckSource first, and its limit on the source's length lets the
    // value fit an int.
    const int textLength = int(length);
    // glslang keeps these pointers instead of copying the text, so `text`, `textLength` and the
    // source must live until parse returns.
    shader.setStringsWithLengths(&text, &textLength, 1);
    shader.setEntryPoint("main");
    shader.setSourceEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Gives a location or binding to whatever the source left without one; mapIO fills them in
    // after the link. CSemanticMapper later replaces the locations of the stage's inputs and
    // outputs, while ToGLSL reads the bindings as sampler units.
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    if (!shader.parse(GetDefaultResources(), 100, false, kMessages)) {
        *error = shader.getInfoLog();
        return false;
    }
    // The program holds a pointer to the shader, not a copy, so the caller's shader must outlive
    // its program.
    program.addShader(&shader);
    if (!program.link(kMessages) || !program.mapIO()) {
        *error = program.getInfoLog();
        return false;
    }
    return true;
}

}  // namespace

// The message is dropped, so a source refused by Shader_CheckSource and one refused by the
// compiler both come back as plain false.
bool Shader_FrontEnd(const char* source, size_t length, bool vertex) {
    std::string error;
    if (!Shader_CheckSource(source, length, &error)) return false;
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    // Declared before the program so that it is destroyed after it, as glslang requires.
    // Shader_Translate keeps the same order.
    glslang::TShader shader(stage);
    glslang::TProgram program;
    return ParseAndLink(source, length, stage, shader, program, &error);
}

bool Shader_Translate(const char* source, size_t length, bool vertex, SShaderTranslation* out) {
    *out = SShaderTranslation{};
    if (!Shader_CheckSource(source, length, &out->error)) return false;
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    glslang::TProgram program;
    if (!ParseAndLink(source, length, stage, shader, program, &out->error)) return false;
    glslang::TIntermediate* intermediate = program.getIntermediate(stage);
    CSemanticMapper mapper(vertex);
    // Has to run after ParseAndLink, whose mapIO would otherwise assign its own locations, and
    // before GlslangToSpv, which writes the locations into the SPIR-V.
    intermediate->getTreeRoot()->traverse(&mapper);
    if (!mapper.error.empty()) {
        out->error = mapper.error;
        return false;
    }
    std::vector<unsigned> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    // The optimizer is run just for trees that glslang marks as needing legalization, where HLSL
    // constructs have to be rewritten into valid SPIR-V.
    options.disableOptimizer = !intermediate->needsLegalization();
    glslang::GlslangToSpv(*intermediate, spirv, &logger, &options);
    if (spirv.empty()) {
        out->error = logger.getAllMessages();
        if (out->error.empty()) out->error = "no code was made";
        return false;
    }
    return ToGLSL(spirv, vertex, out);
}
