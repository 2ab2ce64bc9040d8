// The shader table, selection, standard uniforms and uniform setters.
#include "graphics/Shader_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Console.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_State.h"
#include "graphics/Light_Table.h"
#include "graphics/Matrix_Maths.h"
#include "graphics/Shader_Translate.h"
#include "script/Code_Error.h"

namespace {

struct SShaderState final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Shaders;
    std::vector<CShader*> table;
    CShader* wanted = nullptr;
    CShader* current = nullptr;
    bool pending = false;
    int baseStage = 0;
    SLightTable uploadedLights;        // the light table as the current shader was given it
    bool matricesOwed = false;         // matrices changed while a switch waited
    bool standardUploading = false;    // the standard uniforms are being written
    bool standardOverwritten = false;  // a game's uniform wrote over registers of the standard ones
};
SShaderState& Shaders() { return GR_Part<SShaderState>(); }

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Makes the device shaders of a translated program (again after the device
// was made anew) and has the driver link them; false with the reason in
// `error` when the device refuses them.
bool MakeDeviceShaders(SShaderProgram* p, const D3DShaderCode& vs, const D3DShaderCode& ps,
                       std::string* error = nullptr) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return true;  // made when a device exists
    std::string log;
    if (FAILED(device->CreateVertexShader(vs, &p->vertexShader)) ||
        FAILED(device->CreatePixelShader(ps, &p->pixelShader)))
        log = "the device refused the shader";
    else if (FAILED(device->CheckShaderPair(p->vertexShader, p->pixelShader, &log)) && log.empty())
        log = "the device could not link the shaders";
    if (log.empty()) return true;
    if (error != nullptr) *error = log;
    return false;
}

// Reports a shader's failure as a fatal error under the shader's own name.
void ReportShaderError(const CShader* s) {
    Code_SetShaderErrorContext(s->name.c_str(), s->errorKind == 1);
    Code_ReportRuntimeError(s->error.c_str(), true);
    Code_SetShaderErrorContext(nullptr, false);
}

void AddUniforms(SShaderProgram* p, const SShaderTranslation& t, bool vertex) {
    for (const SShaderConstant& k : t.constants) {
        SShaderUniform u;
        u.name = k.name;
        u.vertex = vertex ? 1 : 0;
        u.registerSet = k.registerSet;
        u.registerIndex = k.registerIndex;
        u.registerCount = k.registerCount;
        u.cls = k.cls;
        u.type = k.type;
        u.bytes = k.bytes;
        u.columns = k.columns;
        u.rows = k.rows;
        u.size = k.columns * k.rows;
        u.elements = k.elements;
        p->uniforms.push_back(std::move(u));
    }
}

const SShaderUniform* UniformOf(int index) {
    if (Shaders().pending) Shader_Apply();  // a uniform goes to the shader selected last
    CShader* s = Shaders().current;
    if (index < 0 || s == nullptr || s->program == nullptr || size_t(index) >= s->program->uniforms.size())
        return nullptr;
    return &s->program->uniforms[size_t(index)];
}

// True when `regs` registers from the uniform's own share a register with
// one of the current shader's standard uniforms.
bool OverlapsStandard(const SShaderUniform& u, int regs) {
    const CShader* s = Shaders().current;
    if (s == nullptr || s->program == nullptr) return false;
    for (int index : {s->uMatrices, s->uLightsDirection, s->uLightsPosRange, s->uLightsColour, s->uAmbientColour,
                      s->uLightingEnabled}) {
        if (index < 0) continue;
        const SShaderUniform& k = s->program->uniforms[size_t(index)];
        if (k.vertex == u.vertex && k.registerSet == u.registerSet &&
            u.registerIndex < k.registerIndex + k.registerCount && k.registerIndex < u.registerIndex + regs)
            return true;
    }
    return false;
}

