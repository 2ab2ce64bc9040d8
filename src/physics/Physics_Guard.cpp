/*
 * Checks values and shapes against the library's preconditions and substitutes something harmless
 * where they fail. Physics_BuildShapes turns a spec into library shapes, asking
 * Physics_PolygonIsSound or SegmentUsable first and falling back to a unit shape.
 * Physics_MassStaysSound forecasts a body's mass before a fixture is added or changed. Refusals
 * that are replaced go through Physics_GuardReport, while the two predicates only return false and
 * leave reporting to their caller.
 */
#include "physics/Physics_Guard.h"

#include <string>

#include "foundation/Run_CommandLine.h"
#include "gamedata/Options.h"
#include "script/Code_Error.h"

void Physics_GuardReport(const char* check) {
    // Either debug switch is enough; with both off the caller's replacement happens silently.
    if (!Options().debugMode && !CommandLineOption().debug) return;
    // The expression refused and the context text, which stays empty.
    Code_ReportRuntimeError((std::string(check) + " ").c_str(), false);
}

float Physics_FiniteOr(float v, float replacement, const char* check) {
    if (Physics_Simulable(v)) return v;
    Physics_GuardReport(check);
    return replacement;
}

float Physics_NonNegative(float v, const char* check) {
    // NaN and infinity fail the first test, so they end as 0 just like negative values.
    if (Physics_Simulable(v) && v >= 0) return v;
    Physics_GuardReport(check);
    return 0;
}

