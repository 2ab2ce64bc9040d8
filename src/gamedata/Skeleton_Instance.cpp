// One instance's skeleton: posing from frame numbers, animations on tracks
// and their mixes, skins, attachments (also made from sprite frames), bone
// values through ds_maps, and copies.
#include <cmath>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Texture_Main.h"

CSkeletonInstance::CSkeletonInstance(const CSkData* data) { Init(data); }

CSkeletonInstance::~CSkeletonInstance() = default;

// Puts the instance back to a fresh start on the given data; the constructor and CopyFrom both
// begin here. The data are held by plain pointer and must outlive the instance, and they need at
// least one bone, since the first is read as the root. sourceSerial is left alone.
void CSkeletonInstance::Init(const CSkData* data) {
    m_data = data;
    m_created.clear();
    m_current = nullptr;
    m_bounds = CSkBounds();
    m_skeleton = std::make_unique<CSkSkeleton>(*data);
    // Kept apart because Pose overwrites the root's scale with the product of this and the
    // instance's scale.
    m_dataScaleX = m_skeleton->bones.front().scaleX;
    m_dataScaleY = m_skeleton->bones.front().scaleY;
    m_stateData = std::make_unique<CSkStateData>(*data);
    m_state = std::make_unique<CSkAnimationState>(*m_stateData);
    if (!data->animations.empty()) {
        m_current = &data->animations.front();
        frame = 0;
        m_state->SetAnimation(0, m_current, true);
    }
    if (const SSkSkin* skin = data->DefaultSkin()) m_skeleton->SetSkin(skin);
    m_skeleton->SetSlotsToSetupPose();
    // Makes the next Pose do its full work even when its values equal those the new skeleton
    // already has.
    m_posed = false;
}

// Moves the animation from the stored frame to f, places the root bone, then computes the world
// transforms and the collision bounds. Calls with unchanged values and no instance stop early and
// keep the earlier results. Passing an instance forces the second half each time, because its
// update may alter bones.
void CSkeletonInstance::Pose(int f, float x, float y, float xscale, float yscale, float angle, CInstance* instance) {
    CSkSkeleton& sk = *m_skeleton;
    SSkBone& root = sk.bones.front();
    // The size of the scale goes to the root bone and its sign to the flips. An xscale of -2 on a
    // data scale of 0.5 gives X = 1 and flipX true.
    const float X = std::fabs(xscale * m_dataScaleX), Y = std::fabs(m_dataScaleY * yscale);
    const bool flipX = xscale * m_dataScaleX < 0, flipY = m_dataScaleY * yscale < 0;
    // A scale that only changes sign keeps X and Y: the flips count too.
    const bool changed = !m_posed || f != frame || x != sk.x || y != sk.y || X != root.scaleX || Y != root.scaleY ||
                         angle != root.rotation || flipX != sk.flipX || flipY != sk.flipY;
    if (changed) {
        const float d = m_current != nullptr ? m_current->duration : 0;
        // The length of the animation in whole room frames: at room speed 30, a duration of 2
        // gives trunc(60.5) = 60.
        const double w = std::trunc(double(g_SkeletonWorld->RoomSpeed()) * d + 0.5);
        // Without an animation, or with one of no length, w is 0 and the time stands still. The
        // upper bound keeps the conversion below in range, and a NaN fails the test too.
        if (w > 0 && w < 2e9) {
            const int64_t n = int64_t(w);
            const int64_t to = ((int64_t(f) % n) + n) % n, from = ((int64_t(frame) % n) + n) % n;
            // Time only runs forwards, around the end if need be. With 60 frames, going from 55 to
            // 5 is 5 - 55 + 60 = 10 steps, so Update gets 10 / 60 * 2, a third of a second. Going
            // from 5 to 4 is 59 steps.
            const int64_t steps = to - from + (to < from ? n : 0);
            m_state->Update(float(double(steps) / w * d));
            m_state->Apply(sk);
        }
        frame = f;
        sk.x = x, sk.y = y;
        sk.flipX = flipX;
        sk.flipY = flipY;
        // Set after Apply, so that the caller's placement replaces whatever the animation did to
        // the root bone.
        root.scaleX = X, root.scaleY = Y, root.rotation = angle;
        m_posed = true;
    } else if (instance == nullptr) {
        return;
    }
    // Runs when the animated local values are in place and before the world transforms are
    // computed, so bone values changed during this call show in the same pose.
    if (instance != nullptr) g_SkeletonWorld->AnimationUpdate(instance);
    Sk_SetYDown(true);
    sk.UpdateWorldTransform();
    // Needs the world transforms just computed; the collision tests and DrawBounds read the
    // result.
    m_bounds.Update(sk);
}

