// Feeds arbitrary files to the reading of what a library asks of the loader
// (its dynamic section, read as the loader maps the file): a damaged file
// gives a reason, never a crash, and nothing read runs past what the file
// holds.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dll/DLL_Native.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("library", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    SNativeNeeds needs;
    const std::string why = Native_ReadNeeds(fd, &needs);
    close(fd);
    if (!why.empty()) return 0;
    // Every text read lies in the file.
    auto inFile = [size](const std::string& text) { return text.size() < size && text.size() <= PATH_MAX; };
    if (!inFile(needs.soname)) std::abort();
    for (const std::string& name : needs.needed)
        if (!inFile(name)) std::abort();
    for (const std::string& entry : needs.searchPath)
        if (!inFile(entry)) std::abort();
    return 0;
}
