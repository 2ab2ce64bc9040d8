// The light table that the light builtins fill beside the device lights: a
// shader set later reads it for its light constants.
#pragma once

constexpr int kLightCount = 8;

struct SLightTable {
    float position[kLightCount][4] = {};   // x, y, z, range (point lights)
    float colour[kLightCount][4] = {};     // red, green, blue, alpha as 0..1
    float direction[kLightCount][4] = {};  // towards the light, w 1 (directional lights)
    float enabled[kLightCount] = {};       // 1.0 or 0.0
    int ambient = 0;                       // a script colour
    bool lighting = false;                 // the flag d3d_set_lighting records
};
SLightTable& GR_LightTable();
