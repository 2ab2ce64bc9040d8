/*
 * Draws physics shapes, joints and liquid particles by scaling physics coordinates with a factor
 * and passing them to the GR_ drawing calls. There are two routes: the CPhysicsDebugRender methods
 * take ready world coordinates and mostly set their own colour, while Physics_DrawObject walks one
 * body's fixtures and joints itself, places the vertices by hand and draws in whatever colour is
 * current.
 */
#include "physics/Physics_Draw.h"

#include <algorithm>
#include <cmath>

#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Shapes.h"
#include "physics/Liquid_System.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Object.h"

namespace {

// Scales by 256 and caps at 255, so 0.5 gives 128 and 1.0 gives 255. The negated test also sends
// NaN to 0, before the conversion to int.
int Channel(float c) {
    const float v = c * 256.0f;
    if (!(v > 0)) return 0;
    return std::min(255, int(v));
}

}  // namespace

// The alpha of the library colour is dropped.
uint32_t Physics_ScriptColour(const b2Color& colour) {
    return GR_MakeColourRGB(Channel(colour.r), Channel(colour.g), Channel(colour.b));
}

// Translated bit by bit because the two layouts differ: 5 asks for shapes and centres of mass,
// which is 17 in the library's bits. Bits without a line here, such as 16 and 32, are ignored.
uint32_t Physics_DebugDrawFlags(int flags) {
    uint32_t library = 0;
    if (flags & 1) library |= b2Draw::e_shapeBit;
    if (flags & 2) library |= b2Draw::e_jointBit;
    if (flags & 4) library |= b2Draw::e_centerOfMassBit;
    if (flags & 8) library |= b2Draw::e_aabbBit;
    if (flags & 64) library |= b2Draw::e_pairBit;
    return library;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    GR_SetColour(Physics_ScriptColour(colour));
    const float f = m_factor;
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        // The last vertex joins back to the first, closing the outline.
        const b2Vec2& b = v[i + 1 < count ? i + 1 : 0];
        GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    GR_SetColour(Physics_ScriptColour(colour));
    const float f = m_factor;
    // A fan around vertex 0, which relies on the polygon being convex: five vertices give the
    // triangles 0-1-2, 0-2-3 and 0-3-4. Fewer than three draw nothing.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(v[0].x * f, v[0].y * f, v[i].x * f, v[i].y * f, v[i + 1].x * f, v[i + 1].y * f, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    GR_SetColour(Physics_ScriptColour(colour));
    const float f = m_factor;
    // The ellipse call takes opposite corners of the bounding box: centre (2, 3), radius 0.5 and
    // factor 10 give (15, 25) to (25, 35).
    GR_Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, true);
}

// The axis argument is unused, so the circle does not show its rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    GR_SetColour(Physics_ScriptColour(colour));
    const float f = m_factor;
    GR_Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    GR_SetColour(Physics_ScriptColour(colour));
    const float f = m_factor;
    GR_Draw_Line(p1.x * f, p1.y * f, p2.x * f, p2.y * f);
}

// Draws the two local axes, 0.4 physics units long, from the rotation's cosine and sine. At a
// quarter turn the x axis ends at (p.x, p.y + 0.4) and the y axis at (p.x - 0.4, p.y).
void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float f = m_factor, length = 0.4f;
    const b2Vec2 p = xf.p;
    GR_SetColour(255);
    GR_Draw_Line(p.x * f, p.y * f, (p.x + length * xf.q.c) * f, (p.y + length * xf.q.s) * f);
    GR_SetColour(GR_MakeColourRGB(0, 0, 255));
    GR_Draw_Line(p.x * f, p.y * f, (p.x - length * xf.q.s) * f, (p.y + length * xf.q.c) * f);
}

// Only the position is scaled; size is already in drawing units, so a point looks equally large at
// any factor.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
    GR_SetColour(Physics_ScriptColour(colour));
    const float f = m_factor, h = size * 0.5f;
    GR_Draw_Ellipse(p.x * f - h, p.y * f - h, p.x * f + h, p.y * f + h, false);
}

// With null colours all particles take the colour set before the call. A particle's alpha is not
// used.
void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const SLiquidColour* colours, int count) {
    const float f = m_factor;
    for (int i = 0; i < count; ++i) {
        if (colours != nullptr) GR_SetColour(GR_MakeColourRGB(colours[i].r, colours[i].g, colours[i].b));
        const b2Vec2& c = centres[i];
        GR_Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, true);
    }
}

void Physics_DrawObject(const CPhysicsObject& object, float factor) {
    b2Body* body = object.Body();
    if (body == nullptr) return;
    const b2Vec2 origin = body->GetPosition();
    const float angle = body->GetAngle();
    const float c = std::cos(angle), s = std::sin(angle);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // Around the body's origin: the circle's own centre is not used.
            const float r = shape->m_radius;
            GR_Draw_Ellipse((origin.x - r) * factor, (origin.y - r) * factor, (origin.x + r) * factor,
                            (origin.y + r) * factor, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int n = polygon->m_count;
            for (int i = 0; i < n; ++i) {
                const b2Vec2& a = polygon->m_vertices[i];
                const b2Vec2& b = polygon->m_vertices[i + 1 < n ? i + 1 : 0];
                // Vertices are local to the body, so each is rotated, moved to the origin and only
                // then scaled. At a quarter turn the vertex (1, 0) lands at origin + (0, 1).
                GR_Draw_Line((origin.x + a.x * c - a.y * s) * factor, (origin.y + a.x * s + a.y * c) * factor,
                             (origin.x + b.x * c - b.y * s) * factor, (origin.y + b.x * s + b.y * c) * factor);
            }
        }
    }
    // A joint is in the lists of both its bodies, so drawing both objects visits it twice.
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* j = edge->joint;
        const b2Vec2 a = factor * j->GetAnchorA();
        switch (j->GetType()) {
            case e_revoluteJoint:
                // The anchor is already scaled, so the cross stays 4 drawing units wide at any
                // factor.
                GR_Draw_Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
                GR_Draw_Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
                break;
            case e_prismaticJoint: GR_Draw_Line(a.x, a.y, origin.x * factor, origin.y * factor); break;
            case e_distanceJoint: {
                // A rope is a distance joint of the library, drawn as nothing.
                const CPhysicsJoint* record = PhysicsJoint_FindByJoint(j);
                // The library type alone cannot tell a rope from a plain distance joint; the
                // record's kind does. Without a record the line is drawn.
                if (record != nullptr && record->kind == JOINT_ROPE) break;
                const b2Vec2 b = factor * j->GetAnchorB();
                GR_Draw_Line(a.x, a.y, b.x, b.y);
                break;
            }
            case e_pulleyJoint: {
                auto* p = static_cast<b2PulleyJoint*>(j);
                // Only this body's side of the pulley is drawn, from its anchor to its ground
                // anchor; the other body's drawing supplies the other side. The line between the
                // ground anchors comes with either.
                const bool isA = j->GetBodyA() == body;
                const b2Vec2 anchor = factor * (isA ? p->GetAnchorA() : p->GetAnchorB());
                const b2Vec2 ground = factor * (isA ? p->GetGroundAnchorA() : p->GetGroundAnchorB());
                GR_Draw_Line(anchor.x, anchor.y, ground.x, ground.y);
                const b2Vec2 ga = factor * p->GetGroundAnchorA(), gb = factor * p->GetGroundAnchorB();
                GR_Draw_Line(ga.x, ga.y, gb.x, gb.y);
                break;
            }
            default: break;
        }
    }
}
