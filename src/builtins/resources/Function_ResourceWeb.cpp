// Sprites and backgrounds from web addresses: the slot is there at once
// (empty, or keeping its old picture when replaced), the image is fetched by
// an HTTP GET and, when the answer has arrived, decoded into the slot in the
// asynchronous stage, which then fires the "Image Loaded" event with a map
// of "filename" (the address), "id" (the slot), "http_status" and "status"
// (0 when bytes arrived, -1 when none). Bodies are held to the HTTP layer's
// limit and decoded by the checked decoders; a failed download leaves the
// slot as it was.
#include <memory>

#include "builtins/resources/Function_ResourceImages.h"
#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "world/async/Http_Requests.h"

namespace {

// What a download is for, kept as the request's user data until its cleanup.
struct SImageDownload {
    bool sprite;  // else a background
    int index;
    int frames;
    bool precise, removeBack, smooth, preload;
    int xOrigin, yOrigin;
};

bool Arrived(const HTTP_REQ_CONTEXT& record) {
    return record.m_HttpStatus == 200 && record.m_Received > 0 && record.m_pData != nullptr;
}

// Decodes the answer into the slot when it still holds its resource.
void Fill(const HTTP_REQ_CONTEXT& record, const SImageDownload& d, const char* url) {
    const auto size = static_cast<size_t>(record.m_Received);
    if (!d.sprite) {
        // Its own line when nothing decodes.
        if (CBackground* b = Background_Get(d.index))
            b->LoadFromData(url, record.m_pData, size, d.removeBack, d.smooth, d.preload, !d.removeBack);
        return;
    }
    CSprite* s = Sprite_Get(d.index);
    if (s == nullptr) return;
    SResourceImage image;
    if (!Resource_DecodeImage(record.m_pData, size, image)) {
        DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
        return;
    }
    s->LoadFromPixels(image.pixels, image.width, image.height, d.frames, d.precise, d.removeBack, d.smooth, d.xOrigin,
                      d.yOrigin, !d.removeBack);
}

int32_t ImageArrived(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
    const auto* d = static_cast<const SImageDownload*>(userData);
    const char* url = record->m_pName != nullptr ? record->m_pName : "";
    if (Arrived(*record)) Fill(*record, *d, url);
    const SDSPair pairs[] = {
        {"filename", 0, url},
        {"id", static_cast<double>(d->index), nullptr},
        {"http_status", static_cast<double>(record->m_HttpStatus), nullptr},
        {"status", record->m_Received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapId = DS_CreateMapFromPairArray(4, pairs);
    return ASYNC_EVENT_IMAGE_LOADED;
}

void ForgetDownload(HTTP_REQ_CONTEXT* record) {
    delete static_cast<SImageDownload*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

void Start(const char* url, const SImageDownload& d) {
    LoadSave_HttpGet(url, &ImageArrived, &ForgetDownload, new SImageDownload(d));
}

}  // namespace

int Resource_AddWebSprite(const char* url, int frames, bool precise, bool removeBack, bool smooth, int xOrigin,
                          int yOrigin) {
    const int index = Sprite_AddNew();
    Start(url, {true, index, frames, precise, removeBack, smooth, true, xOrigin, yOrigin});
    return index;
}

bool Resource_ReplaceWebSprite(int index, const char* url, int frames, bool precise, bool removeBack, bool smooth,
                               int xOrigin, int yOrigin) {
    if (!Sprite_Exists(index)) return false;
    Start(url, {true, index, frames, precise, removeBack, smooth, true, xOrigin, yOrigin});
    return false;
}

int Resource_AddWebBackground(const char* url, bool removeBack, bool smooth, bool preload) {
    const int index = Background_AddNew();
    Start(url, {false, index, 1, false, removeBack, smooth, preload, 0, 0});
    return index;
}

bool Resource_ReplaceWebBackground(int index, const char* url, bool removeBack, bool smooth, bool preload) {
    if (!Background_Exists(index)) return false;
    Start(url, {false, index, 1, false, removeBack, smooth, preload, 0, 0});
    return false;
}
