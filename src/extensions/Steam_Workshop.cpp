// Steam cloud publishing and workshop items: the publish state, the
// workshop callbacks, per-request handlers, queries and item details.
#include "extensions/Steam_Workshop.h"

#include <cstring>

#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "world/async/Async_Requests.h"
#include "world/run/Main_Entry.h"

namespace {

// ---- Cloud publishing

struct SPublish {
    // Allows one publication at a time. It is set by SteamCloud_Publish and cleared by a failed
    // share, a missing interface or the publish result; a path that ends without clearing it would
    // block later publications.
    bool inProgress = false;
    bool shareFailed = false;
    // Counts the file shares still to answer: 1 for the file alone, 2 with a preview. The answer
    // that brings it to 0 decides whether the publication goes on.
    int sharesPending = 0;
    // Kept as copies because the publish call is made later, from a share's callback, when the
    // caller's strings may be gone.
    std::string file, preview, title, description;
};

class CPublishHandler;
class CUGCCallbacks;
// The workshop's state: the publication under way, its handler and the
// subscription callbacks.
struct SSteamWorkshop {
    SPublish publish;
    CPublishHandler* publishHandler = nullptr;
    CUGCCallbacks* workshop = nullptr;
};
SSteamWorkshop& Workshop() {
    static SSteamWorkshop state;
    return state;
}

// Waits for one file share, in one of two roles: a share on its own, which is just logged, or one
// step of a publication, which also updates the shared SPublish state. It deletes itself in both.
class CFileShareResultHandler : public CSteamPending {
public:
    CFileShareResultHandler(uint64_t call, bool forPublish) : m_forPublish(forPublish) {
        m_result.Set(call, this, &CFileShareResultHandler::OnResult);
    }
    void OnResult(RemoteStorageFileShareResult_t* p, bool ioFailure);

private:
    bool m_forPublish;
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_result{STEAM_CB_FILE_SHARE};
};

// Receives the last step of a publication. Unlike the per-request handlers it does not delete
// itself: it lives from SteamCloud_Start to SteamCloud_Stop and is bound anew for each
// publication.
class CPublishHandler {
public:
    void OnResult(RemoteStoragePublishFileResult_t* p, bool ioFailure) {
        if (p->result == 1 && !ioFailure)
            DebugConsole->Output("workshop publish success\n");
        else
            DebugConsole->Output("Error publishing to workshop - error code %d\n", p->result);
        // Cleared for success and failure alike, so that the next SteamCloud_Publish is accepted.
        Workshop().publish.inProgress = false;
    }
    CCallResult<CPublishHandler, RemoteStoragePublishFileResult_t> result{STEAM_CB_PUBLISH_FILE};
};

void CFileShareResultHandler::OnResult(RemoteStorageFileShareResult_t* p, bool ioFailure) {
    if (!m_forPublish) {
        if (ioFailure)
            DebugConsole->Output("File share failed : IO Failure\n");
        else if (p->result != 1)
            DebugConsole->Output("File share failed with error: %d\n", p->result);
        else
            DebugConsole->Output("File share success\n");
        delete this;
        return;
    }
    if (ioFailure) {
        DebugConsole->Output("File share failed: IO Failure\n");
        // The failure is just noted here. The other share may still be running, and clearing
        // inProgress now would let a new publication reset the count that its answer has yet to
        // lower.
        Workshop().publish.shareFailed = true;
    } else if (p->result != 1) {
        DebugConsole->Output("File share failed with error: %d\n", p->result);
        Workshop().publish.shareFailed = true;
    } else {
        DebugConsole->Output("File share success\n");
    }
    // Legal in the middle of the function because the rest uses the shared state alone. No member,
    // m_forPublish included, may be read below this line.
    delete this;
    // With a preview, the first answer takes the count from 2 to 1 and stops here; the second
    // takes it to 0 and goes on. The two may come in either order.
    if (--Workshop().publish.sharesPending > 0) return;
    if (Workshop().publish.shareFailed) {
        Workshop().publish.inProgress = false;
        return;
    }
    ISteamRemoteStorage* storage = Steam_RemoteStorage();
    ISteamUtils* utils = Steam_Utils();
    // Also ends an answer that comes after SteamCloud_Stop: the reset count goes from 0 to -1 and
    // passes the test above, but the publish handler is null by then.
    if (storage == nullptr || utils == nullptr || Workshop().publishHandler == nullptr) {
        Workshop().publish.inProgress = false;
        return;
    }
    const uint64_t call = storage->PublishWorkshopFile(
        Workshop().publish.file.c_str(), Workshop().publish.preview.c_str(), utils->GetAppID(),
        Workshop().publish.title.c_str(), Workshop().publish.description.c_str(), 0, nullptr, 0);
    // The one result slot can be bound again for each publication because inProgress keeps two
    // from overlapping.
    Workshop().publishHandler->result.Set(call, Workshop().publishHandler, &CPublishHandler::OnResult);
}

// ---- Workshop callbacks and requests

bool ThisApp(uint32_t appId) {
    // Without the utilities interface the app is unknown, and the event counts as another app's.
    ISteamUtils* utils = Steam_Utils();
    return utils != nullptr && utils->GetAppID() == appId;
}

// The id is added as a 64-bit integer instead of a real, since a double holds whole numbers
// exactly only up to 2 to the 53rd.
void QueueItemEvent(const char* type, uint64_t id) {
    const int32_t map = DS_CreateMapFromPairs(1, "event_type", 0.0, type);
    DS_Map_AddInt64(map, "published_file_id", int64_t(id));
    Steam_QueueEvent(map);
}

// Puts an item's folder on the save allow list if Steam reports install information for it.
// Otherwise nothing happens, and OnInstalled calls this again once the item is in place.
void AllowInstalled(uint64_t id) {
    ISteamUGC* ugc = Steam_UGC();
    if (ugc == nullptr) return;
    const uint32_t state = ugc->GetItemState(id);
    char folder[1024] = {};
    uint64_t size = 0;
    uint32_t stamp = 0;
    if (ugc->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp)) {
        // Ends the text inside the array even if the call filled all 1024 bytes, as the path is
        // read as a C string next.
        folder[sizeof folder - 1] = '\0';
        SteamWorkshop_AllowFolder(folder, state);
    }
}

