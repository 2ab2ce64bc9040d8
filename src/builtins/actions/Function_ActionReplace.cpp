// The editor's replace actions for sprites and backgrounds: the resource
// reloaded from a file with the settings it has now.
#include "builtins/resources/Function_ResourceImages.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// The file of argument 1 when it is there to load; reported otherwise.
const char* ReplacementFile(int argc, const SValue* args) {
    const char* name = Arg_Text(argc, args, 1);
    if (Resource_FileExists(name)) return name;
    Code_ReportRuntimeError("File does not exist.", false);
    return nullptr;
}

void ReportMissingResource() { Code_ReportRuntimeError("Trying to replace non-existing resource.", false); }

}  // namespace

// (sprite, file name, frame count)
void F_ActionReplaceSprite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const int index = Arg_Round(argc, args, 0);
    const CSprite* s = Sprite_Get(index);
    if (s == nullptr) return ReportMissingResource();
    const char* name = ReplacementFile(argc, args);
    if (name == nullptr) return;
    Sprite_Replace(index, name, Arg_Round(argc, args, 2), s->precise, s->transparent, s->smooth, s->preload, s->xOrigin,
                   s->yOrigin);
}

// (background, file name)
void F_ActionReplaceBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const int index = Arg_Round(argc, args, 0);
    const CBackground* b = Background_Get(index);
    if (b == nullptr) return ReportMissingResource();
    const char* name = ReplacementFile(argc, args);
    if (name == nullptr) return;
    Background_Replace(index, name, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}