// Writes registers of a uniform's own register set: `regs` registers of four
// values (only the first of each for booleans), converted to the set's kind.
void SetRegisters(const SShaderUniform& u, const float* values, int regs) {
    IDirect3DDevice9* device = GR_Device();
    regs = std::min(regs, u.registerCount);
    if (device == nullptr || regs <= 0) return;
    if (!Shaders().standardUploading && !Shaders().standardOverwritten && OverlapsStandard(u, regs))
        Shaders().standardOverwritten = true;
    const UINT start = UINT(u.registerIndex), count = UINT(regs);
    if (u.registerSet == D3DXRS_FLOAT4) {
        if (u.vertex)
            device->SetVertexShaderConstantF(start, values, count);
        else
            device->SetPixelShaderConstantF(start, values, count);
    } else if (u.registerSet == D3DXRS_INT4) {
        std::vector<int> ints(size_t(regs) * 4);
        for (size_t i = 0; i < ints.size(); ++i) ints[i] = int(std::trunc(std::clamp(values[i], -2.1e9f, 2.1e9f)));
        if (u.vertex)
            device->SetVertexShaderConstantI(start, ints.data(), count);
        else
            device->SetPixelShaderConstantI(start, ints.data(), count);
    } else if (u.registerSet == D3DXRS_BOOL) {
        std::vector<int> bools(static_cast<size_t>(regs));
        for (int i = 0; i < regs; ++i) bools[size_t(i)] = values[size_t(i) * 4] != 0.0f ? 1 : 0;
        if (u.vertex)
            device->SetVertexShaderConstantB(start, bools.data(), count);
        else
            device->SetPixelShaderConstantB(start, bools.data(), count);
    }
}

bool SetVector(int index, int n, const double values[4], bool integers) {
    const SShaderUniform* u = UniformOf(index);
    if (u == nullptr) return false;
    float v[4] = {};
    for (int i = 0; i < std::clamp(n, 0, 4); ++i)
        v[i] = float(integers ? std::trunc(std::clamp(values[i], -2.1e9, 2.1e9)) : values[i]);
    SetRegisters(*u, v, 1);
    return true;
}

bool SetArray(int index, int count, const double* values, bool integers) {
    const SShaderUniform* u = UniformOf(index);
    if (u == nullptr || count <= 0 || values == nullptr) return false;
    auto value = [&](int i) { return float(integers ? std::trunc(std::clamp(values[i], -2.1e9, 2.1e9)) : values[i]); };
    if (u->columns == 4 && u->rows == 1 && count % 4 == 0) {
        std::vector<float> v(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) v[size_t(i)] = value(i);
        SetRegisters(*u, v.data(), count / 4);
        return true;
    }
    const int columns = std::max(1, u->columns), rows = std::max(1, u->rows);
    const int elements = (count + columns * rows - 1) / (columns * rows);
    const int regs = elements * rows;
    std::vector<float> v(size_t(regs) * 4, 0.0f);
    for (int i = 0; i < count; ++i) v[size_t(i / columns) * 4 + size_t(i % columns)] = value(i);
    if (rows == columns && rows > 1 && Shaders().current->type == 1) {
        for (int e = 0; e < elements; ++e)
            for (int r = 0; r < rows; ++r)
                for (int c = r + 1; c < rows; ++c)
                    std::swap(v[size_t(e * rows + r) * 4 + size_t(c)], v[size_t(e * rows + c) * 4 + size_t(r)]);
    }
    SetRegisters(*u, v.data(), regs);
    return true;
}

bool SameLights(const SLightTable& a, const SLightTable& b) {
    return std::memcmp(a.position, b.position, sizeof a.position) == 0 &&
           std::memcmp(a.colour, b.colour, sizeof a.colour) == 0 &&
           std::memcmp(a.direction, b.direction, sizeof a.direction) == 0 &&
           std::memcmp(a.enabled, b.enabled, sizeof a.enabled) == 0 && a.ambient == b.ambient &&
           a.lighting == b.lighting;
}

// Marks the writes of the standard uniforms as the runner's own.
class CStandardUpload {
public:
    CStandardUpload() { Shaders().standardUploading = true; }
    ~CStandardUpload() { Shaders().standardUploading = false; }
    CStandardUpload(const CStandardUpload&) = delete;
    CStandardUpload& operator=(const CStandardUpload&) = delete;
};

