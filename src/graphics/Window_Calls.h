// The small window services game code asks for: caption, cursor value,
// size limits, position and client size. They reach the platform window
// when there is one and answer quietly when there is none.
#pragma once

#include <string>

struct SWindowCallState {
    std::string caption;
    bool captionSet = false;
    int cursor = 0;
    int minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;  // -1: no limit
};
extern SWindowCallState g_WindowCalls;

void GR_Window_SetCaption(const char* text);
// Null before the first caption is set.
const char* GR_Window_GetCaption();
void GR_Window_SetCursor(int value);
int GR_Window_GetCursor();
void GR_Window_SetMinWidth(int value);
void GR_Window_SetMaxWidth(int value);
void GR_Window_SetMinHeight(int value);
void GR_Window_SetMaxHeight(int value);
void GR_Window_SetPosition(int x, int y);
void GR_Window_Center();
int GR_Window_GetX();
int GR_Window_GetY();
// 0 (and "GetClientRect failed" on the debug console for the width) without a window.
int GR_Window_GetClientWidth();
int GR_Window_GetClientHeight();
