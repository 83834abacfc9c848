// Workshop items (creation, updates, subscriptions, install and download
// state, downloads into the save area) and workshop queries. Answers that
// come later are posted as events; the folder of every installed item is
// added to the sandbox's allowed write paths.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_handles.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/host/game_folders.h"
#include "engine/services/steam/steam_glue.h"

namespace {

// Connects scripts to Steam's workshop interface in three ways: direct calls, requests answered
// later, and notices that Steam sends by itself. A request builtin takes an id, returns it to the
// script and captures it in a lambda, which posts an event map holding the same id. The notices
// arrive through the callbacks held here, which live from Steam_UGC_Init to Steam_UGC_Shutdown.
// Item edits go from StartItemUpdate through the setters to SubmitItemUpdate; queries go from a
// create call through the query setters to F_SteamUgcSendQuery, which releases the handle.
struct CUGCCallbacks {
    SteamCallback<SteamItemSubscribed> subscribed;
    SteamCallback<SteamItemUnsubscribed> unsubscribed;
    SteamCallback<SteamItemInstalled> installed;
    CUGCCallbacks();
};
// Created by Steam_UGC_Init and destroyed by Steam_UGC_Shutdown, so the notices are handled only
// between the two.
std::unique_ptr<CUGCCallbacks> s_callbacks;

// Adds an item's folder to the write list unless an allowed prefix already covers it, so repeated
// calls for one item don't pile up entries.
void AllowFolder(const std::string& folder, uint32_t state) {
    std::string path = folder;
    if ((state & kSteamItemLegacy) != 0) {
        // For a legacy item Steam reports the path of a single file, so its parent is used:
        // "/ws/123/map.dat" gives "/ws/123". Both kinds of separator are accepted. A path with no
        // separator becomes empty, and then nothing is added.
        const size_t slash = path.find_last_of("/\\");
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    if (path.empty() || LoadSave_IsAllowedPrefix(SandboxList::kWrite, path)) return;
    g_DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    LoadSave_AddAllowedPath(SandboxList::kWrite, path, true);
}

// Asks Steam where the item is installed and allows that folder. An item without install
// information, such as one still waiting for its download, is passed over.
void Steam_WhitelistItemFolder(SteamPublishedFileId item) {
    if (g_Steam.ugc == nullptr) return;
    const uint32_t state = g_Steam.ugc->GetItemState(item);
    uint64_t size = 0;
    char folder[1024] = {};
    bool legacy = false;
    if (g_Steam.ugc->GetItemInstallInfo(item, &size, folder, sizeof(folder), &legacy)) {
        // Keeps the buffer terminated even if the path fills it, before it is turned into a
        // std::string.
        folder[sizeof(folder) - 1] = '\0';
        AllowFolder(folder, state);
    }
}

void PostItemEvent(const char* type, SteamPublishedFileId item) {
    // In these pairs text goes in the third place with 0 before it, and a number goes in the
    // second place with nullptr after it.
    const int32_t map = DsMap_CreateFromPairs({{"event_type", 0, type}});
    // Added apart from the pairs because their numbers are doubles, which hold whole numbers
    // exactly only up to 2^53, while item ids use 64 bits.
    DsMap_AddInt64(map, "published_file_id", int64_t(item));
    Steam_PostEvent(map);
}

CUGCCallbacks::CUGCCallbacks()
    : subscribed([](const SteamItemSubscribed& p) {
          // Notices can concern other apps' items, and those must not raise events in this game.
          if (p.app_id != Steam_AppId()) return;
          // The log shows just the low 32 bits of the id; the event carries all 64.
          g_DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n",
                                 long(uint32_t(p.published_file_id)));
          PostItemEvent("ugc_item_subscribed", p.published_file_id);
      }),
      unsubscribed([](const SteamItemUnsubscribed& p) {
          if (p.app_id != Steam_AppId()) return;
          g_DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n",
                                 long(uint32_t(p.published_file_id)));
          PostItemEvent("ugc_item_unsubscribed", p.published_file_id);
      }),
      installed([](const SteamItemInstalled& p) {
          if (p.app_id != Steam_AppId()) return;
          g_DebugConsole->Output("SteamUGC - an item was installed (%x)\n", uint32_t(p.published_file_id));
          // The folder is allowed before the event is posted, so a script that reacts to the event
          // finds it already on the list.
          Steam_WhitelistItemFolder(p.published_file_id);
          PostItemEvent("ugc_item_installed", p.published_file_id);
      }) {}

