// Secure map files: a map's JSON text in base64 behind a header derived from
// this machine's identifier, so that a file copied from another machine, or
// one whose header was edited, does not load.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/files/Function_File.h"
#include "builtins/services/Platform_Queries.h"
#include "foundation/Base64.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/SHA1.h"
#include "script/Builtin_Args.h"

namespace {

constexpr size_t kHeaderLength = 80;
constexpr size_t kPickIndex = 3;     // the character that chooses the tag's place
constexpr unsigned kMixEven = 0x5a;  // mixed into the tag at an even place
constexpr unsigned kMixOdd = 0xa3;   // and at an odd one

void Digest(const std::string& text, SSHA1Context* ctx) {
    SHA1_Init(ctx);
    SHA1_Update(ctx, text.c_str(), text.size() + 1);  // the NUL too
    SHA1_Final(ctx);
}

}  // namespace

void SecureMap_MakeHeader(char out[81]) {
    const std::string id = Platform_GetMachineGuid();
    const size_t length = id.size();
    const size_t p = static_cast<unsigned char>(id[kPickIndex % length]) % length;
    const unsigned mixed = static_cast<unsigned char>(id[p]) ^ (p % 2 == 0 ? kMixEven : kMixOdd);
    char tag[8];
    std::snprintf(tag, sizeof tag, "%03u", mixed);
    SSHA1Context a;
    SSHA1Context b;
    Digest(id.substr(0, p) + tag + id.substr(p), &a);
    Digest(tag, &b);
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 16, 17, "%08x%08x", a.state[i], b.state[i]);
}

WF_BUILTIN(F_DsMapSecureSave) {
    SValue_SetReal(result, 0);
    const char* name = FileArg_Name(argc, args, 1);
    if (name == nullptr) return;
    bool refused = false;
    char* json = Json_EncodeMapId(Arg_Round(argc, args, 0), &refused);
    if (refused) return;  // reported; a file saved before stays as it was
    const char* text = json != nullptr ? json : "{ }";
    const size_t n = std::strlen(text) + 1;  // the NUL is encoded too
    std::vector<char> file(kHeaderLength + Base64_EncodedRoom(n), '\0');
    char header[81];
    SecureMap_MakeHeader(header);
    std::memcpy(file.data(), header, kHeaderLength);
    Base64_Encode(text, n, file.data() + kHeaderLength);
    MEM_FREE(json);
    LoadSave_WriteSaveFile(name, file.data(), std::strlen(file.data()));
}

WF_BUILTIN(F_DsMapSecureLoad) {
    SValue_SetReal(result, -1);
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) return;
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(name, &size);  // the game folder is not searched
    if (bytes == nullptr) return;
    char header[81];
    SecureMap_MakeHeader(header);
    if (size >= kHeaderLength && std::memcmp(bytes, header, kHeaderLength) == 0) {
        const char* base64 = reinterpret_cast<const char*>(bytes) + kHeaderLength;
        const size_t room = (size - kHeaderLength + 1) * 3 / 4 + 4;
        std::vector<char> decoded(room, '\0');
        Base64_Decode(base64, room, decoded.data(), true);
        SValue_SetReal(result, Json_DecodeToMap(decoded.data(), -1));
    }
    MEM_FREE(bytes);
}
