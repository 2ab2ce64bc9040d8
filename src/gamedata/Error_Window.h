// The error report in the game window itself, drawn with the built-in font,
// for when the system's message box cannot be shown (no message box on the
// display, or an off-screen window in the tests). Installed as the
// window-services' error page at start-up.
#pragma once

void ErrorWindow_Install();
