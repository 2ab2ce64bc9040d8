// Reads arbitrary atlas text and skeleton JSON: the input is the atlas, a
// line "=====", then the JSON (without the line, all of it is JSON read
// against a small fixed atlas). What loads is posed through both its
// animations, mixed, skinned, posed through its constraints and deform keys,
// and asked for world vertices, clipped meshes and hit tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/skeleton/Skeleton_Pose.h"

namespace {

constexpr const char* kAtlas = "page.png\nsize: 64, 64\ntorso\n  bounds: 0, 0, 16, 32\narm\n  bounds: 16, 0, 16, 8\n";

void Exercise(const CSkData& data) {
    CSkSkeleton sk(data);
    CSkStateData mixes(data);
    CSkAnimationState state(mixes);
    for (const auto& skin : data.skins) sk.SetSkin(skin.get());
    sk.SetToSetupPose();
    if (data.animations.size() >= 2) mixes.SetMix(&data.animations[0], &data.animations[1], 0.3f);
    std::vector<float> vertices, clipped;
    CSkBounds bounds;
    for (size_t i = 0; i < data.animations.size() && i < 4; ++i) {
        state.SetAnimation(int(i % 2), &data.animations[i], i % 3 != 2);
        for (int step = 0; step < 4; ++step) {
            state.Update(0.17f);
            state.Apply(sk);
            sk.x = 10, sk.y = 20, sk.flipX = (step & 1) != 0;
            sk.UpdateWorldTransform();
            CSkClipper clipper;
            for (int index : sk.drawOrder) {
                const SSkSlot& slot = sk.slots[size_t(index)];
                const SSkAttachment* a = slot.attachment;
                if (a == nullptr) continue;
                Sk_WorldVertices(sk, slot, *a, vertices);
                if (a->type == ESkAttachmentType::Clipping && !clipper.Active()) clipper.Begin(vertices, a->endSlot);
                if (a->type == ESkAttachmentType::Mesh && clipper.Active() && !a->triangles.empty())
                    clipper.Clip(vertices.data(), a->uvs.data(), a->triangles.data(), a->triangles.size(), clipped);
                if (clipper.Active() && clipper.endSlot == index) clipper.End();
            }
            bounds.Update(sk);
            bounds.ContainsPoint(10, 10);
            bounds.IntersectsSegment(-50, -50, 50, 50);
        }
    }
    state.ClearTrack(1);
    state.ClearTracks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find("\n=====\n");
    const std::string atlasText = split == std::string::npos ? kAtlas : input.substr(0, split);
    const std::string json = split == std::string::npos ? input : input.substr(split + 7);
    CSkAtlas atlas;
    std::string error;
    int pages = 0;
    if (!SkAtlas_Parse(
            atlasText.data(), atlasText.size(), atlas, [&](SSkAtlasPage& p) { p.texture = pages++; }, error))
        return 0;
    CSkData data;
    if (!SkData_ReadJson(json.data(), json.size(), atlas, data, error)) return 0;
    Exercise(data);
    return 0;
}
