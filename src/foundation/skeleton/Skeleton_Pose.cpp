// Posing: setup pose, skins, world transforms of the bones and the world
// vertices of attachments.
#include "foundation/skeleton/Skeleton_Pose.h"

#include <cmath>

namespace {

// Turns a skeleton's local bone values into world transforms, and those into the world points of
// attachments. The setup-pose calls fill the local values; UpdateWorldTransform copies them to the
// applied values, builds the matrices parents first and then runs the constraints.
// Sk_WorldVertices and CSkBounds::Update read those matrices, so they must come after it, and the
// hit tests see only the polygons stored by the last bounds update. Slots find their attachments
// through the current skin, with the default skin behind it.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

bool s_yDown = false;

}  // namespace

void Sk_SetYDown(bool yDown) { s_yDown = yDown; }

// Subtracts the nearest whole number of turns: 270 / 360 rounds to 1 and gives -90. Halves round
// away from zero, so exactly 180 becomes -180 and -180 becomes 180.
float Sk_WrapDegrees(float d) { return d - 360.0f * std::round(d / 360.0f); }

// The angle of the bone's world x axis, the matrix column (a, c). The scales below are column
// lengths, so they are never negative and don't show a mirrored bone.
float SSkBone::WorldRotation() const { return std::atan2(c, a) * kRadDeg; }
float SSkBone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float SSkBone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// Keeps a reference to the data and pointers into its arrays, so the data must outlive the
// skeleton and those arrays must not be reallocated. Slots get their setup colours but no
// attachment yet; that takes SetSlotsToSetupPose or SetSkin.
CSkSkeleton::CSkSkeleton(const CSkData& d) : data(d) {
    bones.resize(d.bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &d.bones[i];
        bones[i].parent = d.bones[i].parent;
    }
    slots.resize(d.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) slots[i].data = &d.slots[i];
    ik.resize(d.ik.size());
    for (size_t i = 0; i < ik.size(); ++i) ik[i].data = &d.ik[i];
    transforms.resize(d.transforms.size());
    for (size_t i = 0; i < transforms.size(); ++i) transforms[i].data = &d.transforms[i];
    paths.resize(d.paths.size());
    for (size_t i = 0; i < paths.size(); ++i) paths[i].data = &d.paths[i];
    SetBonesToSetupPose();
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) drawOrder[i] = int(i);
    for (SSkSlot& s : slots) s.colour = s.data->colour, s.dark = s.data->dark;
}

// Resets only local values and constraint mixes. The applied values and world matrices stay as
// they were until the next UpdateWorldTransform.
void CSkSkeleton::SetBonesToSetupPose() {
    for (SSkBone& b : bones) {
        const SSkBoneData& d = *b.data;
        b.x = d.x, b.y = d.y, b.rotation = d.rotation, b.scaleX = d.scaleX, b.scaleY = d.scaleY;
        b.shearX = d.shearX, b.shearY = d.shearY;
    }
    for (SSkIk& c : ik) {
        c.mix = c.data->mix, c.bendDirection = c.data->bendDirection;
        c.compress = c.data->compress, c.stretch = c.data->stretch;
    }
    for (SSkTransform& c : transforms) {
        const SSkTransformData& d = *c.data;
        c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
        c.mixScaleX = d.mixScaleX, c.mixScaleY = d.mixScaleY, c.mixShearY = d.mixShearY;
    }
    for (SSkPath& c : paths) {
        const SSkPathData& d = *c.data;
        c.position = d.position, c.spacing = d.spacing, c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
    }
}

void CSkSkeleton::SetSlotsToSetupPose() {
    for (size_t i = 0; i < slots.size(); ++i) {
        SSkSlot& s = slots[i];
        s.colour = s.data->colour;
        s.dark = s.data->dark;
        s.deform.clear();
        s.deformOf = nullptr;
        // Looked up through the current skin, so a skin should be chosen before this call for its
        // attachments to appear.
        s.attachment = s.data->hasAttachment ? GetAttachment(int(i), s.data->attachment) : nullptr;
        drawOrder[i] = int(i);
    }
}

