// Animations: keyed values with linear, stepped and Bézier interpolation,
// applied over the setup pose; the animation state's tracks and mixes.
#include <algorithm>
#include <cmath>

#include "foundation/skeleton/Skeleton_Pose.h"

namespace {

// The key span holding the time: the last key at or before it.
size_t KeyAt(const std::vector<float>& times, float time) {
    // upper_bound finds the first key later than the time, so the one before it is the answer;
    // among keys at equal times the last wins. With keys at 0, 0.5 and 1, time 0.5 gives index 1.
    // A time before the first key would wrap the unsigned result below zero, so callers must rule
    // that out first.
    return size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
}

// The interpolated values of a key span at `time` (which is not before the
// first key).
void Sample(const SSkTimeline& t, float time, int stride, float* out) {
    const size_t k = KeyAt(t.times, time);
    // Values lie flat, `stride` floats for each key: with stride 4, key 2 starts at values[8].
    const float* a = &t.values[k * size_t(stride)];
    // The last key has no successor, so its values hold for any later time; testing this first
    // keeps `b` from pointing past the end.
    if (k + 1 >= t.times.size() || t.curves[k].kind == ESkCurve::Stepped) {
        std::copy(a, a + stride, out);
        return;
    }
    const float* b = a + stride;
    const float span = t.times[k + 1] - t.times[k];
    // A span without length takes the later key's values instead of dividing by zero.
    const float p = span > 0 ? SkCurve_Value(t.curves[k], (time - t.times[k]) / span) : 1.0f;
    for (int i = 0; i < stride; ++i) out[i] = a[i] + (b[i] - a[i]) * p;
}

}  // namespace

// Turns the fraction of a key span that has passed into the fraction of the value change to apply.
// Stepped answers 0, which keeps the earlier key's value. Only the input is clamped: a Bézier
// curve with c2 or c4 outside 0..1 may answer below 0 or above 1.
float SkCurve_Value(const SSkCurve& c, float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    if (c.kind == ESkCurve::Stepped) return 0;
    if (c.kind == ESkCurve::Linear) return p;
    // x(t) = 3(1-t)^2 t c1 + 3(1-t) t^2 c3 + t^3 rises with t for c1, c3 in 0..1:
    // find t with x(t) = p by halving, then answer y(t).
    float lo = 0, hi = 1, t = p;
    // Each pass halves the bracket, so 24 of them leave it about 6e-8 wide, near the resolution of
    // a float, at a fixed cost.
    for (int i = 0; i < 24; ++i) {
        t = (lo + hi) * 0.5f;
        const float u = 1 - t;
        // With c1 = c3 = 0 this is t cubed, so p = 0.125 is met at t = 0.5; c2 = c4 = 1 then
        // answer y = 0.375 + 0.375 + 0.125 = 0.875.
        const float x = 3 * u * u * t * c.c1 + 3 * u * t * t * c.c3 + t * t * t;
        if (x < p)
            lo = t;
        else
            hi = t;
    }
    t = (lo + hi) * 0.5f;
    const float u = 1 - t;
    return 3 * u * u * t * c.c2 + 3 * u * t * t * c.c4 + t * t * t;
}

