// Skeleton sprites: loading the skeleton data and atlas (from the data file
// or from files of the save and bundle areas), their page textures, the
// name lists and the drawing of posed skeletons into the vertex batch.
#include "gamedata/Skeleton_Sprite.h"

#include <cmath>
#include <cstring>

#include "ds/DS_List.h"
#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Batch_Main.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/Image_Decode.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"

// Pose and DrawTime take the room speed from this service, and Pose reports an instance's update
// through it, so it has to be set before skeletons are posed.
TService<ISkeletonWorld> g_SkeletonWorld;

namespace {

// The instance whose drawing is under way, or null. DrawInstance reads it to choose between that
// instance's own skeleton and a temporary one.
CInstance* s_drawSelf = nullptr;
// Counts successful loads over all skeleton sprites. It is raised before use, so the first load
// gets 1 and 0 stays free for a sprite with nothing loaded.
uint64_t s_serials = 0;

// A page texture from PNG bytes; false (no texture) when they do not decode.
bool PageTextureFromPNG(const uint8_t* bytes, size_t size, SSkAtlasPage& page, bool takeSize) {
    SDecodedImage image;
    std::string error;
    if (bytes == nullptr || !Image_DecodePNG(bytes, size, image, &error)) {
        DebugConsole->Output("Skeleton page \"%s\" has no image: %s\n", page.name.c_str(),
                             error.empty() ? "missing" : error.c_str());
        return false;
    }
    page.texture = TexturePage_CreateTexture(image.width, image.height, image.pixels);
    // A caller that knows the page's size from elsewhere passes false and keeps its own.
    if (takeSize) page.width = image.width, page.height = image.height;
    MEM_FREE(image.pixels);
    return true;
}

void Report(const CSkData& data) {
    if (!data.unsupported.empty())
        DebugConsole->Output("Skeleton: not supported, ignored: %s\n", data.unsupported.c_str());
}

}  // namespace

// The earlier instance is remembered and put back by the destructor, so draws may nest. The
// objects must therefore end in the reverse order of their making, as local variables do.
CSkeletonDrawSelf::CSkeletonDrawSelf(CInstance* instance) : m_previous(s_drawSelf) { s_drawSelf = instance; }
CSkeletonDrawSelf::~CSkeletonDrawSelf() { s_drawSelf = m_previous; }
CInstance* CSkeletonDrawSelf::Current() { return s_drawSelf; }

// Undoes, in place, a subtractable key that changes with each byte. The next key is key * (key +
// 1) cut to eight bits: a seed of 3 gives 3, 12, 156, then 172, because 156 * 157 = 24492 leaves
// 172. Each byte depends on its position, so a text must be handled from its start and in one
// call.
void Skeleton_Unscramble(uint8_t* bytes, size_t length, uint8_t seed) {
    uint8_t key = seed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] - key);
        key = uint8_t(key * (key + 1));
    }
}

void CSkeletonSprite::Free() {
    m_data.reset();
    m_atlas.reset();
    m_serial = 0;
}

// Each load gets a new serial, so an instance made from earlier data stops matching after a reload
// or a Free, and DrawInstance then leaves it alone.
bool CSkeletonSprite::Owns(const CSkeletonInstance& instance) const {
    return m_data != nullptr && instance.sourceSerial == m_serial;
}

// Both load paths end here. The parts are built in local objects and moved in only when everything
// has parsed, so a failure leaves the sprite empty, never half loaded. The atlas is parsed first
// because the JSON reader needs it, and the hook supplies each page's texture along the way.
bool CSkeletonSprite::LoadFromText(const std::string& json, const std::string& atlasText, const SkPageHook& hook,
                                   std::string& error) {
    Free();
    auto atlas = std::make_unique<CSkAtlas>();
    auto data = std::make_unique<CSkData>();
    if (!SkAtlas_Parse(atlasText.data(), atlasText.size(), *atlas, hook, error)) return false;
    if (!SkData_ReadJson(json.data(), json.size(), *atlas, *data, error)) return false;
    Report(*data);
    m_atlas = std::move(atlas);
    m_data = std::move(data);
    m_serial = ++s_serials;
    return true;
}

