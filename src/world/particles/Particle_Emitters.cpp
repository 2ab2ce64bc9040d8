// The emitters of a particle system: regions that emit particles of a type
// in bursts or streams.
#include <cmath>
#include <string>

#include "foundation/Console.h"
#include "foundation/Random.h"
#include "script/Code_Error.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

// The emitter at an index of a system, null when either does not exist.
SParticleEmitter* Emitter(int system, int emitter) {
    // Callers need only one null test for a missing system and a missing emitter.
    SParticleSystem* s = ParticleSystem_Get(system);
    return s == nullptr ? nullptr : s->emitters.Get(emitter);
}

// A point of the region as fractions (fx, fy) of its width and height, drawn
// in the emitter's distribution and shape.
void DrawPoint(const SParticleEmitter& e, float* fx, float* fy) {
    // Draws again until the point lies in the shape; rectangles and lines accept the first one.
    for (;;) {
        *fx = Particle_RandomInRange(0, 1, e.distribution);
        *fy = Particle_RandomInRange(0, 1, e.distribution);
        // A line is left out because it uses fx alone, and replacing that by a linear draw would
        // spoil its distribution.
        if (e.distribution == PS_DISTR_INVGAUSSIAN && e.shape != PS_SHAPE_LINE) {
            // Keeps the points along the edges, out of the corners.
            if (Common_RandomReal(1.0) < 0.5)
                *fx = Particle_RandomInRange(0, 1, PS_DISTR_LINEAR);
            else
                *fy = Particle_RandomInRange(0, 1, PS_DISTR_LINEAR);
        }
        const float dx = *fx - 0.5f, dy = *fy - 0.5f;
        // 0.25 is the squared radius 0.5. The point (0.9, 0.9) gives 0.32 and is drawn again; the
        // diamond refuses it too, as 0.8 is over 0.5.
        if (e.shape == PS_SHAPE_ELLIPSE && dx * dx + dy * dy > 0.25f) continue;
        if (e.shape == PS_SHAPE_DIAMOND && std::fabs(dx) + std::fabs(dy) > 0.5f) continue;
        // Equal fractions put the point on the diagonal from (xMin, yMin) to (xMax, yMax).
        if (e.shape == PS_SHAPE_LINE) *fy = *fx;
        return;
    }
}

}  // namespace

// Gives a negative id when the system is missing or its table is full; only the full table is
// reported, and only when FirstRefusal allows it.
int ParticleEmitter_Create(int system) {
    SParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return -1;
    const int id = s->emitters.Add();
    if (id < 0 && s->emitters.FirstRefusal())
        Code_ReportRuntimeError(("part_emitter_create: the limit of " + std::to_string(s->emitters.Most()) +
                                 " emitters at once in a particle system is reached")
                                    .c_str(),
                                false);
    return id;
}

void ParticleEmitter_Destroy(int system, int emitter) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->emitters.Remove(emitter);
}

void ParticleEmitter_DestroyAll(int system) {
    if (SParticleSystem* s = ParticleSystem_Get(system)) s->emitters.Clear();
}

bool ParticleEmitter_Exists(int system, int emitter) { return Emitter(system, emitter) != nullptr; }

// Puts the emitter back to its default settings; it still exists under the same id.
void ParticleEmitter_Clear(int system, int emitter) {
    if (SParticleEmitter* e = Emitter(system, emitter)) *e = SParticleEmitter{};
}

void ParticleEmitter_Region(int system, int emitter, float xMin, float xMax, float yMin, float yMax, int shape,
                            int distribution) {
    if (SParticleEmitter* e = Emitter(system, emitter)) {
        e->xMin = xMin, e->xMax = xMax, e->yMin = yMin, e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

// Only stores the stream. The particles come from UpdateStreams, which calls ParticleEmitter_Burst
// at each update of the system.
void ParticleEmitter_Stream(int system, int emitter, int type, int number) {
    if (!ParticleSystem_Exists(system)) {
        DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    if (SParticleEmitter* e = Emitter(system, emitter)) {
        e->streamType = type;
        e->streamNumber = number;
    }
}

void ParticleEmitter_Burst(int system, int emitter, int type, int number) {
    const SParticleEmitter* found = Emitter(system, emitter);
    if (found == nullptr) return;
    const SParticleEmitter e = *found;
    // A negative number makes one particle or none, depending on the draw.
    if (number < 0) {
        if (Common_RandomInt(number) != 0) return;
        number = 1;
    }
    // Asks for the whole burst at once, so that it is refused entirely instead of stopping halfway
    // at the limit.
    if (!ParticleSystem_HasRoom(number, true)) return;
    for (int k = 0; k < number; ++k) {
        float fx, fy;
        DrawPoint(e, &fx, &fy);
        // The fractions scale the region's extent: xMin 100, xMax 300 and fx 0.25 give x 150. The
        // system's own position is added only when drawing.
        ParticleSystem_CreateParticles(system, e.xMin + fx * (e.xMax - e.xMin), e.yMin + fy * (e.yMax - e.yMin), type,
                                       1);
    }
}
