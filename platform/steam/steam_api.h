// The engine's binary interface to a Steam client library, loaded at run time
// (steam_library.h). The library exports the C entry points of
// SteamEntryPoints by name; SteamClient() answers a client object from which
// every other interface is taken by its version string. Interfaces are
// abstract classes of exactly the operations the engine calls, in this
// order; callbacks and call results reach the engine through objects derived
// from SteamCallbackBase, run by the library inside SteamAPI_RunCallbacks on
// the caller's thread.
#pragma once

#include <cstdint>

using SteamAPICall = uint64_t; // 0: no call
using SteamId = uint64_t;
using SteamPublishedFileId = uint64_t;
using SteamUGCHandle = uint64_t;
using SteamUGCQueryHandle = uint64_t;
using SteamUGCUpdateHandle = uint64_t;
using SteamLeaderboardHandle = uint64_t;
using SteamLeaderboardEntries = uint64_t;

// Numbers of the callback structures below (SteamCallbackBase::callback_id).
enum SteamCallbackId : int32_t {
    // Each number is tied to its structure through that structure's kId, so a handler can take
    // both from one type. The numbers are part of the binary interface and must match the
    // library's.
    kSteamCbGameOverlayActivated = 331,
    kSteamCbUserStatsReceived = 1101,
    kSteamCbUserStatsStored = 1102,
    kSteamCbUserAchievementStored = 1103,
    kSteamCbLeaderboardFindResult = 1104,
    kSteamCbLeaderboardScoresDownloaded = 1105,
    kSteamCbLeaderboardScoreUploaded = 1106,
    kSteamCbFileShareResult = 1307,
    kSteamCbPublishFileResult = 1309,
    kSteamCbSubscribeItemResult = 1313,
    kSteamCbUnsubscribeItemResult = 1315,
    kSteamCbDownloadUGCResult = 1317,
    kSteamCbItemSubscribed = 1321,
    kSteamCbItemUnsubscribed = 1322,
    kSteamCbScreenshotRequested = 2302,
    kSteamCbUGCQueryCompleted = 3401,
    kSteamCbUGCDetailsResult = 3402,
    kSteamCbCreateItemResult = 3403,
    kSteamCbSubmitItemUpdateResult = 3404,
    kSteamCbItemInstalled = 3405,
};

// The value to compare the result fields below with; any other value is not success.
constexpr int32_t kSteamResultOk = 1;

// ---- Callback objects -------------------------------------------------------------

// Run(parameter, I/O failure, call) delivers a call result, Run(parameter) a
// callback. The library sets kRegistered while the object is registered.
class SteamCallbackBase {
  public:
    static constexpr uint8_t kRegistered = 1;
    // The two Run overloads and the size query take virtual table slots in this order, which the
    // library calls by position. Reordering them would send a callback to the wrong function.
    virtual void Run(void* param, bool io_failure, SteamAPICall call) = 0;
    virtual void Run(void* param) = 0;
    // Tells the library how many bytes the parameter structure has, so it must agree with the
    // structure that belongs to callback_id.
    virtual int32_t GetCallbackSizeBytes() = 0;
    // Both fields are plain data that the library reaches directly, behind the virtual table
    // pointer. Their order and widths are as fixed as the slots above, and a derived class must
    // add its own members after them.
    uint8_t flags = 0;
    int32_t callback_id = 0;

  protected:
    // Not virtual, so it takes no slot in the table the library sees. Being protected, it stops
    // anyone deleting an object through this base; the owner of the derived object destroys it,
    // after unregistering it so that the library holds no dangling pointer.
    ~SteamCallbackBase() = default;
};

// ---- Callback and result structures ---------------------------------------------

