// Event names.
#include "world/events/Event_Names.h"

#include <string>

#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"

namespace {

// Turns event types and subtypes into readable text, short for compiled code names and long for
// messages. Sparse tables pair subtype numbers with names, and a linear search reads them; regular
// key ranges are computed instead. Event_GetName and Event_GetFullName switch on the type and pass
// the subtype to the helper for that type, so the subtype may mean an alarm, a key, a mouse action
// or an object index. Numbers without a name yield a placeholder text instead of an error. The
// tables are constant, so calls need no order.
struct SSubtypeName {
    int subtype;
    const char* name;
};

// Compares subtype numbers and not positions, so the tables may have gaps and need no order. The
// first match wins, which makes a later duplicate unreachable. The result is a string literal that
// callers must not free.
const char* Lookup(const SSubtypeName* table, int count, int subtype) {
    for (int i = 0; i < count; ++i)
        if (table[i].subtype == subtype) return table[i].name;
    return "<unknown>";
}

// Holds only the keys that Event_KeyName does not compute; an entry for a digit, a letter, a
// keypad digit or F1 to F12 would not be reached. Gaps such as 108 give "<unknown>".
const SSubtypeName kKeys[] = {
    {0, "<no key>"},   {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},  {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},  {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
};

// The numbering has gaps, for example 12 to 15 and 44 to 49, so a subtype cannot serve as an index
// into this array.
const SSubtypeName kMouse[] = {
    {0, "Left Button"},           {1, "Right Button"},         {2, "Middle Button"},        {3, "No Button"},
    {4, "Left Pressed"},          {5, "Right Pressed"},        {6, "Middle Pressed"},       {7, "Left Released"},
    {8, "Right Released"},        {9, "Middle Released"},      {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},      {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},       {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"},  {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"},
    {25, "Joystick 1 Button 5"},  {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},       {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"},  {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"},  {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},     {51, "Glob Right Button"},   {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},   {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},  {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},      {61, "Mouse Wheel Down"},
};

// All subtypes here lie below 60, where the callers switch to kAsync; an entry of 60 or more would
// not be found through the event name functions.
const SSubtypeName kOther[] = {
    {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},       {3, "Game End"},
    {4, "Room Start"},       {5, "Room End"},           {6, "No More Lives"},    {7, "Animation End"},
    {8, "End Of Path"},      {9, "No More Health"},     {10, "User Defined 0"},  {11, "User Defined 1"},
    {12, "User Defined 2"},  {13, "User Defined 3"},    {14, "User Defined 4"},  {15, "User Defined 5"},
    {16, "User Defined 6"},  {17, "User Defined 7"},    {18, "User Defined 8"},  {19, "User Defined 9"},
    {20, "User Defined 10"}, {21, "User Defined 11"},   {22, "User Defined 12"}, {23, "User Defined 13"},
    {24, "User Defined 14"}, {25, "User Defined 15"},   {30, "Close Button"},    {40, "Outside View 0"},
    {41, "Outside View 1"},  {42, "Outside View 2"},    {43, "Outside View 3"},  {44, "Outside View 4"},
    {45, "Outside View 5"},  {46, "Outside View 6"},    {47, "Outside View 7"},  {50, "Boundary View 0"},
    {51, "Boundary View 1"}, {52, "Boundary View 2"},   {53, "Boundary View 3"}, {54, "Boundary View 4"},
    {55, "Boundary View 5"}, {56, "Boundary View 6"},   {57, "Boundary View 7"}, {58, "Animation Update"},
};

// Starts at 60, the boundary that both name functions test. 64 and 65 have no entry and give
// "<unknown>".
const SSubtypeName kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"},    {62, "HTTP"},           {63, "Dialog"},       {66, "IAP"},
    {67, "Cloud"},        {68, "Networking"},      {69, "Steam"},          {70, "Social"},       {71, "Push"},
    {72, "Save-Load"},    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
};

// Deduces the entry count from the array type, so a table can grow without a separate count to
// keep in step.
template <int N>
const char* Lookup(const SSubtypeName (&table)[N], int subtype) {
    // Three arguments select the plain overload above, so this does not call itself.
    return Lookup(table, N, subtype);
}

}  // namespace