// Reads at most n ids, where n comes from an earlier GetNumSubscribedItems. Steam returns how many
// it really wrote, and the vector is cut to that, so no zero ids remain at the end. Callers deal
// with n of 0 themselves.
std::vector<SteamPublishedFileId> SubscribedItems(uint32_t n) {
    std::vector<SteamPublishedFileId> items(n);
    items.resize(g_Steam.ugc->GetSubscribedItems(items.data(), n));
    return items;
}

// Sets the answer to 0 before returning the interface, so an early return in a builtin reports
// failure by itself. Request builtins later replace the 0 with their id.
SteamUGCApi* Ugc(RValue& result) {
    if (!Steam_Available(result)) return nullptr;
    RValue_SetReal(&result, 0);
    return g_Steam.ugc;
}

double Flag(bool on) {
    return on ? 1 : 0;
}

// After an IO failure the result code in the answer has no meaning, so scripts get 0, which
// differs from Steam's success code of 1.
int32_t ResultOf(int32_t result, bool io_failure) {
    return io_failure ? 0 : result;
}

// A request posting its event later: its id, taken from the shared counter.
int32_t TakeRequestId(RValue& result) {
    // The same number is the builtin's return value and the "id" key of the later event, which is
    // how a script matches an answer to its request.
    const int32_t id = Async_TakeId();
    RValue_SetReal(&result, id);
    return id;
}

// Writes the item's keys into the map.
void Steam_UGCDetailsToMap(int32_t map, const SteamUGCDetails& d) {
    // The texts sit in fixed arrays that may be full to the last byte with no terminator. strnlen
    // stops at the array's end, and the copies give DsMap_AddString the terminated text it needs.
    std::string title(d.title, strnlen(d.title, sizeof(d.title)));
    std::string description(d.description, strnlen(d.description, sizeof(d.description)));
    std::string tags(d.tags, strnlen(d.tags, sizeof(d.tags)));
    std::string file_name(d.file_name, strnlen(d.file_name, sizeof(d.file_name)));
    std::string url(d.url, strnlen(d.url, sizeof(d.url)));
    // Ids and file handles are stored as 64-bit integers, since a double would round large ones.
    DsMap_AddInt64(map, "published_file_id", int64_t(d.published_file_id));
    DsMap_AddReal(map, "result", d.result);
    DsMap_AddReal(map, "file_type", d.file_type);
    DsMap_AddReal(map, "creator_app_id", d.creator_app_id);
    DsMap_AddReal(map, "consumer_app_id", d.consumer_app_id);
    DsMap_AddString(map, "title", title.c_str());
    DsMap_AddString(map, "description", description.c_str());
    DsMap_AddInt64(map, "steam_id_owner", int64_t(d.owner));
    DsMap_AddReal(map, "time_created", d.time_created);
    DsMap_AddReal(map, "time_updated", d.time_updated);
    DsMap_AddReal(map, "time_added_to_user_list", d.time_added_to_user_list);
    DsMap_AddReal(map, "visibility", d.visibility);
    DsMap_AddReal(map, "banned", Flag(d.banned != 0));
    DsMap_AddReal(map, "accepted_for_use", Flag(d.accepted_for_use != 0));
    DsMap_AddReal(map, "tags_truncated", Flag(d.tags_truncated != 0));
    DsMap_AddString(map, "tags", tags.c_str());
    // This handle is the kind of value F_SteamUgcDownload takes as its first argument.
    DsMap_AddInt64(map, "handle_file", int64_t(d.file));
    DsMap_AddInt64(map, "handle_preview_file", int64_t(d.preview_file));
    DsMap_AddString(map, "filename", file_name.c_str());
    DsMap_AddReal(map, "file_size", d.file_size);
    DsMap_AddReal(map, "preview_file_size", d.preview_file_size);
    DsMap_AddString(map, "url", url.c_str());
    DsMap_AddReal(map, "votes_up", d.votes_up);
    DsMap_AddReal(map, "votes_down", d.votes_down);
    DsMap_AddReal(map, "score", double(d.score));
    DsMap_AddReal(map, "num_children", d.num_children);
    // The low 32 bits of a Steam id are the account number; the full id is under "steam_id_owner".
    DsMap_AddReal(map, "account_id_owner", uint32_t(d.owner));
}

