// The graphics layer's own state, one part per subsystem: the vertex batch,
// the shader table, the device textures, the surfaces, the models and so on.
// Each part is a class of its subsystem's file, made the first time that
// subsystem needs it and emptied by that subsystem's own free or shut-down
// call (GR_Texture_Shutdown, Shader_Free, GR_Batch_FreeAll, ...). Code that
// cannot be handed the state (builtins, device callbacks) reaches it through
// GR_State.
#pragma once

#include <cstddef>
#include <memory>

enum class EGraphicsPart {
    Batch,
    DisplayMode,
    PrimitiveList,
    PngLoader,
    Models,
    Prim3DList,
    ShaderHelper,
    Shaders,
    TransformStack,
    Surfaces,
    DeviceTextures,
    TextureTable,
    VertexBuffers,
    VertexFormats,
    RenderStates,
    TextureDraw,
    WindowCalls,
    WindowMap,
    Lights,
    Device,
    View,
    DrawColour,
    Count
};

class CGraphicsPart {
public:
    virtual ~CGraphicsPart() = default;
};

class CGraphicsState {
public:
    // The part of type T (which names its slot as T::kPart), made when missing.
    template <typename T>
    T& Part() {
        std::unique_ptr<CGraphicsPart>& slot = m_parts[size_t(T::kPart)];
        if (slot == nullptr) [[unlikely]]
            slot = std::make_unique<T>();
        return static_cast<T&>(*slot);
    }
    // The part of type T when it was made, else null.
    template <typename T>
    T* Existing() const {
        return static_cast<T*>(m_parts[size_t(T::kPart)].get());
    }

private:
    std::unique_ptr<CGraphicsPart> m_parts[size_t(EGraphicsPart::Count)];
};

// The graphics state, made on first use; it lives as long as the process.
extern CGraphicsState* g_GraphicsState;
CGraphicsState& GR_MakeState();
inline CGraphicsState& GR_State() {
    if (g_GraphicsState == nullptr) [[unlikely]]
        return GR_MakeState();
    return *g_GraphicsState;
}

template <typename T>
T& GR_Part() {
    return GR_State().Part<T>();
}
