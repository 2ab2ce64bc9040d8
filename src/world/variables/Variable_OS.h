// The operating-system variables: os_type, os_device, os_version,
// os_browser, browser_width and browser_height, with this system's values.
#pragma once

// Adds the six read-only variables to the builtin-variable table.
void Variable_RegisterOS();