struct SteamUserStatsReceived {
    // The structures here are read straight from the library's memory with the compiler's natural
    // alignment. This one holds 12 bytes of fields and is 16 bytes long. Adding, moving or
    // resizing a field shifts what follows.
    static constexpr int32_t kId = kSteamCbUserStatsReceived;
    uint64_t game_id;
    int32_t result;
};
struct SteamUserStatsStored {
    static constexpr int32_t kId = kSteamCbUserStatsStored;
    uint64_t game_id;
    int32_t result;
};
struct SteamUserAchievementStored {
    static constexpr int32_t kId = kSteamCbUserAchievementStored;
    uint64_t game_id;
    char name[128];
};
// Answers both leaderboard lookups. The handle is of use only when found is not 0; it is what the
// upload and download calls take.
struct SteamLeaderboardFindResult {
    static constexpr int32_t kId = kSteamCbLeaderboardFindResult;
    SteamLeaderboardHandle handle;
    uint8_t found;
};
// The one-byte flag in front leaves 7 bytes of padding, so handle lies at offset 8, score at 16
// and score_changed at 20. Flags are uint8_t throughout these structures, which fixes their width.
struct SteamLeaderboardScoreUploaded {
    static constexpr int32_t kId = kSteamCbLeaderboardScoreUploaded;
    uint8_t success;
    SteamLeaderboardHandle handle;
    int32_t score;
    uint8_t score_changed;
};
// Carries no rows itself: entries is a handle to pass to GetDownloadedLeaderboardEntry with an
// index from 0 to count - 1.
struct SteamLeaderboardScoresDownloaded {
    static constexpr int32_t kId = kSteamCbLeaderboardScoresDownloaded;
    SteamLeaderboardHandle handle;
    SteamLeaderboardEntries entries;
    int32_t count;
};
// Has no kId because it never arrives as a callback; GetDownloadedLeaderboardEntry fills it in the
// caller's memory.
struct SteamLeaderboardEntry {
    SteamId user;
    int32_t global_rank;
    int32_t score;
    int32_t details;
    SteamUGCHandle ugc;
};
struct SteamGameOverlayActivated {
    static constexpr int32_t kId = kSteamCbGameOverlayActivated;
    uint8_t active;
};
// The event itself is the whole message. With no data members the structure still has size 1 in
// C++, so a size taken with sizeof is 1, not 0.
struct SteamScreenshotRequested {
    static constexpr int32_t kId = kSteamCbScreenshotRequested;
};
// The file handle names the shared content from then on; it is the kind of handle
// UGCDownloadToLocation takes.
struct SteamFileShareResult {
    static constexpr int32_t kId = kSteamCbFileShareResult;
    int32_t result;
    SteamUGCHandle file;
};
struct SteamPublishFileResult {
    static constexpr int32_t kId = kSteamCbPublishFileResult;
    int32_t result;
    SteamPublishedFileId published_file_id;
    uint8_t legal_agreement_required;
};
// Has the same fields as SteamPublishFileResult but another number. Keeping two types lets kId
// tell the two answers apart.
struct SteamCreateItemResult {
    static constexpr int32_t kId = kSteamCbCreateItemResult;
    int32_t result;
    SteamPublishedFileId published_file_id;
    uint8_t legal_agreement_required;
};
struct SteamSubmitItemUpdateResult {
    static constexpr int32_t kId = kSteamCbSubmitItemUpdateResult;
    int32_t result;
    uint8_t legal_agreement_required;
};
struct SteamSubscribeItemResult {
    static constexpr int32_t kId = kSteamCbSubscribeItemResult;
    int32_t result;
    SteamPublishedFileId published_file_id;
};
struct SteamUnsubscribeItemResult {
    static constexpr int32_t kId = kSteamCbUnsubscribeItemResult;
    int32_t result;
    SteamPublishedFileId published_file_id;
};
// Here and in SteamItemUnsubscribed the item comes first and the application second;
// SteamItemInstalled has them the other way round.
struct SteamItemSubscribed {
    static constexpr int32_t kId = kSteamCbItemSubscribed;
    SteamPublishedFileId published_file_id;
    uint32_t app_id;
};
struct SteamItemUnsubscribed {
    static constexpr int32_t kId = kSteamCbItemUnsubscribed;
    SteamPublishedFileId published_file_id;
    uint32_t app_id;
};
// With app_id first, 4 bytes of padding follow and published_file_id lies at offset 8. Reading
// this through one of the two structures above would mix up the fields.
struct SteamItemInstalled {
    static constexpr int32_t kId = kSteamCbItemInstalled;
    uint32_t app_id;
    SteamPublishedFileId published_file_id;
};
// The name is stored inline from offset 24 to 283, so owner starts at 288 after 4 bytes of
// padding, and the whole is 296 bytes.
struct SteamDownloadUGCResult {
    static constexpr int32_t kId = kSteamCbDownloadUGCResult;
    int32_t result;
    SteamUGCHandle file;
    uint32_t app_id;
    int32_t size;
    char file_name[260];
    SteamId owner;
};
// All texts are stored inline, which makes one record 9776 bytes; an array of them on the stack
// grows quickly. The same layout is filled by GetQueryUGCResult and embedded in
// SteamUGCDetailsResult, so a changed array length breaks both. It has its own result field,
// separate from the result of the query that found the item.
struct SteamUGCDetails {
    SteamPublishedFileId published_file_id;
    int32_t result;
    int32_t file_type;
    uint32_t creator_app_id;
    uint32_t consumer_app_id;
    char title[129];
    char description[8000];
    SteamId owner;
    uint32_t time_created;
    uint32_t time_updated;
    uint32_t time_added_to_user_list;
    int32_t visibility;
    uint8_t banned;
    uint8_t accepted_for_use;
    // Not 0 when the tag list did not fit into tags, so the text there may be incomplete.
    uint8_t tags_truncated;
    char tags[1025];
    SteamUGCHandle file;
    SteamUGCHandle preview_file;
    char file_name[260];
    int32_t file_size;
    int32_t preview_file_size;
    char url[256];
    uint32_t votes_up;
    uint32_t votes_down;
    float score;
    uint32_t num_children;
};
// results_returned bounds the index for GetQueryUGCResult, while total_matching counts the matches
// over all pages and can be larger. The handle is the one the query was created with, and it stays
// in use until ReleaseQueryUGCRequest.
struct SteamUGCQueryCompleted {
    static constexpr int32_t kId = kSteamCbUGCQueryCompleted;
    SteamUGCQueryHandle handle;
    int32_t result;
    uint32_t results_returned;
    uint32_t total_matching;
    uint8_t cached_data;
};
// Answers RequestUGCDetails for a single item, with the record inside the result, so there is no
// query handle to release.
struct SteamUGCDetailsResult {
    static constexpr int32_t kId = kSteamCbUGCDetailsResult;
    SteamUGCDetails details;
    uint8_t cached_data;
};

