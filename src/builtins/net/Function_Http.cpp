// http_get, http_get_file, http_post_string and http_request: each starts a
// request and answers its id; the outcome arrives as an HTTP asynchronous
// event whose map one of the completion routines below builds.
#include "builtins/net/Function_Http.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "platform/net/Http_Client.h"
#include "script/Builtin_Args.h"
#include "world/async/Http_Requests.h"

namespace {

// The received bytes up to the first zero byte, as a text block the caller
// owns. The record's own block becomes the text when the text fills at
// least half of it (a body is not copied on its way to game code); else
// the text is copied and the block freed. The record holds no body after.
char* TakeReceivedText(HTTP_REQ_CONTEXT* record) {
    std::lock_guard<std::mutex> hold(record->m_Lock);
    auto* block = reinterpret_cast<char*>(record->m_pData);
    const size_t length =
        block != nullptr && record->m_Received > 0 ? strnlen(block, static_cast<size_t>(record->m_Received)) : 0;
    record->m_pData = nullptr;
    record->m_BufferSize = 0;
    if (block != nullptr && length > 0 && MemoryManager::IsAllocated(block) &&
        2 * (length + 1) >= MemoryManager::GetSize(block)) {
        block[length] = 0;
        MemoryManager::SetTextLength(block, length);
        return block;
    }
    if (block != nullptr) block[length] = 0;
    char* text = VM_StrDup(block != nullptr ? block : "");
    MEM_FREE(block);
    return text;
}

// Makes the map's entry of the key hold the text block, which the map takes
// over (without a copy).
void GiveText(int32_t mapId, const char* key, char* text) {
    SValue k{};
    SValue_SetString(&k, key);
    SValue v{};
    v.kind = VALUE_STRING;
    v.str = text;
    if (CDS_Map* map = DS_GetMap(mapId)) map->Set(&k, &v);
    SValue_Free(&k);
    SValue_Free(&v);
}

int32_t CompleteText(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
    const SDSPair pairs[] = {
        {"id", static_cast<double>(record->m_Id), nullptr},
        {"url", 0, record->m_pName != nullptr ? record->m_pName : ""},
        {"result", 0, ""},  // the body, given below
        {"http_status", static_cast<double>(record->m_HttpStatus), nullptr},
        {"response_headers", static_cast<double>(record->m_HeaderMap), nullptr},
        {"status", record->m_Received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapId = DS_CreateMapFromPairArray(6, pairs);
    GiveText(*mapId, "result", TakeReceivedText(record));
    return ASYNC_EVENT_HTTP;
}

// The user data is the file's full save-area path (a memory-manager copy).
int32_t CompleteFile(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
    const char* path = static_cast<const char*>(userData);
    const bool written = record->m_Received > 0 &&
                         LoadSave_WriteSaveFile(path, record->m_pData, static_cast<size_t>(record->m_Received));
    const SDSPair pairs[] = {
        {"id", static_cast<double>(record->m_Id), nullptr},
        {"url", 0, record->m_pName != nullptr ? record->m_pName : ""},
        {"result", 0, path},
        {"http_status", static_cast<double>(record->m_HttpStatus), nullptr},
        {"response_headers", static_cast<double>(record->m_HeaderMap), nullptr},
        {"status", written ? 0.0 : -1.0, nullptr},
    };
    *mapId = DS_CreateMapFromPairArray(6, pairs);
    return ASYNC_EVENT_HTTP;
}

void FreePath(HTTP_REQ_CONTEXT* record) {
    MEM_FREE(record->m_pUserData);
    record->m_pUserData = nullptr;
}

// The user data is the buffer's id; a buffer deleted meanwhile gets nothing.
int32_t CompleteBuffer(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
    const auto bufferId = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
    double position = -1;
    if (IBuffer* buffer = Buffer_Get(bufferId)) {
        int64_t end = buffer->GetPosition();
        if (record->m_Received > 0) {
            const int64_t copied =
                Buffer_CopyMemoryToBuffer(buffer, record->m_pData, record->m_Received, 0, record->m_Received,
                                          buffer->GetPosition(), true, buffer->GetKind() == eBuffer_Wrap, false);
            if (copied >= 0) end = copied;
            buffer->SetTell(end);
        }
        // The buffer holds the body now: the record's copy goes at once.
        std::lock_guard<std::mutex> hold(record->m_Lock);
        MEM_FREE(record->m_pData);
        record->m_pData = nullptr;
        record->m_BufferSize = 0;
        position = static_cast<double>(buffer->GetPosition());
    }
    const SDSPair pairs[] = {
        {"id", static_cast<double>(record->m_Id), nullptr},
        {"url", 0, record->m_pName != nullptr ? record->m_pName : ""},
        {"result", position, nullptr},
        {"http_status", static_cast<double>(record->m_HttpStatus), nullptr},
        {"response_headers", static_cast<double>(record->m_HeaderMap), nullptr},
        {"contentLength", static_cast<double>(record->m_Received), nullptr},
        {"sizeDownloaded", static_cast<double>(record->m_Received), nullptr},
        {"status", record->m_Received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapId = DS_CreateMapFromPairArray(8, pairs);
    return ASYNC_EVENT_HTTP;
}

// The id the next request takes, which the builtins answer.
double NextId() { return static_cast<double>(Async_NextRequestId()); }

}  // namespace

std::string Http_BuildHeaders(int32_t mapId, int64_t* contentLength) {
    *contentLength = -1;
    std::string text;
    const CDS_Map* map = DS_GetMap(mapId);
    if (map == nullptr) return text;
    for (const CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->Next(entry)) {
        char* key = SValue_ToNewString(&entry->key);
        char* value = SValue_ToNewString(&entry->value);
        text.append(key).append(": ").append(value).append("\r\n");
        if (entry->key.Kind() == VALUE_STRING && std::strcmp(key, "Content-Length") == 0)
            *contentLength = std::atoll(value);
        MEM_FREE(key);
        MEM_FREE(value);
    }
    return text;
}

WF_BUILTIN(F_HttpGet) {
    SValue_SetReal(result, -1);
    const char* url = Arg_Text(argc, args, 0);
    if (!Http_IsWebAddress(url)) return;
    SValue_SetReal(result, NextId());
    LoadSave_HttpGet(url, &CompleteText, nullptr, nullptr);
}

WF_BUILTIN(F_HttpPostString) {
    SValue_SetReal(result, -1);
    const char* url = Arg_Text(argc, args, 0);
    if (!Http_IsWebAddress(url)) return;
    SValue_SetReal(result, NextId());
    LoadSave_HttpPost(url, Arg_Text(argc, args, 1), &CompleteText, nullptr, nullptr);
}

// The file is written only inside the save area; a name the save area
// refuses starts nothing.
WF_BUILTIN(F_HttpGetFile) {
    SValue_SetReal(result, -1);
    const char* url = Arg_Text(argc, args, 0);
    const char* name = FileArg_Name(argc, args, 1);
    if (!Http_IsWebAddress(url) || name == nullptr) return;
    const std::string path = LoadSave_MapSavePath(name);
    if (path.empty()) return;
    File_CreatePathDirectory(path.c_str());
    char* copy = static_cast<char*>(MEM_ALLOC_RAW(path.size() + 1));
    std::memcpy(copy, path.c_str(), path.size() + 1);
    SValue_SetReal(result, NextId());
    LoadSave_HttpGet(url, &CompleteFile, &FreePath, copy);
}

WF_BUILTIN(F_HttpRequest) {
    SValue_SetReal(result, -1);
    int64_t contentLength = -1;
    const std::string headers = Http_BuildHeaders(Arg_Round(argc, args, 2), &contentLength);
    const char* url = Arg_Text(argc, args, 0);
    if (!Http_IsWebAddress(url)) return;
    SValue_SetReal(result, NextId());
    const char* method = Arg_Text(argc, args, 1);
    if (Arg_IsString(argc, args, 3)) {
        const char* body = Arg_Text(argc, args, 3);
        LoadSave_HttpRequest(url, method, headers.c_str(), body, static_cast<int64_t>(std::strlen(body)), &CompleteText,
                             nullptr, nullptr);
        return;
    }
    if (!Arg_IsReal(argc, args, 3)) return;
    const int32_t bufferId = Arg_Round(argc, args, 3);
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer != nullptr && buffer->GetPosition() != 0) {
        // The body is the buffer from its start: as many bytes as the
        // "Content-Length" header says, else up to the position, never past
        // the buffer's end.
        int64_t length = contentLength >= 0 ? contentLength : buffer->GetPosition();
        if (length > buffer->GetSize()) length = buffer->GetSize();
        LoadSave_HttpRequest(url, method, headers.c_str(), buffer->GetData(), length, &CompleteText, nullptr, nullptr);
        return;
    }
    LoadSave_HttpRequest(url, method, headers.c_str(), nullptr, -1, &CompleteBuffer, nullptr,
                         reinterpret_cast<void*>(static_cast<intptr_t>(bufferId)));
}
