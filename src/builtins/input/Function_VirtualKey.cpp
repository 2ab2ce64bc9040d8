// The virtual-key builtins of the "Zarn.." group: game code defines, removes,
// shows and hides virtual buttons by handle (slot index + 1).
#include "builtins/services/Function_Services.h"

#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "world/input/Virtual_Buttons.h"

namespace {

// The slot a one-argument call names, after its checks; null (with the
// message) when the call is refused.
SVirtualButton* HandleSlot(int argc, const SValue* args) {
    if (!Arg_CheckCount(argc, 1)) return nullptr;
    if (!Arg_IsReal(argc, args, 0)) {
        Code_ReportRuntimeError("Illegal argument", false);
        return nullptr;
    }
    const int64_t index = int64_t(Real_Trunc32(args[0].real)) - 1;
    SVirtualButton* slot = index >= 0 && index < IO_VirtualButtonCount() ? IO_GetVirtualButton(int(index)) : nullptr;
    if (slot == nullptr) Code_ReportRuntimeError("Illegal virtual key handle", false);
    return slot;
}

}  // namespace

// (x, y, w, h, key): the new button's handle, 0 when every slot is taken.
WF_BUILTIN(F_ZarnAddVirtualKey) {
    SValue_SetReal(result, 0.0);
    if (!Arg_CheckCount(argc, 5)) return;
    for (int i = 0; i < 5; ++i) {
        if (!Arg_IsReal(argc, args, i)) {
            Code_ReportRuntimeError("Illegal argument type", false);
            return;
        }
    }
    const int index = IO_FindFreeVirtualButton();
    SVirtualButton* b = IO_GetVirtualButton(index);
    if (b == nullptr) return;
    const uint16_t slotIndex = b->index;
    *b = SVirtualButton{};
    b->index = slotIndex;
    b->x = Arg_Trunc(argc, args, 0);
    b->y = Arg_Trunc(argc, args, 1);
    b->w = Arg_Trunc(argc, args, 2);
    b->h = Arg_Trunc(argc, args, 3);
    b->key = Arg_Trunc(argc, args, 4);
    b->right = int32_t(int64_t(b->x) + b->w);
    b->bottom = int32_t(int64_t(b->y) + b->h);
    b->flags = VB_IN_USE;
    SValue_SetReal(result, double(index) + 1);
}

WF_BUILTIN(F_ZarnDeleteVirtualKey) {
    if (SVirtualButton* b = HandleSlot(argc, args)) b->flags = 0;
}

WF_BUILTIN(F_ZarnShowVirtualKey) {
    if (SVirtualButton* b = HandleSlot(argc, args)) b->flags |= VB_VISIBLE;
}

WF_BUILTIN(F_ZarnHideVirtualKey) {
    if (SVirtualButton* b = HandleSlot(argc, args)) b->flags &= uint16_t(~VB_VISIBLE);
}
