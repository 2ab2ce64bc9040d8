// 3D models, their text format and their recordings.
#include "graphics/Model_3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_State.h"
#include "graphics/Prim3D_Main.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Texture_Main.h"

namespace {

// Keeps numbered models as lists of drawing commands, reads and writes them as text, and draws
// them from cached geometry. Items from GR_Model_AddItem or GR_Model_Load are replayed through the
// GR_3D functions the first time a model is drawn with a texture value, and a CGraphicsRecorder
// collects the vertices as triangle, line and point lists. Later draws with that texture reuse the
// recording and its device buffers, recolouring vertices that carry its stamp. Clearing or loading
// drops the recordings.
constexpr int kFvfModel = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Whether value i (0-based) of an item kind is an integer field.
bool IsIntegerField(int kind, int i) {
    // Saving, loading and adding use this to choose between the i and f member of a value, and
    // Replay must read the same member. eModel_VertexColour holds x, y, z at 0 to 2, hence its
    // colour at 3.
    switch (kind) {
        case eModel_VertexColour: return i == 3;
        case eModel_VertexTextureColour: return i == 5;
        case eModel_VertexNormalColour: return i == 6;
        case eModel_VertexNormalTextureColour: return i == 8;
        case eModel_Cylinder:
        case eModel_Cone: return i == 8 || i == 9;
        case eModel_Ellipsoid: return i == 8;
        default: return false;
    }
}

// One list of a recording: its vertices and the device buffer made from them
// on the first draw after a change.
struct SRecordedList {
    std::vector<SVertexPNCT> vertices;
    // Freed through Release, which this struct has no destructor to call: the recorder's
    // destructor does it. Null means that the next draw makes the buffer again.
    CDeviceVertexBuffer* buffer = nullptr;
    void Release() {
        if (buffer != nullptr) {
            buffer->Release();
            delete buffer;
            buffer = nullptr;
        }
    }
};

// A model's geometry for one texture value.
class CGraphicsRecorder : public I3DRecordingTarget {
public:
    // The numbers index lists, follow the order of kKinds in Draw and are what GR_Model_Recorded
    // takes as its list.
    enum { kTriangles = 0, kLines = 1, kPoints = 2 };
    CGraphicsRecorder(int64_t texture, uint32_t stamp) : texture(texture), stamp(stamp) {}
    ~CGraphicsRecorder() override { ReleaseBuffers(); }

    void Add(int kind, const SVertexPNCT* v, int n) override {
        switch (kind) {
            case ePrim_PointList: Append(kPoints, v, n); break;
            case ePrim_LineList: Append(kLines, v, n); break;
            case ePrim_TriangleList: Append(kTriangles, v, n); break;
            case ePrim_LineStrip:
                // Strips become separate segments, so that several can share one list without
                // being joined: 4 points give 3 lines, 6 vertices.
                for (int i = 0; i + 1 < n; ++i) Append(kLines, v + i, 2);
                break;
            case ePrim_TriangleStrip:
                for (int i = 0; i + 2 < n; ++i) {
                    const SVertexPNCT t[3] = {v[i], v[i + 1], v[i + 2]};
                    const SVertexPNCT r[3] = {v[i + 2], v[i + 1], v[i]};
                    // Every second triangle of a strip winds the other way, so the odd ones are
                    // reversed to keep one facing: vertices 0 to 4 give 0 1 2, then 3 2 1, then 2
                    // 3 4.
                    Append(kTriangles, i % 2 == 0 ? t : r, 3);
                }
                break;
            case ePrim_TriangleFan:
                for (int i = 1; i + 1 < n; ++i) {
                    const SVertexPNCT t[3] = {v[0], v[i], v[i + 1]};
                    Append(kTriangles, t, 3);
                }
                break;
            default: break;
        }
    }

