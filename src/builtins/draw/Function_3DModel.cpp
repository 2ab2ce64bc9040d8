// The 3D model builtins: models made, recorded into, drawn, loaded and saved.
#include <string>

#include "builtins/draw/Function_3D.h"
#include "builtins/game/Function_GameArgs.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Model_3D.h"

namespace {

// Appends an item of a kind: the model, then the values after it. Colours
// (and the steps and closed flag of round shapes) are rounded to integers,
// the rest single-precision floats.
void Record(int argc, const SValue* args, int kind, int count, int roundedFrom = 99) {
    double values[10] = {};
    for (int i = 0; i < count && i < 10; ++i) {
        const int a = i + 1;
        values[i] = a >= roundedFrom ? double(Arg_Round(argc, args, a)) : double(GameArg_Float(argc, args, a));
    }
    GR_Model_AddItem(Arg_Round(argc, args, 0), kind, values, count);
}

// A coloured vertex: the colour rounded, the alpha a float after it.
void RecordColoured(int argc, const SValue* args, int kind, int count) {
    double values[10] = {};
    for (int i = 0; i < count; ++i) values[i] = double(GameArg_Float(argc, args, i + 1));
    values[count - 2] = double(Arg_Round(argc, args, count - 1));
    GR_Model_AddItem(Arg_Round(argc, args, 0), kind, values, count);
}

// A round shape: box and repeats, then (cylinder, cone) the closed flag, then the steps.
void RecordRound(int argc, const SValue* args, int kind, bool closed) {
    double values[10] = {};
    for (int i = 0; i < 8; ++i) values[i] = double(GameArg_Float(argc, args, i + 1));
    if (closed) values[8] = GameArg_Flag(argc, args, 9) ? 1 : 0;
    values[closed ? 9 : 8] = double(Arg_Round(argc, args, closed ? 10 : 9));
    GR_Model_AddItem(Arg_Round(argc, args, 0), kind, values, closed ? 10 : 9);
}

}  // namespace

WF_BUILTIN(F_D3DModelCreate) { *result = SValue_Real(GR_Model_Create()); }
WF_BUILTIN(F_D3DModelDestroy) { GR_Model_Destroy(Arg_Round(argc, args, 0)); }
WF_BUILTIN(F_D3DModelClear) { GR_Model_Clear(Arg_Round(argc, args, 0)); }

// 1 when the file was found (in the save area first, then the game folder),
// 0 when not, -1 for arguments of the wrong kind.
WF_BUILTIN(F_D3DModelLoad) {
    *result = SValue_Real(-1);
    if (!Arg_IsReal(argc, args, 0) || !Arg_IsString(argc, args, 1)) return;
    const char* name = Arg_Text(argc, args, 1);
    const std::string path = LoadSave_MapSaveOrBundlePath(name);
    if (path.empty()) {
        *result = SValue_Real(0);
        DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    *result = SValue_Real(1);
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    const int model = Arg_Round(argc, args, 0);
    GR_Model_Load(model, reinterpret_cast<const char*>(bytes), bytes != nullptr ? size : 0);
    if (bytes != nullptr) MEM_FREE(bytes);
}

// Written into the save area, its folders made first; the answer is always -1.
WF_BUILTIN(F_D3DModelSave) {
    *result = SValue_Real(-1);
    if (!Arg_IsReal(argc, args, 0) || !Arg_IsString(argc, args, 1)) return;
    std::string text;
    if (GR_Model_Save(Arg_Round(argc, args, 0), &text))
        LoadSave_WriteSaveFile(Arg_Text(argc, args, 1), text.data(), text.size());
}

WF_BUILTIN(F_D3DModelDraw) {
    GR_Model_Draw(Arg_Round(argc, args, 0), GameArg_Float(argc, args, 1), GameArg_Float(argc, args, 2),
                  GameArg_Float(argc, args, 3), argc > 4 ? int64_t(Arg_GetIntOrPointer(args, 4)) : -1);
}

WF_BUILTIN(F_D3DModelPrimitiveBegin) { Record(argc, args, eModel_PrimitiveBegin, 1, 1); }
WF_BUILTIN(F_D3DModelPrimitiveEnd) { Record(argc, args, eModel_PrimitiveEnd, 0); }
WF_BUILTIN(F_D3DModelVertex) { Record(argc, args, eModel_Vertex, 3); }
WF_BUILTIN(F_D3DModelVertexColour) { RecordColoured(argc, args, eModel_VertexColour, 5); }
WF_BUILTIN(F_D3DModelVertexTexture) { Record(argc, args, eModel_VertexTexture, 5); }
WF_BUILTIN(F_D3DModelVertexTextureColour) { RecordColoured(argc, args, eModel_VertexTextureColour, 7); }
WF_BUILTIN(F_D3DModelVertexNormal) { Record(argc, args, eModel_VertexNormal, 6); }
WF_BUILTIN(F_D3DModelVertexNormalColour) { RecordColoured(argc, args, eModel_VertexNormalColour, 8); }
WF_BUILTIN(F_D3DModelVertexNormalTexture) { Record(argc, args, eModel_VertexNormalTexture, 8); }
WF_BUILTIN(F_D3DModelVertexNormalTextureColour) { RecordColoured(argc, args, eModel_VertexNormalTextureColour, 10); }
WF_BUILTIN(F_D3DModelBlock) { Record(argc, args, eModel_Block, 8); }
WF_BUILTIN(F_D3DModelCylinder) { RecordRound(argc, args, eModel_Cylinder, true); }
WF_BUILTIN(F_D3DModelCone) { RecordRound(argc, args, eModel_Cone, true); }
WF_BUILTIN(F_D3DModelEllipsoid) { RecordRound(argc, args, eModel_Ellipsoid, false); }
WF_BUILTIN(F_D3DModelWall) { Record(argc, args, eModel_Wall, 8); }
WF_BUILTIN(F_D3DModelFloor) { Record(argc, args, eModel_Floor, 8); }
