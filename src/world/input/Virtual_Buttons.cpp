// The virtual-button table: the options file's buttons, the hit test that
// turns pointer presses into key and mouse-button flags, the overlay drawing
// and the saved-game section.
#include "world/input/Virtual_Buttons.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Buffer.h"
#include "foundation/IniFile.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Matrix_Maths.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Window_Mapping.h"
#include "script/Code_Constants.h"
#include "value/SValue.h"
#include "value/SValue_SaveForm.h"
#include "world/input/IO_Main.h"
#include "world/input/Input_State.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Game.h"

namespace {

SVirtualButtonSet& Buttons() { return Input().virtualButtons; }

// 44 bytes, used to check a section's length before reading it. It must change together with the
// field lists in IO_SaveVirtualButtons and IO_ReadVirtualButtonsState.
constexpr int kSavedFieldBytes = 2 * 2 + 10 * 4;  // per slot in a saved game

// Replaces the whole table, so slot pointers handed out earlier must not be used afterwards. The
// new slots have flags 0, which makes them free.
void Create(int count) {
    SVirtualButtonSet& set = Buttons();
    set.buttons.assign(size_t(count), SVirtualButton{});
    for (int i = 0; i < count; ++i) set.buttons[size_t(i)].index = uint16_t(i);
    set.previousMask = 0;
    set.created = true;
}

void EnsureCreated() {
    if (!Buttons().created) Create(VB_DEFAULT_SLOTS);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A named constant's value truncated toward zero; 0 when there is none.
int32_t ConstantValue(const char* name) {
    const SValue* value = Code_Constant_FindNoCase(name);
    if (value == nullptr) return 0;
    const uint32_t kind = value->Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return 0;
    const double real = SValue_ToReal(value);
    // The range is tested before the cast, since converting an infinite, NaN or too large double
    // to int32_t is undefined. Such values give 0, which means no key or button.
    return std::isfinite(real) && std::fabs(real) < 2147483648.0 ? int32_t(std::trunc(real)) : 0;
}

// Text starting with VK_ is looked up as a constant. Other text gives the code of its first byte
// alone, so "A" is 65. MB_ names and leading white space give 0, which leaves the choice to the
// BUTTON entry.
int32_t KeyFromText(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    if (StartsWith(text, "VK_")) return ConstantValue(text);
    if (StartsWith(text, "MB_") || std::isspace(static_cast<unsigned char>(text[0]))) return 0;
    return static_cast<unsigned char>(text[0]);
}

int32_t ButtonFromText(const char* text) {
    return text != nullptr && StartsWith(text, "MB_") ? ConstantValue(text) : 0;
}

// The outcome of Read is not looked at here, so the caller has to check first that enough bytes
// remain.
int32_t ReadS32(IBuffer* buffer) {
    SBufferItem item{};
    buffer->Read(eBuffer_S32, &item);
    return int32_t(item.real);
}

int16_t ReadS16(IBuffer* buffer) {
    SBufferItem item{};
    buffer->Read(eBuffer_S16, &item);
    return int16_t(item.real);
}

using SaveForm::Remaining;
using SaveForm::WriteNumber;

}  // namespace

void IO_InitVirtualButtons() { EnsureCreated(); }

void IO_FreeVirtualButtons() {
    SVirtualButtonSet& set = Buttons();
    set.buttons.clear();
    set.buttons.shrink_to_fit();
    set.created = false;
    set.previousMask = 0;
    set.texture.clear();
}

int IO_VirtualButtonCount() { return int(Buttons().buttons.size()); }

// The pointer refers into the vector and lasts only until the table is created again, freed or
// replaced by a loaded one.
SVirtualButton* IO_GetVirtualButton(int index) {
    SVirtualButtonSet& set = Buttons();
    return index >= 0 && index < int(set.buttons.size()) ? &set.buttons[size_t(index)] : nullptr;
}

const char* IO_VirtualButtonTexture() { return Buttons().texture.c_str(); }

void IO_LoadVirtualButtons(const IniFile* ini) {
    SVirtualButtonSet& set = Buttons();
    EnsureCreated();
    if (ini == nullptr) return;
    const int count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    if (const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr)) set.texture = texture;
    for (int i = 0; i < count; ++i) {
        // Buttons go to free slots and never overwrite ones in use, so section number i and the
        // slot number can differ.
        const int slot = IO_FindFreeVirtualButton();
        if (slot < 0) break;  // every later button would be skipped too
        const std::string section = "IO_BUTTON_" + std::to_string(i);
        const char* s = section.c_str();
        SVirtualButton& b = set.buttons[size_t(slot)];
        b.x = ini->ReadInt(s, "X", 0);
        b.y = ini->ReadInt(s, "Y", 0);
        b.w = ini->ReadInt(s, "W", 0);
        b.h = ini->ReadInt(s, "H", 0);
        b.u = ini->ReadInt(s, "U", 0);
        b.v = ini->ReadInt(s, "V", 0);
        // Adding in 64 bits avoids signed overflow when the file holds extreme numbers.
        b.right = int32_t(int64_t(b.x) + b.w);
        b.bottom = int32_t(int64_t(b.y) + b.h);
        b.key = KeyFromText(ini->ReadString(s, "KEY", nullptr));
        b.button = ButtonFromText(ini->ReadString(s, "BUTTON", nullptr));
        // Marking the slot is what makes the next search pass over it. VB_VISIBLE is not set, so
        // buttons from the options file start undrawn.
        b.flags = VB_IN_USE;
    }
}