    void Recolour(uint32_t colour) {
        // Clears the lowest bit as C3DModel::Draw does before it compares with stamp: 0xFF804021
        // becomes 0xFF804020.
        const uint32_t c = colour & ~1u;
        for (SRecordedList& l : lists) {
            for (SVertexPNCT& v : l.vertices)
                if (v.colour == stamp) v.colour = c;
        }
        // The buffers still hold the old colours; the next Draw fills new ones from the vertices.
        ReleaseBuffers();
        stamp = c;
    }

    void ReleaseBuffers() {
        for (SRecordedList& l : lists) l.Release();
    }

    void Draw(float x, float y, float z) {
        if (GR_Device() == nullptr) return;
        GraphicsFlush();
        SMatrix world, translation, moved;
        GR_D3D_GetMatrix(eMatrix_World, &world);
        Matrix_Translation(&translation, x, y, z);
        // Translation first, world second, so the offset is itself transformed: under a world
        // scaled by 2, x = 5 moves the model by 10.
        Matrix_Multiply(&moved, &translation, &world);
        GR_D3D_SetMatrix(eMatrix_World, moved);
        const bool repeat = GR_Texture_GetRepeat();
        GR_Texture_SetRepeat(true);
        static const int kKinds[3] = {ePrim_TriangleList, ePrim_LineList, ePrim_PointList};
        for (int i = 0; i < 3; ++i) {
            SRecordedList& l = lists[i];
            const int n = int(l.vertices.size());
            if (n == 0) continue;
            if (l.buffer == nullptr) {
                l.buffer = CDeviceVertexBuffer::Create(kFvfModel, n, 0);
                l.buffer->Update(l.vertices.data(), n * int(sizeof(SVertexPNCT)));
            }
            GR_VertexBuffer_Draw(kKinds[i], n, GR_Texture_Get(GR_3D_TextureIdOf(texture)), l.buffer);
        }
        GR_Batch_Close();
        GR_Texture_SetRepeat(repeat);
        GR_D3D_SetMatrix(eMatrix_World, world);
        GR_MarkMatricesDirty();
    }

    int64_t texture;
    uint32_t stamp;
    SRecordedList lists[3];

private:
    void Append(int list, const SVertexPNCT* v, int n) {
        if (n <= 0) return;
        lists[list].Release();
        lists[list].vertices.insert(lists[list].vertices.end(), v, v + n);
    }
};

class C3DModel {
public:
    std::vector<S3DModelItem> items;
    // Holds one recorder for each texture value drawn; the pointers keep its address fixed when
    // the vector grows.
    std::vector<std::unique_ptr<CGraphicsRecorder>> recordings;

    void Clear() {
        items.clear();
        recordings.clear();
    }

