// Constraints: inverse kinematics over one or two bones, transform
// constraints (world or local, absolute or relative) and path constraints.
// IK turns the bones' applied rotations, working in the space each bone's
// local transform sits in, so that reflections and scales above it are
// taken into account; the others move world transforms.
#include <algorithm>
#include <cmath>

#include "foundation/skeleton/Skeleton_Pose.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;

float WrapRadians(float r) { return r - 2 * kPi * std::round(r / (2 * kPi)); }

// A world offset from a bone's origin taken into the space its local
// transform sits in; false when that space has no inverse.
bool IntoParentSpace(const CSkSkeleton& sk, const SSkBone& b, float wx, float wy, float& x, float& y) {
    float m[4];
    sk.ParentLinear(b, m);
    const float det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 1e-12f)) return false;
    x = (m[3] * wx - m[1] * wy) / det;
    y = (m[0] * wy - m[2] * wx) / det;
    return true;
}

// A bone's local linear map with rotation 0: turning the bone by r turns
// every vector it maps by r.
void Unturned(const SSkBone& b, float m[4]) {
    const float shx = b.ashearX * kDegRad, shy = b.ashearY * kDegRad;
    m[0] = std::cos(shx) * b.ascaleX, m[1] = -std::sin(shy) * b.ascaleY;
    m[2] = std::sin(shx) * b.ascaleX, m[3] = std::cos(shy) * b.ascaleY;
}

// One bone turned so that its x axis points at (tx, ty); with compress or
// stretch its x scale makes its length reach the target.
void PointAt(CSkSkeleton& sk, SSkBone& b, float tx, float ty, bool compress, bool stretch, bool uniform, float mix) {
    float dx, dy;
    if (!IntoParentSpace(sk, b, tx - b.worldX, ty - b.worldY, dx, dy)) return;
    if (dx == 0 && dy == 0) return;
    float rotation = std::atan2(dy, dx) * kRadDeg - b.ashearX;
    if (b.ascaleX < 0) rotation += 180;
    b.arotation += Sk_WrapDegrees(rotation - b.arotation) * mix;
    const float length = b.data->length * std::fabs(b.ascaleX), distance = std::hypot(dx, dy);
    if ((compress || stretch) && length > 1e-4f &&
        ((compress && distance < length) || (stretch && distance > length))) {
        const float s = (distance / length - 1) * mix + 1;
        b.ascaleX *= s;
        if (uniform) b.ascaleY *= s;
    }
    sk.UpdateBone(b);
}

// A parent and its child bent so that the child's tip reaches (tx, ty): the
// triangle of the two lengths and the distance gives the parent's turn
// (bend 1: the child turns counter-clockwise from the parent), then the
// child points at the target.
void Bend(CSkSkeleton& sk, SSkBone& parent, SSkBone& child, float tx, float ty, int bend, bool stretch, bool uniform,
          float mix) {
    float px, py;
    if (child.data->inherit != ESkInherit::Normal ||
        !IntoParentSpace(sk, parent, tx - parent.worldX, ty - parent.worldY, px, py)) {
        PointAt(sk, parent, tx, ty, false, false, false, mix);
        sk.UpdateBone(child);
        PointAt(sk, child, tx, ty, false, false, false, mix);
        return;
    }
    float m[4];
    float cx = 0, cy = 0, l1 = 0, l2 = 0;
    auto measure = [&]() {
        Unturned(parent, m);
        // The child's origin and its tip from the parent's origin, in the
        // parent's parent space, with the parent unturned.
        cx = m[0] * child.ax + m[1] * child.ay, cy = m[2] * child.ax + m[3] * child.ay;
        l1 = std::hypot(cx, cy);
        const float r = (child.arotation + child.ashearX) * kDegRad;
        const float vx = std::cos(r) * child.ascaleX * child.data->length;
        const float vy = std::sin(r) * child.ascaleX * child.data->length;
        l2 = std::hypot(m[0] * vx + m[1] * vy, m[2] * vx + m[3] * vy);
    };
    measure();
    if (l1 < 1e-4f) {
        PointAt(sk, parent, tx, ty, false, false, false, mix);
        sk.UpdateBone(child);
        PointAt(sk, child, tx, ty, false, false, false, mix);
        return;
    }
    const float d = std::hypot(px, py);
    if (stretch && d > l1 + l2) {
        const float s = (d / (l1 + l2) - 1) * mix + 1;
        parent.ascaleX *= s;
        if (uniform) parent.ascaleY *= s;
        measure();
    }
    float cosAngle = d > 1e-4f ? (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d) : 1.0f;
    cosAngle = std::fmax(-1.0f, std::fmin(1.0f, cosAngle));
    const float elbow = std::atan2(py, px) - float(bend) * std::acos(cosAngle);
    const float rotation = (elbow - std::atan2(cy, cx)) * kRadDeg;
    parent.arotation += Sk_WrapDegrees(rotation - parent.arotation) * mix;
    sk.UpdateBone(parent);
    sk.UpdateBone(child);
    PointAt(sk, child, tx, ty, false, false, false, mix);
}

}  // namespace

