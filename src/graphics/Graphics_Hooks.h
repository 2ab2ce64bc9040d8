// Places where the device code calls into parts of the graphics layer and the
// world that are made elsewhere (surfaces, shaders, the debug overlay, the
// profiler, the window procedure). Each hook is null until its owner installs
// it; a null hook does nothing (answers false, 0 or null).
#pragma once

struct SMatrix;

struct SGraphicsHooks {
    void (*surfaceFreeAll)() = nullptr;        // frees every surface
    void (*vertexBuffersFreeAll)() = nullptr;  // the vertex-buffer builtins' buffers
    void (*overlayInit)() = nullptr;
    void (*overlayStartFrame)() = nullptr;
    void (*overlayDraw)() = nullptr;
    void (*overlayReportFrameRates)() = nullptr;
    void (*pumpMessages)() = nullptr;          // the main window's message pump
    bool (*profilerOn)() = nullptr;
    void (*profilerBegin)(int category, const char* name) = nullptr;
    void (*profilerEnd)() = nullptr;
    void* (*currentShader)() = nullptr;            // the shader in use, null for none
    void (*selectShader)(void* shader) = nullptr;  // null selects none
    int (*baseTextureStage)() = nullptr;           // stage of the current shader's base texture
    void (*resetBaseTextureStage)() = nullptr;
    // Uploads view, projection, world, world-view and world-view-projection.
    void (*uploadShaderMatrices)(const SMatrix* matrices) = nullptr;
};

SGraphicsHooks& GR_Hooks();

// Runs the hook's body inside a profiler marker while profiling is on.
class GR_ProfileMarker {
public:
    GR_ProfileMarker(int category, const char* name);
    ~GR_ProfileMarker();

private:
    bool m_on;
};
