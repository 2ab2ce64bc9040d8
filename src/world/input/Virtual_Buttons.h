// Virtual buttons: rectangles in GUI coordinates that act as a key or a
// mouse button while a pointer presses inside them. They come from the
// options file beside the game and from the virtual_key_* builtins; every
// step the pointer records are tested against them, every frame the visible
// ones are drawn as plain rectangles over the window, and the table is part
// of a saved game.
#pragma once

#include <cstdint>
#include <vector>

class IniFile;
class IBuffer;
struct SPointerRecord;

enum : uint16_t { VB_IN_USE = 1, VB_VISIBLE = 2 };
enum : int { VB_DEFAULT_SLOTS = 128, VB_SAVE_MARK = 851 };

struct SVirtualButton {
    uint16_t flags;
    uint16_t index;  // the slot's number; game code's handle is index + 1
    int32_t x, y;
    int32_t right, bottom;  // x + w, y + h
    int32_t w, h;
    int32_t u, v;    // from the options file; kept and saved only
    int32_t key;     // 1..255, or 0
    int32_t button;  // 1..3 when key is 0
};

// The table exists from the first of IO_InitVirtualButtons or
// IO_LoadVirtualButtons until IO_FreeVirtualButtons (the options file is read
// before input starts, and its buttons must survive that start).
void IO_InitVirtualButtons();
void IO_FreeVirtualButtons();
int IO_VirtualButtonCount();
// The slot, or null outside the table.
SVirtualButton* IO_GetVirtualButton(int index);
// The "TEXTURE" text of the options file ("" when none).
const char* IO_VirtualButtonTexture();

void IO_LoadVirtualButtons(const IniFile* ini);
// The first free slot's index, or -1.
int IO_FindFreeVirtualButton();
void IO_DeleteVirtualButton(int index);
void IO_ClearVirtualButtons();

// The hit test of one step over the pointer records (read only: the records
// stay as the window's message handling left them).
void IO_VirtualButtonsUpdate(const SPointerRecord* records, int count);
void IO_DrawVirtualButtons();

// The saved-game section. Reading answers false for a wrong mark, a count
// outside 0..128 or a section cut short; loading then leaves the table as
// it was. A saved game reads the section first and sets the table once all
// of the game has been read.
void IO_SaveVirtualButtons(IBuffer* buffer);
bool IO_ReadVirtualButtonsState(IBuffer* buffer, std::vector<SVirtualButton>* slots);
void IO_SetVirtualButtons(std::vector<SVirtualButton> slots);
bool IO_LoadVirtualButtonsState(IBuffer* buffer);
