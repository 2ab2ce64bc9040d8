// The OpenGL 3.3 core backend (in progress).
#include "platform/d3d/D3D9_Device.h"

ID3DBackend* D3D_CreateGLBackend(void*) { return nullptr; }