    void Draw(float x, float y, float z, int64_t texture) {
        const uint32_t colour = GR_DrawColour().colour & ~1u;
        for (auto& r : recordings) {
            // A recording that exists is drawn as it stands; the items are replayed only when none
            // has this texture.
            if (r->texture != texture) continue;
            if (r->stamp != colour) r->Recolour(colour);
            r->Draw(x, y, z);
            return;
        }
        recordings.push_back(std::make_unique<CGraphicsRecorder>(texture, colour));
        CGraphicsRecorder* r = recordings.back().get();
        GR_3D_SetRecordingTarget(r);
        bool followsDrawColour = false;
        // |= rather than ||, so that Replay still runs for each item once the flag is true.
        for (const S3DModelItem& item : items) followsDrawColour |= Replay(item, texture);
        // The target must be cleared before other drawing starts, or its primitives would go on
        // being added to this model.
        GR_3D_SetRecordingTarget(nullptr);
        // No item took the draw colour, so the stamp becomes 0: the next Recolour then searches
        // for 0 and not for the colour now in force, which an explicitly coloured vertex may
        // happen to share.
        if (!followsDrawColour) r->stamp = 0;
        r->Draw(x, y, z);
    }

private:
    // Replays one item; true when its vertices take the draw colour.
    static bool Replay(const S3DModelItem& item, int64_t texture) {
        auto f = [&](int i) { return item.values[i].f; };
        auto n = [&](int i) { return item.values[i].i; };
        switch (item.kind) {
            case eModel_PrimitiveBegin:  // a kind outside the primitive kinds collects nothing drawn
                // The limit keeps the rounded value within int; NaN fails the comparison too and
                // gives kind 0.
                GR_3D_PrimitiveBegin(std::fabs(f(0)) < 1e6f ? int(std::lround(f(0))) : 0, texture);
                return false;
            case eModel_PrimitiveEnd: GR_3D_PrimitiveEnd(); return false;
            case eModel_Vertex: GR_3D_Vertex(f(0), f(1), f(2)); return true;
            case eModel_VertexColour: GR_3D_VertexColour(f(0), f(1), f(2), uint32_t(n(3)), f(4)); return false;
            case eModel_VertexTexture: GR_3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); return true;
            case eModel_VertexTextureColour:
                GR_3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), uint32_t(n(5)), f(6));
                return false;
            case eModel_VertexNormal: GR_3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); return true;
            case eModel_VertexNormalColour:
                GR_3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), uint32_t(n(6)), f(7));
                return false;
            case eModel_VertexNormalTexture:
                GR_3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
                return true;
            case eModel_VertexNormalTextureColour:
                GR_3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), uint32_t(n(8)), f(9));
                return false;
            case eModel_Block: GR_3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); return true;
            case eModel_Cylinder:
                GR_3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
                return true;
            case eModel_Cone:
                GR_3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
                return true;
            case eModel_Ellipsoid:
                GR_3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8));
                return true;
            case eModel_Wall: GR_3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); return true;
            case eModel_Floor: GR_3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); return true;
            default: return false;
        }
    }
};

struct SModels final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Models;
    // A null entry is a free slot, so destroying a model leaves the indices of the others alone.
    std::vector<std::unique_ptr<C3DModel>> table;
};
std::vector<std::unique_ptr<C3DModel>>& Models() { return GR_Part<SModels>().table; }

C3DModel* Find(int index) {
    // Null for a negative index, one past the table or a destroyed model; the functions below rely
    // on this as their check of the index.
    return index >= 0 && size_t(index) < Models().size() ? Models()[size_t(index)].get() : nullptr;
}

// A line of the text: line breaks and zero bytes before it are passed over;
// it ends at the next break, zero byte or the end of the data.
bool NextLine(const char*& p, const char* end, std::string* line) {
    while (p < end && (*p == '\r' || *p == '\n' || *p == '\0')) ++p;
    if (p >= end) return false;
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    line->assign(start, p);
    return true;
}

}  // namespace

int GR_Model_Create() {
    // Takes the lowest free slot: with 0, 1 and 2 in use, destroying 1 makes the next call return
    // 1.
    size_t slot = 0;
    std::vector<std::unique_ptr<C3DModel>>& models = Models();
    while (slot < models.size() && models[slot] != nullptr) ++slot;
    if (slot == models.size()) {
        if (models.size() == models.capacity()) models.reserve(models.size() + 16);
        models.emplace_back();
    }
    models[slot] = std::make_unique<C3DModel>();
    return int(slot);
}

void GR_Model_Destroy(int index) {
    if (Find(index) != nullptr) Models()[size_t(index)].reset();
}

void GR_Model_Clear(int index) {
    if (C3DModel* m = Find(index)) m->Clear();
}

bool GR_Model_Save(int index, std::string* text) {
    const C3DModel* m = Find(index);
    if (m == nullptr) return false;
    char line[512];
    std::snprintf(line, sizeof(line), "100\r\n%d\r\n", int(m->items.size()));
    *text = line;
    for (const S3DModelItem& item : m->items) {
        int at = std::snprintf(line, sizeof(line), "%d", item.kind);
        for (int i = 0; i < 10; ++i) {
            const double value = IsIntegerField(item.kind, i) ? double(item.values[i].i) : double(item.values[i].f);
            // The widest finite float takes 45 characters here, so ten with their spaces need 460,
            // which with a kind of up to 11 still fits in 512.
            at += std::snprintf(line + at, sizeof(line) - size_t(at), " %10.4f", value);
        }
        *text += line;
        *text += "\r\n";
    }
    return true;
}

