// The "@" unpacking: files of the game's folder whose names spell folders
// with "@" move into those folders, once per process.
#include "world/run/Main_Entry.h"

#include "platform/os/OS_Files.h"
#include "platform/os/OS_Folders.h"

namespace {

// The parts of a name between its "@"s; empty when any part is unsafe (empty,
// "." or "..", or holding a backslash, which names a folder elsewhere).
std::vector<std::string> SafeParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = name.find('@', from);
        parts.push_back(name.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return {};
    return parts;
}

}  // namespace

bool Main_MoveAtFile(const std::string& folder, const std::string& name) {
    if (name.find('@') == std::string::npos) return false;
    const std::vector<std::string> parts = SafeParts(name);
    if (parts.size() < 2) return false;
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    const std::string from = base + name;
    if (OS_GetEntryKind(from, nullptr) != OS_EntryKind::kRegular || OS_IsReadOnly(from)) return false;

    // Each folder on the way is made, or must already be a real folder (a
    // link could lead out of the game's folder).
    std::string path = base;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path += parts[i];
        const OS_EntryKind kind = OS_GetEntryKind(path, nullptr);
        if (kind == OS_EntryKind::kNone) OS_CreateDirectory(path);
        if (OS_GetEntryKind(path, nullptr) != OS_EntryKind::kFolder) return false;
        path += '/';
    }
    return OS_MoveNoReplace(from, path + parts.back());
}

void Main_UnpackAtFiles(const std::string& folder) {
    for (const std::string& name : OS_ListFolder(folder)) {
        if (name[0] == '.') continue;  // hidden
        Main_MoveAtFile(folder, name);
    }
}
