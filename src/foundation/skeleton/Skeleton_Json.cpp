// Skeleton JSON (3.x field names) into CSkData. Every reference is checked:
// parents listed before their children (so no cycles), slots naming bones,
// skins naming slots, attachments naming atlas regions, mesh vertices,
// weights and triangles inside their lists, timelines naming bones and slots.
#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/skeleton/Skeleton_Data.h"

namespace {

// Turns a parsed JSON tree into a CSkData, and holds the name lookups of the data types and the
// corner geometry of region attachments. SkData_ReadJson parses the text, hands the root to a
// CReader that writes straight into the caller's CSkData, and empties that data again when reading
// fails. The sections are read in dependency order, because names are resolved to indices or
// pointers among what is already stored. A failure travels up as a false return after Fail has set
// the error line. Deform timelines and linked meshes keep raw pointers to attachments that the
// skins own, so the skins must outlive their use.
constexpr int kMaxVertices = 65535;  // triangles index vertices in 16 bits
constexpr int kMaxClipVertices = 128;
// A deform key without a vertex list still takes a full stride of floats, so a short text could
// ask for far more memory than its own size. The cap is therefore on keys times stride, not on the
// numbers present in the file.
constexpr size_t kMaxDeformValues = size_t(1) << 24;  // per deform timeline (64 MB)

// Drops the reference held on the root, which releases the whole tree. Objects got from Get or
// from a list are borrowed from that tree, so they must not be released on their own or used after
// the root is gone.
struct SJsonFree {
    void operator()(json_object* o) const { json_object_put(o); }
};

// Walks the tree once, for one file. The small typed getters report a bad value through Fail and
// return false, so the readers can chain them with || and leave at the first bad field. The atlas,
// data and error line are references that must outlive the reader.
class CReader {
public:
    CReader(const CSkAtlas& atlas, CSkData& data, std::string& error) : m_atlas(atlas), m_data(data), m_error(error) {}

    bool Read(json_object* root);

private:
    const CSkAtlas& m_atlas;
    CSkData& m_data;
    std::string& m_error;
    // Distinct notes on features found but not carried out; Read joins them into the data's
    // `unsupported` line at the end.
    std::vector<std::string> m_unsupported;

    // Returns false so that a caller can set the error and leave in one statement, `return
    // Fail(...)`.
    bool Fail(const std::string& what) {
        m_error = "skeleton: " + what;
        return false;
    }
    // The same feature may turn up on many bones or attachments, so a note already in the list is
    // not added again. Unlike Fail, this does not stop the reading.
    void Unsupported(const char* what) {
        if (std::find(m_unsupported.begin(), m_unsupported.end(), what) == m_unsupported.end())
            m_unsupported.push_back(what);
    }

    // Null for an absent key and also for a JSON null, which json-c represents as a null pointer;
    // callers that test the result for null therefore treat both alike.
    static json_object* Get(json_object* o, const char* key) {
        json_object* v = nullptr;
        return json_object_object_get_ex(o, key, &v) ? v : nullptr;
    }
    static bool IsNumber(json_object* v) {
        return json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int);
    }
    // Absent or null gives `def`, but a value of another type is an error rather than a default.
    // The default may be the result of an earlier call, which is how the constraint readers let a
    // newer key fall back on an older one.
    bool Number(json_object* o, const char* key, float def, float& out, const std::string& where) {
        json_object* v = Get(o, key);
        if (v == nullptr || json_object_is_type(v, json_type_null)) {
            out = def;
            return true;
        }
        if (!IsNumber(v)) return Fail(where + ": \"" + key + "\" is not a number");
        const double d = json_object_get_double(v);
        // The bound lies well below the largest float (about 3.4e38), so the cast below stays
        // finite and later sums and products have some headroom.
        if (!std::isfinite(d) || std::fabs(d) > 1e30) return Fail(where + ": \"" + key + "\" is out of range");
        out = float(d);
        return true;
    }
    // Goes through Number, so it shares its rules on absent, null and mistyped values. 3 and 3.0
    // are both accepted, 2.5 is refused, and the result lies within plus or minus 1000000000.
    bool Int(json_object* o, const char* key, int def, int& out, const std::string& where) {
        float f;
        if (!Number(o, key, float(def), f, where)) return false;
        if (!Sk_WholeNumber(f, -1000000000, 1000000000, out))
            return Fail(where + ": \"" + key + "\" is not a whole number");
        return true;
    }
    // A string field; absent (or null) gives `def` and present = false.
    bool String(json_object* o, const char* key, const char* def, std::string& out, const std::string& where,
                bool* present = nullptr) {
        json_object* v = Get(o, key);
        if (present != nullptr) *present = v != nullptr && !json_object_is_type(v, json_type_null);
        if (v == nullptr || json_object_is_type(v, json_type_null)) {
            out = def;
            return true;
        }
        if (!json_object_is_type(v, json_type_string)) return Fail(where + ": \"" + key + "\" is not a string");
        // Copied by length rather than up to the first zero byte, since a JSON string may contain
        // an escaped zero character.
        out.assign(json_object_get_string(v), size_t(json_object_get_string_len(v)));
        return true;
    }
    // Has no failing case: json-c converts other types to a boolean, so a non-zero number counts
    // as true. It returns true just so that it can stand in the same || chains as the other
    // getters.
    bool Bool(json_object* o, const char* key, bool def, bool& out) {
        json_object* v = Get(o, key);
        out = v == nullptr ? def : bool(json_object_get_boolean(v));
        return true;
    }
    // An absent list is not an error: it returns true with `out` null. Each caller must test for
    // null before asking for the length, and decides for itself whether the list is required.
    bool Array(json_object* o, const char* key, json_object*& out, const std::string& where) {
        out = Get(o, key);
        if (out != nullptr && !json_object_is_type(out, json_type_array))
            return Fail(where + ": \"" + key + "\" is not a list");
        return true;
    }
    // Stricter than Array: a missing or null value fails too. It guards the loops over an object's
    // members, which need a real object.
    bool Object(json_object* v, const std::string& where) {
        if (v == nullptr || !json_object_is_type(v, json_type_object)) return Fail(where + " is not an object");
        return true;
    }
    // The caller must already know that `list` is an array. A null item fails the number test, so
    // the result has one finite float per item, in the same order.
    bool Floats(json_object* list, std::vector<float>& out, const std::string& where) {
        const size_t n = json_object_array_length(list);
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            json_object* v = json_object_array_get_idx(list, i);
            if (!IsNumber(v)) return Fail(where + ": item " + std::to_string(i) + " is not a number");
            const double d = json_object_get_double(v);
            if (!std::isfinite(d) || std::fabs(d) > 1e30)
                return Fail(where + ": item " + std::to_string(i) + " is out of range");
            out[i] = float(d);
        }
        return true;
    }
    // An absent colour leaves `out` untouched, so the caller's initial value is the default. Six
    // digits give opaque alpha: "ff8000" becomes 1, 128/255 (about 0.502), 0 and 1.
    bool Colour(json_object* o, const char* key, SSkColour& out, const std::string& where) {
        std::string hex;
        bool present = false;
        if (!String(o, key, "", hex, where, &present)) return false;
        if (!present) return true;
        if (hex.size() != 8 && hex.size() != 6) return Fail(where + ": colour \"" + hex + "\" is not RRGGBBAA");
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < hex.size() / 2; ++i) {
            char* end = nullptr;
            const std::string part = hex.substr(i * 2, 2);
            const long v = std::strtol(part.c_str(), &end, 16);
            // strtol alone would accept a leading space or sign, so " 1" or "+1" would pass as a
            // pair of digits; the test on the first character refuses them. The end pointer
            // catches a bad second character, as in "1g".
            if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(part[0])))
                return Fail(where + ": colour \"" + hex + "\" is not RRGGBBAA");
            c[i] = float(v) / 255.0f;
        }
        out = SSkColour{c[0], c[1], c[2], c[3]};
        return true;
    }

    bool ReadBones(json_object* root);
    bool ReadConstraints(json_object* root);
    bool BoneList(json_object* map, std::vector<int>& out, const std::string& where);
    int FindIk(std::string_view name) const;
    int FindTransform(std::string_view name) const;
    int FindPath(std::string_view name) const;
    bool ReadPathConstraints(json_object* root, std::vector<std::pair<int, SSkConstraintRef>>& order);
    bool ReadDeform(SSkAnimation& anim, json_object* deform, const std::string& where);
    bool ReadSlots(json_object* root);
    bool ReadSkins(json_object* root);
    bool ReadSkin(const std::string& name, json_object* attachments);
    bool ReadAttachment(SSkSkin& skin, int slot, const std::string& key, json_object* map, const std::string& where);
    bool ReadVertices(json_object* map, SSkAttachment& a, int vertexCount, const std::string& where);
    bool ResolveLinkedMeshes();
    bool ReadEvents(json_object* root);
    bool ReadAnimations(json_object* root);
    bool ReadAnimation(const std::string& name, json_object* map);
    bool ReadKeys(json_object* keys, SSkTimeline& t, int stride, const char* const* fields, const float* defaults,
                  float& duration, const std::string& where);
    bool ReadCurve(json_object* key, SSkCurve& curve, const std::string& where);

    // A linked mesh whose parent could not be looked up yet, because the parent may stand later in
    // its skin or in a skin not read so far. It shares ownership of the attachment already placed
    // in the skin, so filling in `mesh` later changes the skin's own entry.
    struct SLinked {
        std::shared_ptr<SSkAttachment> mesh;
        std::string skin, parent;
        // The parent is looked up in this same slot, though possibly in another skin.
        int slot;
        bool deform = true;  // the parent's deform keys move it too
        // The error prefix of the place it was read from, kept because ResolveLinkedMeshes runs
        // after that context is gone.
        std::string where;
    };
    std::vector<SLinked> m_linked;
};

