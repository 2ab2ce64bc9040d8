// The particle actions of the "Action.." group: one particle system of their
// own with 16 particle-type slots and 16 emitter slots, and action_effect.
#pragma once

#include "script/Builtin_Functions.h"

// No system and every slot empty (at the group's registration).
void ActionParticle_Reset();

// Uses neither the actions' system nor the slots. Arguments 1 and 2 are the position, offset by
// the instance under the relative flag.
void F_ActionEffect(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Empties both slot tables too, so types and emitters must be set up after it, not before.
void F_ActionPartsystCreate(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionPartsystDestroy(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionPartsystClear(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Arguments: slot, shape, two sizes, two colours. The slot's type is made if it has none.
void F_ActionParttypeCreateOld(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionParttypeCreate(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionParttypeColour(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionParttypeLife(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionParttypeSpeed(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionParttypeGravity(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Arguments 1 and 3 are slots whose types should be created beforehand, since this looks them up
// without making them.
void F_ActionParttypeSecondary(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionPartemitCreate(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionPartemitDestroy(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Needs an emitter in the slot; without one a non-fatal error is reported and nothing is emitted.
void F_ActionPartemitBurst(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_ActionPartemitStream(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