const SSkAttachment* CSkSkeleton::GetAttachment(int slot, const std::string& name) const {
    if (skin != nullptr)
        if (const SSkAttachment* a = skin->Find(slot, name)) return a;
    const SSkSkin* def = data.DefaultSkin();
    return def != nullptr ? def->Find(slot, name) : nullptr;
}

// With an old skin, only slots showing that skin's own attachment change; one that came from the
// default skin stays. Where the new skin lacks the name, the slot keeps what it shows. Null
// changes later lookups but leaves the slots alone.
void CSkSkeleton::SetSkin(const SSkSkin* newSkin) {
    if (newSkin != nullptr) {
        for (size_t i = 0; i < slots.size(); ++i) {
            SSkSlot& s = slots[i];
            if (skin != nullptr) {
                if (s.attachment == nullptr) continue;
                const std::string& name = s.attachment->name;
                // Compares pointers, not names, since another skin may hold a different attachment
                // under the same name.
                if (skin->Find(int(i), name) != s.attachment) continue;
                if (const SSkAttachment* a = newSkin->Find(int(i), name)) s.attachment = a;
            } else if (s.data->hasAttachment) {
                if (const SSkAttachment* a = newSkin->Find(int(i), s.data->attachment)) s.attachment = a;
            }
        }
    }
    skin = newSkin;
}

bool CSkSkeleton::SetSkinByName(std::string_view name) {
    const int i = data.FindSkin(name);
    if (i < 0) return false;
    SetSkin(data.skins[size_t(i)].get());
    return true;
}

void CSkSkeleton::ParentLinear(const SSkBone& b, float m[4]) const {
    if (b.parent >= 0 && b.data->inherit != ESkInherit::OnlyTranslation) {
        const SSkBone& p = bones[size_t(b.parent)];
        m[0] = p.a, m[1] = p.b, m[2] = p.c, m[3] = p.d;
        return;
    }
    // The two vertical flips cancel out: flipY together with y-down gives +1, either one alone
    // gives -1.
    m[0] = flipX ? -1.0f : 1.0f, m[1] = 0, m[2] = 0, m[3] = (flipY != s_yDown) ? -1.0f : 1.0f;
}

// Reads the parent's finished world matrix, so the parent must be updated first. The columns of
// the local matrix are the scaled x and y axes: rotation 90 with unit scale and no shear gives x
// axis (0, 1) and y axis (-1, 0).
void CSkSkeleton::UpdateBone(SSkBone& b) {
    const float rx = (b.arotation + b.ashearX) * kDegRad, ry = (b.arotation + 90 + b.ashearY) * kDegRad;
    const float la = std::cos(rx) * b.ascaleX, lb = std::cos(ry) * b.ascaleY;
    const float lc = std::sin(rx) * b.ascaleX, ld = std::sin(ry) * b.ascaleY;
    float m[4];
    ParentLinear(b, m);
    if (b.parent < 0) {
        b.worldX = m[0] * b.ax + x;
        b.worldY = m[3] * b.ay + y;
    } else {
        const SSkBone& p = bones[size_t(b.parent)];
        // The position goes through the parent's full matrix even for a bone that inherits only
        // translation; ParentLinear changes just its axes.
        b.worldX = p.a * b.ax + p.b * b.ay + p.worldX;
        b.worldY = p.c * b.ax + p.d * b.ay + p.worldY;
    }
    b.a = m[0] * la + m[1] * lc;
    b.b = m[0] * lb + m[1] * ld;
    b.c = m[2] * la + m[3] * lc;
    b.d = m[2] * lb + m[3] * ld;
}