// Runs the section readers in the order they depend on each other. On failure the data is left
// partly filled, and SkData_ReadJson clears it.
bool CReader::Read(json_object* root) {
    if (!Object(root, "the file")) return false;
    if (json_object* s = Get(root, "skeleton")) {
        if (!Object(s, "\"skeleton\"")) return false;
        if (!String(s, "spine", "", m_data.version, "\"skeleton\"")) return false;
        // Only the first character is tested, so "3.8.99" passes and "4.1.0" is refused. A file
        // without a version is read as if it were 3.x.
        if (!m_data.version.empty() && m_data.version[0] != '3')
            return Fail("version " + m_data.version + " is not read (3.x files are)");
        if (!Number(s, "x", 0, m_data.x, "\"skeleton\"") || !Number(s, "y", 0, m_data.y, "\"skeleton\"") ||
            !Number(s, "width", 0, m_data.width, "\"skeleton\"") ||
            !Number(s, "height", 0, m_data.height, "\"skeleton\""))
            return false;
    }
    // Slots and constraints name bones, and path constraints name slots, so bones come first and
    // slots before constraints.
    if (!ReadBones(root) || !ReadSlots(root) || !ReadConstraints(root)) return false;
    json_object* physics = Get(root, "physics");
    // An empty list holds nothing to report, so it adds no note.
    if (physics != nullptr && (!json_object_is_type(physics, json_type_array) || json_object_array_length(physics) > 0))
        Unsupported("physics constraints");
    // Linked meshes need the skins complete, while animations need finished attachments for the
    // deform lengths and the event list for event keys. Moving any of these earlier would make
    // valid names fail to resolve.
    if (!ReadSkins(root) || !ResolveLinkedMeshes() || !ReadEvents(root) || !ReadAnimations(root)) return false;
    for (size_t i = 0; i < m_unsupported.size(); ++i) m_data.unsupported += (i > 0 ? ", " : "") + m_unsupported[i];
    return true;
}

// Appends one bone per list item, so a bone's index equals its position in the vector. FindBone,
// which returns the stored index, relies on this.
bool CReader::ReadBones(json_object* root) {
    json_object* list;
    if (!Array(root, "bones", list, "the file")) return false;
    if (list == nullptr || json_object_array_length(list) == 0) return Fail("no bones");
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* b = json_object_array_get_idx(list, i);
        const std::string where = "bone " + std::to_string(i);
        if (!Object(b, where)) return false;
        SSkBoneData d;
        d.index = int(i);
        bool named = false;
        if (!String(b, "name", "", d.name, where, &named)) return false;
        if (!named) return Fail(where + " has no name");
        // Other sections refer to bones by name and the lookup returns the first match, so a
        // second bone of the same name could never be reached.
        if (m_data.FindBone(d.name) >= 0) return Fail("bone \"" + d.name + "\" is listed twice");
        std::string parent;
        bool hasParent = false;
        if (!String(b, "parent", "", parent, where, &hasParent)) return false;
        if (hasParent) {
            // The current bone has not been stored yet, so the search sees earlier bones only. A
            // parent thus has a lower index, and one pass in list order meets parents before their
            // children; a bone naming itself fails here as well.
            d.parent = m_data.FindBone(parent);
            if (d.parent < 0)
                return Fail("bone \"" + d.name + "\" names parent \"" + parent + "\" which is not listed before it");
        } else if (i > 0) {
            return Fail("bone \"" + d.name + "\" has no parent (only the first bone is a root)");
        }
        const std::string w = "bone \"" + d.name + "\"";
        if (!Number(b, "length", 0, d.length, w) || !Number(b, "x", 0, d.x, w) || !Number(b, "y", 0, d.y, w) ||
            !Number(b, "rotation", 0, d.rotation, w) || !Number(b, "scaleX", 1, d.scaleX, w) ||
            !Number(b, "scaleY", 1, d.scaleY, w) || !Number(b, "shearX", 0, d.shearX, w) ||
            !Number(b, "shearY", 0, d.shearY, w))
            return false;
        std::string mode;
        if (!String(b, "transform", "normal", mode, w)) return false;
        // When "inherit" is present it takes the place of "transform". The presence test matters:
        // without it, an absent "inherit" would reset the mode just read to normal.
        if (Get(b, "inherit") != nullptr && !String(b, "inherit", "normal", mode, w)) return false;
        if (mode == "normal")
            d.inherit = ESkInherit::Normal;
        else if (mode == "onlyTranslation")
            d.inherit = ESkInherit::OnlyTranslation;
        else if (mode == "noRotationOrReflection")
            d.inherit = ESkInherit::NoRotationOrReflection;
        else if (mode == "noScale")
            d.inherit = ESkInherit::NoScale;
        else if (mode == "noScaleOrReflection")
            d.inherit = ESkInherit::NoScaleOrReflection;
        else
            return Fail(w + ": unknown transform mode \"" + mode + "\"");
        // These modes are still stored in the bone as named; the note goes into the `unsupported`
        // line and reading carries on.
        if (d.inherit != ESkInherit::Normal && d.inherit != ESkInherit::OnlyTranslation)
            Unsupported("bone transform modes other than normal and onlyTranslation (read as normal)");
        m_data.bones.push_back(std::move(d));
    }
    return true;
}

// Requires at least one bone and keeps the list's order, which matters for ik, where the first is
// the parent. It appends to `out`, so the caller passes an empty list.
bool CReader::BoneList(json_object* map, std::vector<int>& out, const std::string& where) {
    json_object* list;
    if (!Array(map, "bones", list, where)) return false;
    const size_t n = list != nullptr ? json_object_array_length(list) : 0;
    if (n == 0) return Fail(where + " names no bones");
    for (size_t i = 0; i < n; ++i) {
        json_object* v = json_object_array_get_idx(list, i);
        if (!json_object_is_type(v, json_type_string))
            return Fail(where + ": bone " + std::to_string(i) + " is not a name");
        const int bone = m_data.FindBone(json_object_get_string(v));
        if (bone < 0)
            return Fail(where + " names bone \"" + std::string(json_object_get_string(v)) + "\" which does not exist");
        out.push_back(bone);
    }
    return true;
}

// Returns the position in m_data.ik, or -1. It is used both to refuse a second constraint of the
// same name and to resolve the targets of animation timelines.
int CReader::FindIk(std::string_view name) const {
    for (size_t i = 0; i < m_data.ik.size(); ++i)
        if (m_data.ik[i].name == name) return int(i);
    return -1;
}

int CReader::FindPath(std::string_view name) const {
    for (size_t i = 0; i < m_data.paths.size(); ++i)
        if (m_data.paths[i].name == name) return int(i);
    return -1;
}

