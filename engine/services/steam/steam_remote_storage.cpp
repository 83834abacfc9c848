// Cloud files in the user's Steam storage, file shares, and publishing a
// shared file (with an optional preview) to the workshop. Shares and
// publishing report only on the debug console.
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/services/steam/steam_glue.h"

namespace {

// The builtins read their script arguments, fetch the Steam interface through Storage and start
// from an answer of 0, except F_SteamFileRead, which answers with text. Publishing runs in stages
// over the shared s_publish: F_SteamPublishWorkshopFile starts one or two file shares,
// PublishShareResult counts their answers, and the last answer sends the publish call, whose own
// answer goes to PublishResult. Steam_RemoteStorage_Init has to run before a publish, because it
// creates the result object the last stage needs.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

// State of the single publish that can run at a time. The texts are kept as std::string copies
// because they are used again when the share answers arrive, long after the builtin has returned.
struct PublishState {
    bool in_progress = false;
    bool share_failed = false;
    // Shares still unanswered: 2 at the start with a preview, 1 without.
    int32_t shares_outstanding = 0;
    std::string file;
    std::string preview;
    std::string title;
    std::string description;
    // Receives the answer of the publish call. It is null before Init and after Shutdown, and
    // PublishShareResult stops when it finds it null.
    std::unique_ptr<SteamCallResult<SteamPublishFileResult>> result;
};
PublishState s_publish;

// Sets the answer to 0 before handing out the interface, so a builtin that returns early after
// this point reports 0 without further code. Callers must test for null.
SteamRemoteStorageApi* Storage(RValue& result, double not_available = -1) {
    if (!Steam_Available(result, not_available)) return nullptr;
    RValue_SetReal(&result, 0);
    return g_Steam.remote_storage;
}

// Drops the file from the cloud, writes it anew, then marks it for every platform. The platform
// mask is set last because it applies to a file that the write has just created; a failed write
// leaves it unset.
bool WriteCloud(SteamRemoteStorageApi* storage, const char* name, const void* data, int32_t size) {
    storage->FileForget(name);
    if (!storage->FileWrite(name, data, size)) return false;
    storage->SetSyncPlatforms(name, kAllPlatforms);
    return true;
}

void PublishResult(const SteamPublishFileResult& r, bool io_failure) {
    if (r.result == kSteamResultOk && !io_failure)
        g_DebugConsole->Output("workshop publish success\n");
    else
        g_DebugConsole->Output("Error publishing to workshop - error code %d\n", r.result);
    // Cleared on success and on failure alike, otherwise later publishes would be refused as
    // already in progress.
    s_publish.in_progress = false;
}

// Runs once for each share of a publish. A failure is only remembered in share_failed, so that the
// other share can still answer before the publish is given up.
void PublishShareResult(const SteamFileShareResult& r, bool io_failure) {
    if (r.result == kSteamResultOk && !io_failure) {
        g_DebugConsole->Output("File share success\n");
    } else {
        if (io_failure)
            g_DebugConsole->Output("File share failed: IO Failure\n");
        else
            g_DebugConsole->Output("File share failed with error: %d\n", r.result);
        s_publish.share_failed = true;
    }
    // With a preview the count goes from 2 to 1 on the first answer, which returns here, and to 0
    // on the second, which goes on. The two answers may come in either order.
    if (--s_publish.shares_outstanding > 0) return;
    // Nothing was sent to the workshop on this path, so PublishResult will not run and in_progress
    // must be cleared here.
    if (s_publish.share_failed || g_Steam.remote_storage == nullptr || s_publish.result == nullptr) {
        s_publish.in_progress = false;
        return;
    }
    // in_progress stays true from here until PublishResult gets the answer. Without a preview, the
    // preview name passed is the empty string.
    s_publish.result->Set(g_Steam.remote_storage->PublishWorkshopFile(
        s_publish.file.c_str(), s_publish.preview.c_str(), Steam_AppId(), s_publish.title.c_str(),
        s_publish.description.c_str(), 0, nullptr, 0));
}

void ShareForPublish(const char* name) {
    Steam_Await<SteamFileShareResult>(g_Steam.remote_storage->FileShare(name), PublishShareResult);
}

} // namespace

void Steam_RemoteStorage_Init() {
    s_publish = PublishState{};
    s_publish.result = std::make_unique<SteamCallResult<SteamPublishFileResult>>(PublishResult);
}

// Assigning a fresh state also destroys the result object and forgets the stored texts.
void Steam_RemoteStorage_Shutdown() {
    s_publish = PublishState{};
}

void F_SteamFileWrite(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const char* data = QbGetString(args, 1);
    int32_t size = QbGetInt32(args, 2);
    SteamRemoteStorageApi* storage = Storage(result);
    if (storage == nullptr) return;
    // The string gives no more bytes than it holds.
    const int32_t length = int32_t(std::strlen(data));
    // The size is held between 0 and the text length: for "hello" a size of 10 becomes 5 and a
    // size of -3 becomes 0.
    if (size > length) size = length;
    if (size < 0) size = 0;
    RValue_SetReal(&result, WriteCloud(storage, name, data, size) ? 1 : 0);
}

void F_SteamFileWriteFile(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const char* local = QbGetString(args, 1);
    SteamRemoteStorageApi* storage = Storage(result);
    if (storage == nullptr) return;
    // Looks in the save area first and then in the bundle; an empty path means neither has the
    // file.
    const std::string path = Steam_LocalFile(local);
    if (path.empty()) {
        g_DebugConsole->Output("Failed to find local file %s\n", local);
        return;
    }
    std::string bytes;
    if (!LoadSave_ReadWholeFile(path, &bytes)) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    RValue_SetReal(&result, WriteCloud(storage, name, bytes.data(), int32_t(bytes.size())) ? 1 : 0);
}

