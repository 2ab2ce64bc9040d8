// Messages, questions, text input and file dialogs for game code, modal and
// asynchronous, and the message-style builtins this platform only notes.
#include "builtins/services/Function_Dialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/services/Dialog_InputQuery.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Number_Parse.h"
#include "foundation/Support.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/input/IO_Main.h"

namespace {

// "#" as a line break ("\#" keeps the "#").
std::string Rewritten(const char* text) {
    // The length plus one takes the terminator along, because the rewrite works in place on a
    // writable C string; "a#b" is copied as four bytes. The returned string is read up to the
    // terminator, so its length follows the rewritten text, not the size of the buffer.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    Support_HashToNewline(copy.data());
    return copy.data();
}

// A real as a message shows it: integral as "%d", else "%.2f".
std::string RealText(double d, bool integralAsInt) {
    char text[64];
    // The range test must pass before the cast, since converting a double outside int's range is
    // undefined. 3.0 gives "3", 2.5 gives "2.50" and 3000000000.0 gives "3000000000.00". NaN fails
    // the comparison with its own trunc and takes the other branch. With integralAsInt false, 3.0
    // gives "3.00".
    if (integralAsInt && d == std::trunc(d) && std::fabs(d) < 2147483648.0)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(d));
    else
        std::snprintf(text, sizeof text, "%.2f", d);
    return text;
}

// The kind is tested first, so str is read only when the value is a string; a null or empty string
// counts as no text.
bool HasText(int argc, const SValue* args, int i) {
    return Arg_IsString(argc, args, i) && args[i].str != nullptr && args[i].str[0] != '\0';
}

// The keys and clicks that closed a dialog never reach the game.
void ClearInput() { IO_Clear(); }

// The default of an input dialog: a string rewritten, or the rounded real.
std::string InputDefault(int argc, const SValue* args, int i) {
    // A real is shown without decimals here: 2.6 becomes "3".
    if (Arg_IsString(argc, args, i)) return Rewritten(Arg_Text(argc, args, i));
    return std::to_string(Arg_Round(argc, args, i));
}

// Shared by the four filename builtins. needed is how many leading arguments must be strings:
// filter and name, then also folder and title when it is 4.
void ChooseFile(SValue* result, int argc, const SValue* args, bool save, int needed) {
    // Set before anything can fail, so a wrong argument and a cancelled dialog both answer the
    // empty string.
    SValue_SetString(result, "");
    // One argument of the wrong kind ends the call before a dialog opens, so the input state is
    // left alone too.
    for (int i = 0; i < needed; ++i)
        if (!Arg_IsString(argc, args, i)) return;
    // In the two-argument form folder and title go down as null, which is distinct from an empty
    // string given by the game.
    const char* folder = needed > 2 ? Arg_Text(argc, args, 2) : nullptr;
    const char* title = needed > 3 ? Arg_Text(argc, args, 3) : nullptr;
    std::string path;
    if (InputQuery_ChooseFile(save, Arg_Text(argc, args, 0), Arg_Text(argc, args, 1), folder, title, &path)) {
        // The game may use the chosen file from now on.
        LoadSave_AddAllowedPath(save ? &LoadSave_SaveAllowList() : &LoadSave_BundleAllowList(), path.c_str(), false);
        SValue_SetString(result, path.c_str());
    }
    // Reached after a cancel as well as after a choice, since both end with a key or click.
    ClearInput();
}

}  // namespace

WF_BUILTIN(F_ShowMessage) {
    // Set first so that the early return for an empty string still answers 1.
    SValue_SetReal(result, 1.0);
    std::string text;
    if (Arg_IsString(argc, args, 0)) {
        // An empty string shows no box, and with nothing to dismiss the input is kept.
        if (!HasText(argc, args, 0)) return;
        text = Rewritten(args[0].str);
    } else {
        text = RealText(Arg_Real(argc, args, 0), true);
    }
    InputQuery_ShowMessage(Dialog_Caption().c_str(), text.c_str());
    ClearInput();
}

WF_BUILTIN(F_ShowQuestion) {
    const std::string text = Rewritten(Arg_Text(argc, args, 0));
    // The call blocks until the box is answered, so the input is cleared only afterwards.
    SValue_SetReal(result, InputQuery_ShowQuestion(Dialog_Caption().c_str(), text.c_str()) ? 1.0 : 0.0);
    ClearInput();
}

WF_BUILTIN(F_ShowError) {
    // The text goes out as given: unlike the message builtins, "#" is not turned into a line break
    // here.
    const std::string text =
        Arg_IsString(argc, args, 0) ? Arg_Text(argc, args, 0) : RealText(Arg_Real(argc, args, 0), true);
    Code_ReportRuntimeError(text.c_str(), Arg_FlagAtLeast(argc, args, 1));
}

WF_BUILTIN(F_ShowMessageAsync) {
    std::string text;
    if (Arg_IsString(argc, args, 0)) {
        // Nothing is queued for an empty string; the answer is then the constant 1, not a request
        // id, and no event will follow from this call.
        if (!HasText(argc, args, 0)) {
            SValue_SetReal(result, 1.0);
            return;
        }
        text = Rewritten(args[0].str);
    } else {
        text = RealText(Arg_Real(argc, args, 0), true);
    }
    // The result is the id of the queued request, not the player's answer, which comes later in
    // the "Dialog" event.
    SValue_SetReal(result, InputQuery_AddMessage(Dialog_Caption().c_str(), text.c_str()));
    ClearInput();
}

WF_BUILTIN(F_ShowQuestionAsync) {
    const std::string text = Rewritten(Arg_Text(argc, args, 0));
    SValue_SetReal(result, InputQuery_AddQuestion(Dialog_Caption().c_str(), text.c_str()));
    ClearInput();
}