// Adds path constraints to m_data.paths and their order numbers to the list shared with the other
// kinds; the caller sorts that list afterwards.
bool CReader::ReadPathConstraints(json_object* root, std::vector<std::pair<int, SSkConstraintRef>>& order) {
    json_object* list;
    if (!Array(root, "path", list, "the file")) return false;
    for (size_t i = 0, n = list != nullptr ? json_object_array_length(list) : 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(list, i);
        std::string where = "path constraint " + std::to_string(i);
        if (!Object(c, where)) return false;
        SSkPathData d;
        bool named = false;
        if (!String(c, "name", "", d.name, where, &named)) return false;
        if (!named) return Fail(where + " has no name");
        where = "path constraint \"" + d.name + "\"";
        if (FindPath(d.name) >= 0) return Fail(where + " is listed twice");
        std::string target, position, spacing, rotate;
        float rotateMix, translateMix;
        // The || chain runs from left to right, and the last three mixes depend on it: rotateMix
        // is the default of mixRotate, translateMix of mixX, and mixX of mixY. With just
        // "translateMix": 0.5 both axes get 0.5; adding "mixY": 0.2 gives 0.5 and 0.2.
        if (!Int(c, "order", int(i), d.order, where) || !BoneList(c, d.bones, where) ||
            !String(c, "target", "", target, where) || !String(c, "positionMode", "percent", position, where) ||
            !String(c, "spacingMode", "length", spacing, where) || !String(c, "rotateMode", "tangent", rotate, where) ||
            !Number(c, "rotation", 0, d.offsetRotation, where) || !Number(c, "position", 0, d.position, where) ||
            !Number(c, "spacing", 0, d.spacing, where) || !Number(c, "rotateMix", 1, rotateMix, where) ||
            !Number(c, "translateMix", 1, translateMix, where) ||
            !Number(c, "mixRotate", rotateMix, d.mixRotate, where) || !Number(c, "mixX", translateMix, d.mixX, where) ||
            !Number(c, "mixY", d.mixX, d.mixY, where))
            return false;
        // The target here is a slot, the one showing the path, whereas ik and transform
        // constraints target a bone.
        d.target = m_data.FindSlot(target);
        if (d.target < 0) return Fail(where + " names target slot \"" + target + "\" which does not exist");
        if (position == "fixed")
            d.positionMode = ESkPositionMode::Fixed;
        else if (position == "percent")
            d.positionMode = ESkPositionMode::Percent;
        else
            return Fail(where + ": unknown position mode \"" + position + "\"");
        if (spacing == "length")
            d.spacingMode = ESkSpacingMode::Length;
        else if (spacing == "fixed")
            d.spacingMode = ESkSpacingMode::Fixed;
        else if (spacing == "percent")
            d.spacingMode = ESkSpacingMode::Percent;
        else
            return Fail(where + ": unknown spacing mode \"" + spacing + "\"");
        if (rotate == "tangent")
            d.rotateMode = ESkRotateMode::Tangent;
        else if (rotate == "chain")
            d.rotateMode = ESkRotateMode::Chain;
        else if (rotate == "chainScale")
            d.rotateMode = ESkRotateMode::ChainScale;
        else
            return Fail(where + ": unknown rotate mode \"" + rotate + "\"");
        // The index is taken before the push_back below, so it is the position the constraint is
        // about to get. Swapping the two lines would make it one too high.
        order.push_back({d.order, SSkConstraintRef{ESkConstraint::Path, int(m_data.paths.size())}});
        m_data.paths.push_back(std::move(d));
    }
    return true;
}

int CReader::FindTransform(std::string_view name) const {
    for (size_t i = 0; i < m_data.transforms.size(); ++i)
        if (m_data.transforms[i].name == name) return int(i);
    return -1;
}

// Reads the three kinds into their own vectors, while `order` collects one entry per constraint
// with its order number. Sorting that list gives the single sequence in which constraints of
// different kinds apply.
bool CReader::ReadConstraints(json_object* root) {
    std::vector<std::pair<int, SSkConstraintRef>> order;  // (order, constraint)
    json_object* list;
    if (!Array(root, "ik", list, "the file")) return false;
    for (size_t i = 0, n = list != nullptr ? json_object_array_length(list) : 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(list, i);
        std::string where = "ik constraint " + std::to_string(i);
        if (!Object(c, where)) return false;
        SSkIkData d;
        bool named = false;
        if (!String(c, "name", "", d.name, where, &named)) return false;
        if (!named) return Fail(where + " has no name");
        where = "ik constraint \"" + d.name + "\"";
        if (FindIk(d.name) >= 0) return Fail(where + " is listed twice");
        std::string target;
        bool bend = true;
        // The default order is the constraint's position within its own kind, so constraints of
        // two kinds can share a number; the stable sort below settles such ties.
        if (!Int(c, "order", int(i), d.order, where) || !BoneList(c, d.bones, where) ||
            !String(c, "target", "", target, where) || !Number(c, "mix", 1, d.mix, where) ||
            !Bool(c, "bendPositive", true, bend) || !Bool(c, "compress", false, d.compress) ||
            !Bool(c, "stretch", false, d.stretch) || !Bool(c, "uniform", false, d.uniform))
            return false;
        if (d.bones.size() > 2) return Fail(where + " names more than two bones");
        // Two bones must be a parent followed by its direct child. A grandchild or a reversed pair
        // is refused, since the data is defined as such a pair.
        if (d.bones.size() == 2 && m_data.bones[size_t(d.bones[1])].parent != d.bones[0])
            return Fail(where + ": its second bone is not the first one's child");
        d.target = m_data.FindBone(target);
        if (d.target < 0) return Fail(where + " names target bone \"" + target + "\" which does not exist");
        // Turning the target bone itself would move the point being aimed at.
        for (int b : d.bones)
            if (b == d.target) return Fail(where + " turns its own target");
        if (Get(c, "softness") != nullptr) Unsupported("ik softness");
        // The flag becomes a sign, 1 or -1, the same form as the bend values in ik timelines.
        d.bendDirection = bend ? 1 : -1;
        order.push_back({d.order, SSkConstraintRef{ESkConstraint::Ik, int(m_data.ik.size())}});
        m_data.ik.push_back(std::move(d));
    }
    if (!Array(root, "transform", list, "the file")) return false;
    for (size_t i = 0, n = list != nullptr ? json_object_array_length(list) : 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(list, i);
        std::string where = "transform constraint " + std::to_string(i);
        if (!Object(c, where)) return false;
        SSkTransformData d;
        bool named = false;
        if (!String(c, "name", "", d.name, where, &named)) return false;
        if (!named) return Fail(where + " has no name");
        where = "transform constraint \"" + d.name + "\"";
        if (FindTransform(d.name) >= 0) return Fail(where + " is listed twice");
        std::string target;
        // The mixes: one per kind (3.x), or per axis (later files).
        float rotate, translate, scale, shear;
        // The mixes per kind are read first and serve as defaults for those per axis, so the order
        // of this chain matters. With "translateMix": 0.5 and "mixY": 0.8 the result is mixX 0.5
        // and mixY 0.8; a lone "mixX": 0.3 also sets mixY to 0.3. Scale works the same way.
        if (!Int(c, "order", int(i), d.order, where) || !BoneList(c, d.bones, where) ||
            !String(c, "target", "", target, where) || !Number(c, "rotateMix", 1, rotate, where) ||
            !Number(c, "translateMix", 1, translate, where) || !Number(c, "scaleMix", 1, scale, where) ||
            !Number(c, "shearMix", 1, shear, where) || !Number(c, "mixRotate", rotate, d.mixRotate, where) ||
            !Number(c, "mixX", translate, d.mixX, where) || !Number(c, "mixY", d.mixX, d.mixY, where) ||
            !Number(c, "mixScaleX", scale, d.mixScaleX, where) ||
            !Number(c, "mixScaleY", d.mixScaleX, d.mixScaleY, where) ||
            !Number(c, "mixShearY", shear, d.mixShearY, where) || !Number(c, "rotation", 0, d.offsetRotation, where) ||
            !Number(c, "x", 0, d.offsetX, where) || !Number(c, "y", 0, d.offsetY, where) ||
            !Number(c, "scaleX", 0, d.offsetScaleX, where) || !Number(c, "scaleY", 0, d.offsetScaleY, where) ||
            !Number(c, "shearY", 0, d.offsetShearY, where) || !Bool(c, "relative", false, d.relative) ||
            !Bool(c, "local", false, d.local))
            return false;
        d.target = m_data.FindBone(target);
        if (d.target < 0) return Fail(where + " names target bone \"" + target + "\" which does not exist");
        // A bone that follows itself would feed its own result back into the constraint, so it is
        // refused.
        for (int b : d.bones)
            if (b == d.target) return Fail(where + " moves its own target");
        order.push_back({d.order, SSkConstraintRef{ESkConstraint::Transform, int(m_data.transforms.size())}});
        m_data.transforms.push_back(std::move(d));
    }
    if (!ReadPathConstraints(root, order)) return false;
    // Stable, so equal order numbers keep the order of insertion: ik, then transform, then path,
    // and the file's order within a kind. Without any "order" fields, the first ik, first
    // transform and first path all have 0 and run in that sequence, ahead of those with 1.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& o : order) m_data.constraintOrder.push_back(o.second);
    return true;
}

