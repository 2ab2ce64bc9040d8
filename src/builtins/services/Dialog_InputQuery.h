// Dialogs for game code: the modal ones that block until answered, and the
// asynchronous ones, queued and shown one at a time (oldest first) whose
// answers arrive as "Dialog" asynchronous events carrying a ds_map.
//
// Message and question boxes are SDL message boxes; text, login and file
// dialogs use the desktop's dialog program (platform/os/OS_Dialog.h). With
// neither, without a display or head-less, the dialog's text goes to the
// debug log and the dialog's default answer is given. A password is never
// logged.
#pragma once

#include <cstdint>
#include <string>

enum EDialogKind : int32_t { DIALOG_QUERY = 0, DIALOG_QUESTION = 1, DIALOG_MESSAGE = 2, DIALOG_LOGIN = 3 };

// The caption of every dialog: the window caption the game set, else the
// game's display name.
std::string Dialog_Caption();

// Modal. Input: true on OK with the text in *text; false on Cancel. Without a
// dialog the default is the answer.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* initial, std::string* text);
// Yes (true) or No; without a dialog, Yes.
bool InputQuery_ShowQuestion(const char* caption, const char* text);
// A message box with OK.
void InputQuery_ShowMessage(const char* caption, const char* text);
// The open or save dialog; false when cancelled or no dialog can be shown.
bool InputQuery_ChooseFile(bool save, const char* filter, const char* name, const char* folder, const char* title,
                           std::string* path);

// Asynchronous: each queues a request and answers its id.
int32_t InputQuery_AddQuery(const char* caption, const char* prompt, const char* initial);
int32_t InputQuery_AddQuestion(const char* caption, const char* text);
int32_t InputQuery_AddMessage(const char* caption, const char* text);
int32_t InputQuery_AddLogin(const char* user, const char* password);
// The pending dialog requests (tests).
int InputQuery_PendingCount();
