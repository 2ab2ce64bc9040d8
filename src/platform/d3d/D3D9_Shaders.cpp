// Shader objects of the device layer and the constant registers they read.
#include <algorithm>
#include <cstring>

#include "platform/d3d/D3D9_Device.h"

namespace {

// Checks the block layout once, at creation, because BuildBlock writes by offset and stride
// without bounds tests. On failure *out is null, provided out itself is not.
template <typename TShader>
HRESULT MakeShader(CD3DDeviceImpl* device, const D3DShaderCode& code, TShader** out) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (code.glsl.empty()) return D3DERR_INVALIDCALL;
    for (const D3DShaderSlot& slot : code.slots) {
        // The byte just past the slot's last register, widened to 64 bits so that large values do
        // not wrap. Offset 16, stride 16, three registers and four components give 16 + 32 + 16 =
        // 64, which fits a block of 64 bytes. A count of 0 is checked as one register.
        const uint64_t last = uint64_t(slot.offset) + uint64_t(slot.count ? slot.count - 1 : 0) * slot.stride +
                              uint64_t(slot.components) * 4;
        if (slot.components < 1 || slot.components > 4 || slot.set > D3DXRS_FLOAT4 || last > code.blockSize)
            return D3DERR_INVALIDCALL;
    }
    auto* shader = new TShader();
    shader->code = code;
    // Programs are cached by serial, not by address, so a new shader placed where a deleted one
    // lay cannot pick up the old one's program.
    shader->serial = ++device->shaderSerial;
    shader->device = device;
    device->Track(shader);
    *out = shader;
    return D3D_OK;
}

// The slot owns a reference to what it holds, and null empties it. The new object is referenced
// before the old one is released, since that release may delete the old one.
template <typename T>
void Bind(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

// Copies `count` registers of `width` values into a register file of `size` registers.
template <typename T>
HRESULT SetRegisters(T* file, UINT size, UINT width, UINT start, const T* data, UINT count, uint64_t* changed) {
    // With start tested first, size - start cannot wrap. Writing 0 registers at start == size is
    // accepted.
    if (data == nullptr || start > size || count > size - start) return D3DERR_INVALIDCALL;
    std::memcpy(file + size_t(start) * width, data, sizeof(T) * width * count);
    // Counted up even when the values are the same; CGLShaderPrograms::Upload compares this number
    // to decide whether to rebuild the stage's block.
    ++*changed;
    return D3D_OK;
}

// Same bounds as SetRegisters, but the change counter stays untouched, so reading causes no
// upload.
template <typename T>
HRESULT GetRegisters(const T* file, UINT size, UINT width, UINT start, T* data, UINT count) {
    if (data == nullptr || start > size || count > size - start) return D3DERR_INVALIDCALL;
    std::memcpy(data, file + size_t(start) * width, sizeof(T) * width * count);
    return D3D_OK;
}

}  // namespace

IDirect3DVertexShader9::~IDirect3DVertexShader9() {
    if (device != nullptr) {
        // The programs linked from this shader must go before its serial is lost. After Detach the
        // device is null and this has already been done.
        device->backend->ForgetShader(this);
        device->Untrack(this);
    }
}

void IDirect3DVertexShader9::Detach() {
    if (device != nullptr) device->backend->ForgetShader(this);
    device = nullptr;
}

HRESULT CD3DDeviceImpl::CreateVertexShader(const D3DShaderCode& code, IDirect3DVertexShader9** shader) {
    return MakeShader(this, code, shader);
}

HRESULT CD3DDeviceImpl::CreatePixelShader(const D3DShaderCode& code, IDirect3DPixelShader9** shader) {
    return MakeShader(this, code, shader);
}

// The state keeps its own reference, so a bound shader survives the caller's Release.
HRESULT CD3DDeviceImpl::SetVertexShader(IDirect3DVertexShader9* shader) {
    Bind(state.vs, shader);
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::CheckShaderPair(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) {
    // Serials are counted per device, so a shader of another device could match the wrong cached
    // program.
    if (vs == nullptr || ps == nullptr || vs->device != this || ps->device != this) return D3DERR_INVALIDCALL;
    std::string ignored;
    return backend->LinkShaders(vs, ps, log != nullptr ? log : &ignored) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT CD3DDeviceImpl::CheckCarriedPair(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) {
    // The pixel shader must carry at least one register and no more than the fixed array of
    // attribute locations can hold.
    if (vs == nullptr || ps == nullptr || vs->device != this || ps->device != this || ps->code.carriedRegisters == 0 ||
        ps->code.carriedRegisters > kD3DMaxCarriedRegisters)
        return D3DERR_INVALIDCALL;
    std::string ignored;
    return backend->LinkCarried(vs, ps, log != nullptr ? log : &ignored) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT CD3DDeviceImpl::SetPixelShader(IDirect3DPixelShader9* shader) {
    Bind(state.ps, shader);
    return D3D_OK;
}

// Start and count are in registers of four floats: start 2 begins at the ninth float. Index 0 of
// constantsChanged is the vertex stage.
HRESULT CD3DDeviceImpl::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    return SetRegisters(&state.vsF[0][0], kD3DVertexFloatRegisters, 4, start, data, count, &state.constantsChanged[0]);
}
HRESULT CD3DDeviceImpl::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
    return SetRegisters(&state.vsI[0][0], kD3DIntRegisters, 4, start, data, count, &state.constantsChanged[0]);
}
// Bool registers are one int wide, so here start and count are plain array positions.
HRESULT CD3DDeviceImpl::SetVertexShaderConstantB(UINT start, const int* data, UINT count) {
    return SetRegisters(state.vsB, kD3DBoolRegisters, 1, start, data, count, &state.constantsChanged[0]);
}
// The pixel setters raise counter 1, so a change here leaves the vertex block as it is.
HRESULT CD3DDeviceImpl::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    return SetRegisters(&state.psF[0][0], kD3DPixelFloatRegisters, 4, start, data, count, &state.constantsChanged[1]);
}
HRESULT CD3DDeviceImpl::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
    return SetRegisters(&state.psI[0][0], kD3DIntRegisters, 4, start, data, count, &state.constantsChanged[1]);
}
HRESULT CD3DDeviceImpl::SetPixelShaderConstantB(UINT start, const int* data, UINT count) {
    return SetRegisters(state.psB, kD3DBoolRegisters, 1, start, data, count, &state.constantsChanged[1]);
}
// Reads back from the device's own register file, so the backend is not involved.
HRESULT CD3DDeviceImpl::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    return GetRegisters(&state.vsF[0][0], kD3DVertexFloatRegisters, 4, start, data, count);
}
HRESULT CD3DDeviceImpl::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    return GetRegisters(&state.psF[0][0], kD3DPixelFloatRegisters, 4, start, data, count);
}
