// Desktop services: opening a URL in the user's browser and whether the
// machine has a network connection.
#pragma once

// Hands the URL to "xdg-open" as its one argument, without a shell. A URL
// that is empty, starts with "-" or holds control characters is refused.
// True when the opener was started.
bool OS_OpenURL(const char* url);

// True when an interface other than the loopback one is up and running.
bool OS_IsNetworkConnected();
