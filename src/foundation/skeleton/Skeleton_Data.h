// The skeletal-animation runtime's stateless data: texture atlases (pages
// and regions read from atlas text) and skeleton data (bones, slots, skins
// with their attachments, animations) read from skeleton JSON, version 3.x
// field names. Every index, count and name in both texts is checked while
// reading: a damaged text is refused with one line saying what is wrong.
//
// Conventions: the skeleton's own space is y-up with angles in degrees,
// counter-clockwise; the posing code (Skeleton_Pose.h) can flip it to y-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A number read from a text as an int: true with `out` set when it is a
// whole number in lo..hi; false otherwise, converting nothing (a value out
// of the int range is never cast). Every reader goes through it.
bool Sk_WholeNumber(double value, int lo, int hi, int& out);
// A number read from a text for an error line, whatever its size.
std::string Sk_NumberText(double value);

// ---------------------------------------------------------------- atlas

struct SSkAtlasPage {
    std::string name;
    int width = 0, height = 0;  // pixels; from "size", else set by the page hook
    bool pma = false;           // premultiplied alpha
    int texture = -1;           // the host's texture id, -1 for none
};

struct SSkAtlasRegion {
    std::string name;
    int page = 0;
    // Position on the page and size before rotation: a region turned by 90
    // or 270 degrees covers height x width pixels of the page.
    int x = 0, y = 0, width = 0, height = 0;
    // Whitespace trimmed off the original image: left and bottom offsets and
    // the original size.
    int offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
    int degrees = 0;  // 0, 90, 180 or 270
    int index = -1;
    // Page texture coordinates of the covered rectangle (set by SkAtlas_SetUVs).
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

class CSkAtlas {
public:
    std::vector<SSkAtlasPage> pages;
    std::vector<SSkAtlasRegion> regions;
    // The first region of that name, null when none.
    const SSkAtlasRegion* FindRegion(std::string_view name) const;
};

// Called once per page after its header lines are read: the host makes the
// page's texture and may set its size.
using SkPageHook = std::function<void(SSkAtlasPage& page)>;

// Reads atlas text (the older and the newer key spellings; unknown keys are
// skipped). False with `error` set when a line cannot be read, a region
// lies outside its page or a page has no size.
bool SkAtlas_Parse(const char* text, size_t length, CSkAtlas& out, const SkPageHook& pageHook, std::string& error);
// The region's texture coordinates from its rectangle and its page's size.
void SkAtlas_SetUVs(SSkAtlasRegion& region, const SSkAtlasPage& page);

// ---------------------------------------------------------------- skeleton data

enum class ESkInherit { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class ESkBlend { Normal, Additive, Multiply, Screen };

struct SSkColour {
    float r = 1, g = 1, b = 1, a = 1;
};

struct SSkBoneData {
    std::string name;
    int index = 0;
    int parent = -1;  // always a lower index
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    ESkInherit inherit = ESkInherit::Normal;
};

struct SSkSlotData {
    std::string name;
    int index = 0;
    int bone = 0;
    SSkColour colour;
    bool hasAttachment = false;
    std::string attachment;  // the setup attachment's name
    ESkBlend blend = ESkBlend::Normal;
    bool hasDark = false;  // a second, dark colour for two-colour tint
    SSkColour dark{0, 0, 0, 1};
};

// Inverse kinematics: one bone turned to point at the target bone, or a
// parent and child bent so that the child's tip reaches it.
struct SSkIkData {
    std::string name;
    int order = 0;
    std::vector<int> bones;  // one, or a parent then its child
    int target = 0;
    float mix = 1;
    int bendDirection = 1;  // 1: the child turns counter-clockwise from its parent
    bool compress = false, stretch = false, uniform = false;
};

// Moves bones towards a target bone's rotation, position, scale and shear,
// with offsets, in world space or in local values, absolute or relative.
struct SSkTransformData {
    std::string name;
    int order = 0;
    std::vector<int> bones;
    int target = 0;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

// Bones placed along a path attachment's curve (shown in the target slot):
// the first at `position` along it, the others spaced after it, turned
// along the curve (tangent) or towards the next bone (chain, chainScale).
enum class ESkPositionMode : uint8_t { Fixed, Percent };
enum class ESkSpacingMode : uint8_t { Length, Fixed, Percent };
enum class ESkRotateMode : uint8_t { Tangent, Chain, ChainScale };
struct SSkPathData {
    std::string name;
    int order = 0;
    std::vector<int> bones;
    int target = 0;  // slot
    ESkPositionMode positionMode = ESkPositionMode::Percent;
    ESkSpacingMode spacingMode = ESkSpacingMode::Length;
    ESkRotateMode rotateMode = ESkRotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

enum class ESkConstraint : uint8_t { Ik, Transform, Path };
struct SSkConstraintRef {
    ESkConstraint kind = ESkConstraint::Ik;
    int index = 0;
};

enum class ESkAttachmentType { Region, Mesh, BoundingBox, Clipping, Path, Other };

struct SSkAttachment {
    ESkAttachmentType type = ESkAttachmentType::Region;
    std::string name;  // the key in its skin
    std::string path;  // the atlas region's name
    SSkColour colour;
    int texture = -1;  // the atlas page's texture id
    // Region: placement in the bone's space, and the corner offsets
    // (bottom-left, top-left, top-right, bottom-right) and texture
    // coordinates derived from it.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {};
    float cornerUVs[8] = {};
    // Mesh and bounding box: the vertex count, and either x,y pairs
    // (unweighted) or per vertex a bone count then (bone, x, y, weight).
    int vertexCount = 0;
    bool weighted = false;
    std::vector<int> bones;       // weighted: count, then bone indices
    std::vector<float> vertices;  // unweighted: x,y pairs; weighted: x,y,weight triples
    // Mesh: page texture coordinates per vertex, triangles, hull length.
    std::vector<float> regionUVs;  // 0..1 inside the region
    std::vector<float> uvs;
    std::vector<uint16_t> triangles;
    int hull = 0;
    // Mesh: the attachment whose deform keys move these vertices (itself, or
    // a linked mesh's parent); null for none.
    const SSkAttachment* deformOf = nullptr;
    // Clipping: the slot after which clipping ends (-1: the last slot).
    int endSlot = -1;
    // Path: per knot the handle before it, the knot and the handle after it;
    // the last knot joins the first when closed.
    bool closed = false;
    // The number of values a deform key holds: 2 per vertex, or 2 per
    // weight of a weighted list.
    int DeformLength() const { return weighted ? int(vertices.size() / 3) * 2 : vertexCount * 2; }
};

struct SSkSkin {
    std::string name;
    // (slot index, attachment name) -> attachment.
    std::map<std::pair<int, std::string>, std::shared_ptr<SSkAttachment>, std::less<>> attachments;
    const SSkAttachment* Find(int slot, const std::string& name) const;
    void Set(int slot, const std::string& name, std::shared_ptr<SSkAttachment> attachment);
};

// A Bézier curve of normalised control points (0,0)-(c1,c2)-(c3,c4)-(1,1).
enum class ESkCurve : uint8_t { Linear, Stepped, Bezier };
struct SSkCurve {
    ESkCurve kind = ESkCurve::Linear;
    float c1 = 0, c2 = 0, c3 = 1, c4 = 1;
};
// The curve's value (0..1) at the fraction p (0..1) of a key's span.
float SkCurve_Value(const SSkCurve& curve, float p);

enum class ESkTimeline {
    Rotate,
    Translate,
    Scale,
    Shear,
    Attachment,
    Colour,
    DrawOrder,
    Event,
    Ik,
    Transform,
    Deform,
    TwoColour,
    PathPosition,
    PathSpacing,
    PathMix
};

struct SSkTimeline {
    ESkTimeline type = ESkTimeline::Rotate;
    int target = 0;  // bone, slot or constraint index
    int stride = 0;  // values per key
    std::vector<float> times;
    // Per key: 1 (rotate), 2 (translate, scale, shear), 4 (colour; ik: mix,
    // bend direction, compress, stretch; transform: rotate, translate, scale
    // and shear mixes), 7 (two colours: light RGBA, dark RGB), 1 (path
    // position or spacing), 2 (path rotate and translate mixes) or a deform
    // key's offsets (the attachment's DeformLength).
    std::vector<float> values;
    const SSkAttachment* attachment = nullptr;  // deform: the attachment it moves
    std::vector<SSkCurve> curves;
    std::vector<std::string> names;  // attachment keys, "" with hasName false for none
    std::vector<uint8_t> hasName;
    std::vector<std::vector<int>> drawOrders;  // empty: the setup order
    std::vector<int> events;                   // event data index per key
};

struct SSkEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SSkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SSkTimeline> timelines;
};

class CSkData {
public:
    std::string version;
    float x = 0, y = 0, width = 0, height = 0;
    std::vector<SSkBoneData> bones;
    std::vector<SSkSlotData> slots;
    std::vector<std::unique_ptr<SSkSkin>> skins;
    int defaultSkin = -1;  // index in skins
    std::vector<SSkEventData> events;
    std::vector<SSkAnimation> animations;
    std::vector<SSkIkData> ik;
    std::vector<SSkTransformData> transforms;
    std::vector<SSkPathData> paths;
    std::vector<SSkConstraintRef> constraintOrder;  // every constraint, in the order they apply
    // What the file holds that this runtime does not do (physics
    // constraints, IK softness...), as one line, "" when nothing.
    std::string unsupported;

    int FindBone(std::string_view name) const;
    int FindSlot(std::string_view name) const;
    int FindSkin(std::string_view name) const;
    const SSkAnimation* FindAnimation(std::string_view name) const;
    const SSkSkin* DefaultSkin() const { return defaultSkin >= 0 ? skins[size_t(defaultSkin)].get() : nullptr; }
};

// Reads skeleton JSON against an atlas (attachments name its regions).
bool SkData_ReadJson(const char* text, size_t length, const CSkAtlas& atlas, CSkData& out, std::string& error);

// Fills a region attachment's corner offsets and texture coordinates from
// its placement and an atlas region (also for attachments made at run time).
void SkRegion_Update(SSkAttachment& attachment, const SSkAtlasRegion& region);