// Moves each keyed value from what the skeleton holds now towards the animation's value by
// `alpha`: 10 towards 20 at alpha 0.25 gives 12.5, and alpha 1 replaces it. The result therefore
// depends on what was applied before. Timeline targets index the skeleton's arrays unchecked, so
// the animation must belong to this skeleton's data.
void SkAnimation_Apply(const SSkAnimation& anim, CSkSkeleton& sk, float time, bool loop, float alpha) {
    // Time 2.5 in a 2 second loop becomes 0.5. A zero duration is left out because fmod by zero
    // gives NaN. Without looping, time runs on and the last keys hold.
    if (loop && anim.duration > 0) time = std::fmod(time, anim.duration);
    for (const SSkTimeline& t : anim.timelines) {
        // Before its first key a timeline leaves the value alone, which also meets the
        // precondition of KeyAt and Sample.
        if (t.times.empty() || time < t.times.front()) continue;
        // Room for the widest sampled key, the 7 floats of TwoColour; Deform keys can be longer
        // and bypass this buffer.
        float v[8];
        switch (t.type) {
            case ESkTimeline::Rotate: {
                SSkBone& b = sk.bones[size_t(t.target)];
                Sample(t, time, 1, v);
                const float target = b.data->rotation + v[0];
                // The difference is wrapped before alpha scales it: a leftover whole turn at alpha
                // 0.25 would otherwise show as 90 degrees.
                b.rotation += Sk_WrapDegrees(target - b.rotation) * alpha;
                break;
            }
            case ESkTimeline::Translate: {
                SSkBone& b = sk.bones[size_t(t.target)];
                Sample(t, time, 2, v);
                // Translation keys are offsets from the setup position, so a key of 0 means the
                // setup pose, not the parent's origin.
                b.x += (b.data->x + v[0] - b.x) * alpha;
                b.y += (b.data->y + v[1] - b.y) * alpha;
                break;
            }
            case ESkTimeline::Scale: {
                SSkBone& b = sk.bones[size_t(t.target)];
                Sample(t, time, 2, v);
                // Scale keys multiply the setup scale: setup 2 with key 1.5 aims for 3, and key 1
                // means the setup scale.
                b.scaleX += (b.data->scaleX * v[0] - b.scaleX) * alpha;
                b.scaleY += (b.data->scaleY * v[1] - b.scaleY) * alpha;
                break;
            }
            case ESkTimeline::Shear: {
                SSkBone& b = sk.bones[size_t(t.target)];
                Sample(t, time, 2, v);
                b.shearX += (b.data->shearX + v[0] - b.shearX) * alpha;
                b.shearY += (b.data->shearY + v[1] - b.shearY) * alpha;
                break;
            }
            case ESkTimeline::Colour: {
                SSkSlot& s = sk.slots[size_t(t.target)];
                Sample(t, time, 4, v);
                // Colour keys are absolute and replace the setup colour rather than tinting it.
                s.colour.r += (v[0] - s.colour.r) * alpha;
                s.colour.g += (v[1] - s.colour.g) * alpha;
                s.colour.b += (v[2] - s.colour.b) * alpha;
                s.colour.a += (v[3] - s.colour.a) * alpha;
                break;
            }
            case ESkTimeline::Attachment: {
                const size_t k = KeyAt(t.times, time);
                SSkSlot& s = sk.slots[size_t(t.target)];
                // An attachment cannot be blended, so it switches whole whatever alpha is; during
                // a mix the incoming animation's choice shows from the start. A key without a name
                // empties the slot.
                s.attachment = t.hasName[k] ? sk.GetAttachment(t.target, t.names[k]) : nullptr;
                break;
            }
            case ESkTimeline::DrawOrder: {
                const std::vector<int>& order = t.drawOrders[KeyAt(t.times, time)];
                // A key whose list does not cover the slots, such as an empty one, stands for the
                // setup order. Like attachments, the order ignores alpha.
                if (order.size() == sk.drawOrder.size()) {
                    sk.drawOrder = order;
                } else {
                    for (size_t i = 0; i < sk.drawOrder.size(); ++i) sk.drawOrder[i] = int(i);  // the setup order
                }
                break;
            }
            case ESkTimeline::TwoColour: {
                SSkSlot& s = sk.slots[size_t(t.target)];
                Sample(t, time, 7, v);
                // The seven values are light r, g, b, a followed by dark r, g, b.
                float* light[4] = {&s.colour.r, &s.colour.g, &s.colour.b, &s.colour.a};
                float* dark[3] = {&s.dark.r, &s.dark.g, &s.dark.b};
                for (int i = 0; i < 4; ++i) *light[i] += (v[i] - *light[i]) * alpha;
                for (int i = 0; i < 3; ++i) *dark[i] += (v[4 + i] - *dark[i]) * alpha;
                break;
            }
            case ESkTimeline::Ik: {
                SSkIk& c = sk.ik[size_t(t.target)];
                Sample(t, time, 4, v);
                c.mix += (v[0] - c.mix) * alpha;
                // Bend direction, compress and stretch hold from key to key.
                const size_t k = KeyAt(t.times, time) * 4;
                // These are read from the key itself, not from `v`, where interpolating between -1
                // and 1 would pass through meaningless values. They also ignore alpha.
                c.bendDirection = t.values[k + 1] < 0 ? -1 : 1;
                c.compress = t.values[k + 2] != 0, c.stretch = t.values[k + 3] != 0;
                break;
            }
            case ESkTimeline::Transform: {
                SSkTransform& c = sk.transforms[size_t(t.target)];
                Sample(t, time, 4, v);
                c.mixRotate += (v[0] - c.mixRotate) * alpha;
                // One keyed value drives both axes, here and for scale, so four values set six
                // mixes.
                c.mixX += (v[1] - c.mixX) * alpha;
                c.mixY += (v[1] - c.mixY) * alpha;
                c.mixScaleX += (v[2] - c.mixScaleX) * alpha;
                c.mixScaleY += (v[2] - c.mixScaleY) * alpha;
                c.mixShearY += (v[3] - c.mixShearY) * alpha;
                break;
            }
            case ESkTimeline::PathPosition:
            case ESkTimeline::PathSpacing: {
                SSkPath& c = sk.paths[size_t(t.target)];
                float& value = t.type == ESkTimeline::PathPosition ? c.position : c.spacing;
                Sample(t, time, 1, v);
                value += (v[0] - value) * alpha;
                break;
            }
            case ESkTimeline::PathMix: {
                SSkPath& c = sk.paths[size_t(t.target)];
                Sample(t, time, 2, v);
                c.mixRotate += (v[0] - c.mixRotate) * alpha;
                c.mixX += (v[1] - c.mixX) * alpha;
                c.mixY += (v[1] - c.mixY) * alpha;
                break;
            }
            case ESkTimeline::Deform: {
                // Only while the slot shows that attachment (or a linked mesh
                // that takes its keys).
                SSkSlot& s = sk.slots[size_t(t.target)];
                // This looks at the attachment shown at this moment, so an Attachment timeline
                // earlier in the list decides whether the deform applies.
                if (s.attachment == nullptr || s.attachment->deformOf != t.attachment) break;
                const size_t n = size_t(t.stride);
                // Offsets left by another attachment, or of another length, are meaningless here,
                // so blending restarts from zero.
                if (s.deformOf != t.attachment || s.deform.size() != n) {
                    s.deform.assign(n, 0.0f);
                    s.deformOf = t.attachment;
                }
                const size_t k = KeyAt(t.times, time);
                const float* a = &t.values[k * n];
                float p = 0;
                if (k + 1 < t.times.size() && t.curves[k].kind != ESkCurve::Stepped) {
                    const float span = t.times[k + 1] - t.times[k];
                    p = span > 0 ? SkCurve_Value(t.curves[k], (time - t.times[k]) / span) : 1.0f;
                }
                // With p = 0, `b` is `a` itself, so the last key never reads values beyond the
                // end.
                const float* b = p != 0 ? a + n : a;
                for (size_t i = 0; i < n; ++i) {
                    const float want = a[i] + (b[i] - a[i]) * p;
                    s.deform[i] += (want - s.deform[i]) * alpha;
                }
                break;
            }
            case ESkTimeline::Event: break;  // the state has no listener to tell
        }
    }
}

