// The textures of the built-in particle shapes (pt_shape_pixel 0 to
// pt_shape_snow 13), made once the graphics device exists.
#pragma once

#include <cstdint>

constexpr int kParticleShapeCount = 14;
constexpr int kParticleShapeSize = 64;  // pixels a side, drawn so for size 1

// Writes the alpha of a shape's image (kParticleShapeSize squared bytes,
// rows from the top).
void Particle_ShapeCoverage(int shape, uint8_t* out);
// Makes the shape textures (nothing without a device); frees them.
void Particle_InitShapes();
void Particle_FreeShapes();
// The texture id of a shape, -1 when not made.
int Particle_ShapeTexture(int shape);