// The three parts lie back to back: JSON, atlas text, then one PNG image. The texture and page
// size come through the hook while LoadFromText parses the atlas.
bool CSkeletonSprite::LoadFromMemory(const uint8_t* bytes, size_t available, uint32_t jsonLength, uint32_t atlasLength,
                                     uint32_t imageLength, int pageWidth, int pageHeight) {
    Free();
    // Added in 64 bits, since three 32-bit lengths could wrap round to a small sum and pass.
    if (uint64_t(jsonLength) + atlasLength + imageLength > available) {
        DebugConsole->Output("Error: %s\n", "skeleton data runs past its entry");
        return false;
    }
    std::string json(reinterpret_cast<const char*>(bytes), jsonLength);
    std::string atlasText(reinterpret_cast<const char*>(bytes) + jsonLength, atlasLength);
    // Works on the string copies, so the caller's bytes stay as they are and can be loaded again.
    // Each text starts afresh from the seed.
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlasText.data()), atlasText.size());
    const uint8_t* image = bytes + jsonLength + atlasLength;
    bool first = true;
    const SkPageHook hook = [&](SSkAtlasPage& page) {
        // The one embedded image is the first page's.
        if (!first) return;
        first = false;
        // The result is not used: a picture that does not decode is reported, and the skeleton
        // still loads with the page size given.
        PageTextureFromPNG(image, imageLength, page, false);
        page.width = pageWidth, page.height = pageHeight;
    };
    std::string error;
    if (!LoadFromText(json, atlasText, hook, error)) {
        DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The extension of the path plays no part: "sk/hero.json" splits into folder "sk/" and base
// "hero", and both "sk/hero.atlas" and "sk/hero.json" are read. Page images are looked for in the
// same folder under the names the atlas gives.
bool CSkeletonSprite::LoadFromFile(const char* path) {
    Free();
    const std::string p = path != nullptr ? path : "";
    const size_t slash = p.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    const std::string name = p.substr(folder.size());
    // Searched in the name alone, so a dot in a folder's name does not cut the path.
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);

    auto read = [](const std::string& file, std::string& out) {
        size_t size = 0;
        uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(file.c_str(), &size);
        if (bytes == nullptr) return false;
        out.assign(reinterpret_cast<const char*>(bytes), size);
        MEM_FREE(bytes);
        return true;
    };
    std::string json, atlasText, error;
    if (!read(folder + base + ".atlas", atlasText)) {
        DebugConsole->Output("Error: %s\n", ("cannot read \"" + folder + base + ".atlas\"").c_str());
        return false;
    }
    if (!read(folder + base + ".json", json)) {
        DebugConsole->Output("Error: %s\n", ("cannot read \"" + folder + base + ".json\"").c_str());
        return false;
    }
    const SkPageHook hook = [&](SSkAtlasPage& page) {
        size_t size = 0;
        uint8_t* bytes = LoadSave_ReadSaveOrBundleFile((folder + page.name).c_str(), &size);
        const int w = page.width, h = page.height;
        // The size written in the atlas wins when both numbers are positive: an atlas saying 1024
        // by 1024 keeps that with a 512 by 512 image. Otherwise the image's own size stays.
        if (PageTextureFromPNG(bytes, size, page, true) && w > 0 && h > 0) page.width = w, page.height = h;
        if (bytes != nullptr) MEM_FREE(bytes);
    };
    if (!LoadFromText(json, atlasText, hook, error)) {
        DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!m_atlas->regions.empty()) {
        const SSkAtlasRegion& r = m_atlas->regions.front();
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const SSkAtlasPage& page = m_atlas->pages.front();
    DebugConsole->Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    const SSkSkin* skin = m_data->DefaultSkin();
    DebugConsole->Output("Default skin name: %s\n", skin != nullptr ? skin->name.c_str() : "");
    return true;
}

// ---------------------------------------------------------------- lists

void CSkeletonSprite::ListAnimations(int32_t list) const {
    // The names go into an existing list, which is not cleared first. An unknown list or a sprite
    // without data adds nothing.
    CDS_List* l = DS_GetList(list);
    if (l == nullptr || m_data == nullptr) return;
    for (const SSkAnimation& a : m_data->animations) {
        SValue v = SValue_Undefined();
        SValue_SetString(&v, a.name.c_str());
        l->Add(&v);
        SValue_Free(&v);
    }
}

void CSkeletonSprite::ListSkins(int32_t list) const {
    CDS_List* l = DS_GetList(list);
    if (l == nullptr || m_data == nullptr) return;
    for (const std::unique_ptr<SSkSkin>& s : m_data->skins) {
        SValue v = SValue_Undefined();
        SValue_SetString(&v, s->name.c_str());
        l->Add(&v);
        SValue_Free(&v);
    }
}

void CSkeletonSprite::ListSlots(int32_t list) const {
    CDS_List* l = DS_GetList(list);
    if (l == nullptr || m_data == nullptr) return;
    for (const SSkSlotData& s : m_data->slots) {
        // Makes a new map for every slot and puts its id in the list as a number. No id is kept
        // here, so destroying the maps falls to whoever holds the list.
        const int32_t map = DS_CreateMapFromPairs(3, "name", 0.0, s.name.c_str(), "bone", 0.0,
                                                  m_data->bones[size_t(s.bone)].name.c_str(), "attachment", 0.0,
                                                  s.hasAttachment ? s.attachment.c_str() : "(none)");
        SValue v = SValue_Real(double(map));
        l->Add(&v);
    }
}

float CSkeletonSprite::FirstDuration() const {
    return m_data != nullptr && !m_data->animations.empty() ? m_data->animations.front().duration : 0;
}

// ---------------------------------------------------------------- drawing

void CSkeletonSprite::DrawInstance(const CSprite& sprite, int frame, float x, float y, float xscale, float yscale,
                                   float angle, uint32_t colour, float alpha) {
    if (m_data == nullptr) return;
    Sk_SetYDown(true);
    CInstance* self = CSkeletonDrawSelf::Current();
    // The instance's own skeleton is used only when this sprite is the one registered under its
    // index and the skeleton came from this very load. In all other cases a temporary skeleton is
    // drawn.
    if (self != nullptr && Sprite_Get(sprite.index) == &sprite) {
        if (CSkeletonInstance* s = Skeleton_GetInstance(self); s != nullptr && Owns(*s)) {
            // Passing self makes Pose run the instance's animation update on every draw, even when
            // frame and place are unchanged.
            s->Pose(frame, x, y, xscale, yscale, angle, self);
            s->DrawSlots(colour, alpha);
            if (s->drawCollision) s->DrawBounds();
            return;
        }
    }
    DrawTemporary(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
}

// Draws from a skeleton made for this one call, so nothing carries over from one draw to the next
// and the frame alone decides the pose. Unknown names become null, which SetAnimation and SetSkin
// take as the first animation and the default skin.
void CSkeletonSprite::DrawTemporary(const char* animation, const char* skin, int frame, float x, float y, float xscale,
                                    float yscale, float angle, uint32_t colour, float alpha) {
    if (m_data == nullptr) return;
    Sk_SetYDown(true);
    CSkeletonInstance temp(m_data.get());
    temp.SetAnimation(animation != nullptr && m_data->FindAnimation(animation) != nullptr ? animation : nullptr);
    temp.SetSkin(skin != nullptr && m_data->FindSkin(skin) >= 0 ? skin : nullptr);
    temp.Pose(frame, x, y, xscale, yscale, angle, nullptr);
    temp.DrawSlots(colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) {
    if (m_data == nullptr) return;
    const SSkAnimation* a = animation != nullptr ? m_data->FindAnimation(animation) : nullptr;
    if (a == nullptr && !m_data->animations.empty()) a = &m_data->animations.front();
    const float d = a != nullptr ? a->duration : 0;
    // The same frame count Pose works out, so the time survives the round trip: at room speed 30
    // with duration 2, time 0.5 becomes trunc(60 * 0.25 + 0.5) = 15, and Pose turns 15 of 60
    // frames back into 0.5. Times between frames go to the nearest one.
    const double w = std::trunc(double(g_SkeletonWorld->RoomSpeed()) * d + 0.5);
    const double f = d > 0 ? std::trunc(w * (double(time) / d) + 0.5) : 0;
    // The value is checked before the cast, which is undefined for numbers int cannot hold; those
    // fall back to frame 0.
    const int frame = std::isfinite(f) && std::fabs(f) < 2e9 ? int(f) : 0;
    DrawTemporary(a != nullptr ? a->name.c_str() : nullptr, skin, frame, x, y, xscale, yscale, angle, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int frame, float x, float y, float xscale, float yscale,
                                    float angle) {
    if (m_data == nullptr) return;
    Sk_SetYDown(true);
    CSkeletonInstance temp(m_data.get());
    temp.SetAnimation(animation != nullptr && m_data->FindAnimation(animation) != nullptr ? animation : nullptr);
    temp.Pose(frame, x, y, xscale, yscale, angle, nullptr);
    temp.DrawBounds();
}

namespace {

// The blend factors of a slot's blend mode; false for normal (the game's own
// blend stays).
bool SlotBlend(ESkBlend blend, int32_t& source, int32_t& destination) {
    constexpr int32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;
    switch (blend) {
        case ESkBlend::Additive: source = kSrcAlpha, destination = kOne; return true;
        case ESkBlend::Multiply: source = kDestColour, destination = kInvSrcAlpha; return true;
        case ESkBlend::Screen: source = kOne, destination = kInvSrcColour; return true;
        case ESkBlend::Normal: break;
    }
    return false;
}

}  // namespace

// Draws the slots in draw order as triangles for the vertex batch. World positions come from the
// bones as the last Pose left them, so that must come first. A clipping attachment cuts the slots
// after it up to its end slot, and each visible slot may need a second pass for its dark colour.
// The game's blend is in force again on return.
void CSkeletonInstance::DrawSlots(uint32_t colour, float alpha) const {
    const CSkSkeleton& sk = *m_skeleton;
    // The colour comes in with red in its lowest byte, while the vertex colour below has red at
    // bit 16: 0x0000FF gives cr = 1 and cg = cb = 0.
    const float cr = float(colour & 0xFF) / 255.0f, cg = float((colour >> 8) & 0xFF) / 255.0f,
                cb = float((colour >> 16) & 0xFF) / 255.0f;
    const float z = GR_3D().depth;
    const int32_t gameSource = GR_RenderStates().GetRenderState(eRS_SrcBlend);
    const int32_t gameDestination = GR_RenderStates().GetRenderState(eRS_DestBlend);
    bool blended = false;
    auto blend = [&](int32_t source, int32_t destination) {
        // Skips the call while the game's own blend is wanted and still in force. After an
        // additive slot, a normal one does make the call, which sets blended back to false, so
        // nothing is left to restore at the end.
        if (source == gameSource && destination == gameDestination && !blended) return;
        GR_SetBlendModeExt(source, destination);
        blended = source != gameSource || destination != gameDestination;
    };
    CSkClipper clipper;
    std::vector<float> world, clipped;
    // Clamps before the cast, as colour products may pass 1: 1.2 gives 306 and then 255, while 0.5
    // gives 127.
    auto channel = [](float v) { return uint32_t(std::fmin(255.0f, std::fmax(0.0f, v * 255.0f))); };
    for (int index : sk.drawOrder) {
        const SSkSlot& slot = sk.slots[size_t(index)];
        const SSkAttachment* a = slot.attachment;
        // One clipping area at a time: another clipping attachment met while one is active is
        // passed over and draws nothing.
        if (a != nullptr && a->type == ESkAttachmentType::Clipping && !clipper.Active()) {
            Sk_WorldVertices(sk, slot, *a, world);
            clipper.Begin(world, a->endSlot);
        } else if (a != nullptr && (a->type == ESkAttachmentType::Region || a->type == ESkAttachmentType::Mesh)) {
            const uint32_t alphaBits = channel(slot.colour.a * sk.colour.a * a->colour.a * alpha) << 24;
            const uint32_t argb = alphaBits | channel(slot.colour.r * sk.colour.r * a->colour.r * cr) << 16 |
                                  channel(slot.colour.g * sk.colour.g * a->colour.g * cg) << 8 |
                                  channel(slot.colour.b * sk.colour.b * a->colour.b * cb);
            int32_t source = gameSource, destination = gameDestination;
            // A normal slot leaves both variables alone, which is why they start out as the game's
            // factors and the result is not needed.
            SlotBlend(slot.data->blend, source, destination);
            blend(source, destination);
            const STextureEntry* t = a->texture >= 0 ? GR_Texture_GetEntry(a->texture) : nullptr;
            CDeviceTexture* texture = t != nullptr ? t->texture : nullptr;
            Sk_WorldVertices(sk, slot, *a, world);
            static constexpr uint16_t kRegion[6] = {1, 2, 3, 3, 0, 1};  // corners 2, 3, 4 and 4, 1, 2
            const bool region = a->type == ESkAttachmentType::Region;
            const uint16_t* triangles = region ? kRegion : a->triangles.data();
            const size_t count = region ? 6 : a->triangles.size();
            const float* uvs = region ? a->cornerUVs : a->uvs.data();
            // Clipped once per slot; both passes of emit then use the same vertices. The output
            // holds four floats each, x, y, u and v, already laid out as triangles.
            if (clipper.Active()) clipper.Clip(world.data(), uvs, triangles, count, clipped);
            auto emit = [&](uint32_t vertexColour) {
                if (clipper.Active()) {
                    const int n = int(clipped.size() / 4);
                    if (n <= 0) return;
                    // 24 is the size in bytes of one vertex: three floats of position, a four-byte
                    // colour and two texture coordinates. The batch's memory is filled directly,
                    // so every reserved vertex has to be written.
                    auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, n));
                    for (int i = 0; i < n; ++i) {
                        const float* c = &clipped[size_t(i) * 4];
                        v[i] = SVertexPCT{c[0], c[1], z, vertexColour, c[2], c[3]};
                    }
                } else if (count > 0) {
                    auto* v =
                        static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, int(count)));
                    for (size_t i = 0; i < count; ++i) {
                        const size_t k = size_t(triangles[i]) * 2;
                        v[i] = SVertexPCT{world[k], world[k + 1], z, vertexColour, uvs[k], uvs[k + 1]};
                    }
                }
            };
            emit(argb);
            // Two-colour tint: where the texture is dark the dark colour shows,
            // light * tex + dark * (1 - tex). The light part is drawn above; the
            // dark part is added over it, weighted by the same alpha, from the
            // texture's complement.
            const bool darkTint =
                slot.data->hasDark && (slot.dark.r > 0.0f || slot.dark.g > 0.0f || slot.dark.b > 0.0f);
            // Multiply and screen slots get the light part alone, since only these two modes add
            // the dark part. For a light of 1, a dark of 0.2 and a texture value of 0.25, the
            // passes add up to 0.25 + 0.2 * 0.75 = 0.4.
            if (darkTint && (slot.data->blend == ESkBlend::Normal || slot.data->blend == ESkBlend::Additive)) {
                constexpr int32_t kOne = 2, kSrcAlpha = 5;
                // What is batched so far must be drawn before the texture switch changes, or it
                // would be drawn with the complement. The second flush does the same for the dark
                // part before the switch goes back.
                GraphicsFlush();
                GR_D3D_SetTextureComplement(true);
                blend(kSrcAlpha, kOne);
                emit(alphaBits | channel(slot.dark.r) << 16 | channel(slot.dark.g) << 8 | channel(slot.dark.b));
                GraphicsFlush();
                GR_D3D_SetTextureComplement(false);
            }
        }
        // Tested after the slot is drawn, so the end slot itself is still clipped. It also runs
        // for slots without an attachment, so an empty end slot closes the area too.
        if (clipper.Active() && clipper.endSlot == index) clipper.End();
    }
    if (blended) GR_SetBlendModeExt(gameSource, gameDestination);
}

// Draws the box and then every polygon from the bounds of the last Pose, the same ones the
// collision tests use.
void CSkeletonInstance::DrawBounds() const {
    const CSkBounds& b = m_bounds;
    if (b.Empty()) return;
    GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons) {
        const size_t n = p.size();
        for (size_t i = 0; i + 1 < n; i += 2) {
            const size_t j = (i + 2) % n;
            GR_Draw_Line(p[i], p[i + 1], p[j], p[j + 1]);
        }
    }
}

// Gives null for an unknown index, another kind of sprite and a skeleton that is not loaded, so
// callers need just one test before using the result.
CSkeletonSprite* Skeleton_OfSprite(int index) {
    CSprite* s = Sprite_Get(index);
    return s != nullptr && s->kind == eSpriteKind_Skeleton && s->skeleton != nullptr && s->skeleton->IsLoaded()
               ? s->skeleton
               : nullptr;
}