// A list of texts (item tags).
struct SteamStringArray {
    const char** strings;
    int32_t count;
};

// ---- Interfaces --------------------------------------------------------------------

class SteamUserApi {
  public:
    // In this and the following interfaces a call goes by its position in the virtual table, not
    // by its name. Inserting, removing or reordering a method, or adding a virtual destructor,
    // makes the later calls land in the wrong function without any compile or link error.
    virtual bool BLoggedOn() = 0;
    virtual SteamId GetSteamID() = 0;
};

// The overlay calls return nothing, so the engine learns that the overlay opened or closed only
// through SteamGameOverlayActivated.
class SteamFriendsApi {
  public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(SteamId user) = 0;
    // True when the name must first be fetched.
    virtual bool RequestUserInformation(SteamId user, bool name_only) = 0;
    virtual void ActivateGameOverlay(const char* page) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, SteamId user) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* address) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t app_id, int32_t flag) = 0;
};

class SteamUtilsApi {
  public:
    virtual uint32_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;
};

// Methods that return bool answer at once; those that return a SteamAPICall only start the work,
// and the answer comes later as a call result registered for that number. Set calls change the
// local values, and StoreStats sends them to the server.
class SteamUserStatsApi {
  public:
    virtual bool RequestCurrentStats() = 0;
    // Integer and float stats have separate slots, and the one used must match the type the stat
    // was defined with.
    virtual bool GetStatInt(const char* name, int32_t* value) = 0;
    virtual bool GetStatFloat(const char* name, float* value) = 0;
    virtual bool SetStatInt(const char* name, int32_t value) = 0;
    virtual bool SetStatFloat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievements_too) = 0;
    // First step of the leaderboard path: the call result SteamLeaderboardFindResult gives the
    // handle, and only then can scores be uploaded or downloaded.
    virtual SteamAPICall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) = 0;
    virtual SteamAPICall FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboardHandle board) = 0;
    // method: 1 keep the best score, 2 force the update.
    virtual SteamAPICall UploadLeaderboardScore(SteamLeaderboardHandle board, int32_t method, int32_t score,
                                                const int32_t* details, int32_t count) = 0;
    // type: 0 global, 1 around the user, 2 friends.
    virtual SteamAPICall DownloadLeaderboardEntries(SteamLeaderboardHandle board, int32_t type, int32_t start,
                                                    int32_t end) = 0;
    // Copies one row out of a finished download. The detail values go to the caller's array, which
    // must have room for max numbers.
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries entries, int32_t index,
                                               SteamLeaderboardEntry* entry, int32_t* details,
                                               int32_t max) = 0;
};

class SteamAppsApi {
  public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;
};