// A slot is free only when its whole flags word is 0, not merely when VB_IN_USE is missing.
int IO_FindFreeVirtualButton() {
    SVirtualButtonSet& set = Buttons();
    for (size_t i = 0; i < set.buttons.size(); ++i)
        if (set.buttons[i].flags == 0) return int(i);
    return -1;
}

// Only the flags change: the slot keeps its index and stale geometry until it is used again. An
// index outside the table does nothing.
void IO_DeleteVirtualButton(int index) {
    if (SVirtualButton* b = IO_GetVirtualButton(index)) b->flags = 0;
}

void IO_ClearVirtualButtons() {
    for (SVirtualButton& b : Buttons().buttons) b.flags = 0;
}

void IO_VirtualButtonsUpdate(const SPointerRecord* records, int count) {
    SVirtualButtonSet& set = Buttons();
    // The masks hold one bit per slot in 32 bits, so only slots 0 to 31 take part in the hit test.
    const size_t slots = std::min<size_t>(set.buttons.size(), 32);
    uint32_t inUse = 0;
    for (size_t i = 0; i < slots; ++i)
        if ((set.buttons[i].flags & VB_IN_USE) != 0) inUse |= 1u << i;
    // No button to press: no pointer can touch one, and no flag is set.
    if (inUse == 0) {
        // Forgetting the old presses keeps a button made later in the same slot from being
        // compared with those of its predecessor.
        set.previousMask = 0;
        return;
    }
    // A 2x3 affine matrix: m[0] to m[3] scale and rotate, m[4] and m[5] shift. Pointer positions
    // are in window pixels while the rectangles are in GUI coordinates.
    const float* m = Game().roomDraw.windowToGui;
    uint32_t mask = 0;
    for (int r = 0; r < count; ++r) {
        if ((records[r].state & 0x80000000u) == 0) continue;
        const float x = float(records[r].x), y = float(records[r].y);
        const float fx = m[0] * x + m[2] * y + m[4];
        const float fy = m[1] * x + m[3] * y + m[5];
        // Checked before the casts below, because a float outside the int32_t range has no defined
        // conversion. The pointer is then ignored for this step.
        if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) >= 2.0e9f || std::fabs(fy) >= 2.0e9f) continue;
        const int32_t gx = int32_t(fx), gy = int32_t(fy);
        // Each round clears the lowest set bit, so 1010 in binary visits slots 1 and 3.
        for (uint32_t left = inUse; left != 0; left &= left - 1) {
            const int i = std::countr_zero(left);
            const SVirtualButton& b = set.buttons[size_t(i)];
            // The right and bottom edges are outside: x 10 with w 20 covers 10 to 29. Overlapping
            // buttons are all pressed by one pointer.
            if (b.x <= gx && gx < b.right && b.y <= gy && gy < b.bottom) mask |= 1u << i;
        }
    }
    for (uint32_t left = inUse; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        const SVirtualButton& b = set.buttons[size_t(i)];
        const bool touched = (mask >> i & 1u) != 0;
        // Comparing with the last step's mask finds the edges. If the mask goes from 01 to 10 in
        // binary, button 0 is released and button 1 pressed. If it stays 10 on the next step,
        // button 1 is held. Pressed and held are not both set in one step.
        const bool changed = ((mask ^ set.previousMask) >> i & 1u) != 0;
        const bool pressed = touched && changed, held = touched && !changed, released = !touched && changed;
        // A key takes precedence over a mouse button. The setters only add flags, so an untouched
        // virtual button does not cancel the real key.
        if (b.key != 0)
            IO_SetKeyFlags(b.key, pressed, held, released);
        else
            IO_SetMouseButtonFlags(b.button, pressed, held, released);
    }
    // Stored last, since the loop above still needs the previous step's mask.
    set.previousMask = mask;
}