void UploadLights(CShader* s) {
    const CStandardUpload standard;
    const SLightTable& l = GR_LightTable();
    Shaders().uploadedLights = l;
    const double ambient[4] = {double(l.ambient & 0xFF) / 255.0, double((l.ambient >> 8) & 0xFF) / 255.0,
                               double((l.ambient >> 16) & 0xFF) / 255.0, double((l.ambient >> 24) & 0xFF) / 255.0};
    GR_Shader_SetUniformF(s->uAmbientColour, 4, ambient);
    double direction[kLightCount * 4], colour[kLightCount * 4], position[kLightCount * 4];
    for (int i = 0; i < kLightCount; ++i)
        for (int c = 0; c < 4; ++c) {
            direction[i * 4 + c] = l.direction[i][c];
            colour[i * 4 + c] = double(l.colour[i][c]) * double(l.enabled[i]);
            position[i * 4 + c] = l.position[i][c];
        }
    GR_Shader_SetUniformFArray(s->uLightsDirection, kLightCount * 4, direction);
    GR_Shader_SetUniformFArray(s->uLightsColour, kLightCount * 4, colour);
    GR_Shader_SetUniformFArray(s->uLightsPosRange, kLightCount * 4, position);
    GR_Shader_SetUniformBool(s->uLightingEnabled, l.lighting);
}

void UploadCurrentMatrices() {
    SMatrix m[5];
    for (int k = 0; k < 5; ++k) GR_D3D_GetMatrix(k, &m[k]);
    Shader_UploadMatrices(m);
}

void ReleaseProgram(CShader* s) {
    delete s->program;
    s->program = nullptr;
}

}  // namespace

SShaderProgram::~SShaderProgram() {
    if (vertexShader != nullptr) vertexShader->Release();
    if (pixelShader != nullptr) pixelShader->Release();
}

// ---------------------------------------------------------------- the table

void Shader_Free() {
    if (Shaders().current != nullptr || Shaders().wanted != nullptr) {
        Shaders().wanted = nullptr;
        Shader_SetDevice(nullptr);
    }
    for (CShader* s : Shaders().table) {
        ReleaseProgram(s);
        delete s;
    }
    Shaders().table.clear();
    Shaders().current = Shaders().wanted = nullptr;
    Shaders().pending = false;
    GR_Batch_SetShaderSwitchPending(false);
    Shaders().baseStage = 0;
}

