// The audio layer's answers to the sound resource builtins and the sound and
// CD actions (builtins/resources/Sound_Services.h): each works on whichever sound
// system the game uses.
#pragma once

void Sound_InstallServices();