// ---------------------------------------------------------------- animations and skins

void CSkeletonInstance::SetAnimation(const char* name) {
    // A null name asks for the first animation. A name that is not found changes nothing, so the
    // running animation goes on.
    const SSkAnimation* a = name == nullptr ? (m_data->animations.empty() ? nullptr : &m_data->animations.front())
                                            : m_data->FindAnimation(name);
    if (a == nullptr) return;
    m_current = a;
    // Pose counts its steps from this frame, so it returns to 0 together with the animation's
    // time.
    frame = 0;
    m_state->SetAnimation(0, a, true);
}

// Tracks run from 0 to 1000. Only track 0 sets m_current, whose duration turns frames into time in
// Pose, so an animation on a higher track is stepped by the length of track 0's. A null name is
// accepted on track 0 alone and means the first animation.
void CSkeletonInstance::SetAnimationExt(const char* name, int track) {
    if (track < 0 || track > 1000) return;
    const SSkAnimation* a = name == nullptr
                                ? (track == 0 && !m_data->animations.empty() ? &m_data->animations.front() : nullptr)
                                : m_data->FindAnimation(name);
    if (a == nullptr) return;
    if (track == 0) m_current = a, frame = 0;
    m_state->SetAnimation(track, a, true);
}

std::string CSkeletonInstance::GetAnimation(int track) const {
    const SSkTrackEntry* e = m_state->GetCurrent(track);
    return e != nullptr ? e->animation->name : "";
}

// A null or unknown name gives 0 after a warning, the same value as an animation without length.
float CSkeletonInstance::GetDuration(const char* name) const {
    const SSkAnimation* a = name != nullptr ? m_data->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    return a->duration;
}

void CSkeletonInstance::ClearTrack(int track) {
    if (track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (from != nullptr && to != nullptr) m_stateData->SetMixByName(from, to, duration);
}

void CSkeletonInstance::SetSkin(const char* name) {
    if (name == nullptr) {
        if (const SSkSkin* skin = m_data->DefaultSkin()) m_skeleton->SetSkin(skin);
    } else {
        m_skeleton->SetSkinByName(name);
    }
    // Comes after the skin is chosen, so that the slots are set up with the new skin in place.
    // CopyFrom keeps the same order and sets single attachments only afterwards.
    m_skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkin() const { return m_skeleton->skin != nullptr ? m_skeleton->skin->name : ""; }

// ---------------------------------------------------------------- attachments

const SSkAttachment* CSkeletonInstance::FindCreated(const std::string& name) const {
    // Searched in order of creation: of two attachments with one name, the earlier is found.
    for (const SCreated& c : m_created)
        if (c.attachment->name == name) return c.attachment.get();
    return nullptr;
}

// A null attachment empties the slot, while an unknown slot or attachment name leaves everything
// as it was. The name is looked for in every skin, not just the current one, and then among the
// created attachments, so a skin's attachment hides a created one of the same name.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment) {
    const int slot = slotName != nullptr ? m_data->FindSlot(slotName) : -1;
    if (slot < 0) return;
    if (attachment == nullptr) {
        m_skeleton->slots[size_t(slot)].attachment = nullptr;
        return;
    }
    const std::string name = attachment;
    const SSkAttachment* found = nullptr;
    for (const std::unique_ptr<SSkSkin>& skin : m_data->skins)
        if ((found = skin->Find(slot, name)) != nullptr) break;
    if (found == nullptr) found = FindCreated(name);
    // The slot holds a plain pointer. A created attachment stays alive through m_created, and its
    // address holds when that vector grows, since the vector stores shared pointers.
    if (found != nullptr) m_skeleton->slots[size_t(slot)].attachment = found;
}

std::string CSkeletonInstance::GetAttachment(const char* slotName) const {
    const int slot = slotName != nullptr ? m_data->FindSlot(slotName) : -1;
    if (slot < 0) return "";
    const SSkAttachment* a = m_skeleton->slots[size_t(slot)].attachment;
    return a != nullptr ? a->name : "";
}

// Builds a region attachment from one sprite frame on its texture page. It is only stored here
// under its name; SetAttachment is what puts it in a slot.
void CSkeletonInstance::CreateAttachment(const char* name, const CSprite& sprite, int f, float x, float y, float xscale,
                                         float yscale, float rotation) {
    if (!sprite.OnDataFilePages() || sprite.frameCount <= 0) {
        OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              sprite.name != nullptr ? sprite.name : "");
        return;
    }
    // Any frame number is brought into range: with four frames, -1 gives 3 and 5 gives 1.
    const int wrapped = ((f % sprite.frameCount) + sprite.frameCount) % sprite.frameCount;
    const TPEHandle handle = sprite.entries[size_t(wrapped)];
    const STexturePageEntry* e = TexturePage_Get(handle);
    if (e == nullptr) {
        OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              sprite.name != nullptr ? sprite.name : "");
        return;
    }
    const int texture = TexturePage_GetTexture(handle);
    const STextureEntry* t = texture >= 0 ? GR_Texture_GetEntry(texture) : nullptr;
    SSkAtlasPage page;
    page.name = sprite.name != nullptr ? sprite.name : "";
    page.texture = texture;
    page.width = t != nullptr ? t->width : 1;
    page.height = t != nullptr ? t->height : 1;
    SSkAtlasRegion region;
    region.name = name != nullptr ? name : "";
    region.width = sprite.width, region.height = sprite.height;
    // At least 1, so a sprite without size never passes a zero original size on to
    // SkRegion_Update.
    region.originalWidth = std::max(1, int(sprite.width)), region.originalHeight = std::max(1, int(sprite.height));
    // Texture coordinates of the entry's source rectangle.
    const float tw = t != nullptr ? t->texelWidth : 0, th = t != nullptr ? t->texelHeight : 0;
    // With a texelWidth of 1/1024, an entry at x 256 and 128 wide spans u 0.25 to 0.375. Without a
    // texture entry all four coordinates are 0.
    region.u = float(e->x) * tw, region.v = float(e->y) * th;
    region.u2 = float(e->x + e->width) * tw, region.v2 = float(e->y + e->height) * th;
    auto a = std::make_shared<SSkAttachment>();
    a->type = ESkAttachmentType::Region;
    a->name = region.name, a->path = region.name;
    a->texture = texture;
    a->x = x, a->y = y, a->scaleX = xscale, a->scaleY = yscale, a->rotation = rotation;
    a->width = float(sprite.width), a->height = float(sprite.height);
    SkRegion_Update(*a, region);
    m_created.push_back(SCreated{std::move(a), page.name});
}