bool Physics_PolygonIsSound(const b2Vec2* points, int count) {
    // The upper bound also keeps the fixed arrays below from overflowing.
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    // The library's own steps: weld close points, wrap the hull, then check
    // the edges and the area.
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    // Half the slop, squared, because it is compared with squared distances.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count; ++i) {
        // Must precede the comparisons: NaN makes them false and would slip through as a unique
        // point.
        if (!Physics_Simulable(points[i])) return false;
        bool unique = true;
        // Compares with kept points only. With points in a row at 0, 0.6 and 1.2 weld distances,
        // the second merges into the first, but the third is kept.
        for (int j = 0; j < n; ++j)
            if (b2DistanceSquared(points[i], ps[j]) < weld) {
                unique = false;
                break;
            }
        if (unique) ps[n++] = points[i];
    }
    if (n < 3) return false;
    // The rightmost point, the lower y winning a tie, is sure to be a hull corner, so the wrap can
    // start and end there.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        // Rounding could keep the wrap from returning to its start; this stops it before hull
        // overflows.
        if (m >= b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            // The candidate is the current corner itself, which gives no direction to compare, so
            // the next point takes its place.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate and replaces it.
            // For (0,0), (2,0), (2,2) the wrap starts at (2,0); candidate (0,0) against (2,2)
            // gives -2*2 - 0*0 = -4, so (2,2) is the next corner.
            if (c < 0.0f) ie = j;
            // Among points in line the farthest wins, so points in the middle of a side don't
            // become corners.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;
    b2Vec2 v[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i) v[i] = ps[hull[i]];
    for (int i = 0; i < m; ++i) {
        const b2Vec2 edge = v[i + 1 < m ? i + 1 : 0] - v[i];
        if (edge.LengthSquared() <= b2_epsilon * b2_epsilon) return false;
    }
    // Sums a fan of triangles from the first corner; the hull runs counter-clockwise, so a proper
    // one gives a positive area.
    float area = 0;
    const b2Vec2 s = v[0];
    for (int i = 0; i < m; ++i) {
        const b2Vec2 e1 = v[i] - s;
        const b2Vec2 e2 = (i + 1 < m ? v[i + 1] : v[0]) - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area > b2_epsilon;
}

namespace {

std::unique_ptr<b2Shape> UnitBox() {
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(0.5f, 0.5f);
    return box;
}

bool SegmentUsable(const b2Vec2& a, const b2Vec2& b) {
    // Finiteness is tested first, then a length strictly above the slop, compared as squares.
    return Physics_Simulable(a) && Physics_Simulable(b) && b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop;
}

}  // namespace

std::vector<std::unique_ptr<b2Shape>> Physics_BuildShapes(const SPhysicsShapeSpec& spec) {
    std::vector<std::unique_ptr<b2Shape>> shapes;
    switch (spec.kind) {
        case EPhysicsShape::None: break;
        case EPhysicsShape::Circle: {
            auto circle = std::make_unique<b2CircleShape>();
            circle->m_radius = spec.radius;
            // A refused circle stays a circle, one metre across, unlike the other kinds, which
            // fall back to the unit box.
            if (!(Physics_Simulable(spec.radius) && spec.radius > 0)) {
                Physics_GuardReport("circle radius > 0");
                circle->m_radius = 0.5f;
            }
            shapes.push_back(std::move(circle));
            break;
        }
        case EPhysicsShape::Box: {
            const float hx = spec.halfWidth, hy = spec.halfHeight;
            // Positive half extents alone aren't enough: 0.0001 by 0.0001 has an area of
            // 0.00000004, below the library's epsilon.
            if (Physics_Simulable(hx) && Physics_Simulable(hy) && hx > 0 && hy > 0 && 4.0f * hx * hy > b2_epsilon) {
                auto box = std::make_unique<b2PolygonShape>();
                box->SetAsBox(hx, hy);
                shapes.push_back(std::move(box));
            } else {
                Physics_GuardReport("box half extents > 0");
                shapes.push_back(UnitBox());
            }
            break;
        }
        case EPhysicsShape::Edge:
            if (spec.points.size() == 2 && SegmentUsable(spec.points[0], spec.points[1])) {
                auto edge = std::make_unique<b2EdgeShape>();
                edge->SetTwoSided(spec.points[0], spec.points[1]);
                shapes.push_back(std::move(edge));
            } else {
                Physics_GuardReport("edge length > b2_linearSlop");
                shapes.push_back(UnitBox());
            }
            break;
        case EPhysicsShape::Polygon: {
            const int count = int(std::min<size_t>(spec.points.size(), b2_maxPolygonVertices));
            if (Physics_PolygonIsSound(spec.points.data(), count)) {
                auto polygon = std::make_unique<b2PolygonShape>();
                polygon->Set(spec.points.data(), count);
                shapes.push_back(std::move(polygon));
            } else {
                Physics_GuardReport("polygon of 3 or more distinct points with an area");
                shapes.push_back(UnitBox());
            }
            break;
        }
        case EPhysicsShape::Chain: {
            const size_t n = spec.points.size();
            // Four points give four segments as a loop and three when open. A loop of two points
            // counts as open, since closing it would lay a second edge over the first.
            const size_t segments = spec.loop && n >= 3 ? n : (n >= 2 ? n - 1 : 0);
            for (size_t i = 0; i < segments; ++i) {
                const b2Vec2& a = spec.points[i];
                const b2Vec2& b = spec.points[(i + 1) % n];
                // A short segment is skipped, not bridged; its neighbours keep their own end
                // points.
                if (!SegmentUsable(a, b)) continue;
                auto edge = std::make_unique<b2EdgeShape>();
                edge->SetTwoSided(a, b);
                shapes.push_back(std::move(edge));
            }
            if (shapes.empty()) {
                Physics_GuardReport("chain of 2 or more distinct points");
                shapes.push_back(UnitBox());
            }
            break;
        }
    }
    return shapes;
}

bool Physics_MassStaysSound(const b2Body* body, const b2Shape* extraShape, float extraDensity, const b2Fixture* changed,
                            float changedDensity, int fixedRotation) {
    // The library's mass sum, in its order: the new fixture first (it is
    // put at the head of the list), then the body's fixtures.
    float mass = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    auto add = [&](const b2Shape* shape, float density) {
        // Shapes without density add no mass, so they can't shift the centre or the inertia.
        if (density == 0.0f) return;
        b2MassData data;
        shape->ComputeMass(&data, density);
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
    };
    if (extraShape != nullptr) add(extraShape, extraDensity);
    if (body != nullptr)
        for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
            add(f->GetShape(), f == changed ? changedDensity : f->GetDensity());
    // Checked before the division, so an overflowed or NaN sum doesn't reach the centre.
    if (!Physics_Simulable(mass) || !Physics_Simulable(inertia)) return false;
    if (mass > 0.0f) centre *= 1.0f / mass;
    // With rotation fixed the inertia isn't used, so its sign doesn't matter.
    const bool fixed = fixedRotation >= 0 ? fixedRotation != 0 : body != nullptr && body->IsFixedRotation();
    if (inertia > 0.0f && !fixed) {
        // The sum is about the body's origin and is moved to the centre of mass here. Mass 2 with
        // its centre 3 metres out and inertia 18.5 leaves 18.5 - 2*9 = 0.5. Small shapes far from
        // the origin can lose this remainder to rounding and end at 0 or below.
        inertia -= mass * b2Dot(centre, centre);
        return inertia > 0.0f;
    }
    return true;
}