// The list order is the setup draw order, and a slot's index is its position in it. A missing list
// is allowed and gives a skeleton without slots.
bool CReader::ReadSlots(json_object* root) {
    json_object* list;
    if (!Array(root, "slots", list, "the file")) return false;
    const size_t n = list != nullptr ? json_object_array_length(list) : 0;
    for (size_t i = 0; i < n; ++i) {
        json_object* s = json_object_array_get_idx(list, i);
        const std::string where = "slot " + std::to_string(i);
        if (!Object(s, where)) return false;
        SSkSlotData d;
        d.index = int(i);
        bool named = false;
        if (!String(s, "name", "", d.name, where, &named)) return false;
        if (!named) return Fail(where + " has no name");
        if (m_data.FindSlot(d.name) >= 0) return Fail("slot \"" + d.name + "\" is listed twice");
        const std::string w = "slot \"" + d.name + "\"";
        std::string bone;
        if (!String(s, "bone", "", bone, w)) return false;
        d.bone = m_data.FindBone(bone);
        if (d.bone < 0) return Fail(w + " names bone \"" + bone + "\" which does not exist");
        if (!Colour(s, "color", d.colour, w)) return false;
        // Colour cannot say whether the key was there, so presence is tested first; hasDark must
        // stay false for a slot with a single colour.
        if (Get(s, "dark") != nullptr) {
            if (!Colour(s, "dark", d.dark, w)) return false;
            d.hasDark = true;
        }
        // The flag comes from the key's presence and not from the text, so a slot without a setup
        // attachment can be told from one that names one.
        if (!String(s, "attachment", "", d.attachment, w, &d.hasAttachment)) return false;
        std::string blend;
        if (!String(s, "blend", "normal", blend, w)) return false;
        if (blend == "normal")
            d.blend = ESkBlend::Normal;
        else if (blend == "additive")
            d.blend = ESkBlend::Additive;
        else if (blend == "multiply")
            d.blend = ESkBlend::Multiply;
        else if (blend == "screen")
            d.blend = ESkBlend::Screen;
        else
            return Fail(w + ": unknown blend \"" + blend + "\"");
        m_data.slots.push_back(std::move(d));
    }
    return true;
}

// Accepts both layouts, a list of objects carrying a "name" and an object keyed by skin name; both
// end in ReadSkin. A file without skins is valid.
bool CReader::ReadSkins(json_object* root) {
    json_object* skins = Get(root, "skins");
    if (skins == nullptr) return true;
    if (json_object_is_type(skins, json_type_array)) {  // 3.8
        const size_t n = json_object_array_length(skins);
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(skins, i);
            const std::string where = "skin " + std::to_string(i);
            if (!Object(s, where)) return false;
            std::string name;
            bool named = false;
            if (!String(s, "name", "", name, where, &named)) return false;
            if (!named) return Fail(where + " has no name");
            // The attachments of such a skin are read as usual; the lists themselves are not kept.
            // Several of these keys still give one note, because Unsupported drops repeats.
            for (const char* k : {"bones", "ik", "transform", "path"})
                if (Get(s, k) != nullptr) Unsupported("bones and constraints kept for a skin (always active)");
            // A null second argument is fine: the skin is then stored empty.
            if (!ReadSkin(name, Get(s, "attachments"))) return false;
        }
        return true;
    }
    if (!Object(skins, "\"skins\"")) return false;
    json_object_object_foreach(skins, name, attachments) {  // before 3.8: keyed by skin name
        if (!ReadSkin(name, attachments)) return false;
    }
    return true;
}

// Builds the skin apart and appends it once its attachments have been read. The skin's own name is
// therefore not findable while they are read, which is one reason why linked meshes wait for
// ResolveLinkedMeshes.
bool CReader::ReadSkin(const std::string& name, json_object* attachments) {
    if (m_data.FindSkin(name) >= 0) return Fail("skin \"" + name + "\" is listed twice");
    auto skin = std::make_unique<SSkSkin>();
    skin->name = name;
    const std::string where = "skin \"" + name + "\"";
    if (attachments != nullptr) {
        if (!Object(attachments, where + " attachments")) return false;
        json_object_object_foreach(attachments, slotName, map) {
            const int slot = m_data.FindSlot(slotName);
            if (slot < 0) return Fail(where + " names slot \"" + std::string(slotName) + "\" which does not exist");
            if (!Object(map, where + " slot \"" + std::string(slotName) + "\"")) return false;
            json_object_object_foreach(map, key, a) {
                if (!ReadAttachment(*skin, slot, key, a, where + " attachment \"" + std::string(key) + "\""))
                    return false;
            }
        }
    }
    // Taken before the push_back, so the size is the index this skin is about to get. Without a
    // skin of this name defaultSkin stays -1 and DefaultSkin returns null.
    if (name == "default") m_data.defaultSkin = int(m_data.skins.size());
    m_data.skins.push_back(std::move(skin));
    return true;
}

// Builds one attachment by its type and stores it in the skin under its key, not under its "name"
// field. A linked mesh is stored with its geometry still missing and queued for
// ResolveLinkedMeshes.
bool CReader::ReadAttachment(SSkSkin& skin, int slot, const std::string& key, json_object* map,
                             const std::string& where) {
    if (!Object(map, where)) return false;
    auto a = std::make_shared<SSkAttachment>();
    a->name = key;
    std::string type;
    if (!String(map, "type", "region", type, where)) return false;
    std::string nameField;
    // The region name falls back in two steps, from "path" to "name" to the key. Key "head" with
    // "name": "face" and no "path" looks up region "face"; with neither field it looks up "head".
    if (!String(map, "name", key.c_str(), nameField, where) || !String(map, "path", nameField.c_str(), a->path, where))
        return false;
    const SSkAtlasRegion* region = nullptr;
    // Sets `region` and the texture id from a->path, so the path must be read first. Boxes,
    // clipping polygons, paths and points do not call it, as they draw no region.
    auto findRegion = [&]() {
        region = m_atlas.FindRegion(a->path);
        if (region == nullptr) return Fail(where + " names region \"" + a->path + "\" which is not in the atlas");
        a->texture = m_atlas.pages[size_t(region->page)].texture;
        return true;
    };
    if (type == "region") {
        a->type = ESkAttachmentType::Region;
        // Without a size in the file a region is 32 by 32 units. findRegion stands last in the
        // chain, so `region` is set once the whole condition has passed.
        if (!Number(map, "x", 0, a->x, where) || !Number(map, "y", 0, a->y, where) ||
            !Number(map, "rotation", 0, a->rotation, where) || !Number(map, "scaleX", 1, a->scaleX, where) ||
            !Number(map, "scaleY", 1, a->scaleY, where) || !Number(map, "width", 32, a->width, where) ||
            !Number(map, "height", 32, a->height, where) || !Colour(map, "color", a->colour, where) || !findRegion())
            return false;
        SkRegion_Update(*a, *region);
    } else if (type == "mesh" || type == "skinnedmesh" || type == "weightedmesh") {
        a->type = ESkAttachmentType::Mesh;
        json_object *uvs, *triangles;
        if (!Colour(map, "color", a->colour, where) || !Array(map, "uvs", uvs, where) ||
            !Array(map, "triangles", triangles, where) || !findRegion())
            return false;
        // Tested here because Array lets a missing list through as null, and Floats needs a real
        // one.
        if (uvs == nullptr || triangles == nullptr) return Fail(where + ": a mesh needs \"uvs\" and \"triangles\"");
        if (!Floats(uvs, a->regionUVs, where + " uvs")) return false;
        if (a->regionUVs.size() % 2 != 0) return Fail(where + ": an odd number of uvs");
        // The highest vertex index is one less than the count, so at 65535 vertices it is 65534,
        // which still fits the uint16_t triangle list.
        if (a->regionUVs.size() / 2 > size_t(kMaxVertices)) return Fail(where + ": too many vertices");
        // The uvs decide the vertex count; ReadVertices then checks the position list against it.
        a->vertexCount = int(a->regionUVs.size() / 2);
        if (!ReadVertices(map, *a, a->vertexCount, where)) return false;
        // The shared pointer is later moved into the skin, but the attachment itself stays where
        // it is, so this pointer to itself remains valid.
        a->deformOf = a.get();
        std::vector<float> tri;
        if (!Floats(triangles, tri, where + " triangles")) return false;
        if (tri.size() % 3 != 0) return Fail(where + ": the triangle list is not a multiple of 3");
        a->triangles.resize(tri.size());
        for (size_t i = 0; i < tri.size(); ++i) {
            int index = 0;
            // The range check makes the narrowing below lossless. With no vertices the range is 0
            // to -1, so any index at all is refused.
            if (!Sk_WholeNumber(tri[i], 0, a->vertexCount - 1, index))
                return Fail(where + ": triangle index " + std::to_string(i) + " is outside the vertex list");
            a->triangles[i] = uint16_t(index);
        }
        if (!Int(map, "hull", 0, a->hull, where)) return false;
        if (a->hull < 0 || a->hull > a->vertexCount) return Fail(where + ": hull longer than the vertex list");
        // Page coordinates of each vertex inside the region.
        const SSkAtlasRegion& r = *region;
        a->uvs.resize(a->regionUVs.size());
        const float du = r.u2 - r.u, dv = r.v2 - r.v;
        for (size_t i = 0; i + 1 < a->regionUVs.size(); i += 2) {
            const float x = a->regionUVs[i], y = a->regionUVs[i + 1];
            // A turned region has its image axes swapped on the page: the image's x runs along v
            // and its y runs backwards along u. With u 0.5 to 0.75 and v 0 to 0.5, the vertex x
            // 0.25, y 0 lands at u = 0.5 + 1 * 0.25 = 0.75 and v = 0.25 * 0.5 = 0.125.
            if (r.degrees == 90 || r.degrees == 270) {
                a->uvs[i] = r.u + (1 - y) * du;
                a->uvs[i + 1] = r.v + x * dv;
            } else {
                a->uvs[i] = r.u + x * du;
                a->uvs[i + 1] = r.v + y * dv;
            }
        }
    } else if (type == "linkedmesh") {
        a->type = ESkAttachmentType::Mesh;
        SLinked l;
        // "timelines" takes its default from the "deform" value just read, so either key sets the
        // flag and "timelines" wins when both are present. A mesh that names no skin looks for its
        // parent in the skin "default".
        if (!Colour(map, "color", a->colour, where) || !String(map, "parent", "", l.parent, where) ||
            !String(map, "skin", "default", l.skin, where) || !Bool(map, "deform", true, l.deform) ||
            !Bool(map, "timelines", l.deform, l.deform) || !findRegion())
            return false;
        // The shared pointer is copied here, not moved, because the attachment is still to be
        // stored in the skin at the end of this method.
        l.mesh = a, l.slot = slot, l.where = where;
        m_linked.push_back(std::move(l));
    } else if (type == "boundingbox") {
        a->type = ESkAttachmentType::BoundingBox;
        int count = 0;
        if (!Int(map, "vertexCount", 0, count, where)) return false;
        if (count < 0 || count > kMaxVertices) return Fail(where + ": vertex count out of range");
        a->vertexCount = count;
        if (!ReadVertices(map, *a, count, where)) return false;
        a->deformOf = a.get();
    } else if (type == "clipping") {
        a->type = ESkAttachmentType::Clipping;
        int count = 0;
        std::string end;
        bool hasEnd = false;
        if (!Int(map, "vertexCount", 0, count, where) || !String(map, "end", "", end, where, &hasEnd)) return false;
        // Each draw cuts the polygon into triangles anew, in time that grows
        // with the cube of its corners.
        if (count < 0 || count > kMaxClipVertices)
            return Fail(where + ": a clipping polygon has at most " + std::to_string(kMaxClipVertices) + " vertices");
        a->vertexCount = count;
        // Older files may leave an empty clipping polygon without vertices.
        if ((count > 0 || Get(map, "vertices") != nullptr) && !ReadVertices(map, *a, count, where)) return false;
        a->deformOf = a.get();
        // Without an "end" the field keeps its -1. Slots have been read before the skins, so the
        // name can be resolved at once.
        if (hasEnd) {
            a->endSlot = m_data.FindSlot(end);
            if (a->endSlot < 0) return Fail(where + " ends at slot \"" + end + "\" which does not exist");
        }
    } else if (type == "path") {
        a->type = ESkAttachmentType::Path;
        int count = 0;
        if (!Int(map, "vertexCount", 0, count, where) || !Bool(map, "closed", false, a->closed)) return false;
        if (count < 0 || count > kMaxVertices) return Fail(where + ": vertex count out of range");
        a->vertexCount = count;
        if (!ReadVertices(map, *a, count, where)) return false;
        a->deformOf = a.get();
    } else if (type == "point") {
        // Kept as an entry without geometry, so that the name still resolves in the skin;
        // ReadDeform refuses this type.
        a->type = ESkAttachmentType::Other;
        Unsupported("point attachments");
    } else {
        return Fail(where + ": unknown attachment type \"" + type + "\"");
    }
    // Last, because it moves the pointer away; `a` is empty afterwards. A key that is already in
    // the slot is replaced.
    skin.Set(slot, key, std::move(a));
    return true;
}