void CSkSkeleton::UpdateWorldTransform() {
    for (SSkBone& b : bones) {
        b.ax = b.x, b.ay = b.y, b.arotation = b.rotation, b.ascaleX = b.scaleX, b.ascaleY = b.scaleY;
        b.ashearX = b.shearX, b.ashearY = b.shearY;
        UpdateBone(b);
    }
    if (data.constraintOrder.empty()) return;
    std::vector<uint8_t> moved(bones.size());
    for (const SSkConstraintRef& c : data.constraintOrder) {
        // Cleared for each constraint, so that only bones below those moved by this one are
        // recomputed.
        std::fill(moved.begin(), moved.end(), 0);
        if (c.kind == ESkConstraint::Ik)
            Sk_ApplyIk(*this, ik[size_t(c.index)], moved);
        else if (c.kind == ESkConstraint::Transform)
            Sk_ApplyTransform(*this, transforms[size_t(c.index)], moved);
        else
            Sk_ApplyPath(*this, paths[size_t(c.index)], moved);
        // The bones below a moved bone follow it (parents come first).
        for (size_t i = 0; i < bones.size(); ++i) {
            const int p = bones[i].parent;
            // Bones the constraint posed itself are skipped, or their result would be overwritten.
            // Marking each follower carries the move down in one pass: in a chain 0-1-2-3 with 1
            // moved, 2 is rebuilt and marked, then 3 follows. This relies on parents coming before
            // children.
            if (moved[i] == 0 && p >= 0 && moved[size_t(p)] != 0) {
                UpdateBone(bones[i]);
                moved[i] = 1;
            }
        }
    }
}

int Sk_WorldVertices(const CSkSkeleton& skeleton, const SSkSlot& slot, const SSkAttachment& a,
                     std::vector<float>& out) {
    const SSkBone& bone = skeleton.bones[size_t(slot.data->bone)];
    if (a.type == ESkAttachmentType::Region) {
        out.resize(8);
        for (int i = 0; i < 8; i += 2) {
            const float ox = a.offset[i], oy = a.offset[i + 1];
            out[size_t(i)] = bone.a * ox + bone.b * oy + bone.worldX;
            out[size_t(i) + 1] = bone.c * ox + bone.d * oy + bone.worldY;
        }
        return 4;
    }
    if (a.type != ESkAttachmentType::Mesh && a.type != ESkAttachmentType::BoundingBox &&
        a.type != ESkAttachmentType::Clipping && a.type != ESkAttachmentType::Path) {
        // Other attachment types have no vertices to place, so the caller gets an empty list.
        out.clear();
        return 0;
    }
    out.resize(size_t(a.vertexCount) * 2);
    // Deform offsets, one x,y pair per vertex (or per weight), when the
    // slot's keys are for this attachment.
    const float* deform =
        a.deformOf != nullptr && slot.deformOf == a.deformOf && slot.deform.size() == size_t(a.DeformLength())
            ? slot.deform.data()
            : nullptr;
    if (!a.weighted) {
        for (size_t i = 0; i + 1 < a.vertices.size() && i + 1 < out.size(); i += 2) {
            float vx = a.vertices[i], vy = a.vertices[i + 1];
            // Offsets are added before the bone transform, so they are in the bone's space and
            // turn with it.
            if (deform != nullptr) vx += deform[i], vy += deform[i + 1];
            out[i] = bone.a * vx + bone.b * vy + bone.worldX;
            out[i + 1] = bone.c * vx + bone.d * vy + bone.worldY;
        }
        return a.vertexCount;
    }
    // For each vertex, bones holds a count and then that many bone indices, while vertices holds
    // x, y, weight for each influence, in that bone's own space. A vertex on bones 3 and 5 reads
    // 2, 3, 5 and six floats. Both cursors run on across vertices, so every influence must advance
    // them.
    size_t b = 0, v = 0;
    for (int i = 0; i < a.vertexCount; ++i) {
        const int n = a.bones[b++];
        float wx = 0, wy = 0;
        for (int k = 0; k < n; ++k, ++b, v += 3) {
            const SSkBone& w = skeleton.bones[size_t(a.bones[b])];
            float vx = a.vertices[v], vy = a.vertices[v + 1];
            const float weight = a.vertices[v + 2];
            // Steps of three floats map to steps of two offsets: v = 6, the third influence, reads
            // deform[4] and deform[5].
            if (deform != nullptr) vx += deform[v / 3 * 2], vy += deform[v / 3 * 2 + 1];
            wx += (w.a * vx + w.b * vy + w.worldX) * weight;
            wy += (w.c * vx + w.d * vy + w.worldY) * weight;
        }
        out[size_t(i) * 2] = wx;
        out[size_t(i) * 2 + 1] = wy;
    }
    return a.vertexCount;
}