// Lives from SteamWorkshop_Start to SteamWorkshop_Stop and turns Steam's item notices into script
// events. The callbacks can report items of other apps as well, so each method checks the app id
// first.
class CUGCCallbacks {
public:
    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* p) {
        if (!ThisApp(p->appId)) return;
        // The log shows just the low 32 bits of the id, while the event carries all 64.
        DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n", long(uint32_t(p->publishedFileId)));
        QueueItemEvent("ugc_item_subscribed", p->publishedFileId);
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* p) {
        if (!ThisApp(p->appId)) return;
        DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(uint32_t(p->publishedFileId)));
        QueueItemEvent("ugc_item_unsubscribed", p->publishedFileId);
    }
    void OnInstalled(ItemInstalled_t* p) {
        if (!ThisApp(p->appId)) return;
        DebugConsole->Output("SteamUGC - an item was installed (%x)\n", unsigned(uint32_t(p->publishedFileId)));
        // Comes before the event is queued, so the folder is already on the allow list when a
        // script reacts to the installation.
        AllowInstalled(p->publishedFileId);
        QueueItemEvent("ugc_item_installed", p->publishedFileId);
    }
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> subscribed{this, &CUGCCallbacks::OnSubscribed,
                                                                                STEAM_CB_ITEM_SUBSCRIBED};
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> unsubscribed{
        this, &CUGCCallbacks::OnUnsubscribed, STEAM_CB_ITEM_UNSUBSCRIBED};
    CCallback<CUGCCallbacks, ItemInstalled_t> installed{this, &CUGCCallbacks::OnInstalled, STEAM_CB_ITEM_INSTALLED};
};

// A request's map: "id", "event_type" and "result" (0 on an I/O failure).
int32_t RequestMap(int32_t id, const char* type, int32_t result, bool ioFailure) {
    return DS_CreateMapFromPairs(3, "id", double(id), (const char*)nullptr, "event_type", 0.0, type, "result",
                                 double(ioFailure ? 0 : result), (const char*)nullptr);
}