// Tells the two vertex layouts apart by length and splits the weighted one into bones and numbers.
// The weighted branch appends to a.bones and a.vertices, so both must be empty on entry.
bool CReader::ReadVertices(json_object* map, SSkAttachment& a, int vertexCount, const std::string& where) {
    json_object* list;
    if (!Array(map, "vertices", list, where)) return false;
    if (list == nullptr) return Fail(where + ": no \"vertices\"");
    std::vector<float> v;
    if (!Floats(list, v, where + " vertices")) return false;
    // The length is enough to decide: a weighted vertex takes at least 5 numbers (a bone count and
    // one bone, x, y, weight), so a valid weighted list is longer than 2 per vertex. With no
    // vertices only an empty list matches.
    if (v.size() == size_t(vertexCount) * 2) {
        a.weighted = false;
        a.vertices = std::move(v);
        return true;
    }
    a.weighted = true;
    const int boneCount = int(m_data.bones.size());
    size_t i = 0;
    // One vertex on two bones reads as 2, 0, 10, 5, 0.6, 3, -4, 2, 0.4. It becomes bones 2, 0, 3
    // and vertices 10, 5, 0.6, -4, 2, 0.4, for which DeformLength gives 4.
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        if (i >= v.size()) return Fail(where + ": the weighted vertex list ends early");
        int n = 0;
        // At least one bone is needed, and more than the skeleton has is refused; this also bounds
        // the inner loop.
        if (!Sk_WholeNumber(v[i++], 1, boneCount, n))
            return Fail(where + ": vertex " + std::to_string(vertex) + " has a bad bone count");
        a.bones.push_back(n);
        for (int k = 0; k < n; ++k) {
            // Checked for each group of four before any of it is read, so the accesses up to v[i +
            // 3] stay inside the list.
            if (i + 4 > v.size()) return Fail(where + ": the weighted vertex list ends early");
            int bone = 0;
            if (!Sk_WholeNumber(v[i], 0, boneCount - 1, bone))
                return Fail(where + ": a weight names bone " + Sk_NumberText(v[i]) + " which does not exist");
            a.bones.push_back(bone);
            a.vertices.push_back(v[i + 1]);
            a.vertices.push_back(v[i + 2]);
            a.vertices.push_back(v[i + 3]);
            i += 4;
        }
    }
    // Numbers left over mean that the list and the vertex count disagree, even if each vertex read
    // so far looked valid.
    if (i != v.size()) return Fail(where + ": the vertex list does not match the vertex count");
    return true;
}

// Gives each queued mesh its parent's geometry while it keeps its own name, region, colour and
// texture. The meshes are filled in place, so the pointers held by the skins stay good.
bool CReader::ResolveLinkedMeshes() {
    for (SLinked& l : m_linked) {
        const int skin = m_data.FindSkin(l.skin);
        if (skin < 0) return Fail(l.where + " names skin \"" + l.skin + "\" which does not exist");
        const SSkAttachment* parent = m_data.skins[size_t(skin)]->Find(l.slot, l.parent);
        // A linked mesh that is still waiting has no regionUVs, so it does not pass as a parent,
        // and neither does a mesh naming itself. One that was resolved earlier in this loop does
        // pass.
        if (parent == nullptr || parent->type != ESkAttachmentType::Mesh || parent->regionUVs.empty())
            return Fail(l.where + " names parent mesh \"" + l.parent + "\" which does not exist");
        SSkAttachment& m = *l.mesh;
        // The assignment below overwrites the whole attachment, so what belongs to this mesh is
        // saved first and put back after it.
        const std::string name = m.name, path = m.path;
        const SSkColour colour = m.colour;
        const int texture = m.texture;
        // Not null: the same path was found in the same constant atlas when the mesh was read.
        const SSkAtlasRegion* region = m_atlas.FindRegion(path);
        m = *parent;
        m.name = name, m.path = path, m.colour = colour, m.texture = texture;
        // The copy has brought the parent's deformOf along, so it must be set anew. With the flag
        // off the mesh answers to its own deform keys instead of the parent's.
        m.deformOf = l.deform ? parent : &m;
        const float du = region->u2 - region->u, dv = region->v2 - region->v;
        for (size_t i = 0; i + 1 < m.regionUVs.size(); i += 2) {
            m.uvs[i] = region->u + m.regionUVs[i] * du;
            m.uvs[i + 1] = region->v + m.regionUVs[i + 1] * dv;
        }
    }
    return true;
}

// An event's index is its position in the file's order, and event timelines store that index. This
// must run before ReadAnimations, which looks the names up.
bool CReader::ReadEvents(json_object* root) {
    json_object* events = Get(root, "events");
    if (events == nullptr) return true;
    if (!Object(events, "\"events\"")) return false;
    json_object_object_foreach(events, name, map) {
        const std::string where = "event \"" + std::string(name) + "\"";
        if (!Object(map, where)) return false;
        SSkEventData e;
        e.name = name;
        if (!Int(map, "int", 0, e.intValue, where) || !Number(map, "float", 0, e.floatValue, where) ||
            !String(map, "string", "", e.stringValue, where))
            return false;
        m_data.events.push_back(std::move(e));
    }
    return true;
}