void Sk_ApplyIk(CSkSkeleton& sk, const SSkIk& ik, std::vector<uint8_t>& moved) {
    if (ik.mix == 0) return;
    const SSkIkData& d = *ik.data;
    const SSkBone& target = sk.bones[size_t(d.target)];
    SSkBone& first = sk.bones[size_t(d.bones[0])];
    moved[size_t(d.bones[0])] = 1;
    if (d.bones.size() == 1) {
        PointAt(sk, first, target.worldX, target.worldY, ik.compress, ik.stretch, d.uniform, ik.mix);
        return;
    }
    moved[size_t(d.bones[1])] = 1;
    Bend(sk, first, sk.bones[size_t(d.bones[1])], target.worldX, target.worldY, ik.bendDirection, ik.stretch, d.uniform,
         ik.mix);
}

void Sk_ApplyTransform(CSkSkeleton& sk, const SSkTransform& t, std::vector<uint8_t>& moved) {
    const SSkTransformData& d = *t.data;
    const SSkBone& target = sk.bones[size_t(d.target)];
    for (int index : d.bones) {
        SSkBone& b = sk.bones[size_t(index)];
        moved[size_t(index)] = 1;
        if (d.local) {
            // Local values towards (or, relative, added to) the target's.
            if (d.relative) {
                b.arotation += (target.arotation + d.offsetRotation) * t.mixRotate;
                b.ax += (target.ax + d.offsetX) * t.mixX;
                b.ay += (target.ay + d.offsetY) * t.mixY;
                b.ascaleX *= (target.ascaleX - 1 + d.offsetScaleX) * t.mixScaleX + 1;
                b.ascaleY *= (target.ascaleY - 1 + d.offsetScaleY) * t.mixScaleY + 1;
                b.ashearY += (target.ashearY + d.offsetShearY) * t.mixShearY;
            } else {
                b.arotation += Sk_WrapDegrees(target.arotation + d.offsetRotation - b.arotation) * t.mixRotate;
                b.ax += (target.ax + d.offsetX - b.ax) * t.mixX;
                b.ay += (target.ay + d.offsetY - b.ay) * t.mixY;
                b.ascaleX += (target.ascaleX + d.offsetScaleX - b.ascaleX) * t.mixScaleX;
                b.ascaleY += (target.ascaleY + d.offsetScaleY - b.ascaleY) * t.mixScaleY;
                b.ashearY += Sk_WrapDegrees(target.ashearY + d.offsetShearY - b.ashearY) * t.mixShearY;
            }
            sk.UpdateBone(b);
            continue;
        }
        // World space: the bone's world transform itself. A reflected target
        // turns its offsets the other way.
        const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
        const float reflect = ta * td - tb * tc < 0 ? -1.0f : 1.0f;
        const float offsetRotation = d.offsetRotation * kDegRad * reflect;
        const float offsetShearY = d.offsetShearY * kDegRad * reflect;
        if (t.mixRotate != 0) {
            float r = std::atan2(tc, ta) + offsetRotation;
            if (!d.relative) r -= std::atan2(b.c, b.a);
            r = WrapRadians(r) * t.mixRotate;
            const float cs = std::cos(r), sn = std::sin(r);
            const float a = b.a, bb = b.b, c = b.c, dd = b.d;
            b.a = cs * a - sn * c, b.b = cs * bb - sn * dd;
            b.c = sn * a + cs * c, b.d = sn * bb + cs * dd;
        }
        if (t.mixX != 0 || t.mixY != 0) {
            const float x = ta * d.offsetX + tb * d.offsetY + target.worldX;
            const float y = tc * d.offsetX + td * d.offsetY + target.worldY;
            if (d.relative) {
                b.worldX += x * t.mixX, b.worldY += y * t.mixY;
            } else {
                b.worldX += (x - b.worldX) * t.mixX, b.worldY += (y - b.worldY) * t.mixY;
            }
        }
        auto scale = [&](float& u, float& v, float targetScale, float offset, float mix) {
            const float s = std::hypot(u, v);
            if (mix == 0 || s < 1e-5f) return;
            const float want =
                d.relative ? s * ((targetScale - 1 + offset) * mix + 1) : s + (targetScale - s + offset) * mix;
            u *= want / s, v *= want / s;
        };
        scale(b.a, b.c, std::hypot(ta, tc), d.offsetScaleX, t.mixScaleX);
        scale(b.b, b.d, std::hypot(tb, td), d.offsetScaleY, t.mixScaleY);
        if (t.mixShearY != 0) {
            // The y axis's angle from the x axis: 90 degrees without shear.
            const float bx = std::atan2(b.c, b.a), by = std::atan2(b.d, b.b);
            const float targetShear = std::atan2(td, tb) - std::atan2(tc, ta);
            float r = d.relative ? WrapRadians(targetShear - kPi / 2 + offsetShearY)
                                 : WrapRadians(targetShear - (by - bx) + offsetShearY);
            r = by + r * t.mixShearY;
            const float length = std::hypot(b.b, b.d);
            b.b = std::cos(r) * length, b.d = std::sin(r) * length;
        }
    }
}