bool GR_Model_Load(int index, const char* bytes, size_t size) {
    C3DModel* m = Find(index);
    if (m == nullptr) return false;
    // Clearing comes before the checks on the bytes, so a refused load leaves the model empty.
    m->Clear();
    if (bytes == nullptr || size == 0) return false;
    const char* p = bytes;
    const char* end = bytes + size;
    std::string line;
    if (!NextLine(p, end, &line) || line != "100") return false;
    // After the marker line, a missing or non-positive count means an empty model and not a
    // failure.
    if (!NextLine(p, end, &line)) return true;
    const int count = std::atoi(line.c_str());
    if (count <= 0) return true;
    // A file that announces more items than it holds lines for stops at its end.
    m->items.reserve(size_t(std::min(count, int(size / 2) + 1)));
    for (int k = 0; k < count && NextLine(p, end, &line); ++k) {
        S3DModelItem item;
        float v[10] = {};
        // Just the kind is required, and values the line lacks stay 0. A line that does not start
        // with a number is skipped but still counts towards count.
        if (std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &item.kind, &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7], &v[8], &v[9]) < 1)
            continue;
        for (int i = 0; i < 10; ++i) {
            // Converting a float outside the int range, or NaN, is undefined, so those become
            // INT32_MIN.
            if (IsIntegerField(item.kind, i))
                item.values[i].i = (v[i] > -2147483648.0f && v[i] < 2147483648.0f) ? int32_t(v[i]) : INT32_MIN;
            else
                item.values[i].f = v[i];
        }
        m->items.push_back(item);
    }
    return true;
}

void GR_Model_Draw(int index, float x, float y, float z, int64_t texture) {
    if (C3DModel* m = Find(index)) m->Draw(x, y, z, texture);
}

void GR_Model_AddItem(int index, int kind, const double* values, int count) {
    C3DModel* m = Find(index);
    if (m == nullptr) return;
    S3DModelItem item;
    item.kind = kind;
    for (int i = 0; i < count && i < 10; ++i) {
        // Tested in double, which holds -2147483649.0 exactly: -2147483648.5 passes and truncates
        // to the smallest int. The float test in GR_Model_Load cannot express that bound.
        if (IsIntegerField(kind, i))
            item.values[i].i = values[i] > -2147483649.0 && values[i] < 2147483648.0 ? int32_t(values[i]) : INT32_MIN;
        else
            item.values[i].f = float(values[i]);
    }
    if (m->items.size() == m->items.capacity()) m->items.reserve(m->items.empty() ? 32 : m->items.size() * 2);
    m->items.push_back(item);
}

int GR_Model_ItemCount(int index) {
    const C3DModel* m = Find(index);
    return m != nullptr ? int(m->items.size()) : -1;
}

int GR_Model_RecordingCount(int index) {
    const C3DModel* m = Find(index);
    return m != nullptr ? int(m->recordings.size()) : -1;
}

const S3DModelItem* GR_Model_Item(int index, int item) {
    const C3DModel* m = Find(index);
    if (m == nullptr || item < 0 || size_t(item) >= m->items.size()) return nullptr;
    // Points into the item vector, so adding items, clearing, loading or destroying the model can
    // make it invalid.
    return &m->items[size_t(item)];
}

const std::vector<SVertexPNCT>* GR_Model_Recorded(int index, int64_t texture, int list) {
    const C3DModel* m = Find(index);
    if (m == nullptr || list < 0 || list > 2) return nullptr;
    for (const auto& r : m->recordings)
        if (r->texture == texture) return &r->lists[list].vertices;
    // Reached when the model has not been drawn with this texture since it was last cleared;
    // recordings are made by drawing, not here.
    return nullptr;
}

// Destroying the models destroys their recorders, which release the device buffers; indices start
// again from 0.
void GR_Model_FreeAll() { Models().clear(); }