// ---------------------------------------------------------------- bones

namespace {

// A null text marks the value as a number; the "parent" key is written the other way, with its
// text and a 0.
void Put(CDS_Map* map, const char* key, double value) { map->AddKeyValue(key, value, nullptr); }

// A missing key leaves out untouched, so a script's map may hold just the values it wants to
// change. A value that is infinite or not a number is passed over too, though the key counts as
// found.
bool Take(CDS_Map* map, const char* key, float& out) {
    SValue k = SValue_Undefined();
    SValue_SetString(&k, key);
    const CDS_MapEntry* e = map->Find(&k);
    SValue_Free(&k);
    if (e == nullptr) return false;
    const double v = SValue_ToReal(&e->value);
    if (std::isfinite(v)) out = float(v);
    return true;
}

// A root bone has no parent: its "parent" is "".
const char* ParentName(const CSkData& data, const SSkBoneData& bone) {
    return bone.parent >= 0 ? data.bones[size_t(bone.parent)].name.c_str() : "";
}

}  // namespace

// Gives the bone's setup values from the shared data, where GetBoneState gives this instance's
// current ones. The map must exist already; if it or the bone is missing, nothing is written.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t mapId) const {
    const int bone = name != nullptr ? m_data->FindBone(name) : -1;
    CDS_Map* map = DS_GetMap(mapId);
    if (bone < 0 || map == nullptr) return false;
    const SSkBoneData& b = m_data->bones[size_t(bone)];
    Put(map, "length", b.length);
    Put(map, "x", b.x);
    Put(map, "y", b.y);
    Put(map, "angle", b.rotation);
    Put(map, "xscale", b.scaleX);
    Put(map, "yscale", b.scaleY);
    map->AddKeyValue("parent", 0, ParentName(*m_data, b));
    return true;
}

// Reads back the numbers GetBoneData writes; "parent" is ignored, so the bone tree cannot be
// changed this way.
bool CSkeletonInstance::SetBoneData(const char* name, int32_t mapId) {
    const int bone = name != nullptr ? m_data->FindBone(name) : -1;
    CDS_Map* map = DS_GetMap(mapId);
    if (bone < 0 || map == nullptr) return false;
    // The bone data are the sprite's, shared by every instance.
    SSkBoneData& b = const_cast<SSkBoneData&>(m_data->bones[size_t(bone)]);
    Take(map, "length", b.length);
    Take(map, "x", b.x);
    Take(map, "y", b.y);
    Take(map, "angle", b.rotation);
    Take(map, "xscale", b.scaleX);
    Take(map, "yscale", b.scaleY);
    return true;
}

