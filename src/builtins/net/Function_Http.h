// The HTTP builtins of the "File.." group (Function_Http.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "builtins/files/Function_File.h"

WF_BUILTIN(F_HttpGet);
WF_BUILTIN(F_HttpGetFile);
WF_BUILTIN(F_HttpPostString);
WF_BUILTIN(F_HttpRequest);

// The header text of a ds_map: "key: value\r\n" for each entry in the map's
// order, keys and values in their text forms ("" for a map id that names no
// map). *contentLength gets the number of a "Content-Length" key, else -1.
std::string Http_BuildHeaders(int32_t mapId, int64_t* contentLength);
