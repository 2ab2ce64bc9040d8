// Listing a folder and moving a file without replacing what is there.
#pragma once

#include <string>
#include <vector>

// The names in a folder (not "." and ".."), in byte order; empty when the
// folder cannot be read.
std::vector<std::string> OS_ListFolder(const std::string& folder);

// True when the current user may write to the file (a read-only file answers false).
bool OS_IsWritable(const std::string& path);

// Renames a file; fails (false) when the target exists, never replacing it.
bool OS_MoveNoReplace(const std::string& from, const std::string& to);

// The executable's full path; "" when unknown.
std::string OS_ExecutablePath();
