// What instances need of the paths they follow: whether a path exists, its
// length, and its point and point speed at a fraction of its length. The
// path list installs its own; the null one has no paths.
#pragma once

#include "foundation/Service.h"

struct SPathPoint {
    float x = 0, y = 0;
    float speed = 100;  // percent
};

class IInstancePaths {
public:
    virtual ~IInstancePaths() = default;
    virtual bool Exists(int path) { return false; }
    virtual float Length(int path) { return 0; }
    virtual SPathPoint Position(int path, float fraction) { return {}; }
};
extern TService<IInstancePaths> g_InstancePaths;