// ---------------------------------------------------------------- mixes and tracks

void CSkStateData::SetMix(const SSkAnimation* from, const SSkAnimation* to, float duration) {
    // The pair is ordered: a mix from walk to run says nothing about run to walk. Setting the same
    // pair again replaces its duration.
    mixes[{from, to}] = duration;
}

// Changes nothing and answers false unless both names are found.
bool CSkStateData::SetMixByName(std::string_view from, std::string_view to, float duration) {
    const SSkAnimation* a = data.FindAnimation(from);
    const SSkAnimation* b = data.FindAnimation(to);
    if (a == nullptr || b == nullptr) return false;
    SetMix(a, b, duration);
    return true;
}

float CSkStateData::GetMix(const SSkAnimation* from, const SSkAnimation* to) const {
    const auto it = mixes.find({from, to});
    // A stored 0 counts as set and gives a hard cut, even where the default mix is longer.
    return it != mixes.end() ? it->second : defaultMix;
}

// Starts an animation on a track, fading from the one playing there if the pair has a mix time.
// The state owns the returned entry; once replaced, it lives on only while it is being mixed out,
// so callers must not keep the pointer beyond that.
SSkTrackEntry* CSkAnimationState::SetAnimation(int track, const SSkAnimation* animation, bool loop) {
    if (track < 0 || animation == nullptr) return nullptr;
    // Tracks skipped over become null entries, which Update and Apply pass by.
    if (size_t(track) >= tracks.size()) tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<SSkTrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<SSkTrackEntry>& current = tracks[size_t(track)];
    if (current != nullptr) {
        const float mix = data->GetMix(current->animation, animation);
        if (mix > 0) {
            // Dropping the older entry first keeps the chain one deep, which is as far as Update
            // and Apply look.
            current->mixingFrom.reset();  // a mix in progress ends at once
            entry->mixDuration = mix;
            entry->mixingFrom = std::move(current);
        }
    }
    current = std::move(entry);
    return current.get();
}