WF_BUILTIN(F_GetString) {
    std::string initial;
    // A real default keeps two decimals even when integral, so 5 is offered as "5.00";
    // InputDefault, used by the other input builtins, would offer "5".
    if (Arg_IsString(argc, args, 1))
        initial = Rewritten(Arg_Text(argc, args, 1));
    else
        initial = RealText(Arg_Real(argc, args, 1), false);
    const std::string prompt = Rewritten(Arg_Text(argc, args, 0));
    std::string text;
    // Whether OK or Cancel was chosen is not looked at: the result is whatever text holds after
    // the call.
    InputQuery_GetString(Dialog_Caption().c_str(), prompt.c_str(), initial.c_str(), &text);
    SValue_SetString(result, text.c_str());
    ClearInput();
}

WF_BUILTIN(F_GetInteger) {
    // The answer starts as the default; entered text is read as a real.
    SValue_SetReal(result, Arg_IsString(argc, args, 1) ? Number_ParseReal(Arg_Text(argc, args, 1))
                                                       : static_cast<double>(Arg_Round(argc, args, 1)));
    // This is only the text offered in the box; the numeric default already stands in result.
    const std::string initial = InputDefault(argc, args, 1);
    const std::string prompt = Rewritten(Arg_Text(argc, args, 0));
    std::string text;
    // Cancel and an emptied field both keep the default. A real default of 2.6 therefore answers
    // 3, while typed text replaces it with the parsed value, which is not rounded here.
    if (InputQuery_GetString(Dialog_Caption().c_str(), prompt.c_str(), initial.c_str(), &text) && !text.empty())
        SValue_SetReal(result, Number_ParseReal(text.c_str()));
    ClearInput();
}

WF_BUILTIN(F_GetStringAsync) {
    // The same real default looks different from the modal form: 2.6 is offered as "3" here and as
    // "2.60" by F_GetString.
    const std::string initial = InputDefault(argc, args, 1);
    const std::string prompt = Rewritten(Arg_Text(argc, args, 0));
    SValue_SetReal(result, InputQuery_AddQuery(Dialog_Caption().c_str(), prompt.c_str(), initial.c_str()));
}

WF_BUILTIN(F_GetLoginAsync) {
    // Anything but exactly two strings queues nothing and leaves result as the caller set it.
    if (argc != 2 || !Arg_IsString(argc, args, 0) || !Arg_IsString(argc, args, 1)) return;
    // Neither text is rewritten, so a "#" in a user name or password stays as it is.
    SValue_SetReal(result, InputQuery_AddLogin(Arg_Text(argc, args, 0), Arg_Text(argc, args, 1)));
}

WF_BUILTIN(F_GetOpenFilename) { ChooseFile(result, argc, args, false, 2); }
WF_BUILTIN(F_GetSaveFilename) { ChooseFile(result, argc, args, true, 2); }
WF_BUILTIN(F_GetOpenFilenameExt) { ChooseFile(result, argc, args, false, 4); }
WF_BUILTIN(F_GetSaveFilenameExt) { ChooseFile(result, argc, args, true, 4); }

WF_BUILTIN(F_GetDirectory) {
    // Only a note is logged; the empty string is the same answer a cancelled file dialog gives.
    DebugConsole->Output("get_directory(dname) not implemented.\n");
    SValue_SetString(result, "");
}
WF_BUILTIN(F_GetDirectoryAlt) {
    DebugConsole->Output("get_directory_alt(capt,root) not implemented.\n");
    SValue_SetString(result, "");
}

WF_BUILTIN(F_ShowInfo) {
    DebugConsole->Output("show_info(str) not supported\n");
    ClearInput();
}
WF_BUILTIN(F_LoadInfo) { DebugConsole->Output("load_info(str) not supported\n"); }
WF_BUILTIN(F_ShowMessageExt) {
    DebugConsole->Output("show_message_ext(str,but1,but2,but3) not impleneted\n");
    SValue_SetReal(result, 1.0);
    ClearInput();
}
WF_BUILTIN(F_ShowMenu) {
    DebugConsole->Output("show_menu(str,default) not implemented.\n");
    ClearInput();
}
WF_BUILTIN(F_ShowMenuPos) {
    DebugConsole->Output("show_menu_pos(X,Y,str,default) not implemented.\n");
    ClearInput();
}
WF_BUILTIN(F_GetColor) {
    DebugConsole->Output("get_color(def) is not implemented\n");
    ClearInput();
}

// n indexes kNotes, so the order of the notes must match the numbers given to F_MessageNoteK. An n
// outside the table prints nothing, and the result is 0 either way.
void Dialog_MessageNote(int n, SValue* result) {
    static const char* const kNotes[] = {
        "message_background(back) not impleneted\n",
        "message_button(spr) not impleneted\n",
        "message_alpha(alpha) not impleneted\n",
        "message_text_font(name,size,color,style) not impleneted\n",
        "message_button_font(name,size,color,style) not impleneted\n",
        "message_input_font(name,size,color,style) not impleneted\n",
        "message_mouse_color(col) not impleneted\n",
        "message_input_color(col) not impleneted\n",
        "message_position(x,y) not impleneted\n",
        "message_size(w,h)not impleneted\n",
        "message_caption(show,str) not impleneted\n",
    };
    // The note is passed as an argument to "%s", so a percent sign in one would not be read as a
    // format.
    if (n >= 0 && n < static_cast<int>(sizeof kNotes / sizeof kNotes[0])) DebugConsole->Output("%s", kNotes[n]);
    SValue_SetReal(result, 0.0);
}
