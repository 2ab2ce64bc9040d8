// Arbitrary bytes as a shader source (the first byte picks the vertex or the
// pixel half) through the translator in this process, so that the fuzzer
// sees the coverage of the whole translation. The compiler's front end is
// known to crash on some hostile text; the runner contains that by
// translating in a helper process. Here each source meets the front end in a
// helper first, and only one it comes back from is translated in process:
// a crash that remains is one of the later stages (ours, or the SPIR-V
// steps). The sources the front end crashed on are counted, and kept in the
// folder WF_FUZZ_SHADER_CRASHES names when it is set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/Shader_Translate.h"

namespace {

size_t g_frontEndCrashes = 0;

void Keep(const uint8_t* bytes, size_t size) {
    const char* folder = std::getenv("WF_FUZZ_SHADER_CRASHES");
    if (folder == nullptr || *folder == '\0') return;
    const std::string path = std::string(folder) + "/front-end-" + std::to_string(g_frontEndCrashes);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

void Report() { std::fprintf(stderr, "front-end crashes contained: %zu\n", g_frontEndCrashes); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The front end's built-in tables are made once, here, for the helpers to inherit.
    static const char kVertex[] = "float4 main(float4 p : POSITION) : POSITION { return p; }";
    static const char kPixel[] = "float4 main() : COLOR0 { return float4(1, 0, 0, 1); }";
    Shader_FrontEnd(kVertex, sizeof kVertex - 1, true);
    Shader_FrontEnd(kPixel, sizeof kPixel - 1, false);
    std::atexit(Report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    const bool vertex = (bytes[0] & 1) != 0;
    const char* source = reinterpret_cast<const char*>(bytes + 1);
    const size_t length = size - 1;
    std::string error;
    if (!Shader_CheckSource(source, length, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!Shader_FrontEndSurvives(source, length, vertex)) {
        ++g_frontEndCrashes;
        Keep(bytes, size);
        return 0;
    }
    SShaderTranslation t;
    const bool translated = Shader_Translate(source, length, vertex, &t);
    // A translation has its text; a failure says why.
    if (translated ? t.code.glsl.empty() : t.error.empty()) std::abort();
    return 0;
}
