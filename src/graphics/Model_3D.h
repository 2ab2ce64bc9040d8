// 3D models: lists of drawing commands (primitives, vertices, shapes) that
// game code records once, saves and loads in a text format, and draws many
// times. The first draw with a texture replays the commands into a recording
// of plain triangle, line and point lists kept in device buffers; later draws
// reuse it, recolouring the vertices that follow the draw colour.
//
// Every operation ignores an index outside the table or naming a free slot
// (false for save and load).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SVertexPNCT;

enum E3DModelItemKind : int {
    eModel_PrimitiveBegin = 0,
    eModel_PrimitiveEnd = 1,
    eModel_Vertex = 2,
    eModel_VertexColour = 3,
    eModel_VertexTexture = 4,
    eModel_VertexTextureColour = 5,
    eModel_VertexNormal = 6,
    eModel_VertexNormalColour = 7,
    eModel_VertexNormalTexture = 8,
    eModel_VertexNormalTextureColour = 9,
    eModel_Block = 10,
    eModel_Cylinder = 11,
    eModel_Cone = 12,
    eModel_Ellipsoid = 13,
    eModel_Wall = 14,
    eModel_Floor = 15,
};

// One recorded command: a kind and ten values (floats, except the integer
// fields: colours of kinds 3, 5, 7, 9; closed and steps of 11, 12; steps of 13).
struct S3DModelItem {
    int kind = 0;
    union SField {
        float f;
        int32_t i;
    } values[10] = {};
};

int GR_Model_Create();
void GR_Model_Destroy(int index);
void GR_Model_Clear(int index);
// The model's file text ("100", the count, one line per item).
bool GR_Model_Save(int index, std::string* text);
// Clears the model, then reads the text; false for a bad version line.
bool GR_Model_Load(int index, const char* bytes, size_t size);
void GR_Model_Draw(int index, float x, float y, float z, int64_t texture);
// Appends one item of a kind with up to ten values (integer fields given as
// their numbers).
void GR_Model_AddItem(int index, int kind, const double* values, int count);
// The items and recordings of a model (tests): -1 for a missing model.
int GR_Model_ItemCount(int index);
int GR_Model_RecordingCount(int index);
const S3DModelItem* GR_Model_Item(int index, int item);
// The vertices of a model's recording for a texture value: 0 triangles,
// 1 lines, 2 points (tests); null when there is no such recording.
const std::vector<SVertexPNCT>* GR_Model_Recorded(int index, int64_t texture, int list);
// Destroys every model (game end, tests).
void GR_Model_FreeAll();
