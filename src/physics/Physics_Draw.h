// Debug drawing of physics: the library's view of a whole world, drawn
// through the graphics layer's primitives in the current target and view,
// and the simpler view of one instance's fixtures and joints.
#pragma once

#include <box2d/box2d.h>

class CPhysicsObject;
struct SLiquidColour;

class CPhysicsDebugRender : public b2Draw {
public:
    // Pixels a metre.
    void SetFactor(float factor) { m_factor = factor; }
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // Every particle as a circle outline of the radius in its own colour;
    // without colours (no particle has one) in the current draw colour.
    void DrawParticles(const b2Vec2* centres, float radius, const SLiquidColour* colours, int count);

private:
    float m_factor = 1;
};

// The library's draw flags for the flags of game code (shapes 1, joints 2,
// centres of mass 4, bounding boxes 8, pairs 64; 16 and 32 draw nothing).
uint32_t Physics_DebugDrawFlags(int flags);
// A library colour as a script colour: each channel × 256, capped at 255.
uint32_t Physics_ScriptColour(const b2Color& colour);
// The instance's fixtures and joints in the current draw colour.
void Physics_DrawObject(const CPhysicsObject& object, float factor);
