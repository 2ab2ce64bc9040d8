// Listing a folder and moving a file without replacing what is there.
#pragma once

#include <string>
#include <vector>

// The names in a folder (not "." and ".."), in byte order; empty when the
// folder cannot be read.
std::vector<std::string> OS_ListFolder(const std::string& folder);

// True when the file's mode lets nobody write to it (the read-only mark),
// whoever the current user is; a link is not followed.
bool OS_IsReadOnly(const std::string& path);

// Renames a file; fails (false) when the target exists, never replacing it.
bool OS_MoveNoReplace(const std::string& from, const std::string& to);

// The executable's full path; "" when unknown.
std::string OS_ExecutablePath();