namespace {

// The two halves of every shader that has both, translated in one helper run.
struct STranslatedPairs {
    std::vector<SShaderTranslation> results;
    std::vector<bool> ok;
    std::vector<int> first;  // per shader: its vertex half's job, -1 without sources
    std::string gaveUp;      // why the load gave up on the sources left, or empty
};

bool HasSources(const CShader* s) { return !Empty(s->sources[4]) && !Empty(s->sources[5]); }

STranslatedPairs TranslatePairs(const std::vector<CShader*>& shaders) {
    STranslatedPairs t;
    std::vector<SShaderJob> jobs;
    for (const CShader* s : shaders) {
        if (!HasSources(s)) {
            t.first.push_back(-1);
            continue;
        }
        t.first.push_back(int(jobs.size()));
        jobs.push_back(SShaderJob{s->sources[4], std::strlen(s->sources[4]), true});
        jobs.push_back(SShaderJob{s->sources[5], std::strlen(s->sources[5]), false});
    }
    if (!jobs.empty()) t.gaveUp = Shader_TranslateAll(jobs, &t.results, &t.ok);
    return t;
}

// A shader the load gave up on: its vertex half not tried, or its pixel half
// after a vertex half that translated.
bool NotTried(bool vsOk, const SShaderTranslation& vs, bool psOk, const SShaderTranslation& ps) {
    return vs.notTried || (vsOk && !psOk && ps.notTried);
}

// Builds a shader's program from its translated halves; false (with the
// error recorded, logged and, for the pixel half and the pair, reported) when
// either half or the pair failed.
bool CompileTranslated(CShader* s, bool vsOk, SShaderTranslation& vs, bool psOk, SShaderTranslation& ps) {
    if (NotTried(vsOk, vs, psOk, ps)) {
        // The load said so once for all of them.
        ReleaseProgram(s);
        s->hasError = true;
        s->error = vs.notTried ? vs.error : ps.error;
        s->errorKind = vs.notTried ? 0 : 1;
        return false;
    }
    if (!vsOk) {
        DebugConsole->Output("Error in vertex shader \"%s\":\n\n %s\n", s->name.c_str(), vs.error.c_str());
        ReleaseProgram(s);
        s->hasError = true;
        s->error = vs.error;
        s->errorKind = 0;
        return false;
    }
    if (!psOk) {
        DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", s->name.c_str(), ps.error.c_str());
        s->hasError = true;
        s->error = ps.error;
        s->errorKind = 1;
        ReportShaderError(s);
        ReleaseProgram(s);
        return false;
    }
    auto* p = new SShaderProgram();
    std::string refused;
    if (!MakeDeviceShaders(p, vs.code, ps.code, &refused)) {
        delete p;
        DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", s->name.c_str(), refused.c_str());
        ReleaseProgram(s);
        s->hasError = true;
        s->error = refused;
        s->errorKind = 1;
        ReportShaderError(s);
        return false;
    }
    AddUniforms(p, vs, true);
    AddUniforms(p, ps, false);
    s->program = p;
    s->carried = -1;
    s->vertexCode = std::move(vs.code);
    s->pixelCode = std::move(ps.code);
    s->baseTextureSampler = Shader_FindSampler(s, "wf_BaseTexture");
    s->uMatrices = Shader_FindUniform(s, "wf_Matrices");
    s->uLightsDirection = Shader_FindUniform(s, "wf_Lights_Direction");
    s->uLightsPosRange = Shader_FindUniform(s, "wf_Lights_PosRange");
    s->uLightsColour = Shader_FindUniform(s, "wf_Lights_Colour");
    s->uAmbientColour = Shader_FindUniform(s, "wf_AmbientColour");
    s->uLightingEnabled = Shader_FindUniform(s, "wf_LightingEnabled");
    return true;
}

bool CompileFrom(CShader* s, STranslatedPairs& t, size_t index) {
    const int job = t.first[index];
    if (job < 0) return false;
    return CompileTranslated(s, t.ok[size_t(job)], t.results[size_t(job)], t.ok[size_t(job) + 1],
                             t.results[size_t(job) + 1]);
}

}  // namespace

bool Shader_Load(const std::vector<SShaderEntry>& entries) {
    Shader_Free();
    std::vector<CShader*> added;
    for (const SShaderEntry& entry : entries) {
        CShader* s = Shader_Add(entry);
        if (s != nullptr) added.push_back(s);
    }
    STranslatedPairs translated = TranslatePairs(added);
    if (!translated.gaveUp.empty()) {
        int left = 0;
        for (size_t i = 0; i < added.size(); ++i) {
            const int job = translated.first[i];
            const size_t v = size_t(job), p = v + 1;
            left +=
                job >= 0 && NotTried(translated.ok[v], translated.results[v], translated.ok[p], translated.results[p]);
        }
        DebugConsole->Output("Shaders not compiled: %s; %d shaders were not tried\n", translated.gaveUp.c_str(), left);
    }
    for (size_t i = 0; i < added.size(); ++i) {
        CShader* s = added[i];
        if (!CompileFrom(s, translated, i) && !s->hasError) {
            DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                 s->name.c_str());
            s->hasError = true;
            s->error = "Invalid shader";
        }
    }
    return true;
}

CShader* Shader_Add(const SShaderEntry& entry) {
    auto* s = new CShader();
    s->id = int(Shaders().table.size());
    s->name = entry.name != nullptr ? entry.name : "";
    s->type = int(entry.type & 0x7FFFFFFFu);
    std::copy(std::begin(entry.sources), std::end(entry.sources), s->sources);
    std::copy(std::begin(entry.blobs), std::end(entry.blobs), s->blobs);
    std::copy(std::begin(entry.blobSizes), std::end(entry.blobSizes), s->blobSizes);
    std::copy(std::begin(entry.further), std::end(entry.further), s->further);
    s->attributes = entry.attributes;
    Shaders().table.push_back(s);
    return s;
}

int Shader_Count() { return int(Shaders().table.size()); }

CShader* Shader_Get(int id) {
    return id >= 0 && size_t(id) < Shaders().table.size() ? Shaders().table[size_t(id)] : nullptr;
}