// The world values are those of the last UpdateWorldTransform, so they lag behind a SetBoneState
// until the next full Pose.
bool CSkeletonInstance::GetBoneState(const char* name, int32_t mapId) const {
    const int bone = name != nullptr ? m_data->FindBone(name) : -1;
    CDS_Map* map = DS_GetMap(mapId);
    if (bone < 0 || map == nullptr) return false;
    const SSkBone& b = m_skeleton->bones[size_t(bone)];
    Put(map, "x", b.x);
    Put(map, "y", b.y);
    Put(map, "angle", b.rotation);
    Put(map, "xscale", b.scaleX);
    Put(map, "yscale", b.scaleY);
    Put(map, "worldX", b.worldX);
    Put(map, "worldY", b.worldY);
    Put(map, "worldAngle", b.WorldRotation());
    Put(map, "worldScaleX", b.WorldScaleX());
    Put(map, "worldScaleY", b.WorldScaleY());
    map->AddKeyValue("parent", 0, ParentName(*m_data, *b.data));
    return true;
}

// Changes local values only. They reach the world transforms when Pose next gets as far as
// UpdateWorldTransform, and an animation applied before that may replace them.
bool CSkeletonInstance::SetBoneState(const char* name, int32_t mapId) {
    const int bone = name != nullptr ? m_data->FindBone(name) : -1;
    CDS_Map* map = DS_GetMap(mapId);
    if (bone < 0 || map == nullptr) return false;
    SSkBone& b = m_skeleton->bones[size_t(bone)];
    Take(map, "x", b.x);
    Take(map, "y", b.y);
    Take(map, "angle", b.rotation);
    Take(map, "xscale", b.scaleX);
    Take(map, "yscale", b.scaleY);
    return true;
}

// ---------------------------------------------------------------- copies

void CSkeletonInstance::CopyFrom(const CSkeletonInstance& o) {
    // Gives this instance a skeleton and state of its own over the same data. It also wipes what
    // was here, so o must be another instance.
    Init(o.m_data);
    sourceSerial = o.sourceSerial;
    for (int track = 0; track < o.m_state->TrackCount(); ++track) {
        const SSkTrackEntry* e = o.m_state->GetCurrent(track);
        if (e == nullptr) continue;
        // Only the animation of each track is taken over, starting at its beginning. The final
        // Pose then steps from frame 0 to the other's frame.
        m_state->SetAnimation(track, e->animation, true);
        if (track == 0) m_current = e->animation, frame = 0;
    }
    // Init has put on the default skin; it is taken off first so that an instance without a skin
    // is copied as one.
    m_skeleton->SetSkin(nullptr);
    if (o.m_skeleton->skin != nullptr) m_skeleton->SetSkinByName(o.m_skeleton->skin->name);
    m_skeleton->SetSlotsToSetupPose();
    // Each attachment is duplicated, so the two instances share none. This has to come before the
    // slots are filled, as SetAttachment finds these copies by name.
    for (const SCreated& c : o.m_created)
        m_created.push_back(SCreated{std::make_shared<SSkAttachment>(*c.attachment), c.spriteName});
    // Every slot shows what the other's shows, an emptied one too.
    for (size_t i = 0; i < o.m_skeleton->slots.size(); ++i) {
        const SSkAttachment* a = o.m_skeleton->slots[i].attachment;
        SetAttachment(m_data->slots[i].name.c_str(), a != nullptr ? a->name.c_str() : nullptr);
    }
    m_stateData->mixes = o.m_stateData->mixes;
    m_stateData->defaultMix = o.m_stateData->defaultMix;
    drawCollision = o.drawCollision;
    const SSkBone& root = o.m_skeleton->bones.front();
    // Without this, Pose could take the copied values for unchanged ones and skip the transforms
    // and bounds.
    m_posed = false;
    // The root's scale holds the data's own scale: handed back as the
    // instance's scale it is divided out again.
    const float sx = (o.m_skeleton->flipX ? -root.scaleX : root.scaleX) / (m_dataScaleX != 0 ? m_dataScaleX : 1);
    const float sy = (o.m_skeleton->flipY ? -root.scaleY : root.scaleY) / (m_dataScaleY != 0 ? m_dataScaleY : 1);
    Pose(o.frame, o.m_skeleton->x, o.m_skeleton->y, sx, sy, root.rotation, nullptr);
}