// One handler class per result kind: the routine fills the event map.
template <class P>
class CRequestHandler : public CSteamPending {
public:
    using Fill = void (*)(CRequestHandler* self, int32_t map, const P* p, bool ioFailure);
    // `type` is kept as a bare pointer and must outlive the request; the callers pass string
    // literals. `fill` is a plain function pointer, so its lambda can capture nothing, and what it
    // needs later travels in `name`.
    CRequestHandler(int32_t requestId, const char* type, Fill fill, int32_t callbackId, std::string name = {})
        : requestId(requestId), type(type), fill(fill), name(std::move(name)), m_result(callbackId) {}
    // Kept apart from the constructor so that StartRequest finishes building the object before
    // tying it to the call.
    void Bind(uint64_t call) { m_result.Set(call, this, &CRequestHandler::OnResult); }
    void OnResult(P* p, bool ioFailure) {
        // The common keys go in first and `fill` adds those of its kind. The event is queued after
        // an I/O failure too, so a script waiting on the id gets an answer. The handler deletes
        // itself, so it must come from `new`.
        const int32_t map = RequestMap(requestId, type, ResultOf(p), ioFailure);
        if (fill != nullptr) fill(this, map, p, ioFailure);
        Steam_QueueEvent(map);
        delete this;
    }
    // Reads the result code from P. The general form takes P's own `result` field, and a type that
    // keeps the code elsewhere needs a specialisation.
    static int32_t ResultOf(const P* p);
    int32_t requestId;
    const char* type;
    Fill fill;
    std::string name;

private:
    CCallResult<CRequestHandler, P> m_result;
};

template <class P>
int32_t CRequestHandler<P>::ResultOf(const P* p) {
    return p->result;
}
// The details answer holds its code inside the nested record. The specialisation has to stand
// before SteamWorkshop_RequestDetails, whose use of the template would otherwise create the
// general form first.
template <>
int32_t CRequestHandler<SteamUGCRequestUGCDetailsResult_t>::ResultOf(const SteamUGCRequestUGCDetailsResult_t* p) {
    return p->details.result;
}

// Callers must name P, as the compiler cannot deduce it from a Fill type nested in the template.
// That is also what lets a lambda convert to Fill in the call.
template <class P>
int32_t StartRequest(const char* type, int32_t callbackId, uint64_t call, typename CRequestHandler<P>::Fill fill,
                     std::string name = {}) {
    // This id goes both to the caller and into the event's "id" key, which is how a script pairs
    // the answer with its request. It comes from the async requests' own counter, so the two kinds
    // share one numbering.
    const int32_t id = Async_TakeRequestId();
    auto* handler = new CRequestHandler<P>(id, type, fill, callbackId, std::move(name));
    handler->Bind(call);
    return id;
}

}  // namespace

void SteamCloud_Start() {
    // Starts from an empty state, so an unfinished publication from an earlier run cannot block
    // new ones.
    Workshop().publish = SPublish{};
    Workshop().publishHandler = new CPublishHandler();
}

void SteamCloud_Stop() {
    delete Workshop().publishHandler;
    Workshop().publishHandler = nullptr;
    Workshop().publish = SPublish{};
}

