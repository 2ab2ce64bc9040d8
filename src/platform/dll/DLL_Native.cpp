// Shared libraries through the dynamic loader, calls through libffi.
#include "platform/dll/DLL_Native.h"

#include <dlfcn.h>
#include <ffi.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The current folder, to be set back after a library's start-up code ran.
std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string();
}

}  // namespace

void* Native_Open(const char* path, std::string* error) {
    if (path == nullptr || std::strchr(path, '/') == nullptr) {
        if (error) *error = "not a path";
        return nullptr;
    }
    const std::string folder = CurrentFolder();
    dlerror();
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "the loader gave no reason";
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        // The folder vanished while the library started: nothing to go back to.
    }
    return library;
}

void Native_Close(void* library) {
    if (library != nullptr) dlclose(library);
}

void* Native_Symbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) return nullptr;
    // The loader also searches the libraries this one depends on: only a
    // symbol that lies in the opened object itself counts as its export.
    struct link_map* opened = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &opened) != 0 || opened == nullptr) return nullptr;
    Dl_info info;
    struct link_map* holder = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != opened)
        return nullptr;
    return symbol;
}

std::string Native_RealPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::string();
    // The longest part that exists is resolved by the system; the rest is
    // taken as it is written, "." and ".." parts dropped and stepped back.
    std::string existing = path;
    std::string rest;
    for (;;) {
        char* real = realpath(existing.c_str(), nullptr);
        if (real != nullptr) {
            std::string out = real;
            std::free(real);
            size_t from = 0;
            while (from < rest.size()) {
                size_t end = rest.find('/', from);
                if (end == std::string::npos) end = rest.size();
                const std::string part = rest.substr(from, end - from);
                if (part == "..") {
                    const size_t slash = out.find_last_of('/');
                    out = slash == 0 || slash == std::string::npos ? "/" : out.substr(0, slash);
                } else if (!part.empty() && part != ".") {
                    out += (out.back() == '/' ? "" : "/") + part;
                }
                from = end + 1;
            }
            return out;
        }
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos) return std::string();
        rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
        existing = slash == 0 ? "/" : existing.substr(0, slash);
        if (existing == "/" && rest.empty()) return "/";
    }
}

bool Native_Call(void* entry, int argc, const uint8_t* kinds, const double* reals, const char* const* texts,
                 uint8_t resultKind, double* realResult, const char** textResult) {
    if (entry == nullptr || argc < 0 || argc > kNativeMaxArguments) return false;
    if (resultKind != NATIVE_REAL && resultKind != NATIVE_STRING) return false;
    ffi_type* types[kNativeMaxArguments];
    void* values[kNativeMaxArguments];
    for (int i = 0; i < argc; ++i) {
        if (kinds[i] == NATIVE_REAL) {
            types[i] = &ffi_type_double;
            values[i] = const_cast<double*>(&reals[i]);
        } else if (kinds[i] == NATIVE_STRING) {
            types[i] = &ffi_type_pointer;
            values[i] = const_cast<const char**>(&texts[i]);
        } else {
            return false;
        }
    }
    ffi_cif cif;
    ffi_type* result = resultKind == NATIVE_REAL ? &ffi_type_double : &ffi_type_pointer;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(argc), result, types) != FFI_OK) return false;
    // The result slot must hold at least a register's width.
    union {
        double real;
        void* pointer;
        ffi_arg word;
    } slot{};
    ffi_call(&cif, FFI_FN(entry), &slot, values);
    if (resultKind == NATIVE_REAL) {
        if (realResult) *realResult = slot.real;
    } else if (textResult) {
        *textResult = static_cast<const char*>(slot.pointer);
    }
    return true;
}

void Native_CallPointers(void* entry, int count, void* const* pointers) {
    if (entry == nullptr || count < 0 || count > 4) return;
    ffi_type* types[4] = {&ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer};
    void* values[4];
    for (int i = 0; i < count; ++i) values[i] = const_cast<void**>(&pointers[i]);
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(count), &ffi_type_void, types) != FFI_OK) return;
    ffi_arg ignored = 0;
    ffi_call(&cif, FFI_FN(entry), &ignored, values);
}
