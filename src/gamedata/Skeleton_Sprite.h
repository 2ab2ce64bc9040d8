// Skeleton sprites: the skeleton data and atlas one sprite shares with all
// its users (CSkeletonSprite), and one instance's posed skeleton and
// animation state (CSkeletonInstance) with the operations the skeleton
// builtins, the drawing and the instance collisions call. The runtime doing
// the work is foundation/skeleton.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Service.h"
#include "foundation/skeleton/Skeleton_Pose.h"
#include "gamedata/Sprite_Class.h"

class CInstance;
class CSprite;
class CSkeletonInstance;

// What posing needs from the world: the room speed (30 without a room), the
// instance's "Animation Update" event and the instance's skeleton state; and
// which instance's own sprite the room or draw_self is drawing right now
// (null when none).
class ISkeletonWorld {
public:
    virtual ~ISkeletonWorld() = default;
    virtual int RoomSpeed() { return 30; }
    virtual void AnimationUpdate(CInstance* instance) {}
    // The instance's skeleton state, made on first use when its sprite is a
    // skeleton sprite (and made anew when the sprite changed); null otherwise.
    virtual CSkeletonInstance* InstanceSkeleton(CInstance* instance) { return nullptr; }
};
extern TService<ISkeletonWorld> g_SkeletonWorld;

// Set while an instance's own sprite is drawn by the room's default drawing
// or draw_self, so that a skeleton sprite draws that instance's own state.
class CSkeletonDrawSelf {
public:
    explicit CSkeletonDrawSelf(CInstance* instance);
    ~CSkeletonDrawSelf();
    CSkeletonDrawSelf(const CSkeletonDrawSelf&) = delete;
    CSkeletonDrawSelf& operator=(const CSkeletonDrawSelf&) = delete;
    static CInstance* Current();

private:
    CInstance* m_previous;
};

// The key the skeleton texts of a data file are scrambled with.
constexpr uint8_t kSkeletonTextSeed = 0x5B;
// Each byte is the plain byte plus a running key (mod 256); the key starts
// at the seed and becomes key * (key + 1) after each byte.
void Skeleton_Unscramble(uint8_t* bytes, size_t length, uint8_t seed = kSkeletonTextSeed);

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite() { Free(); }
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // The data-file form: the scrambled JSON text (jsonLength bytes), the
    // scrambled atlas text and the page image (PNG) follow each other in
    // `bytes` (copied; the texts are unscrambled in the copy).
    bool LoadFromMemory(const uint8_t* bytes, size_t available, uint32_t jsonLength, uint32_t atlasLength,
                        uint32_t imageLength, int pageWidth, int pageHeight);
    // A ".json" file of the save or bundle area with its ".atlas" beside it
    // and the page images the atlas names.
    bool LoadFromFile(const char* path);
    // The plain texts (tests, tools): pages come from `pageHook` when given.
    bool LoadFromText(const std::string& json, const std::string& atlas, const SkPageHook& pageHook,
                      std::string& error);
    bool IsLoaded() const { return m_data != nullptr; }
    void Free();
    // True when the state was made over this sprite's current data (a
    // number each load takes anew, so a state of freed data never passes).
    bool Owns(const CSkeletonInstance& instance) const;
    uint64_t Serial() const { return m_serial; }

    const CSkData* Data() const { return m_data.get(); }
    const CSkAtlas* Atlas() const { return m_atlas.get(); }
    // The bone data are shared by every user; the bone-data builtins write them.
    CSkData* MutableData() { return m_data.get(); }

    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;
    // The first animation's duration in seconds (0 without animations).
    float FirstDuration() const;

    void DrawInstance(const CSprite& sprite, int frame, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha);
    void DrawTemporary(const char* animation, const char* skin, int frame, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha);
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
    void DrawCollision(const char* animation, int frame, float x, float y, float xscale, float yscale, float angle);

private:
    std::unique_ptr<CSkAtlas> m_atlas;
    std::unique_ptr<CSkData> m_data;
    uint64_t m_serial = 0;
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSkData* data);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    const CSkData* Data() const { return m_data; }
    CSkSkeleton* Skeleton() { return m_skeleton.get(); }
    const CSkBounds& Bounds() const { return m_bounds; }
    const CSkAnimationState* State() const { return m_state.get(); }

    // Turns the frame into animation time, places the root and, when
    // anything changed or an instance is given, updates the world transform
    // (after the instance's "Animation Update" event).
    void Pose(int frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
    void DrawSlots(uint32_t colour, float alpha) const;
    void DrawBounds() const;

    void CopyFrom(const CSkeletonInstance& other);
    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int track);
    std::string GetAnimation(int track) const;
    float GetDuration(const char* name) const;
    float CurrentDuration() const { return m_current != nullptr ? m_current->duration : 0; }
    void ClearTrack(int track);
    void SetMix(const char* from, const char* to, float duration);
    void SetSkin(const char* name);
    std::string GetSkin() const;
    void SetAttachment(const char* slot, const char* attachment);
    std::string GetAttachment(const char* slot) const;
    void CreateAttachment(const char* name, const CSprite& sprite, int frame, float x, float y, float xscale,
                          float yscale, float rotation);
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    bool GetBoundingBox(SRect& out, int frame, float x, float y, float xscale, float yscale, float angle);
    bool CollidePoint(int frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(int frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1, float x2,
                     float y2);
    bool CollideRectangle(int frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
    bool CollideEllipse(int frame, float x, float y, float xscale, float yscale, float angle, const SRect& box);
    bool CollideSkeleton(int frame, float x, float y, float xscale, float yscale, float angle, CSkeletonInstance& other,
                         int otherFrame, float ox, float oy, float oxscale, float oyscale, float oangle);
    bool CollideSprite(int frame, float x, float y, float xscale, float yscale, float angle, const CSprite& sprite,
                       const SRect& box, int spriteFrame, float sx, float sy, float sxscale, float syscale,
                       float sangle);

    bool drawCollision = false;
    int32_t frame = 0;
    uint64_t sourceSerial = 0;  // the serial of the sprite data it was made over

private:
    struct SCreated {
        std::shared_ptr<SSkAttachment> attachment;
        std::string spriteName;
    };

    void Init(const CSkData* data);
    const SSkAttachment* FindCreated(const std::string& name) const;

    const CSkData* m_data = nullptr;
    float m_dataScaleX = 1, m_dataScaleY = 1;
    bool m_posed = false;  // the world transform and bounds follow a pose
    std::vector<SCreated> m_created;
    std::unique_ptr<CSkSkeleton> m_skeleton;
    CSkBounds m_bounds;
    const SSkAnimation* m_current = nullptr;
    std::unique_ptr<CSkStateData> m_stateData;
    std::unique_ptr<CSkAnimationState> m_state;
};

// The instance's skeleton state (ISkeletonWorld::InstanceSkeleton).
inline CSkeletonInstance* Skeleton_GetInstance(CInstance* instance) {
    return g_SkeletonWorld->InstanceSkeleton(instance);
}
// The skeleton data of a sprite index, null when it is not a loaded skeleton sprite.
CSkeletonSprite* Skeleton_OfSprite(int sprite);