// Files are named by text and moved whole through the caller's buffer, so GetFileSize comes before
// FileRead to size it. Sharing, publishing and downloading are asynchronous and answer with
// SteamFileShareResult, SteamPublishFileResult and SteamDownloadUGCResult.
class SteamRemoteStorageApi {
  public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamAPICall FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    virtual SteamAPICall PublishWorkshopFile(const char* file, const char* preview, uint32_t app_id,
                                             const char* title, const char* description, int32_t visibility,
                                             const SteamStringArray* tags, int32_t file_type) = 0;
    virtual SteamAPICall UGCDownloadToLocation(SteamUGCHandle file, const char* location,
                                               uint32_t priority) = 0;
};

// With the hook on, the client asks for a picture through SteamScreenshotRequested instead of
// taking one itself, and the engine hands over the finished file with AddScreenshotToLibrary.
class SteamScreenshotsApi {
  public:
    virtual void HookScreenshots(bool hook) = 0;
    virtual uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) = 0;
};

// Covers three paths. A query is created, narrowed by the setters, sent, read by index and
// released. An item is created, then changed through an update handle that is started, filled and
// submitted. Subscribed items are listed, and their state and folder looked up by item.
class SteamUGCApi {
  public:
    // account is 32 bits wide, not a whole SteamId: it is the low half of the 64-bit id. page
    // counts from 1.
    virtual SteamUGCQueryHandle CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching,
                                                          int32_t sort, uint32_t creator_app,
                                                          uint32_t consumer_app, uint32_t page) = 0;
    virtual SteamUGCQueryHandle CreateQueryAllUGCRequest(int32_t query, int32_t matching,
                                                         uint32_t creator_app, uint32_t consumer_app,
                                                         uint32_t page) = 0;
    // The setters below act on a query that has not been sent yet, so they must be called before
    // this one even though they are declared after it.
    virtual SteamAPICall SendQueryUGCRequest(SteamUGCQueryHandle query) = 0;
    virtual bool GetQueryUGCResult(SteamUGCQueryHandle query, uint32_t index, SteamUGCDetails* details) = 0;
    // Ends the life of the query handle and its results. Every created query needs it, also one
    // that failed or was never sent; details must be copied out first.
    virtual bool ReleaseQueryUGCRequest(SteamUGCQueryHandle query) = 0;
    virtual bool AddRequiredTag(SteamUGCQueryHandle query, const char* tag) = 0;
    virtual bool AddExcludedTag(SteamUGCQueryHandle query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(SteamUGCQueryHandle query, bool on) = 0;
    virtual bool SetReturnTotalOnly(SteamUGCQueryHandle query, bool on) = 0;
    virtual bool SetAllowCachedResponse(SteamUGCQueryHandle query, uint32_t max_age_seconds) = 0;
    virtual bool SetCloudFileNameFilter(SteamUGCQueryHandle query, const char* name) = 0;
    virtual bool SetMatchAnyTag(SteamUGCQueryHandle query, bool on) = 0;
    virtual bool SetSearchText(SteamUGCQueryHandle query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(SteamUGCQueryHandle query, uint32_t days) = 0;
    virtual SteamAPICall RequestUGCDetails(SteamPublishedFileId item, uint32_t max_age_seconds) = 0;
    virtual SteamAPICall CreateItem(uint32_t app_id, int32_t file_type) = 0;
    // Needs the item number that SteamCreateItemResult delivered. The setters collect changes
    // under the returned handle, and nothing is published until SubmitItemUpdate.
    virtual SteamUGCUpdateHandle StartItemUpdate(uint32_t app_id, SteamPublishedFileId item) = 0;
    virtual bool SetItemTitle(SteamUGCUpdateHandle update, const char* title) = 0;
    virtual bool SetItemDescription(SteamUGCUpdateHandle update, const char* description) = 0;
    virtual bool SetItemVisibility(SteamUGCUpdateHandle update, int32_t visibility) = 0;
    virtual bool SetItemTags(SteamUGCUpdateHandle update, const SteamStringArray* tags) = 0;
    virtual bool SetItemContent(SteamUGCUpdateHandle update, const char* folder) = 0;
    virtual bool SetItemPreview(SteamUGCUpdateHandle update, const char* file) = 0;
    virtual SteamAPICall SubmitItemUpdate(SteamUGCUpdateHandle update, const char* change_note) = 0;
    // Takes the update handle, not the SteamAPICall that SubmitItemUpdate returned, so the handle
    // must be kept while the upload runs.
    virtual int32_t GetItemUpdateProgress(SteamUGCUpdateHandle update, uint64_t* processed,
                                          uint64_t* total) = 0;
    virtual SteamAPICall SubscribeItem(SteamPublishedFileId item) = 0;
    virtual SteamAPICall UnsubscribeItem(SteamPublishedFileId item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    // Writes at most max items into the caller's array, whose size comes from
    // GetNumSubscribedItems. The return value is the number written, which is the one to loop
    // over.
    virtual uint32_t GetSubscribedItems(SteamPublishedFileId* items, uint32_t max) = 0;
    // Returns a sum of the kSteamItem bits below, to be tested with & and not with ==.
    virtual uint32_t GetItemState(SteamPublishedFileId item) = 0;
    // Writes the path into the caller's buffer of folder_size bytes.
    virtual bool GetItemInstallInfo(SteamPublishedFileId item, uint64_t* size_on_disk, char* folder,
                                    uint32_t folder_size, bool* legacy) = 0;
    virtual bool GetItemDownloadInfo(SteamPublishedFileId item, uint64_t* downloaded, uint64_t* total) = 0;
};

// Item state bits.
constexpr uint32_t kSteamItemLegacy = 2;
// Bits combine: an installed item with a newer version waiting has 4 + 8 = 12, so its old content
// is on disk while the update is still due.
constexpr uint32_t kSteamItemInstalled = 4;
constexpr uint32_t kSteamItemNeedsUpdate = 8;
constexpr uint32_t kSteamItemDownloading = 16;
constexpr uint32_t kSteamItemDownloadPending = 32;

using SteamWarningHook = void (*)(int32_t severity, const char* text);

class SteamClientApi {
  public:
    // The interface of that version; the utilities interface takes user 0.
    virtual void* GetInterface(int32_t user, int32_t pipe, const char* version) = 0;
    // The hook is a plain function pointer with no user argument, so it can reach the engine's
    // state only through globals.
    virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;
};

// ---- Entry points ------------------------------------------------------------------

template <class Signature> using SteamFn = Signature*;

// Every entry point the library must export (name, signature), in lookup
// order.
#define ZR_STEAM_ENTRY_POINTS(X)                                                                             \
    X(SteamAPI_Init, bool())                                                                                 \
    X(SteamAPI_InitSafe, bool())                                                                             \
    X(SteamClient, SteamClientApi*())                                                                        \
    X(SteamAPI_RunCallbacks, void())                                                                         \
    X(SteamAPI_Shutdown, void())                                                                             \
    X(SteamAPI_GetHSteamUser, int32_t())                                                                     \
    X(SteamAPI_GetHSteamPipe, int32_t())                                                                     \
    X(SteamAPI_RegisterCallback, void(SteamCallbackBase*, int32_t))                                          \
    X(SteamAPI_UnregisterCallback, void(SteamCallbackBase*))                                                 \
    X(SteamAPI_RegisterCallResult, void(SteamCallbackBase*, SteamAPICall))                                   \
    X(SteamAPI_UnregisterCallResult, void(SteamCallbackBase*, SteamAPICall))

// One typed pointer per entry of the list above, null until the library's symbol of that name is
// looked up. Since fields and names come from the same list, a new entry point needs only one new
// line there.
struct SteamEntryPoints {
// Turns X(SteamAPI_Init, bool()) into a field of type bool (*)() named SteamAPI_Init.
#define ZR_STEAM_ENTRY_FIELD(name, signature) SteamFn<signature> name = nullptr;
    ZR_STEAM_ENTRY_POINTS(ZR_STEAM_ENTRY_FIELD)
#undef ZR_STEAM_ENTRY_FIELD
};

// The marker a client library for this engine exports: a zero-terminated
// text under this symbol name holding exactly this text. Only a library
// that carries it is loaded; the published client library speaks another
// interface and is never called.
constexpr const char* kSteamMarkerSymbol = "zal_SteamInterface";
// A macro as well as a constant, so that the text can be joined with other string literals at
// compile time. It is compared as a whole, so a library with any other ending is refused.
#define ZR_STEAM_MARKER_TEXT "Zandrel Runner Steam interface 1"
constexpr const char kSteamMarkerText[] = ZR_STEAM_MARKER_TEXT;

// The 20 interface version strings, in the order they are taken.
constexpr int32_t kSteamInterfaceCount = 20;
// The position in this array identifies the interface, so the order of the strings matters as much
// as their text.
extern const char* const kSteamInterfaceVersions[kSteamInterfaceCount];
// Index into the array above, counted from 0, so the third string.
constexpr int32_t kSteamUtilsInterface = 2; // taken with the pipe only
