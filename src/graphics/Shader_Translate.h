// The shader translator: a Direct3D-9-style HLSL source (shader model 2 or 3)
// becomes GLSL 3.30 text for the device, with its constant table (the
// constants' names, register sets, registers, classes, types and sizes) and
// where each constant register lands in the text's uniform block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/D3D9.h"

// Classes and types of constants, as the constant table reports them.
enum EShaderConstantClass {
    eSCC_Scalar = 0,
    eSCC_Vector,
    eSCC_MatrixRows,
    eSCC_MatrixColumns,
    eSCC_Object,
    eSCC_Struct
};
enum EShaderConstantType { eSCT_Void = 0, eSCT_Bool, eSCT_Int, eSCT_Float, eSCT_Sampler2D = 12 };

struct SShaderConstant {
    std::string name;
    int registerSet = D3DXRS_FLOAT4;
    int registerIndex = 0;
    int registerCount = 0;
    int cls = eSCC_Scalar;
    int type = eSCT_Float;
    int rows = 1, columns = 1, elements = 1;
    int bytes = 0;
};

struct SShaderTranslation {
    std::string error;      // the compiler's message when translation failed
    bool notTried = false;  // the load gave up before this source (said once for the lot)
    D3DShaderCode code;
    std::vector<SShaderConstant> constants;  // in declaration order
};

// Limits on what a source may ask of the compiler: its length, its nesting
// of brackets (and of macro arguments), and the tokens its macros make.
constexpr size_t kShaderMaxSourceBytes = 1 << 20;
constexpr int kShaderMaxNesting = 128;
constexpr double kShaderMaxMacroTokens = 1e6;
// The work of checking a source, in steps (a token read, made or visited in
// a macro's body, a byte pasted): a source that would take more is refused.
constexpr uint64_t kShaderMaxCheckSteps = 16000000;
// What the checks of all the sources of one load may take together: once
// past either, the sources left are not checked or compiled.
constexpr uint64_t kShaderMaxLoadCheckSteps = 4 * kShaderMaxCheckSteps;
constexpr uint64_t kShaderMaxLoadMacroTokens = 4000000;

// What a check did: its steps, the tokens its macros made, the most bytes
// it held at once (tokens being read and arguments, and token texts), and
// whether it gave up at a stop request (OS_StopRequested).
struct SShaderCheckWork {
    uint64_t steps = 0;
    uint64_t madeTokens = 0;
    uint64_t peakBytes = 0;
    bool stopped = false;
};

// Checks a source against the limits above before any compiler sees it;
// false with `error` set. Its work is linear in the source and what its
// macros make, and it gives up at a stop request; `work` (when given) says
// what it did.
bool Shader_CheckSource(const char* source, size_t length, std::string* error, SShaderCheckWork* work = nullptr);

// Translates one half in this process; false with `error` set when it does
// not compile. The compiler behind it is not safe on hostile text (it can
// crash on it): a game's shaders go through Shader_TranslateAll.
bool Shader_Translate(const char* source, size_t length, bool vertex, SShaderTranslation* out);

// Runs the compiler's front end alone (parse and link) in this process: true
// when the source gets through it.
bool Shader_FrontEnd(const char* source, size_t length, bool vertex);
// The same in a helper process that stays for the next source: true when the
// front end comes back from the source (accepting it or not), false when it
// crashes or hangs on it (the next call starts a new helper).
bool Shader_FrontEndSurvives(const char* source, size_t length, bool vertex);

struct SShaderJob {
    const char* source = nullptr;
    size_t length = 0;
    bool vertex = false;
};

// What the helpers of one load may take: the longest a helper may work on
// one source, the longest the whole load may take, the memory a helper may
// add to what it was forked with, and the helpers lost (crashed or hung) after
// which the load gives up on the sources left.
struct SShaderLoadLimits {
    int sourceMs = 30000;
    int64_t loadMs = 60000;
    uint64_t helperMemoryBytes = uint64_t(1) << 30;
    int lostHelpers = 8;
};
constexpr int kShaderTranslateTimeoutMs = SShaderLoadLimits{}.sourceMs;

// Translates every job as Shader_Translate does, in one helper process for
// the lot: a compiler that crashes or hangs on one source fails that source
// alone, with an error saying so, and a new helper goes on with the rest.
// (*results)[i] answers jobs[i]; true in (*ok)[i] for a translated one. A
// load that runs out of its time, loses too many helpers, or is stopped
// (OS_StopRequested) gives up on the sources left: they fail with notTried
// set, and the returned text says why (empty when every source was tried).
std::string Shader_TranslateAll(const std::vector<SShaderJob>& jobs, std::vector<SShaderTranslation>* results,
                                std::vector<bool>* ok, const SShaderLoadLimits& limits = SShaderLoadLimits{});

// The helper runs of this process so far (each costs a fork).
int Shader_HelperRuns();