// Reads how a key runs towards the next one. No curve means linear; the text names "stepped" or
// "linear"; four numbers, in a list or spread over the key's own fields, give a Bézier curve.
bool CReader::ReadCurve(json_object* key, SSkCurve& curve, const std::string& where) {
    json_object* c = Get(key, "curve");
    curve = SSkCurve();
    if (c == nullptr) return true;
    if (json_object_is_type(c, json_type_string)) {
        if (std::strcmp(json_object_get_string(c), "stepped") == 0)
            curve.kind = ESkCurve::Stepped;
        else if (std::strcmp(json_object_get_string(c), "linear") != 0)
            return Fail(where + ": unknown curve \"" + json_object_get_string(c) + "\"");
        return true;
    }
    float v[4];
    if (json_object_is_type(c, json_type_array)) {  // before 3.8
        std::vector<float> list;
        if (!Floats(c, list, where + " curve")) return false;
        if (list.size() != 4) return Fail(where + ": a curve needs 4 numbers");
        std::copy(list.begin(), list.end(), v);
    } else {
        // In this layout "curve" itself holds the first number and the others are separate fields.
        // Those left out give 0, 1 and 1, so "curve": 0.25 alone means 0.25, 0, 1, 1.
        if (!Number(key, "curve", 0, v[0], where) || !Number(key, "c2", 0, v[1], where) ||
            !Number(key, "c3", 1, v[2], where) || !Number(key, "c4", 1, v[3], where))
            return false;
    }
    curve.kind = ESkCurve::Bezier;
    // The horizontal coordinates are held in 0..1 so that the curve never runs backwards in time
    // and each moment has one value. The vertical ones stay free, which lets a value overshoot its
    // key.
    curve.c1 = std::clamp(v[0], 0.0f, 1.0f), curve.c2 = v[1];
    curve.c3 = std::clamp(v[2], 0.0f, 1.0f), curve.c4 = v[3];
    return true;
}

// Reads what all timelines share, times and curves, plus `stride` plain numbers per key from
// `fields`. With stride 0 the caller sets t.stride and fills the values in a second pass over the
// same list, relying on one time per list item and on each item being an object.
bool CReader::ReadKeys(json_object* keys, SSkTimeline& t, int stride, const char* const* fields, const float* defaults,
                       float& duration, const std::string& where) {
    if (keys == nullptr || !json_object_is_type(keys, json_type_array)) return Fail(where + " is not a list of keys");
    const size_t n = json_object_array_length(keys);
    float last = -1;
    // A caller passing 0 may have set t.stride already, so it must not be overwritten.
    if (stride > 0) t.stride = stride;
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        const std::string w = where + " key " + std::to_string(i);
        if (!Object(k, w)) return false;
        float time;
        if (!Number(k, "time", 0, time, w)) return false;
        // Equal times are allowed, so two keys can make a jump at one moment. A missing time
        // counts as 0, which suits the first key and fails after any later one.
        if (time < 0 || time < last) return Fail(w + ": times must not go backwards");
        last = time;
        t.times.push_back(time);
        for (int c = 0; c < stride; ++c) {
            float v = 0;
            if (fields != nullptr && !Number(k, fields[c], defaults[c], v, w)) return false;
            t.values.push_back(v);
        }
        SSkCurve curve;
        if (!ReadCurve(k, curve, w)) return false;
        t.curves.push_back(curve);
    }
    // The times do not decrease, so the last is the greatest. `duration` is shared by all
    // timelines of the animation and ends up as the latest key among them.
    if (n > 0) duration = std::max(duration, t.times.back());
    return true;
}

// Deform keys: skin, then slot, then attachment, then the keys; each key
// holds offsets from the setup vertices starting at "offset" (none: the
// setup vertices).
bool CReader::ReadDeform(SSkAnimation& anim, json_object* deform, const std::string& where) {
    if (!Object(deform, where)) return false;
    json_object_object_foreach(deform, skinName, slots) {
        const int skin = m_data.FindSkin(skinName);
        const std::string ws = where + " skin \"" + std::string(skinName) + "\"";
        if (skin < 0) return Fail(ws + " does not exist");
        if (!Object(slots, ws)) return false;
        json_object_object_foreach(slots, slotName, attachments) {
            const int slot = m_data.FindSlot(slotName);
            const std::string wl = ws + " slot \"" + std::string(slotName) + "\"";
            if (slot < 0) return Fail(wl + " does not exist");
            if (!Object(attachments, wl)) return false;
            json_object_object_foreach(attachments, attachmentName, keys) {
                const std::string w = wl + " attachment \"" + std::string(attachmentName) + "\"";
                // The timeline keeps this raw pointer. It stays valid because the skin owns the
                // attachment through a shared pointer and ResolveLinkedMeshes fills meshes in
                // place.
                const SSkAttachment* a = m_data.skins[size_t(skin)]->Find(slot, attachmentName);
                if (a == nullptr) return Fail(w + " does not exist");
                if (a->type != ESkAttachmentType::Mesh && a->type != ESkAttachmentType::BoundingBox &&
                    a->type != ESkAttachmentType::Clipping && a->type != ESkAttachmentType::Path)
                    return Fail(w + " has no vertices to deform");
                SSkTimeline t;
                t.type = ESkTimeline::Deform;
                t.target = slot;
                t.attachment = a;
                // Needs the final vertex data: before ResolveLinkedMeshes a linked mesh would give
                // 0 here.
                t.stride = a->DeformLength();
                if (!ReadKeys(keys, t, 0, nullptr, nullptr, anim.duration, w)) return false;
                // Checked before the values are allocated. With a stride of 200, 100000 keys would
                // need 20000000 values, above the limit of 16777216, and are refused.
                if (t.times.size() * size_t(t.stride) > kMaxDeformValues)
                    return Fail(w + ": too many deform keys for its vertices");
                // Filled with zeros, so whatever a key leaves out means no offset from the setup
                // vertices.
                t.values.assign(t.times.size() * size_t(t.stride), 0.0f);
                for (size_t i = 0; i < t.times.size(); ++i) {
                    json_object* k = json_object_array_get_idx(keys, i);
                    const std::string wk = w + " key " + std::to_string(i);
                    int offset = 0;
                    json_object* list;
                    if (!Int(k, "offset", 0, offset, wk) || !Array(k, "vertices", list, wk)) return false;
                    if (list == nullptr) continue;  // the setup vertices
                    std::vector<float> v;
                    if (!Floats(list, v, wk + " vertices")) return false;
                    // Added in 64 bits so that the sum cannot overflow. This check keeps the copy
                    // below inside the key's own stretch of values.
                    if (offset < 0 || int64_t(offset) + int64_t(v.size()) > t.stride)
                        return Fail(wk + ": the offsets run past the attachment's vertices");
                    // Key i starts at i * stride. With a stride of 8, key 2 with offset 4 writes
                    // from value 20 on and at most up to value 23.
                    std::copy(v.begin(), v.end(), t.values.begin() + int64_t(i) * t.stride + offset);
                }
                if (!t.times.empty()) anim.timelines.push_back(std::move(t));
            }
        }
    }
    return true;
}

bool CReader::ReadAnimations(json_object* root) {
    json_object* list = Get(root, "animations");
    if (list == nullptr) return true;
    if (!Object(list, "\"animations\"")) return false;
    json_object_object_foreach(list, name, map) {
        if (!ReadAnimation(name, map)) return false;
    }
    return true;
}