void IO_DrawVirtualButtons() {
    SVirtualButtonSet& set = Buttons();
    int visible = 0;
    // This count sizes the vertex allocation below, so it must use the same test as the drawing
    // loop, which advances v with no bound of its own.
    for (const SVirtualButton& b : set.buttons)
        if ((b.flags & VB_VISIBLE) != 0) ++visible;
    if (visible == 0 || GR_Device() == nullptr) return;

    const float bw = float(GR_GraphicsDevice().screenWidth), bh = float(GR_GraphicsDevice().screenHeight);
    if (bw <= 0 || bh <= 0) return;
    int ox, oy, x2, y2;
    GR_Window_GetAppSurfaceRect(&ox, &oy, &x2, &y2);
    const float gw = Game().roomDraw.guiWidth > 0 ? float(Game().roomDraw.guiWidth) : bw;
    const float gh = Game().roomDraw.guiHeight > 0 ? float(Game().roomDraw.guiHeight) : bh;
    // Scales a GUI position into the screen area left between equal margins. With gw 640, bw 1280
    // and ox 100, x 320 gives 0.5 * 1080 + 100 = 640.
    auto mapX = [&](int32_t x) { return float(x) / gw * (bw - 2.0f * float(ox)) + float(ox); };
    auto mapY = [&](int32_t y) { return float(y) / gh * (bh - 2.0f * float(oy)) + float(oy); };

    // Window pixels over whatever the frame drew; the frame's matrices and
    // render states come back afterwards.
    GraphicsFlush();
    SMatrix view, projection, world, identity, pixels, ortho;
    GR_D3D_GetMatrix(eMatrix_View, &view);
    GR_D3D_GetMatrix(eMatrix_Projection, &projection);
    GR_D3D_GetMatrix(eMatrix_World, &world);
    Matrix_Identity(&identity);
    // The shift moves the screen centre to the origin, and the negative height below turns y
    // downward, so pixel 0,0 is the top left corner. A vertex depth of 0.5 becomes 16000.5,
    // between the near and far planes of 1 and 32000.
    Matrix_Translation(&pixels, -bw / 2, -bh / 2, 16000.0f);
    Matrix_Ortho(&ortho, bw, -bh, 1.0f, 32000.0f);
    GR_D3D_SetViewport(0, 0, int(bw), int(bh));
    GR_D3D_SetMatrix(eMatrix_World, identity);
    GR_D3D_SetMatrix(eMatrix_View, pixels);
    GR_D3D_SetMatrix(eMatrix_Projection, ortho);
    GR_RenderStates().Save();
    GR_RenderStates().SetRenderState(eRS_ZEnable, 0);
    GR_RenderStates().SetRenderState(eRS_CullMode, 0);  // no culling
    GR_RenderStates().SetRenderState(eRS_Lighting, 0);
    GR_RenderStates().SetRenderState(eRS_FogEnable, 0);

    auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, visible * 6));
    for (const SVirtualButton& b : set.buttons) {
        if ((b.flags & VB_VISIBLE) == 0) continue;
        const float l = mapX(b.x), t = mapY(b.y), r = mapX(b.right), btm = mapY(b.bottom);
        // Two triangles that share the diagonal from top left to bottom right.
        const float corners[6][2] = {{l, t}, {r, t}, {r, btm}, {r, btm}, {l, btm}, {l, t}};
        for (const auto& c : corners) *v++ = SVertexPCT{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    // The rectangles must be flushed before the old matrices return, or the batch would be drawn
    // with the frame's transforms instead of window pixels.
    GraphicsFlush();
    GR_D3D_SetMatrix(eMatrix_World, world);
    GR_D3D_SetMatrix(eMatrix_View, view);
    GR_D3D_SetMatrix(eMatrix_Projection, projection);
    GR_RenderStates().Restore();
}

void IO_SaveVirtualButtons(IBuffer* buffer) {
    SVirtualButtonSet& set = Buttons();
    WriteNumber(buffer, eBuffer_S32, VB_SAVE_MARK);
    WriteNumber(buffer, eBuffer_S32, double(set.buttons.size()));
    for (const SVirtualButton& b : set.buttons) {
        WriteNumber(buffer, eBuffer_S16, int16_t(b.flags));
        WriteNumber(buffer, eBuffer_S16, int16_t(b.index));
        // The order is the saved format, with right and bottom ahead of w and h. The reader lists
        // the fields in the same order.
        for (int32_t field : {b.x, b.y, b.right, b.bottom, b.w, b.h, b.u, b.v, b.key, b.button})
            WriteNumber(buffer, eBuffer_S32, field);
    }
}

bool IO_ReadVirtualButtonsState(IBuffer* buffer, std::vector<SVirtualButton>* slots) {
    if (Remaining(buffer) < 8) return false;
    if (ReadS32(buffer) != VB_SAVE_MARK) return false;
    const int32_t count = ReadS32(buffer);
    // No more slots than the table has, and the section must hold every one.
    if (count < 0 || count > VB_DEFAULT_SLOTS || Remaining(buffer) < int64_t(count) * kSavedFieldBytes) return false;
    // The output is first touched here, after the checks, so a false answer leaves slots as the
    // caller passed it. The buffer may already have moved past the mark and count.
    slots->assign(size_t(count), SVirtualButton{});
    for (SVirtualButton& b : *slots) {
        b.flags = uint16_t(ReadS16(buffer));
        b.index = uint16_t(ReadS16(buffer));
        for (int32_t* field : {&b.x, &b.y, &b.right, &b.bottom, &b.w, &b.h, &b.u, &b.v, &b.key, &b.button})
            *field = ReadS32(buffer);
    }
    return true;
}

void IO_SetVirtualButtons(std::vector<SVirtualButton> slots) {
    SVirtualButtonSet& set = Buttons();
    set.buttons = std::move(slots);
    // Marks the table as existing, so that a later IO_InitVirtualButtons does not replace the
    // loaded slots with empty ones.
    set.created = true;
}

bool IO_LoadVirtualButtonsState(IBuffer* buffer) {
    std::vector<SVirtualButton> slots;
    if (!IO_ReadVirtualButtonsState(buffer, &slots)) return false;
    IO_SetVirtualButtons(std::move(slots));
    return true;
}