// ---------------------------------------------------------------- paths

namespace {

// A path attachment's curve as a polyline of samples with the distance of
// each along it.
struct SPathSamples {
    std::vector<float> x, y, at;
    bool closed = false;
    float Length() const { return at.back(); }
};

// World vertices: per knot the handle before it, the knot and the handle
// after it. Each curve runs knot, its after-handle, the next knot's
// before-handle, the next knot; a closed path also joins the last knot to
// the first.
void SamplePath(const std::vector<float>& w, bool closed, SPathSamples& out) {
    constexpr int kSteps = 32;
    const size_t knots = w.size() / 6;
    const size_t curves = closed ? knots : knots - 1;
    out.closed = closed;
    out.x.assign(1, w[2]), out.y.assign(1, w[3]), out.at.assign(1, 0.0f);
    for (size_t k = 0; k < curves; ++k) {
        const size_t n = (k + 1) % knots;
        const float* p0 = &w[(3 * k + 1) * 2];
        const float* p1 = &w[(3 * k + 2) * 2];
        const float* p2 = &w[(3 * n) * 2];
        const float* p3 = &w[(3 * n + 1) * 2];
        for (int step = 1; step <= kSteps; ++step) {
            const float t = float(step) / kSteps, u = 1 - t;
            const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
            const float x = b0 * p0[0] + b1 * p1[0] + b2 * p2[0] + b3 * p3[0];
            const float y = b0 * p0[1] + b1 * p1[1] + b2 * p2[1] + b3 * p3[1];
            out.at.push_back(out.at.back() + std::hypot(x - out.x.back(), y - out.y.back()));
            out.x.push_back(x), out.y.push_back(y);
        }
    }
}

// The point and the direction (radians) at a distance along the path:
// wrapped around a closed path; an open path goes on straight past its ends.
void PathPoint(const SPathSamples& s, float d, float& x, float& y, float& angle) {
    const float length = s.Length();
    if (s.closed) {
        d = std::fmod(d, length);
        if (d < 0) d += length;
    }
    const size_t n = s.at.size();
    size_t i = size_t(std::upper_bound(s.at.begin(), s.at.end(), d) - s.at.begin());
    i = std::min(std::max(i, size_t(1)), n - 1);
    // The direction of the nearest segment that has a length.
    size_t j = i;
    while (j + 1 < n && !(s.at[j] > s.at[j - 1])) ++j;
    while (j > 1 && !(s.at[j] > s.at[j - 1])) --j;
    angle = std::atan2(s.y[j] - s.y[j - 1], s.x[j] - s.x[j - 1]);
    if (d <= 0 || d >= length) {
        const bool before = d <= 0;
        const float past = before ? d : d - length;
        x = (before ? s.x.front() : s.x.back()) + std::cos(angle) * past;
        y = (before ? s.y.front() : s.y.back()) + std::sin(angle) * past;
        return;
    }
    const float span = s.at[i] - s.at[i - 1];
    const float f = span > 0 ? (d - s.at[i - 1]) / span : 0;
    x = s.x[i - 1] + (s.x[i] - s.x[i - 1]) * f;
    y = s.y[i - 1] + (s.y[i] - s.y[i - 1]) * f;
}

}  // namespace