// Reads each group of timelines into a local animation and stores it at the end, once all of them
// have passed. Names are resolved here, so timelines hold indices or pointers rather than text; a
// timeline without keys is dropped.
bool CReader::ReadAnimation(const std::string& name, json_object* map) {
    const std::string where = "animation \"" + name + "\"";
    if (!Object(map, where)) return false;
    SSkAnimation anim;
    anim.name = name;
    if (json_object* bones = Get(map, "bones")) {
        if (!Object(bones, where + " bones")) return false;
        json_object_object_foreach(bones, boneName, timelines) {
            const int bone = m_data.FindBone(boneName);
            const std::string w = where + " bone \"" + std::string(boneName) + "\"";
            if (bone < 0) return Fail(w + " does not exist");
            if (!Object(timelines, w)) return false;
            json_object_object_foreach(timelines, kind, keys) {
                static const char* const kAngle[] = {"angle"};
                static const char* const kXY[] = {"x", "y"};
                // The defaults for components missing from a key: scale uses 1, since it
                // multiplies, and the others use 0, since they add. A scale key with just "x": 2
                // becomes 2, 1.
                static const float kZero[] = {0, 0}, kOne[] = {1, 1};
                SSkTimeline t;
                t.target = bone;
                const std::string tw = w + " " + std::string(kind);
                bool ok;
                if (std::strcmp(kind, "rotate") == 0) {
                    t.type = ESkTimeline::Rotate;
                    ok = ReadKeys(keys, t, 1, kAngle, kZero, anim.duration, tw);
                } else if (std::strcmp(kind, "translate") == 0) {
                    t.type = ESkTimeline::Translate;
                    ok = ReadKeys(keys, t, 2, kXY, kZero, anim.duration, tw);
                } else if (std::strcmp(kind, "scale") == 0) {
                    t.type = ESkTimeline::Scale;
                    ok = ReadKeys(keys, t, 2, kXY, kOne, anim.duration, tw);
                } else if (std::strcmp(kind, "shear") == 0) {
                    t.type = ESkTimeline::Shear;
                    ok = ReadKeys(keys, t, 2, kXY, kZero, anim.duration, tw);
                } else {
                    return Fail(tw + ": unknown bone timeline");
                }
                if (!ok) return false;
                // Readers of a timeline can count on at least one key, because empty lists are not
                // stored.
                if (!t.times.empty()) anim.timelines.push_back(std::move(t));
            }
        }
    }
    if (json_object* slots = Get(map, "slots")) {
        if (!Object(slots, where + " slots")) return false;
        json_object_object_foreach(slots, slotName, timelines) {
            const int slot = m_data.FindSlot(slotName);
            const std::string w = where + " slot \"" + std::string(slotName) + "\"";
            if (slot < 0) return Fail(w + " does not exist");
            if (!Object(timelines, w)) return false;
            json_object_object_foreach(timelines, kind, keys) {
                SSkTimeline t;
                t.target = slot;
                const std::string tw = w + " " + std::string(kind);
                if (std::strcmp(kind, "attachment") == 0) {
                    t.type = ESkTimeline::Attachment;
                    if (!ReadKeys(keys, t, 0, nullptr, nullptr, anim.duration, tw)) return false;
                    // Second pass: ReadKeys has checked that the list holds objects, one for each
                    // time, so the index is good for both.
                    for (size_t i = 0; i < t.times.size(); ++i) {
                        std::string a;
                        bool present = false;
                        if (!String(json_object_array_get_idx(keys, i), "name", "", a, tw, &present)) return false;
                        t.names.push_back(std::move(a));
                        // A key with a null or missing name hides the attachment; the flag records
                        // this, because the stored text alone does not.
                        t.hasName.push_back(present);
                    }
                } else if (std::strcmp(kind, "color") == 0) {
                    t.type = ESkTimeline::Colour;
                    t.stride = 4;
                    if (!ReadKeys(keys, t, 0, nullptr, nullptr, anim.duration, tw)) return false;
                    for (size_t i = 0; i < t.times.size(); ++i) {
                        SSkColour c;
                        if (!Colour(json_object_array_get_idx(keys, i), "color", c, tw)) return false;
                        // Four values per key, matching the stride set above; the two must change
                        // together. A key without a colour gives opaque white.
                        t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                    }
                } else if (std::strcmp(kind, "twoColor") == 0) {
                    t.type = ESkTimeline::TwoColour;
                    t.stride = 7;
                    if (!ReadKeys(keys, t, 0, nullptr, nullptr, anim.duration, tw)) return false;
                    for (size_t i = 0; i < t.times.size(); ++i) {
                        // Declared inside the loop, so a key without one of the colours gets the
                        // defaults and not the previous key's. The dark colour's alpha is read but
                        // not stored, which leaves 7 values.
                        SSkColour light, dark{0, 0, 0, 1};
                        json_object* k = json_object_array_get_idx(keys, i);
                        if (!Colour(k, "light", light, tw) || !Colour(k, "dark", dark, tw)) return false;
                        t.values.insert(t.values.end(), {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b});
                    }
                } else {
                    return Fail(tw + ": unknown slot timeline");
                }
                if (!t.times.empty()) anim.timelines.push_back(std::move(t));
            }
        }
    }
    for (const char* kind : {"ik", "transform"}) {
        json_object* constraints = Get(map, kind);
        if (constraints == nullptr) continue;
        // The two kinds differ in their first letter, so this is enough to tell them apart; a
        // further kind in the list above would need a real comparison.
        const bool ik = kind[0] == 'i';
        if (!Object(constraints, where + " " + kind)) return false;
        json_object_object_foreach(constraints, name, keys) {
            const std::string w = where + " " + kind + " \"" + std::string(name) + "\"";
            SSkTimeline t;
            t.type = ik ? ESkTimeline::Ik : ESkTimeline::Transform;
            t.target = ik ? FindIk(name) : FindTransform(name);
            if (t.target < 0) return Fail(w + " does not exist");
            t.stride = 4;
            if (!ReadKeys(keys, t, 0, nullptr, nullptr, anim.duration, w)) return false;
            for (size_t i = 0; i < t.times.size(); ++i) {
                json_object* k = json_object_array_get_idx(keys, i);
                float v[4];
                if (ik) {
                    bool bend, compress, stretch;
                    if (!Number(k, "mix", 1, v[0], w) || !Bool(k, "bendPositive", true, bend) ||
                        !Bool(k, "compress", false, compress) || !Bool(k, "stretch", false, stretch))
                        return false;
                    // Stored as numbers beside the mix: a key with mix 0.5, bendPositive false and
                    // stretch true becomes 0.5, -1, 0, 1.
                    v[1] = bend ? 1 : -1, v[2] = compress, v[3] = stretch;
                } else if (!Number(k, "rotateMix", 1, v[0], w) || !Number(k, "translateMix", 1, v[1], w) ||
                           !Number(k, "scaleMix", 1, v[2], w) || !Number(k, "shearMix", 1, v[3], w)) {
                    return false;
                }
                t.values.insert(t.values.end(), v, v + 4);
            }
            if (!t.times.empty()) anim.timelines.push_back(std::move(t));
        }
    }
    // Both spellings are accepted, and a file holding both has both read.
    for (const char* kind : {"paths", "path"}) {
        json_object* paths = Get(map, kind);
        if (paths == nullptr) continue;
        if (!Object(paths, where + " " + kind)) return false;
        json_object_object_foreach(paths, name, timelines) {
            const std::string w = where + " path \"" + std::string(name) + "\"";
            const int path = FindPath(name);
            if (path < 0) return Fail(w + " does not exist");
            if (!Object(timelines, w)) return false;
            json_object_object_foreach(timelines, timelineName, keys) {
                static const char* const kPosition[] = {"position"};
                static const char* const kSpacing[] = {"spacing"};
                static const char* const kMix[] = {"rotateMix", "translateMix"};
                static const float kZero[] = {0}, kOne[] = {1, 1};
                SSkTimeline t;
                t.target = path;
                const std::string tw = w + " " + std::string(timelineName);
                bool ok;
                if (std::strcmp(timelineName, "position") == 0) {
                    t.type = ESkTimeline::PathPosition;
                    ok = ReadKeys(keys, t, 1, kPosition, kZero, anim.duration, tw);
                } else if (std::strcmp(timelineName, "spacing") == 0) {
                    t.type = ESkTimeline::PathSpacing;
                    ok = ReadKeys(keys, t, 1, kSpacing, kZero, anim.duration, tw);
                } else if (std::strcmp(timelineName, "mix") == 0) {
                    t.type = ESkTimeline::PathMix;
                    ok = ReadKeys(keys, t, 2, kMix, kOne, anim.duration, tw);
                } else {
                    return Fail(tw + ": unknown path timeline");
                }
                if (!ok) return false;
                if (!t.times.empty()) anim.timelines.push_back(std::move(t));
            }
        }
    }
    for (const char* kind : {"deform", "ffd"})
        if (json_object* deform = Get(map, kind))
            if (!ReadDeform(anim, deform, where + " " + kind)) return false;
    json_object* order = Get(map, "drawOrder");
    if (order == nullptr) order = Get(map, "draworder");
    if (order != nullptr) {
        SSkTimeline t;
        t.type = ESkTimeline::DrawOrder;
        const std::string w = where + " drawOrder";
        if (!ReadKeys(order, t, 0, nullptr, nullptr, anim.duration, w)) return false;
        // Each stored order has either no entries or exactly this many, with each slot index in it
        // once.
        const int slotCount = int(m_data.slots.size());
        for (size_t i = 0; i < t.times.size(); ++i) {
            json_object* offsets;
            if (!Array(json_object_array_get_idx(order, i), "offsets", offsets, w)) return false;
            std::vector<int> drawOrder;
            if (offsets != nullptr) {
                // Slots named with an offset move; the rest fill the gaps in order.
                drawOrder.assign(size_t(slotCount), -1);
                std::vector<int> unchanged;
                int original = 0;
                const size_t n = json_object_array_length(offsets);
                for (size_t k = 0; k < n; ++k) {
                    json_object* o = json_object_array_get_idx(offsets, k);
                    const std::string ow = w + " key " + std::to_string(i) + " offset " + std::to_string(k);
                    if (!Object(o, ow)) return false;
                    std::string slotName;
                    int offset = 0;
                    if (!String(o, "slot", "", slotName, ow) || !Int(o, "offset", 0, offset, ow)) return false;
                    const int slot = m_data.FindSlot(slotName);
                    if (slot < 0) return Fail(ow + " names slot \"" + slotName + "\" which does not exist");
                    // `original` already stands past the last slot handled, so this refuses a slot
                    // listed twice as well as one out of order. It also ensures that the loop
                    // below reaches `slot` and stops.
                    if (slot < original) return Fail(ow + ": slots must be listed in setup order");
                    while (original != slot) unchanged.push_back(original++);
                    // At this point `original` equals `slot`, so the offset counts from the setup
                    // position. It is added in 64 bits and checked before it serves as an index; a
                    // place that is already taken fails too.
                    const int64_t to = int64_t(original) + offset;
                    if (to < 0 || to >= slotCount || drawOrder[size_t(to)] != -1)
                        return Fail(ow + ": the offset moves the slot outside the draw order");
                    drawOrder[size_t(to)] = original++;
                }
                while (original < slotCount) unchanged.push_back(original++);
                // Fills the gaps from the end, taking the unmoved slots from the back so that they
                // keep their order. With 4 slots and slot 1 moved by +2, place 3 holds 1 and the
                // unmoved are 0, 2, 3; the result is 0, 2, 3, 1.
                for (int k = slotCount - 1; k >= 0; --k)
                    if (drawOrder[size_t(k)] == -1) {
                        if (unchanged.empty()) return Fail(w + ": offsets that do not make a draw order");
                        drawOrder[size_t(k)] = unchanged.back();
                        unchanged.pop_back();
                    }
            }
            // One entry per key, also for a key without offsets, so the index matches `times`.
            t.drawOrders.push_back(std::move(drawOrder));
        }
        if (!t.times.empty()) anim.timelines.push_back(std::move(t));
    }
    // The events are a plain list of keys and not an object of named timelines, so ReadKeys does
    // the type check. All of them share one timeline.
    if (json_object* events = Get(map, "events")) {
        SSkTimeline t;
        t.type = ESkTimeline::Event;
        const std::string w = where + " events";
        if (!ReadKeys(events, t, 0, nullptr, nullptr, anim.duration, w)) return false;
        for (size_t i = 0; i < t.times.size(); ++i) {
            std::string name;
            if (!String(json_object_array_get_idx(events, i), "name", "", name, w)) return false;
            int e = -1;
            for (size_t k = 0; k < m_data.events.size(); ++k)
                if (m_data.events[k].name == name) e = int(k);
            if (e < 0) return Fail(w + " names event \"" + name + "\" which does not exist");
            t.events.push_back(e);
        }
        if (!t.times.empty()) anim.timelines.push_back(std::move(t));
    }
    m_data.animations.push_back(std::move(anim));
    return true;
}

}  // namespace