std::string Event_KeyName(int key) {
    // These key codes equal the ASCII codes of the characters, so the cast gives the label: 48
    // becomes "0-key" and 65 "A-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return std::string(1, char(key)) + "-key";
    // 96 is keypad 0, so 101 becomes "Keypad-5".
    if (key >= 96 && key <= 105) return "Keypad-" + std::to_string(key - 96);
    // 112 is F1, so subtracting 111 gives the number: 123 becomes "F12".
    if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
    return Lookup(kKeys, key);
}

// Subtype 0 and unknown ones give the empty text, which leaves plain "Step" when Event_GetName
// appends its word.
const char* Event_StepKindName(int subtype) { return subtype == 1 ? "Begin" : subtype == 2 ? "End" : ""; }
const char* Event_MouseSubtypeName(int subtype) { return Lookup(kMouse, subtype); }
const char* Event_OtherSubtypeName(int subtype) { return Lookup(kOther, subtype); }
const char* Event_AsyncSubtypeName(int subtype) { return Lookup(kAsync, subtype); }

// The result becomes the event part of a compiled code's name in CEvent::Compile, so a changed
// text here changes those names too.
std::string Event_GetName(int type, int subtype) {
    switch (type) {
        case EVENT_CREATE: return "Create";
        case EVENT_DESTROY: return "Destroy";
        case EVENT_ALARM: return "Alarm " + std::to_string(subtype);
        case EVENT_STEP: return std::string(Event_StepKindName(subtype)) + "Step";
        // For collisions the subtype is the index of the other object, so the event bears that
        // object's name.
        case EVENT_COLLISION: return Object_GetName(subtype);
        case EVENT_KEYBOARD: return Event_KeyName(subtype);
        case EVENT_MOUSE: return Event_MouseSubtypeName(subtype);
        // Both groups share EVENT_OTHER and are told apart by number: 7 gives "Animation End", 62
        // gives "HTTP".
        case EVENT_OTHER: return subtype < 60 ? Event_OtherSubtypeName(subtype) : Event_AsyncSubtypeName(subtype);
        case EVENT_DRAW: return "Draw";
        case EVENT_KEYPRESS: return "press " + Event_KeyName(subtype);
        case EVENT_KEYRELEASE: return "release " + Event_KeyName(subtype);
        // Timeline moments, with type 100000, end here too, as does EVENT_UNNAMED.
        default: return "<Unknown Event>";
    }
}

std::string Event_GetFullName(int type, int subtype) {
    switch (type) {
        case EVENT_CREATE: return "Create Event";
        case EVENT_DESTROY: return "Destroy Event";
        case EVENT_ALARM: return "Alarm Event for alarm " + std::to_string(subtype);
        case EVENT_STEP: return " Step Event" + std::to_string(subtype);
        // The std::string comes first because two C strings cannot be joined with +.
        case EVENT_COLLISION: return std::string("Collision Event with object ") + Object_GetName(subtype);
        case EVENT_KEYBOARD: return "Keyboard Event for " + Event_KeyName(subtype) + " Key";
        case EVENT_MOUSE: return std::string("Mouse Event for ") + Event_MouseSubtypeName(subtype);
        case EVENT_OTHER:
            // Splits at 60 as Event_GetName does; the two must agree, or one event would get names
            // from different tables.
            if (subtype < 60) return std::string("Other Event: ") + Event_OtherSubtypeName(subtype);
            return std::string("Async Event: ") + Event_AsyncSubtypeName(subtype);
        case EVENT_DRAW: return "Draw Event";
        case EVENT_KEYPRESS: return "Key Press Event for " + Event_KeyName(subtype) + " Key";
        case EVENT_KEYRELEASE: return "Key Release Event for " + Event_KeyName(subtype) + " Key";
        default: return "<Unknown Event>";
    }
}
