// Start-up of the builtin groups.
#include "extensions/Builtin_Install.h"

#include "audio/Audio_Install.h"
#include "audio/Function_Sound.h"
#include "builtins/Builtin_Groups.h"
#include "extensions/Extension_Packages.h"
#include "extensions/Function_IAP.h"
#include "extensions/Function_Push.h"
#include "extensions/Function_Steam.h"
#include "net/Function_Network.h"
#include "physics/Function_Physics.h"
#include "world/services/Skeleton_World.h"

// Runs the ten installers one after another, the general builtins first and the skeleton world
// last. No result is checked between steps, so a step cannot skip the later ones by returning a
// failure; a new group needs its own call here.
void Runner_InstallBuiltins() {
    Builtin_Install();
    Sound_InstallBuiltins();
    Audio_Install();
    Physics_InstallBuiltins();
    Network_InstallBuiltins();
    Steam_InstallBuiltins();
    Push_InstallBuiltins();
    IAP_InstallBuiltins();
    Extension_Install();
    Skeleton_InstallWorld();
}
