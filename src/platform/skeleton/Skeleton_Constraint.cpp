// Constraints: inverse kinematics over one or two bones, and transform
// constraints (world or local, absolute or relative). IK turns the bones'
// applied rotations, working in the space each bone's local transform sits
// in, so that reflections and scales above it are taken into account.
#include <cmath>

#include "platform/skeleton/Skeleton_Pose.h"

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
    Bend(sk, first, sk.bones[size_t(d.bones[1])], target.worldX, target.worldY, ik.bendDirection, ik.stretch,
         d.uniform, ik.mix);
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
            const float want = d.relative ? s * ((targetScale - 1 + offset) * mix + 1)
                                          : s + (targetScale - s + offset) * mix;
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
