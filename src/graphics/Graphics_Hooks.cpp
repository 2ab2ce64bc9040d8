/*
 * Holds the one shared hook table and brackets a scope with profiler begin and end, ending only
 * what the constructor began.
 */
#include "graphics/Graphics_Hooks.h"

SGraphicsHooks& GR_Hooks() {
    static SGraphicsHooks hooks;
    return hooks;
}

GR_ProfileMarker::GR_ProfileMarker(int category, const char* name) {
    const SGraphicsHooks& h = GR_Hooks();
    m_on = h.profilerOn != nullptr && h.profilerBegin != nullptr && h.profilerOn();
    if (m_on) h.profilerBegin(category, name);
}

GR_ProfileMarker::~GR_ProfileMarker() {
    if (m_on && GR_Hooks().profilerEnd != nullptr) GR_Hooks().profilerEnd();
}