// Answers with a string in every case, so it checks Steam itself instead of calling Storage, which
// would put a number in the result. The empty string set first is what each failure returns.
void F_SteamFileRead(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    RValue_SetString(&result, "");
    if (!Steam_IsInitialised() || g_Steam.remote_storage == nullptr) return;
    SteamRemoteStorageApi* storage = g_Steam.remote_storage;
    if (!storage->FileExists(name)) {
        g_DebugConsole->Output("File read failed: file does not exist\n");
        return;
    }
    const int32_t size = storage->GetFileSize(name);
    if (size <= 0) return;
    std::string bytes(size_t(size), '\0');
    // A read that delivers fewer bytes than GetFileSize announced counts as a failure, so scripts
    // don't receive a partly filled buffer.
    if (storage->FileRead(name, bytes.data(), size) != size) return;
    RValue_SetString(&result, bytes.c_str());
}

void F_SteamFileExists(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamRemoteStorageApi* storage = Storage(result))
        RValue_SetReal(&result, storage->FileExists(name) ? 1 : 0);
}

void F_SteamFileDelete(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamRemoteStorageApi* storage = Storage(result))
        RValue_SetReal(&result, storage->FileDelete(name) ? 1 : 0);
}

void F_SteamFilePersisted(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamRemoteStorageApi* storage = Storage(result))
        RValue_SetReal(&result, storage->FilePersisted(name) ? 1 : 0);
}

void F_SteamFileSize(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamRemoteStorageApi* storage = Storage(result)) RValue_SetReal(&result, storage->GetFileSize(name));
}

// An answer of 1 means that the share was started, not that it finished. It keeps clear of
// s_publish, so it doesn't disturb the count of a running publish.
void F_SteamFileShare(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    SteamRemoteStorageApi* storage = Storage(result);
    if (storage == nullptr) return;
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("File share failed: must be logged on\n");
        return;
    }
    if (!storage->FileExists(name)) {
        g_DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return;
    }
    g_DebugConsole->Output("Uploading %s to cloud...\n", name);
    Steam_Await<SteamFileShareResult>(storage->FileShare(name), [](const SteamFileShareResult& r, bool io) {
        // The IO flag is tested first, since the result code means nothing when the call itself
        // failed.
        if (io)
            g_DebugConsole->Output("File share failed : IO Failure\n");
        else if (r.result != kSteamResultOk)
            g_DebugConsole->Output("File share failed with error: %d\n", r.result);
        else
            g_DebugConsole->Output("File share success\n");
    });
    RValue_SetReal(&result, 1);
}

void F_SteamGetQuotaTotal(ZR_BUILTIN_ARGS) {
    if (SteamRemoteStorageApi* storage = Storage(result)) {
        // Steam gives both figures in one call, so the one not wanted is fetched and dropped.
        int32_t total = 0;
        int32_t available = 0;
        storage->GetQuota(&total, &available);
        RValue_SetReal(&result, total);
    }
}

void F_SteamGetQuotaFree(ZR_BUILTIN_ARGS) {
    if (SteamRemoteStorageApi* storage = Storage(result)) {
        int32_t total = 0;
        int32_t available = 0;
        storage->GetQuota(&total, &available);
        RValue_SetReal(&result, available);
    }
}

void F_SteamIsCloudEnabledForAccount(ZR_BUILTIN_ARGS) {
    if (SteamRemoteStorageApi* storage = Storage(result))
        RValue_SetReal(&result, storage->IsCloudEnabledForAccount() ? 1 : 0);
}

void F_SteamIsCloudEnabledForApp(ZR_BUILTIN_ARGS) {
    if (SteamRemoteStorageApi* storage = Storage(result))
        RValue_SetReal(&result, storage->IsCloudEnabledForApp() ? 1 : 0);
}

void F_SteamPublishWorkshopFile(ZR_BUILTIN_ARGS) {
    const char* file = QbGetString(args, 0);
    const char* preview = QbGetString(args, 1);
    const char* title = QbGetString(args, 2);
    const char* description = QbGetString(args, 3);
    SteamRemoteStorageApi* storage = Storage(result);
    if (storage == nullptr) return;
    // A second publish would overwrite the texts and the share count of the first, so it is turned
    // away with 0.
    if (s_publish.in_progress) {
        g_DebugConsole->Output("Workshop publish already in progress...\n");
        return;
    }
    if (!storage->FileExists(file)) {
        g_DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
        return;
    }
    // An empty preview name means no preview, which also decides how many shares are awaited.
    const bool has_preview = preview[0] != '\0';
    if (has_preview && !storage->FileExists(preview)) {
        g_DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
        return;
    }
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return;
    }
    g_DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // The whole state is filled in before the first share starts, because PublishShareResult reads
    // the count, the flag and the texts.
    s_publish.shares_outstanding = has_preview ? 2 : 1;
    s_publish.in_progress = true;
    s_publish.share_failed = false;
    s_publish.file = file;
    s_publish.preview = preview;
    s_publish.title = title;
    s_publish.description = description;
    ShareForPublish(file);
    if (has_preview) ShareForPublish(preview);
    // Tells the script that the uploads have begun; the outcome comes later through the two result
    // functions.
    RValue_SetReal(&result, 1);
}