// Empties the track without a fade. Only trailing empty tracks are removed, so the others keep
// their numbers.
void CSkAnimationState::ClearTrack(int track) {
    if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)].reset();
    while (!tracks.empty() && tracks.back() == nullptr) tracks.pop_back();
}

const SSkTrackEntry* CSkAnimationState::GetCurrent(int track) const {
    return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].get() : nullptr;
}

// Only moves the clocks; the skeleton changes in Apply.
void CSkAnimationState::Update(float delta) {
    for (std::unique_ptr<SSkTrackEntry>& e : tracks) {
        if (e == nullptr) continue;
        e->trackTime += delta;
        if (e->mixingFrom != nullptr) {
            // The outgoing animation keeps playing while it fades. With a mix of 0.25 and steps of
            // 0.125, the first step gives alpha 0.5 and the second ends the mix.
            e->mixingFrom->trackTime += delta;
            e->mixTime += delta;
            if (e->mixTime >= e->mixDuration) e->mixingFrom.reset();
        }
    }
}

// Rebuilds the pose from the setup values so that blends do not pile up from frame to frame, then
// applies tracks in rising order, later ones over earlier ones. The clocks stay untouched.
void CSkAnimationState::Apply(CSkSkeleton& sk) const {
    sk.SetBonesToSetupPose();
    for (size_t i = 0; i < sk.slots.size(); ++i) {
        SSkSlot& s = sk.slots[i];
        s.colour = s.data->colour;
        s.dark = s.data->dark;
        s.deform.clear();
        s.deformOf = nullptr;
        sk.drawOrder[i] = int(i);
    }
    for (const std::unique_ptr<SSkTrackEntry>& e : tracks) {
        if (e == nullptr) continue;
        float alpha = 1;
        if (const SSkTrackEntry* from = e->mixingFrom.get()) {
            // The outgoing animation goes on in full and the incoming one is blended over it: 10
            // and 30 give 20 halfway. Values keyed only by the outgoing one stay in full until the
            // mix ends.
            SkAnimation_Apply(*from->animation, sk, from->trackTime, from->loop, 1);
            alpha = e->mixDuration > 0 ? std::fmin(1.0f, e->mixTime / e->mixDuration) : 1.0f;
        }
        SkAnimation_Apply(*e->animation, sk, e->trackTime, e->loop, alpha);
    }
}