void Sk_ApplyPath(CSkSkeleton& sk, const SSkPath& c, std::vector<uint8_t>& moved) {
    const SSkPathData& d = *c.data;
    if (c.mixRotate == 0 && c.mixX == 0 && c.mixY == 0) return;
    const SSkSlot& slot = sk.slots[size_t(d.target)];
    const SSkAttachment* a = slot.attachment;
    if (a == nullptr || a->type != ESkAttachmentType::Path || a->vertexCount < 6 || a->vertexCount % 3 != 0) return;
    std::vector<float> world;
    Sk_WorldVertices(sk, slot, *a, world);
    SPathSamples s;
    SamplePath(world, a->closed, s);
    const float length = s.Length();
    if (!(length > 1e-6f) || !std::isfinite(length)) return;
    // Where each bone starts along the path, and where the last one ends.
    const size_t m = d.bones.size();
    std::vector<float> at(m + 1), px(m + 1), py(m + 1), angle(m + 1);
    at[0] = d.positionMode == ESkPositionMode::Percent ? c.position * length : c.position;
    for (size_t i = 0; i < m; ++i) {
        const SSkBone& b = sk.bones[size_t(d.bones[i])];
        float gap = c.spacing;
        if (d.spacingMode == ESkSpacingMode::Percent)
            gap = c.spacing * length;
        else if (d.spacingMode == ESkSpacingMode::Length)
            gap = c.spacing + b.data->length * b.WorldScaleX();
        at[i + 1] = at[i] + gap;
    }
    for (size_t i = 0; i <= m; ++i) PathPoint(s, at[i], px[i], py[i], angle[i]);
    const float offset = d.offsetRotation * kDegRad;
    for (size_t i = 0; i < m; ++i) {
        SSkBone& b = sk.bones[size_t(d.bones[i])];
        moved[size_t(d.bones[i])] = 1;
        b.worldX += (px[i] - b.worldX) * c.mixX;
        b.worldY += (py[i] - b.worldY) * c.mixY;
        if (c.mixRotate == 0) continue;
        float want = angle[i];
        if (d.rotateMode != ESkRotateMode::Tangent) {
            // Towards where the next bone starts.
            const float dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
            if (dx != 0 || dy != 0) want = std::atan2(dy, dx);
            const float boneLength = b.data->length * std::hypot(b.a, b.c);
            if (d.rotateMode == ESkRotateMode::ChainScale && boneLength > 1e-5f) {
                const float scale = (std::hypot(dx, dy) / boneLength - 1) * c.mixRotate + 1;
                b.a *= scale, b.c *= scale;
            }
        }
        const float r = WrapRadians(want + offset - std::atan2(b.c, b.a)) * c.mixRotate;
        const float cs = std::cos(r), sn = std::sin(r);
        const float a0 = b.a, b0 = b.b, c0 = b.c, d0 = b.d;
        b.a = cs * a0 - sn * c0, b.b = cs * b0 - sn * d0;
        b.c = sn * a0 + cs * c0, b.d = sn * b0 + cs * d0;
    }
}