int Shader_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (CShader* s : Shaders().table)
        if (s->name == name) return s->id;
    return -1;
}

int Shader_FindUniform(const CShader* s, const char* name) {
    if (s == nullptr || s->program == nullptr || name == nullptr) return -1;
    const std::vector<SShaderUniform>& u = s->program->uniforms;
    const std::string underscored = std::string("_") + name;
    for (size_t i = 0; i < u.size(); ++i)
        if (u[i].name == underscored) return int(i);
    for (size_t i = 0; i < u.size(); ++i)
        if (u[i].name == name) return int(i);
    return -1;
}

int Shader_FindSampler(const CShader* s, const char* name) {
    const int index = Shader_FindUniform(s, name);
    return index < 0 ? -1 : s->program->uniforms[size_t(index)].registerIndex;
}

// ---------------------------------------------------------------- selection

// A shader selected is applied at once: it is given the matrices and the
// lights as they stand now. Only the switch to no shader waits for the next
// draw (the batch applies it), since it sends nothing: a game's "set, draw,
// reset" around each group of draws that selects the same shader again
// before anything is drawn keeps its batch, and the shader is sent only what
// differs from what its registers hold (matrices and lights changed
// meanwhile, or standard uniforms the game wrote over).
void Shader_Select(CShader* shader) {
    SShaderState& state = Shaders();
    const bool wasPending = state.pending;
    state.wanted = shader;
    if (shader != nullptr && shader != state.current) {
        Shader_Apply();
        return;
    }
    state.pending = shader != state.current;
    GR_Batch_SetShaderSwitchPending(state.pending);
    if (state.pending || !wasPending || shader == nullptr) return;
    // Back to the current shader before a draw: selecting it applies it again.
    const bool all = state.standardOverwritten;
    const bool lights = all || !SameLights(state.uploadedLights, GR_LightTable());
    if (lights || state.matricesOwed) {
        GraphicsFlush();
        if (all || state.matricesOwed) UploadCurrentMatrices();
        if (lights) UploadLights(shader);
    }
    state.matricesOwed = false;
    state.standardOverwritten = false;
}

CShader* Shader_Wanted() { return Shaders().wanted; }
CShader* Shader_Current() { return Shaders().current; }
bool Shader_Pending() { return Shaders().pending; }
int Shader_BaseTextureStage() { return Shaders().baseStage; }
void Shader_ResetBaseTextureStage() { Shaders().baseStage = 0; }

void Shader_SetDevice(CShader* s) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    SShaderProgram* p = s != nullptr && !s->hasError ? s->program : nullptr;
    if (p != nullptr && p->vertexShader == nullptr) {
        s->carried = -1;  // the new device is asked again
        if (!MakeDeviceShaders(p, s->vertexCode, s->pixelCode)) p = nullptr;
    }
    device->SetVertexShader(p != nullptr ? p->vertexShader : nullptr);
    device->SetPixelShader(p != nullptr ? p->pixelShader : nullptr);
}

void Shader_Apply() {
    GraphicsFlush();
    Shaders().pending = false;
    Shaders().matricesOwed = false;
    Shaders().standardOverwritten = false;
    GR_Batch_SetShaderSwitchPending(false);
    CShader* s = Shaders().wanted;
    Shaders().current = s;
    Shader_SetDevice(s);
    if (s != nullptr && s->hasError) ReportShaderError(s);
    if (s == nullptr) {
        Shaders().baseStage = 0;
        return;
    }
    UploadCurrentMatrices();
    Shaders().baseStage = s->baseTextureSampler;
    UploadLights(s);
}

void Shader_UploadMatrices(const SMatrix* matrices) {
    CShader* s = Shaders().current;
    if (s == nullptr) return;
    // The shader that is leaving gets them no more; the one to come gets them
    // as it is applied, or the current one as the switch is undone.
    if (Shaders().pending) {
        Shaders().matricesOwed = true;
        return;
    }
    const CStandardUpload standard;
    GR_Shader_SetMatrices(s->uMatrices, 5, matrices);
}

// ---------------------------------------------------------------- carried constants

int Shader_CarriedRegisters() {
    const SShaderState& state = Shaders();
    const CShader* s = state.current;
    return s != nullptr && !state.pending && s->carried > 0 ? s->carried : 0;
}