// Returns 1 when the upload was started, not when it succeeded. The outcome is just logged by the
// handler, and no event follows.
int32_t SteamCloud_Share(const char* name) {
    ISteamUser* user = Steam_User();
    ISteamRemoteStorage* storage = Steam_RemoteStorage();
    if (user == nullptr || storage == nullptr || !user->BLoggedOn()) {
        DebugConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!storage->FileExists(name)) {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", name);
    new CFileShareResultHandler(storage->FileShare(name), false);
    return 1;
}

// Checks everything before it touches the shared state, so a refused call leaves it unchanged.
// Then it shares the file, and the preview if there is one; the last share's answer makes the
// publish call. The four strings must not be null, as they are read or copied directly.
int32_t SteamCloud_Publish(const char* file, const char* preview, const char* title, const char* description) {
    ISteamRemoteStorage* storage = Steam_RemoteStorage();
    ISteamUser* user = Steam_User();
    if (storage == nullptr || user == nullptr) return 0;
    if (Workshop().publish.inProgress) {
        DebugConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    if (!storage->FileExists(file)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
        return 0;
    }
    // An empty preview name means a publication without a preview, which skips the check below and
    // the second share.
    const bool withPreview = preview[0] != '\0';
    if (withPreview && !storage->FileExists(preview)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
        return 0;
    }
    if (!user->BLoggedOn()) {
        DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // The whole state, the count above all, is set before the first share is started, because the
    // answers work from it.
    Workshop().publish.inProgress = true;
    Workshop().publish.shareFailed = false;
    Workshop().publish.sharesPending = withPreview ? 2 : 1;
    Workshop().publish.file = file;
    Workshop().publish.preview = preview;
    Workshop().publish.title = title;
    Workshop().publish.description = description;
    new CFileShareResultHandler(storage->FileShare(file), true);
    if (withPreview) new CFileShareResultHandler(storage->FileShare(preview), true);
    return 1;
}

// Adds an item's folder to the places the save functions may use. An empty folder, or one already
// under an allowed prefix, changes nothing, so calling it again for the same item adds no second
// entry.
void SteamWorkshop_AllowFolder(const char* folder, uint32_t state) {
    if (folder == nullptr || folder[0] == '\0') return;
    std::string path = folder;
    if (state & 2u) {  // a legacy item names its file
        // The extracted path is a separate allocation that this function must free, so it is
        // copied into `path` first. If there is none, `path` becomes empty and nothing is allowed.
        char* part = File_ExtractPath(folder);
        path = part != nullptr ? part : "";
        MEM_FREE(part);
    }
    if (path.empty() || LoadSave_IsPathUnderAllowedPrefix(LoadSave_SaveAllowList(), path.c_str())) return;
    DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), path.c_str(), true);
}

void SteamWorkshop_Start() {
    // Created before the interface check, so the callbacks are registered even when the list of
    // items cannot be read.
    Workshop().workshop = new CUGCCallbacks();
    ISteamUGC* ugc = Steam_UGC();
    if (ugc == nullptr) return;
    const uint32_t count = ugc->GetNumSubscribedItems();
    DebugConsole->Output("Found %d subscribed items\n", int(count));
    if (count == 0) return;
    std::vector<uint64_t> ids(count);
    const uint32_t got = ugc->GetSubscribedItems(ids.data(), count);
    // Items installed in an earlier session bring no new notice, so their folders are allowed
    // here. The loop stops at the smaller of the two counts: if 5 were announced and 3 written,
    // the two ids left at 0 are not used.
    for (uint32_t i = 0; i < got && i < count; ++i) AllowInstalled(ids[i]);
}

void SteamWorkshop_Stop() {
    delete Workshop().workshop;
    Workshop().workshop = nullptr;
}

int32_t SteamWorkshop_Download(uint64_t content, const char* name) {
    ISteamRemoteStorage* storage = Steam_RemoteStorage();
    // The destination lies in the save area: a name that leaves it is refused.
    const std::string destination = LoadSave_MapSavePath(name);
    // An empty mapped path is how a refused name shows itself. The check comes before the request,
    // so a refused download uses no request id.
    if (storage == nullptr || destination.empty()) {
        DebugConsole->Output("steam_ugc_download: refused destination %s\n", name);
        return -1;
    }
    auto fill = [](CRequestHandler<RemoteStorageDownloadUGCResult_t>* self, int32_t map,
                   const RemoteStorageDownloadUGCResult_t* p, bool) {
        // One byte longer than the field and zeroed, so the copied name ends even when it fills
        // the field completely.
        char original[sizeof p->fileName + 1] = {};
        std::memcpy(original, p->fileName, sizeof p->fileName);
        DS_Map_AddString(map, "original_filename", original);
        // Gives back the name the caller passed, not the mapped path the file was written to.
        DS_Map_AddString(map, "dest_filename", self->name.c_str());
        DS_Map_AddInt64(map, "ugc_handle", int64_t(p->contentHandle));
    };
    return StartRequest<RemoteStorageDownloadUGCResult_t>(
        "ugc_download", STEAM_CB_DOWNLOAD_UGC, storage->UGCDownloadToLocation(content, destination.c_str(), 0), fill,
        name);
}

// Returns the request id, or -1 without the workshop interface. The new item's own id is known
// only when the answer comes, and it is then in the event's "published_file_id".
int32_t SteamWorkshop_CreateItem(uint32_t appId, int32_t fileType) {
    ISteamUGC* service = Steam_UGC();
    if (service == nullptr) return -1;
    auto fill = [](CRequestHandler<CreateItemResult_t>*, int32_t map, const CreateItemResult_t* p, bool) {
        DS_Map_AddReal(map, "legal_agreement_required", p->legalAgreementRequired ? 1 : 0);
        DS_Map_AddInt64(map, "published_file_id", int64_t(p->publishedFileId));
    };
    return StartRequest<CreateItemResult_t>("ugc_create_item", STEAM_CB_CREATE_ITEM,
                                            service->CreateItem(appId, fileType), fill);
}

// The answer is matched by the returned request id, since its map holds the result and the
// agreement flag but no item id.
int32_t SteamWorkshop_SubmitUpdate(uint64_t update, const char* note) {
    ISteamUGC* service = Steam_UGC();
    if (service == nullptr) return -1;
    auto fill = [](CRequestHandler<SubmitItemUpdateResult_t>*, int32_t map, const SubmitItemUpdateResult_t* p, bool) {
        DS_Map_AddReal(map, "legal_agreement_required", p->legalAgreementRequired ? 1 : 0);
    };
    return StartRequest<SubmitItemUpdateResult_t>("ugc_update_item", STEAM_CB_SUBMIT_ITEM,
                                                  service->SubmitItemUpdate(update, note), fill);
}

int32_t SteamWorkshop_Subscribe(uint64_t id, bool subscribe) {
    ISteamUGC* service = Steam_UGC();
    if (service == nullptr) return -1;
    // The two directions answer with different types and callback ids, so each needs its own
    // handler instance and event type, although the maps they fill have the same keys.
    if (subscribe) {
        auto fill = [](CRequestHandler<RemoteStorageSubscribePublishedFileResult_t>*, int32_t map,
                       const RemoteStorageSubscribePublishedFileResult_t* p,
                       bool) { DS_Map_AddInt64(map, "published_file_id", int64_t(p->publishedFileId)); };
        return StartRequest<RemoteStorageSubscribePublishedFileResult_t>(
            "ugc_subscribe_item", STEAM_CB_SUBSCRIBE_RESULT, service->SubscribeItem(id), fill);
    }
    auto fill = [](CRequestHandler<RemoteStorageUnsubscribePublishedFileResult_t>*, int32_t map,
                   const RemoteStorageUnsubscribePublishedFileResult_t* p,
                   bool) { DS_Map_AddInt64(map, "published_file_id", int64_t(p->publishedFileId)); };
    return StartRequest<RemoteStorageUnsubscribePublishedFileResult_t>(
        "ugc_unsubscribe_item", STEAM_CB_UNSUBSCRIBE_RESULT, service->UnsubscribeItem(id), fill);
}

// Sends a query built beforehand and, when it completes, copies its results into the event and
// releases the query. The handle in "ugc_query_handle" therefore no longer names a live query when
// a script reads it.
int32_t SteamWorkshop_SendQuery(uint64_t query) {
    ISteamUGC* service = Steam_UGC();
    if (service == nullptr) return -1;
    auto fill = [](CRequestHandler<SteamUGCQueryCompleted_t>*, int32_t map, const SteamUGCQueryCompleted_t* p,
                   bool ioFailure) {
        DS_Map_AddReal(map, "num_results", p->numResultsReturned);
        DS_Map_AddReal(map, "total_matching", p->totalMatchingResults);
        DS_Map_AddInt64(map, "ugc_query_handle", int64_t(p->handle));
        DS_Map_AddReal(map, "cached_data", p->cachedData ? 1 : 0);
        ISteamUGC* ugc = Steam_UGC();
        if (ugc == nullptr) return;
        // "results_list" is there only after a successful query with results, so a script must
        // check that the key exists before using it.
        if (!ioFailure && p->result == 1 && p->numResultsReturned > 0) {
            const int32_t list = DS_List_Create();
            DS_Map_AddList(map, "results_list", list);
            for (uint32_t i = 0; i < p->numResultsReturned; ++i) {
                SteamUGCDetails_t details{};
                // An item that cannot be read is skipped, so the list may be shorter than
                // "num_results". Scripts should go by the list's own size.
                if (!ugc->GetQueryUGCResult(p->handle, i, &details)) continue;
                const int32_t item = DS_Map_Create();
                SteamWorkshop_FillItemMap(item, details);
                DS_List_AddMap(list, item);
            }
        }
        // Comes after the loop because the items are read through this handle. It also runs for a
        // failed or empty query, which has to be released as well.
        ugc->ReleaseQueryUGCRequest(p->handle);
    };
    return StartRequest<SteamUGCQueryCompleted_t>("ugc_query", STEAM_CB_UGC_QUERY, service->SendQueryUGCRequest(query),
                                                  fill);
}

int32_t SteamWorkshop_RequestDetails(uint64_t id, uint32_t maxAge) {
    ISteamUGC* service = Steam_UGC();
    if (service == nullptr) return -1;
    auto fill = [](CRequestHandler<SteamUGCRequestUGCDetailsResult_t>*, int32_t map,
                   const SteamUGCRequestUGCDetailsResult_t* p, bool ioFailure) {
        DS_Map_AddReal(map, "cached_data", p->cachedData ? 1 : 0);
        // The item's fields go straight into the event's map, next to "id" and "event_type", not
        // into a nested map as for a query. On failure they are left out, and a script sees just
        // the common keys and "cached_data".
        if (!ioFailure && p->details.result == 1) SteamWorkshop_FillItemMap(map, p->details);
    };
    return StartRequest<SteamUGCRequestUGCDetailsResult_t>("ugc_item_details", STEAM_CB_UGC_DETAILS,
                                                           service->RequestUGCDetails(id, maxAge), fill);
}

// Copies one item's record into a map, for both the query results and the single details request.
// The key names are what scripts read, so renaming one breaks them.
void SteamWorkshop_FillItemMap(int32_t map, const SteamUGCDetails_t& d) {
    // Texts of the record end inside their fields whatever the library wrote.
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    // Item, owner and file ids are full 64-bit values and are added as such here and below; as
    // reals, large ones would lose their last digits.
    DS_Map_AddInt64(map, "published_file_id", int64_t(d.publishedFileId));
    DS_Map_AddInt(map, "result", d.result);
    DS_Map_AddInt(map, "file_type", d.fileType);
    DS_Map_AddReal(map, "creator_app_id", d.creatorAppId);
    DS_Map_AddReal(map, "consumer_app_id", d.consumerAppId);
    DS_Map_AddString(map, "title", text(d.title, sizeof d.title).c_str());
    DS_Map_AddString(map, "description", text(d.description, sizeof d.description).c_str());
    DS_Map_AddInt64(map, "steam_id_owner", int64_t(d.steamIdOwner));
    DS_Map_AddReal(map, "time_created", d.timeCreated);
    DS_Map_AddReal(map, "time_updated", d.timeUpdated);
    DS_Map_AddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
    DS_Map_AddInt(map, "visibility", d.visibility);
    DS_Map_AddInt(map, "banned", d.banned ? 1 : 0);
    DS_Map_AddInt(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
    DS_Map_AddInt(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    DS_Map_AddString(map, "tags", text(d.tags, sizeof d.tags).c_str());
    DS_Map_AddInt64(map, "handle_file", int64_t(d.file));
    DS_Map_AddInt64(map, "handle_preview_file", int64_t(d.previewFile));
    DS_Map_AddString(map, "filename", text(d.fileName, sizeof d.fileName).c_str());
    DS_Map_AddInt(map, "file_size", d.fileSize);
    DS_Map_AddInt(map, "preview_file_size", d.previewFileSize);
    DS_Map_AddString(map, "url", text(d.url, sizeof d.url).c_str());
    DS_Map_AddReal(map, "votes_up", d.votesUp);
    DS_Map_AddReal(map, "votes_down", d.votesDown);
    DS_Map_AddReal(map, "score", d.score);
    DS_Map_AddReal(map, "num_children", d.numChildren);
    // The low 32 bits of a Steam id are the account number: 0x0110000100000005 gives 5. As the
    // value is stored signed, accounts from 2 to the 31st upwards show as negative numbers.
    DS_Map_AddInt(map, "account_id_owner", int32_t(uint32_t(d.steamIdOwner)));
}