// A file named in the save area when it exists there, else in the bundle;
// "" when neither holds it. The test decides what counts as existing.
template <class Exists> std::string LocalPath(const char* name, Exists exists) {
    std::string path = LoadSave_GetSaveFileName(name);
    if (!path.empty() && exists(path)) return path;
    path = LoadSave_GetBundleFileName(name);
    if (!path.empty() && exists(path)) return path;
    return std::string();
}

// A path that stat can't read counts as no folder. Links are followed, so a link to a folder
// passes.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// Also used by the remote storage builtins. A save area file hides a bundle file of the same name.
std::string Steam_LocalFile(const char* name) {
    return LocalPath(name, [](const std::string& path) { return LoadSave_FileExists(path); });
}

void Steam_UGC_Init() {
    // Done before the interface is checked, so the callbacks exist even when the rest of the setup
    // stops early.
    s_callbacks = std::make_unique<CUGCCallbacks>();
    if (Steam_LoggedOn())
        g_DebugConsole->Output("Logged in steam user id %ld\n", long(uint32_t(Steam_UserId())));
    if (g_Steam.ugc == nullptr) {
        g_DebugConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t n = g_Steam.ugc->GetNumSubscribedItems();
    g_DebugConsole->Output("Found %d subscribed items\n", int32_t(n));
    if (n == 0) return;
    // The installed notice covers only items that arrive while the game runs. Those installed in
    // earlier sessions have to be allowed here.
    for (SteamPublishedFileId item : SubscribedItems(n))
        Steam_WhitelistItemFolder(item);
}

void Steam_UGC_Shutdown() {
    s_callbacks.reset();
}

// ---- Items ----------------------------------------------------------------------------

void F_SteamUgcCreateItem(ZR_BUILTIN_ARGS) {
    // The app id comes from the script, so it need not be the running app's own.
    const uint32_t app = uint32_t(QbGetInt32(args, 0));
    const int32_t type = QbGetInt32(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    // Taken only once the interface is known to exist, so a failed check uses up no id and answers
    // with no request.
    const int32_t id = TakeRequestId(result);
    Steam_Await<SteamCreateItemResult>(
        ugc->CreateItem(app, type), [id](const SteamCreateItemResult& r, bool io) {
            // Runs when Steam answers, by which time the builtin's arguments and result are gone;
            // the lambda therefore captures nothing but the id, by value.
            const int32_t map = DsMap_CreateFromPairs(
                {{"event_type", 0, "ugc_create_item"},
                 {"id", double(id), nullptr},
                 {"result", double(ResultOf(r.result, io)), nullptr},
                 {"legal_agreement_required", Flag(r.legal_agreement_required != 0), nullptr}});
            DsMap_AddInt64(map, "published_file_id", int64_t(r.published_file_id));
            Steam_PostEvent(map);
        });
}

// Opens an edit of an existing item and returns its handle as a 64-bit integer. The script passes
// that handle to the SetItem builtins, and the changes reach the workshop with
// F_SteamUgcSubmitItemUpdate.
void F_SteamUgcStartItemUpdate(ZR_BUILTIN_ARGS) {
    const uint32_t app = uint32_t(QbGetInt32(args, 0));
    const int64_t item = QbGetInt64(args, 1);
    if (!Steam_IsInitialised() || g_Steam.ugc == nullptr) return;
    RValue_SetInt64(&result, int64_t(g_Steam.ugc->StartItemUpdate(app, SteamPublishedFileId(item))));
}

// The answer tells whether Steam accepted the value for this update handle, not whether it has
// been published.
void F_SteamUgcSetItemTitle(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    const char* text = QbGetString(args, 1);
    if (SteamUGCApi* ugc = Ugc(result))
        RValue_SetReal(&result, Flag(ugc->SetItemTitle(uint64_t(update), text)));
}

void F_SteamUgcSetItemDescription(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    const char* text = QbGetString(args, 1);
    if (SteamUGCApi* ugc = Ugc(result))
        RValue_SetReal(&result, Flag(ugc->SetItemDescription(uint64_t(update), text)));
}

void F_SteamUgcSetItemVisibility(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    const int32_t visibility = QbGetInt32(args, 1);
    if (SteamUGCApi* ugc = Ugc(result))
        RValue_SetReal(&result, Flag(ugc->SetItemVisibility(uint64_t(update), visibility)));
}

// Takes the tags from the first row of a script array. Elements that aren't strings are skipped,
// so ["maps", 3, "co-op"] sends two tags, and a string element without text counts as an empty
// tag.
void F_SteamUgcSetItemTags(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    // Holds pointers into the array's own strings, not copies, so it must not be used beyond this
    // call.
    std::vector<const char*> tags;
    const RValue& array = args[1];
    if (array.Kind() == VALUE_ARRAY && array.arr != nullptr && array.arr->m_RowCount > 0) {
        const RefArrayRow& row = array.arr->m_Rows[0];
        for (int32_t i = 0; i < row.m_Length; ++i) {
            const RValue& item = row.m_Items[i];
            if (item.Kind() == VALUE_STRING)
                tags.push_back(item.str != nullptr ? item.str->TextOrEmpty() : "");
        }
    }
    // With no usable tag Steam isn't called and the answer stays 0, so the item's tags can't be
    // cleared by passing an empty array.
    if (tags.empty()) return;
    const SteamStringArray list{tags.data(), int32_t(tags.size())};
    RValue_SetReal(&result, Flag(ugc->SetItemTags(uint64_t(update), &list)));
}

// The content must be a folder, so the lookup uses IsFolder as its test; a plain file of that name
// in the save area is passed over and the bundle is tried next.
void F_SteamUgcSetItemContent(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    const char* name = QbGetString(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const std::string path = LocalPath(name, IsFolder);
    if (path.empty()) {
        g_DebugConsole->Output("ERROR:failed to find content directory %s\n", name);
        return;
    }
    g_DebugConsole->Output("Found content directory: %s\n", path.c_str());
    const bool ok = ugc->SetItemContent(uint64_t(update), path.c_str());
    g_DebugConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    RValue_SetReal(&result, Flag(ok));
}

// Unlike the content, the preview is a single file, so the lookup uses the file test of
// Steam_LocalFile.
void F_SteamUgcSetItemPreview(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    const char* name = QbGetString(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const std::string path = Steam_LocalFile(name);
    if (path.empty()) {
        g_DebugConsole->Output("ERROR:failed to find preview file %s\n", name);
        return;
    }
    g_DebugConsole->Output("found preview file: %s\n", path.c_str());
    const bool ok = ugc->SetItemPreview(uint64_t(update), path.c_str());
    g_DebugConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    RValue_SetReal(&result, Flag(ok));
}

// Closes the sequence begun by F_SteamUgcStartItemUpdate. The return value is the request id;
// success or failure comes in the "ugc_update_item" event.
void F_SteamUgcSubmitItemUpdate(ZR_BUILTIN_ARGS) {
    const int64_t update = QbGetInt64(args, 0);
    const char* note = QbGetString(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const int32_t id = TakeRequestId(result);
    Steam_Await<SteamSubmitItemUpdateResult>(
        ugc->SubmitItemUpdate(uint64_t(update), note), [id](const SteamSubmitItemUpdateResult& r, bool io) {
            Steam_PostEvent(DsMap_CreateFromPairs(
                {{"event_type", 0, "ugc_update_item"},
                 {"id", double(id), nullptr},
                 {"result", double(ResultOf(r.result, io)), nullptr},
                 {"legal_agreement_required", Flag(r.legal_agreement_required != 0), nullptr}}));
        });
}

void F_SteamUgcGetItemUpdateProgress(ZR_BUILTIN_ARGS) {
    // Indexed by Steam's status code, so the order must follow the codes: status 3 reads
    // "UploadingContent".
    static const char* const kStatus[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                          "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    const int64_t update = QbGetInt64(args, 0);
    const int32_t map = QbGetInt32(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    uint64_t processed = 0;
    uint64_t total = 0;
    const int32_t status = ugc->GetItemUpdateProgress(uint64_t(update), &processed, &total);
    // A negative map id means the script wants no details; the call still answers 1.
    if (map >= 0) {
        DsMap_Clear(map);
        DsMap_AddReal(map, "status_code", status);
        // The range test keeps a status code that the table doesn't cover from reading past its
        // end; such a code is reported as "unknown".
        DsMap_AddString(map, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        DsMap_AddReal(map, "bytes_processed", double(processed));
        DsMap_AddReal(map, "bytes_total", double(total));
    }
    RValue_SetReal(&result, 1);
}

// Shared by subscribing and unsubscribing. R is the answer type and needs the members result and
// published_file_id. The event posted here answers the script's own request and carries its id;
// the "ugc_item_subscribed" and "ugc_item_unsubscribed" events come separately from the callbacks
// and have none.
template <class R> void Subscription(RValue& result, int64_t item, const char* type, bool subscribe) {
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const int32_t id = TakeRequestId(result);
    const SteamAPICall call =
        subscribe ? ugc->SubscribeItem(uint64_t(item)) : ugc->UnsubscribeItem(uint64_t(item));
    // type is captured as a bare pointer and used after this function has returned, so callers
    // must pass a string literal or other text that lives as long.
    Steam_Await<R>(call, [id, type](const R& r, bool io) {
        const int32_t map = DsMap_CreateFromPairs({{"event_type", 0, type},
                                                   {"id", double(id), nullptr},
                                                   {"result", double(ResultOf(r.result, io)), nullptr}});
        DsMap_AddInt64(map, "published_file_id", int64_t(r.published_file_id));
        Steam_PostEvent(map);
    });
}

void F_SteamUgcSubscribeItem(ZR_BUILTIN_ARGS) {
    Subscription<SteamSubscribeItemResult>(result, QbGetInt64(args, 0), "ugc_subscribe_item", true);
}
void F_SteamUgcUnsubscribeItem(ZR_BUILTIN_ARGS) {
    Subscription<SteamUnsubscribeItemResult>(result, QbGetInt64(args, 0), "ugc_unsubscribe_item", false);
}

void F_SteamUgcNumSubscribedItems(ZR_BUILTIN_ARGS) {
    if (SteamUGCApi* ugc = Ugc(result)) RValue_SetReal(&result, ugc->GetNumSubscribedItems());
}

// Fills the script's list with the subscribed ids and returns how many were added. The list is
// cleared before the count is tested, so with no subscriptions it ends up empty rather than
// keeping old entries.
void F_SteamUgcGetSubscribedItems(ZR_BUILTIN_ARGS) {
    const int32_t list = QbGetInt32(args, 0);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const uint32_t n = ugc->GetNumSubscribedItems();
    if (list < 0) return;
    DsList_Clear(list);
    if (n == 0) return;
    const std::vector<SteamPublishedFileId> items = SubscribedItems(n);
    for (SteamPublishedFileId item : items)
        DsList_AddInt64(list, int64_t(item));
    // Counts the ids really received, which can be fewer than n.
    RValue_SetReal(&result, double(items.size()));
}

// Reports size, folder and the legacy flag of an installed item. When Steam has no install
// information the map is left empty and the answer is 0.
void F_SteamUgcGetItemInstallInfo(ZR_BUILTIN_ARGS) {
    const int64_t item = QbGetInt64(args, 0);
    const int32_t map = QbGetInt32(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const uint32_t state = ugc->GetItemState(uint64_t(item));
    uint64_t size = 0;
    char folder[512] = {};
    bool legacy = false;
    const bool ok = ugc->GetItemInstallInfo(uint64_t(item), &size, folder, sizeof(folder), &legacy);
    folder[sizeof(folder) - 1] = '\0';
    if (map >= 0) {
        DsMap_Clear(map);
        if (ok) {
            DsMap_AddReal(map, "size_on_disk", double(size));
            DsMap_AddReal(map, "legacy_item", Flag((state & kSteamItemLegacy) != 0));
            DsMap_AddString(map, "folder", folder);
        }
    }
    // Asking for the folder also allows it for writing, even when no map was given.
    if (ok) AllowFolder(folder, state);
    RValue_SetReal(&result, Flag(ok));
}

// Combines the download counters with the item's state. The state is a set of bits, so several
// flags can be 1 together, for instance installed and needing an update.
void F_SteamUgcGetItemUpdateInfo(ZR_BUILTIN_ARGS) {
    const int64_t item = QbGetInt64(args, 0);
    const int32_t map = QbGetInt32(args, 1);
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    uint64_t downloaded = 0;
    uint64_t total = 0;
    const bool ok = ugc->GetItemDownloadInfo(uint64_t(item), &downloaded, &total);
    const uint32_t state = ugc->GetItemState(uint64_t(item));
    if (map >= 0) {
        DsMap_Clear(map);
        // Without download information the map stays empty, though the state was read; scripts
        // should test the answer before looking up keys.
        if (ok) {
            DsMap_AddReal(map, "needs_update", Flag((state & kSteamItemNeedsUpdate) != 0));
            DsMap_AddReal(map, "is_downloading", Flag((state & kSteamItemDownloading) != 0));
            DsMap_AddReal(map, "bytes_downloaded", double(downloaded));
            DsMap_AddReal(map, "bytes_total", double(total));
            DsMap_AddReal(map, "is_legacy", Flag((state & kSteamItemLegacy) != 0));
            DsMap_AddReal(map, "is_download_pending", Flag((state & kSteamItemDownloadPending) != 0));
            DsMap_AddReal(map, "is_installed", Flag((state & kSteamItemInstalled) != 0));
        }
    }
    RValue_SetReal(&result, Flag(ok));
}

void F_SteamUgcDownload(ZR_BUILTIN_ARGS) {
    const int64_t handle = QbGetInt64(args, 0);
    const char* destination = QbGetString(args, 1);
    if (!Steam_Available(result) || g_Steam.remote_storage == nullptr) return;
    // The save area's own mapping keeps the destination inside it.
    const std::string path = LoadSave_GetSaveFileName(destination);
    // An empty path means the save area gives no place for this name, so the answer is -1 and
    // neither a request id nor an event follows.
    if (path.empty()) {
        RValue_SetReal(&result, -1);
        return;
    }
    const int32_t id = TakeRequestId(result);
    // The event returns the name as the script gave it, not the full path. It is copied because
    // the answer comes after the argument is gone, and cut to 1023 characters, so a name of 1500
    // comes back shortened while the download uses the path made from the whole name.
    std::string dest = std::string(destination).substr(0, 1023);
    Steam_Await<SteamDownloadUGCResult>(
        g_Steam.remote_storage->UGCDownloadToLocation(uint64_t(handle), path.c_str(), 0),
        [id, dest](const SteamDownloadUGCResult& r, bool io) {
            // The name in Steam's answer is a fixed array too, so its length is bounded before it
            // is copied.
            const std::string original(r.file_name, strnlen(r.file_name, sizeof(r.file_name)));
            const int32_t map = DsMap_CreateFromPairs({{"event_type", 0, "ugc_download"},
                                                       {"id", double(id), nullptr},
                                                       {"result", double(ResultOf(r.result, io)), nullptr},
                                                       {"original_filename", 0, original.c_str()},
                                                       {"dest_filename", 0, dest.c_str()}});
            DsMap_AddInt64(map, "ugc_handle", int64_t(r.file));
            Steam_PostEvent(map);
        });
}

// ---- Queries ----------------------------------------------------------------------------

namespace {

// Keeps all 64 bits of the handle, which the query setters and F_SteamUgcSendQuery read back with
// QbGetInt64.
void AnswerQuery(RValue& result, SteamUGCQueryHandle handle) {
    RValue_SetInt64(&result, int64_t(handle));
}

// The create builtins answer -1 when Steam isn't ready, not the 0 that Ugc sets. Read back as an
// unsigned 64-bit number, -1 has all bits set, which is Steam's invalid query handle.
bool QueryReady(RValue& result) {
    if (Steam_IsInitialised() && g_Steam.ugc != nullptr) return true;
    RValue_SetInt64(&result, -1);
    return false;
}

// Drops the upper half of the Steam id, which holds universe and account type: 0x0110000100000005
// gives account 5. User queries expect this short form.
uint32_t AccountId() {
    return uint32_t(Steam_UserId());
}

} // namespace

// Lists items tied to the current user, with no creator app given (0) and this app as the
// consumer. Steam counts pages from 1.
void F_SteamUgcCreateQueryUser(ZR_BUILTIN_ARGS) {
    const int32_t list = QbGetInt32(args, 0);
    const int32_t matching = QbGetInt32(args, 1);
    const int32_t sort = QbGetInt32(args, 2);
    const uint32_t page = uint32_t(QbGetInt32(args, 3));
    if (!QueryReady(result)) return;
    AnswerQuery(result, g_Steam.ugc->CreateQueryUserUGCRequest(AccountId(), list, matching, sort, 0,
                                                               Steam_AppId(), page));
}

// Same query with account, creator app and consumer app chosen by the script, so it can look at
// another user's items.
void F_SteamUgcCreateQueryUserEx(ZR_BUILTIN_ARGS) {
    const int32_t list = QbGetInt32(args, 0);
    const int32_t matching = QbGetInt32(args, 1);
    const int32_t sort = QbGetInt32(args, 2);
    const uint32_t page = uint32_t(QbGetInt32(args, 3));
    const uint32_t account = uint32_t(QbGetInt32(args, 4));
    const uint32_t creator = uint32_t(QbGetInt32(args, 5));
    const uint32_t consumer = uint32_t(QbGetInt32(args, 6));
    if (!QueryReady(result)) return;
    AnswerQuery(result, g_Steam.ugc->CreateQueryUserUGCRequest(account, list, matching, sort, creator,
                                                               consumer, page));
}

// Searches all items instead of one user's list, so it takes no account and no list kind.
void F_SteamUgcCreateQueryAll(ZR_BUILTIN_ARGS) {
    const int32_t query = QbGetInt32(args, 0);
    const int32_t matching = QbGetInt32(args, 1);
    const uint32_t page = uint32_t(QbGetInt32(args, 2));
    if (!QueryReady(result)) return;
    AnswerQuery(result, g_Steam.ugc->CreateQueryAllUGCRequest(query, matching, 0, Steam_AppId(), page));
}

void F_SteamUgcCreateQueryAllEx(ZR_BUILTIN_ARGS) {
    const int32_t query = QbGetInt32(args, 0);
    const int32_t matching = QbGetInt32(args, 1);
    const uint32_t page = uint32_t(QbGetInt32(args, 2));
    const uint32_t creator = uint32_t(QbGetInt32(args, 3));
    const uint32_t consumer = uint32_t(QbGetInt32(args, 4));
    if (!QueryReady(result)) return;
    AnswerQuery(result, g_Steam.ugc->CreateQueryAllUGCRequest(query, matching, creator, consumer, page));
}

namespace {

// Reads the query handle from argument 0, runs set on it at once and turns its bool into 1 or 0.
// Because set runs before this returns, the lambdas below may capture the script's text by
// pointer. Options have to be set after the query is created and before it is sent.
template <class Set> void QuerySetter(RValue& result, const RValue* args, Set set) {
    const uint64_t handle = uint64_t(QbGetInt64(args, 0));
    if (SteamUGCApi* ugc = Ugc(result)) RValue_SetReal(&result, Flag(set(ugc, handle)));
}

} // namespace

void F_SteamUgcQueryAddRequiredTag(ZR_BUILTIN_ARGS) {
    const char* tag = QbGetString(args, 1);
    QuerySetter(result, args, [tag](SteamUGCApi* u, uint64_t h) { return u->AddRequiredTag(h, tag); });
}
void F_SteamUgcQueryAddExcludedTag(ZR_BUILTIN_ARGS) {
    const char* tag = QbGetString(args, 1);
    QuerySetter(result, args, [tag](SteamUGCApi* u, uint64_t h) { return u->AddExcludedTag(h, tag); });
}
void F_SteamUgcQuerySetReturnLongDescription(ZR_BUILTIN_ARGS) {
    const bool on = QbGetInt32(args, 1) != 0;
    QuerySetter(result, args,
                [on](SteamUGCApi* u, uint64_t h) { return u->SetReturnLongDescription(h, on); });
}
void F_SteamUgcQuerySetReturnTotalOnly(ZR_BUILTIN_ARGS) {
    const bool on = QbGetInt32(args, 1) != 0;
    QuerySetter(result, args, [on](SteamUGCApi* u, uint64_t h) { return u->SetReturnTotalOnly(h, on); });
}
void F_SteamUgcQuerySetAllowCachedResponse(ZR_BUILTIN_ARGS) {
    // Maximum age in seconds of a cached answer. A negative number wraps round when made unsigned:
    // -1 becomes 4294967295.
    const uint32_t age = uint32_t(QbGetInt32(args, 1));
    QuerySetter(result, args,
                [age](SteamUGCApi* u, uint64_t h) { return u->SetAllowCachedResponse(h, age); });
}
void F_SteamUgcQuerySetCloudFilenameFilter(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 1);
    QuerySetter(result, args,
                [name](SteamUGCApi* u, uint64_t h) { return u->SetCloudFileNameFilter(h, name); });
}
// When on, an item needs just one of the required tags; when off, it needs all of them.
void F_SteamUgcQuerySetMatchAnyTag(ZR_BUILTIN_ARGS) {
    const bool on = QbGetInt32(args, 1) != 0;
    QuerySetter(result, args, [on](SteamUGCApi* u, uint64_t h) { return u->SetMatchAnyTag(h, on); });
}
void F_SteamUgcQuerySetSearchText(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 1);
    QuerySetter(result, args, [text](SteamUGCApi* u, uint64_t h) { return u->SetSearchText(h, text); });
}
void F_SteamUgcQuerySetRankedByTrendDays(ZR_BUILTIN_ARGS) {
    const uint32_t days = uint32_t(QbGetInt32(args, 1));
    QuerySetter(result, args,
                [days](SteamUGCApi* u, uint64_t h) { return u->SetRankedByTrendDays(h, days); });
}

// Sends a prepared query and returns the request id. The lambda turns the whole answer into nested
// maps before posting it, because the query handle is released there and can't be read or sent
// again.
void F_SteamUgcSendQuery(ZR_BUILTIN_ARGS) {
    const uint64_t handle = uint64_t(QbGetInt64(args, 0));
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const int32_t id = TakeRequestId(result);
    Steam_Await<SteamUGCQueryCompleted>(
        ugc->SendQueryUGCRequest(handle), [id](const SteamUGCQueryCompleted& r, bool io) {
            const int32_t code = ResultOf(r.result, io);
            const int32_t map =
                DsMap_CreateFromPairs({{"event_type", 0, "ugc_query"},
                                       {"id", double(id), nullptr},
                                       {"result", double(code), nullptr},
                                       {"num_results", double(r.results_returned), nullptr},
                                       {"total_matching", double(r.total_matching), nullptr}});
            DsMap_AddInt64(map, "ugc_query_handle", int64_t(r.handle));
            DsMap_AddReal(map, "cached_data", Flag(r.cached_data != 0));
            // "results_list" exists only for a successful query with at least one result, so
            // scripts must check for it or for "num_results" first.
            if (code == kSteamResultOk && r.results_returned > 0) {
                const int32_t list = DsList_Create();
                DsMap_AddList(map, "results_list", list);
                // One buffer on the heap serves all results, since the structure with its fixed
                // text arrays is large. It is reset on each pass so that nothing from the previous
                // item is carried over.
                auto details = std::make_unique<SteamUGCDetails>();
                for (uint32_t i = 0; i < r.results_returned; ++i) {
                    *details = SteamUGCDetails{};
                    // A result that can't be read is left out, so the list can be shorter than
                    // "num_results": 50 returned with 2 unreadable gives 48 maps.
                    if (!g_Steam.ugc->GetQueryUGCResult(r.handle, i, details.get())) continue;
                    const int32_t item = DsMap_Create();
                    Steam_UGCDetailsToMap(item, *details);
                    DsList_AddMap(list, item);
                }
            }
            // Must come after the loop, since GetQueryUGCResult reads through this handle.
            g_Steam.ugc->ReleaseQueryUGCRequest(r.handle);
            Steam_PostEvent(map);
        });
}

// Fetches one item by its id without a query handle, so there is nothing to release. The details
// go straight into the event map, not into a nested list.
void F_SteamUgcRequestItemDetails(ZR_BUILTIN_ARGS) {
    const uint64_t item = uint64_t(QbGetInt64(args, 0));
    const uint32_t age = uint32_t(QbGetInt32(args, 1));
    SteamUGCApi* ugc = Ugc(result);
    if (ugc == nullptr) return;
    const int32_t id = TakeRequestId(result);
    Steam_Await<SteamUGCDetailsResult>(
        ugc->RequestUGCDetails(item, age), [id](const SteamUGCDetailsResult& r, bool io) {
            const int32_t code = ResultOf(r.details.result, io);
            const int32_t map = DsMap_CreateFromPairs({{"event_type", 0, "ugc_item_details"},
                                                       {"id", double(id), nullptr},
                                                       {"result", double(code), nullptr},
                                                       {"cached_data", Flag(r.cached_data != 0), nullptr}});
            // The details write "result" a second time, with the same value, since this line is
            // reached only when the code came from them. On failure the event lacks the item keys,
            // "published_file_id" among them, so the script has to rely on "id".
            if (code == kSteamResultOk) Steam_UGCDetailsToMap(map, r.details);
            Steam_PostEvent(map);
        });
}