// ---------------------------------------------------------------- bounds

void CSkBounds::Update(const CSkSkeleton& skeleton) {
    polygons.clear();
    // Inverted limits, so the first vertex sets all four sides.
    minX = minY = 1e30f;
    maxX = maxY = -1e30f;
    std::vector<float> vertices;
    for (const SSkSlot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->type != ESkAttachmentType::BoundingBox) continue;
        if (Sk_WorldVertices(skeleton, slot, *slot.attachment, vertices) < 1) continue;
        for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
            minX = std::fmin(minX, vertices[i]), maxX = std::fmax(maxX, vertices[i]);
            minY = std::fmin(minY, vertices[i + 1]), maxY = std::fmax(maxY, vertices[i + 1]);
        }
        polygons.push_back(vertices);
    }
    // Without polygons the inverted limits would remain, so the box collapses to zero.
    if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

// Even-odd test counting the edges crossed to the left of the point. For a square from (0, 0) to
// (4, 4) and point (2, 2), only the edge at x = 0 counts, so it is inside. An edge needs one end
// strictly below y and the other at or above it: a shared corner isn't counted twice, and
// horizontal edges never reach the division.
bool CSkBounds::PolygonContains(const std::vector<float>& p, float x, float y) {
    const size_t n = p.size();
    if (n < 6) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) {
        const float yi = p[i + 1], yj = p[j + 1];
        if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
            const float xi = p[i], xj = p[j];
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
        }
    }
    return inside;
}

// Tests the outline only, so a segment lying wholly inside without touching an edge gives false.
bool CSkBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
    const size_t n = p.size();
    if (n < 4) return false;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) {
        const double ax = p[j], ay = p[j + 1], bx = p[i], by = p[i + 1];
        const double ex = bx - ax, ey = by - ay;
        const double den = dx * ey - dy * ex;
        const double fx = ax - x1, fy = ay - y1;
        if (den == 0) {
            // Parallel: they meet only when collinear and overlapping.
            if (fx * dy - fy * dx != 0) continue;
            const double len = dx * dx + dy * dy;
            // A segment of no length hits only where it equals an edge's start corner.
            if (len == 0) {
                if (fx == 0 && fy == 0) return true;
                continue;
            }
            // The edge's ends as fractions along the segment. For a segment from x = 0 to 10 and
            // an edge from 12 to 8 they are 1.2 and 0.8, which overlaps 0..1.
            const double t0 = (fx * dx + fy * dy) / len, t1 = ((bx - x1) * dx + (by - y1) * dy) / len;
            if (std::fmax(t0, t1) >= 0 && std::fmin(t0, t1) <= 1) return true;
            continue;
        }
        // Solves for the crossing as a fraction of each line. Segment (0, 0)-(4, 0) and edge (2,
        // -1)-(2, 1) give den = 8 and t = u = 0.5, a hit. Touching ends count too.
        const double t = (fx * ey - fy * ex) / den;  // along the segment
        const double u = (fx * dy - fy * dx) / den;  // along the edge
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    return false;
}

bool CSkBounds::ContainsPoint(float x, float y) const {
    if (polygons.empty() || x < minX || x > maxX || y < minY || y > maxY) return false;
    for (const std::vector<float>& p : polygons)
        if (PolygonContains(p, x, y)) return true;
    return false;
}

bool CSkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    if (polygons.empty()) return false;
    // Rejects only when both ends lie beyond the same side; a diagonal passing a corner of the box
    // still goes to the exact test.
    if ((x1 < minX && x2 < minX) || (x1 > maxX && x2 > maxX) || (y1 < minY && y2 < minY) || (y1 > maxY && y2 > maxY))
        return false;
    for (const std::vector<float>& p : polygons)
        if (PolygonIntersectsSegment(p, x1, y1, x2, y2)) return true;
    return false;
}