bool Sk_WholeNumber(double value, int lo, int hi, int& out) {
    // The comparisons are false for NaN, and the cast only sees lo..hi.
    if (!(value >= double(lo) && value <= double(hi)) || value != std::floor(value)) return false;
    out = int(value);
    return true;
}

// Nine significant digits are enough to tell any two floats apart, and %g switches to an exponent
// for very large or small values, so the text stays short and fits the buffer.
std::string Sk_NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The pointer is borrowed from the skin: it stays good until the entry is replaced or the skin
// goes, unless someone else shares the attachment.
const SSkAttachment* SSkSkin::Find(int slot, const std::string& name) const {
    const auto it = attachments.find(std::make_pair(slot, name));
    return it != attachments.end() ? it->second.get() : nullptr;
}

// Adds the entry or replaces an existing one. Replacing releases the skin's hold on the old
// attachment, so raw pointers to it, such as deformOf or a timeline's, may be left dangling.
void SSkSkin::Set(int slot, const std::string& name, std::shared_ptr<SSkAttachment> attachment) {
    attachments[std::make_pair(slot, name)] = std::move(attachment);
}

// Returns the stored index, which equals the position because ReadBones numbers bones as it
// appends them; code that reorders the vector must renumber it. The first match wins, and -1 means
// none.
int CSkData::FindBone(std::string_view name) const {
    for (const SSkBoneData& b : bones)
        if (b.name == name) return b.index;
    return -1;
}

int CSkData::FindSlot(std::string_view name) const {
    for (const SSkSlotData& s : slots)
        if (s.name == name) return s.index;
    return -1;
}

int CSkData::FindSkin(std::string_view name) const {
    for (size_t i = 0; i < skins.size(); ++i)
        if (skins[i]->name == name) return int(i);
    return -1;
}

// The pointer goes into the vector, so it is lost when an animation is added or the data is
// assigned anew.
const SSkAnimation* CSkData::FindAnimation(std::string_view name) const {
    for (const SSkAnimation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

// Parses the whole text first and then reads the tree. `out` is emptied on entry and after a
// failed read, so a false return leaves no partial skeleton behind; on success `error` is left as
// it was.
bool SkData_ReadJson(const char* text, size_t length, const CSkAtlas& atlas, CSkData& out, std::string& error) {
    out = CSkData();
    // json-c takes the length as an int, so a larger size must be refused before the cast below.
    if (length > size_t(INT32_MAX)) {
        error = "skeleton: the text is too long";
        return false;
    }
    // The argument is the greatest nesting depth; a text nested deeper fails to parse instead of
    // exhausting the stack.
    json_tokener* tok = json_tokener_new_ex(64);
    if (tok == nullptr) {
        error = "skeleton: out of memory";
        return false;
    }
    std::unique_ptr<json_object, SJsonFree> root(json_tokener_parse_ex(tok, text, int(length)));
    // The status and the end position are copied out here because the tokener is freed two lines
    // further down. The tree belongs to `root` and does not need the tokener.
    const json_tokener_error status = json_tokener_get_error(tok);
    size_t end = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    // The parser stops after the first complete value. White space and zero bytes after it are
    // skipped, so a terminator counted in the length does no harm, while anything else leaves
    // `end` short of `length` and is refused.
    while (end < length &&
           (text[end] == ' ' || text[end] == '\n' || text[end] == '\r' || text[end] == '\t' || text[end] == '\0'))
        ++end;
    if (root == nullptr || status != json_tokener_success || end != length) {
        error = std::string("skeleton: the JSON does not parse (") +
                (status != json_tokener_success ? json_tokener_error_desc(status) : "text after the value") + ")";
        return false;
    }
    CReader reader(atlas, out, error);
    if (!reader.Read(root.get())) {
        out = CSkData();
        return false;
    }
    return true;
}

// Works in three steps: the trimmed rectangle around the attachment's origin, then rotation and
// position, then texture coordinates in the same corner order. It must be called again after a
// change of placement, size or region. The region's original width and height are divisors and
// must not be zero.
void SkRegion_Update(SSkAttachment& a, const SSkAtlasRegion& r) {
    const float ow = float(r.originalWidth), oh = float(r.originalHeight);
    // Units per original pixel, scale included. The size in the file covers the untrimmed image,
    // so the trimmed part has to be placed within it. With width 100, original width 50 and scale
    // 1, rsx is 2; offset 5 and region width 40 then give lx = -50 + 10 = -40 and lx2 = -40 + 80 =
    // 40.
    const float rsx = a.width / ow * a.scaleX, rsy = a.height / oh * a.scaleY;
    const float lx = -a.width / 2 * a.scaleX + float(r.offsetX) * rsx;
    const float ly = -a.height / 2 * a.scaleY + float(r.offsetY) * rsy;
    const float lx2 = lx + float(r.width) * rsx, ly2 = ly + float(r.height) * rsy;
    const float rad = a.rotation * 3.14159265358979f / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    const float corners[8] = {lx, ly, lx, ly2, lx2, ly2, lx2, ly};  // bottom-left, top-left, top-right, bottom-right
    // Rotates each corner counter-clockwise about the attachment's origin and only then adds x and
    // y; the other order would swing the position around the bone as well. At 90 degrees the
    // corner 10, 0 becomes 0, 10 before the move.
    for (int i = 0; i < 8; i += 2) {
        a.offset[i] = corners[i] * c - corners[i + 1] * s + a.x;
        a.offset[i + 1] = corners[i] * s + corners[i + 1] * c + a.y;
    }
    // Texture coordinates: the page's v grows downwards, so the region's
    // top edge is v and its bottom edge v2.
    const float unturned[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
    // The same four page corners, each moved on by one place: the bottom-left corner takes u, v,
    // which the top-left one has in an unturned region. This agrees with the swapped axes used for
    // mesh vertices in ReadAttachment.
    const float turned[8] = {r.u, r.v, r.u2, r.v, r.u2, r.v2, r.u, r.v2};
    const float* uvs = r.degrees == 90 || r.degrees == 270 ? turned : unturned;
    std::copy(uvs, uvs + 8, a.cornerUVs);
}
