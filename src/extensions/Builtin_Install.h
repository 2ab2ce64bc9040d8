// Start-up of the builtin groups: the registration pass installed into the
// game data's services and the registrars of the groups whose builtins live
// above the builtins layer put into their slots. This is the top layer, so
// it sees every group's owner.
#pragma once

void Runner_InstallBuiltins();
