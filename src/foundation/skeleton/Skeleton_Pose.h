// A posed skeleton over shared skeleton data: bones with their local and
// world transforms, slots with their colour and attachment, the draw order
// and the skin; the world vertices of attachments; an animation state with
// tracks and mixing; and the bounding polygons with their hit tests.
#pragma once

#include <memory>
#include <utility>

#include "foundation/skeleton/Skeleton_Data.h"

// While on, the skeleton's y axis points down the screen (the root's world
// transform is flipped vertically). Process-wide, like the posing it steers.
void Sk_SetYDown(bool yDown);

// An angle in degrees brought into -180..180.
float Sk_WrapDegrees(float degrees);

struct SSkBone {
    const SSkBoneData* data = nullptr;
    int parent = -1;
    // Local values.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // Applied values: the local values as the constraints left them, which
    // the world transform is made from (set anew by every world update).
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World transform: world = (a b; c d) * local + (worldX, worldY).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    float WorldRotation() const;  // degrees
    float WorldScaleX() const;
    float WorldScaleY() const;
};

struct SSkSlot {
    const SSkSlotData* data = nullptr;
    SSkColour colour;
    SSkColour dark{0, 0, 0, 1};
    const SSkAttachment* attachment = nullptr;
    // Offsets a deform key put on the vertices of `deformOf` (see
    // SSkAttachment::deformOf); empty for none.
    std::vector<float> deform;
    const SSkAttachment* deformOf = nullptr;
};

// A constraint's values that timelines change.
struct SSkIk {
    const SSkIkData* data = nullptr;
    float mix = 1;
    int bendDirection = 1;
    bool compress = false, stretch = false;
};
struct SSkTransform {
    const SSkTransformData* data = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};
struct SSkPath {
    const SSkPathData* data = nullptr;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

class CSkSkeleton {
public:
    explicit CSkSkeleton(const CSkData& data);

    const CSkData& data;
    std::vector<SSkBone> bones;
    std::vector<SSkSlot> slots;
    std::vector<int> drawOrder;  // slot indices, drawn first to last
    std::vector<SSkIk> ik;
    std::vector<SSkTransform> transforms;
    std::vector<SSkPath> paths;
    const SSkSkin* skin = nullptr;
    SSkColour colour;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

    // Bones and the constraints' values.
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void SetToSetupPose() { SetBonesToSetupPose(), SetSlotsToSetupPose(); }
    // Switches skin: slots showing an attachment of the old skin (or, with
    // no old skin, their setup attachment) take the new skin's attachment of
    // that name. Null clears the skin.
    void SetSkin(const SSkSkin* newSkin);
    bool SetSkinByName(std::string_view name);
    // The current skin's attachment, else the default skin's; null when none.
    const SSkAttachment* GetAttachment(int slot, const std::string& name) const;
    // Every bone's world transform from its local values, then each
    // constraint in its order (the bones below a moved bone follow it).
    void UpdateWorldTransform();
    // One bone's world transform from its applied values and its parent's.
    void UpdateBone(SSkBone& bone);
    // The linear map a bone's local transform is placed in: its parent's
    // world transform, or the skeleton's flips for a root or a bone that
    // inherits only translation.
    void ParentLinear(const SSkBone& bone, float m[4]) const;
    int FindBone(std::string_view name) const { return data.FindBone(name); }
    int FindSlot(std::string_view name) const { return data.FindSlot(name); }
};

// Constraints (Skeleton_Constraint.cpp): each poses its bones' applied
// values or world transforms and marks the bones it moved.
void Sk_ApplyIk(CSkSkeleton& skeleton, const SSkIk& ik, std::vector<uint8_t>& moved);
void Sk_ApplyTransform(CSkSkeleton& skeleton, const SSkTransform& transform, std::vector<uint8_t>& moved);
void Sk_ApplyPath(CSkSkeleton& skeleton, const SSkPath& path, std::vector<uint8_t>& moved);

// World positions of an attachment's vertices shown in a slot, as x,y pairs:
// 4 corners for a region (bottom-left, top-left, top-right, bottom-right),
// vertexCount for a mesh, bounding box, clipping polygon or path (with the slot's
// deform offsets). Returns the number of vertices.
int Sk_WorldVertices(const CSkSkeleton& skeleton, const SSkSlot& slot, const SSkAttachment& attachment,
                     std::vector<float>& out);

// Clips triangles to a polygon (a clipping attachment's world vertices): the
// polygon is cut into triangles and every triangle drawn is cut against each
// of them, texture coordinates following the cut edges.
class CSkClipper {
public:
    // False (and no clipping) for fewer than 3 vertices or no area.
    bool Begin(const std::vector<float>& polygon, int endSlot);
    void End() { m_parts.clear(), endSlot = -1; }
    bool Active() const { return !m_parts.empty(); }
    // The triangles (indices into x,y positions and u,v pairs) clipped: out
    // holds whole triangles, x, y, u, v per corner.
    void Clip(const float* positions, const float* uvs, const uint16_t* triangles, size_t indexCount,
              std::vector<float>& out) const;
    int endSlot = -1;

private:
    std::vector<float> m_parts;  // counter-clockwise triangles, 6 values each
};

// ---------------------------------------------------------------- animation

// Applies an animation at a time: every timeline blends the skeleton's
// current values towards its keyed values by alpha (1 replaces).
void SkAnimation_Apply(const SSkAnimation& animation, CSkSkeleton& skeleton, float time, bool loop, float alpha);

class CSkStateData {
public:
    explicit CSkStateData(const CSkData& data) : data(data) {}
    const CSkData& data;
    float defaultMix = 0;
    std::map<std::pair<const SSkAnimation*, const SSkAnimation*>, float> mixes;

    void SetMix(const SSkAnimation* from, const SSkAnimation* to, float duration);
    bool SetMixByName(std::string_view from, std::string_view to, float duration);
    float GetMix(const SSkAnimation* from, const SSkAnimation* to) const;
};

struct SSkTrackEntry {
    const SSkAnimation* animation = nullptr;
    bool loop = true;
    float trackTime = 0;
    // While mixing: the entry being faded out, the time since the mix began
    // and its length.
    std::unique_ptr<SSkTrackEntry> mixingFrom;
    float mixTime = 0, mixDuration = 0;
};

class CSkAnimationState {
public:
    explicit CSkAnimationState(const CSkStateData& data) : data(&data) {}
    const CSkStateData* data;
    std::vector<std::unique_ptr<SSkTrackEntry>> tracks;

    // Plays an animation on a track; the one playing there fades out over
    // the mix time between the two.
    SSkTrackEntry* SetAnimation(int track, const SSkAnimation* animation, bool loop);
    void ClearTrack(int track);
    void ClearTracks() { tracks.clear(); }
    const SSkTrackEntry* GetCurrent(int track) const;
    int TrackCount() const { return int(tracks.size()); }
    // Advances every track by a time step (seconds).
    void Update(float delta);
    // Poses the skeleton: bones, slot colours and the draw order from the
    // setup pose, then each track in order (attachments are only changed by
    // the timelines that key them).
    void Apply(CSkSkeleton& skeleton) const;
};

// ---------------------------------------------------------------- bounds

class CSkBounds {
public:
    std::vector<std::vector<float>> polygons;  // x,y pairs, world space
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    // The polygons of every slot showing a bounding-box attachment, and
    // their box.
    void Update(const CSkSkeleton& skeleton);
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
    bool Empty() const { return polygons.empty(); }

    static bool PolygonContains(const std::vector<float>& polygon, float x, float y);
    static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);
};