void Shader_StopCarrying() {
    if (Shaders().current != nullptr) Shaders().current->carried = 0;
}

namespace {

// True when the uniform lies in the registers 0..registers-1 of the pixel
// shader's float constants.
bool InCarriedRegisters(const SShaderUniform& u, int registers) {
    return u.vertex == 0 && u.registerSet == D3DXRS_FLOAT4 && u.registerIndex + u.registerCount <= registers;
}

// Asks the device for the current shader's carrying program (once a device),
// when the shader has a carried form: the first write that could be carried
// asks, so that a shader whose uniforms never change between draws costs no
// second program.
void ResolveCarrying(CShader* s) {
    SShaderProgram* p = s->program;
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    const bool carries = !s->hasError && p != nullptr && p->vertexShader != nullptr && p->pixelShader != nullptr &&
                         s->pixelCode.carriedRegisters > 0 &&
                         SUCCEEDED(device->CheckCarriedPair(p->vertexShader, p->pixelShader, nullptr));
    s->carried = carries ? int(s->pixelCode.carriedRegisters) : 0;
}

}  // namespace

bool GR_Shader_UniformIsCarried(int index) {
    const SShaderState& state = Shaders();
    CShader* s = state.current;
    if (s == nullptr || state.pending || s->carried == 0 || s->program == nullptr || index < 0 ||
        size_t(index) >= s->program->uniforms.size())
        return false;
    const SShaderUniform& u = s->program->uniforms[size_t(index)];
    if (s->carried < 0) {
        // This write still draws the batch; the next one carries.
        if (InCarriedRegisters(u, int(s->pixelCode.carriedRegisters))) ResolveCarrying(s);
        return false;
    }
    return GR_Batch_CarriedRegisters() == s->carried && InCarriedRegisters(u, s->carried);
}

// ---------------------------------------------------------------- setters

bool GR_Shader_SetUniformI(int index, int n, const double values[4]) { return SetVector(index, n, values, true); }
bool GR_Shader_SetUniformF(int index, int n, const double values[4]) { return SetVector(index, n, values, false); }
bool GR_Shader_UniformHoldsF(int index, int n, const double values[4]) {
    const SShaderUniform* u = UniformOf(index);
    IDirect3DDevice9* device = GR_Device();
    if (u == nullptr || device == nullptr || u->registerSet != D3DXRS_FLOAT4 || u->registerCount < 1) return false;
    float wanted[4] = {}, held[4] = {};
    for (int i = 0; i < std::clamp(n, 0, 4); ++i) wanted[i] = float(values[i]);
    const UINT start = UINT(u->registerIndex);
    const HRESULT r =
        u->vertex ? device->GetVertexShaderConstantF(start, held, 1) : device->GetPixelShaderConstantF(start, held, 1);
    // Compared bit for bit: -0 against 0 or a different NaN counts as a change.
    return r == D3D_OK && std::memcmp(wanted, held, sizeof wanted) == 0;
}

bool GR_Shader_SetUniformIArray(int index, int count, const double* values) {
    return SetArray(index, count, values, true);
}
bool GR_Shader_SetUniformFArray(int index, int count, const double* values) {
    return SetArray(index, count, values, false);
}

bool GR_Shader_SetUniformBool(int index, bool value) {
    const SShaderUniform* u = UniformOf(index);
    if (u == nullptr) return false;
    const float v[4] = {value ? 1.0f : 0.0f, 0, 0, 0};
    SetRegisters(*u, v, 1);
    return true;
}

bool GR_Shader_SetMatrices(int index, int count, const SMatrix* matrices) {
    const SShaderUniform* u = UniformOf(index);
    if (u == nullptr || count <= 0 || matrices == nullptr) return false;
    const bool transpose = u->rows == 4 && u->columns == 4 && Shaders().current->type == 1;
    std::vector<float> v(size_t(count) * 16);
    for (int k = 0; k < count; ++k)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                v[size_t(k) * 16 + size_t(r) * 4 + size_t(c)] =
                    transpose ? matrices[k].m[c * 4 + r] : matrices[k].m[r * 4 + c];
    SetRegisters(*u, v.data(), count * 4);
    return true;
}
