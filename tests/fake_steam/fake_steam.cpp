// The test Steam client library (see fake_steam.h).
#include "tests/fake_steam/fake_steam.h"

#include <algorithm>
#include <cstdio>

// Plays the part of Steam inside the test process: calls read their answers from one shared state
// object, and many also leave a line of text in its log for a test to compare. Client picks the
// interface object for a version string; those objects hold no data of their own, so what one
// changes another sees at once. A request with a delayed answer queues a result and returns its
// call number. Nothing is delivered until SteamAPI_RunCallbacks runs, and a result reaches only
// the object registered for its call number by then.
#define ZAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeSteamState g_state;
// Static storage matters here: the captureless lambda in UploadLeaderboardScore can use this name
// as it stands.
FakeSteamState& S = g_state;

// A space goes in once there is text before it, so an empty part still leaves its separator: {"A",
// "", "b"} gives "A  b" with two spaces. Tests that match whole log lines depend on this.
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}
// Flags are logged through here too: a bool widens to 0 or 1, never to a word.
std::string N(int64_t n) {
    return std::to_string(n);
}
// Kept apart from N so that 64-bit ids and handles with the top bit set are not logged as negative
// numbers.
std::string U(uint64_t n) {
    return std::to_string(n);
}
void Log(std::initializer_list<std::string> parts) {
    S.calls.push_back(Join(parts));
}
// A nonzero stats_game_id lets the two stats callbacks carry another game's id, so a test can see
// how the engine treats them.
uint64_t GameId() {
    return S.stats_game_id != 0 ? S.stats_game_id : S.app_id;
}

class User final : public SteamUserApi {
  public:
    bool BLoggedOn() override { return S.logged_on; }
    SteamId GetSteamID() override { return S.steam_id; }
};

class Friends final : public SteamFriendsApi {
  public:
    const char* GetPersonaName() override { return S.persona.c_str(); }
    // The pointer refers to the string inside known_names, so it holds only while that entry is
    // left unchanged.
    const char* GetFriendPersonaName(SteamId user) override {
        auto it = S.known_names.find(user);
        return it != S.known_names.end() ? it->second.c_str() : "[unknown]";
    }
    // True means the name is not known yet and has to be fetched. No callback is posted from here;
    // the test itself must fill known_names and post whatever should follow.
    bool RequestUserInformation(SteamId user, bool name_only) override {
        Log({"RequestUserInformation", U(user), N(name_only)});
        return S.known_names.count(user) == 0;
    }
    void ActivateGameOverlay(const char* page) override { Log({"ActivateGameOverlay", page}); }
    void ActivateGameOverlayToUser(const char* dialog, SteamId user) override {
        Log({"ActivateGameOverlayToUser", dialog, U(user)});
    }
    void ActivateGameOverlayToWebPage(const char* address) override {
        Log({"ActivateGameOverlayToWebPage", address});
    }
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) override {
        Log({"ActivateGameOverlayToStore", U(app), N(flag)});
    }
};

class Utils final : public SteamUtilsApi {
  public:
    uint32_t GetAppID() override { return S.app_id; }
    bool IsOverlayEnabled() override { return S.overlay_enabled; }
};

class UserStats final : public SteamUserStatsApi {
  public:
    // The outcome travels in a posted callback, not in a call result. The return value is true
    // even when stats_received_result holds a failure, so the caller learns of it only when
    // callbacks run.
    bool RequestCurrentStats() override {
        Log({"RequestCurrentStats"});
        S.Post(SteamUserStatsReceived{GameId(), S.stats_received_result});
        return true;
    }
    // Integer and float stats live in separate maps, so asking for a name with the wrong type
    // fails like an unknown name. On failure the output is left untouched.
    bool GetStatInt(const char* name, int32_t* value) override {
        auto it = S.int_stats.find(name);
        if (it == S.int_stats.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetStatFloat(const char* name, float* value) override {
        auto it = S.float_stats.find(name);
        if (it == S.float_stats.end()) return false;
        *value = it->second;
        return true;
    }
    bool SetStatInt(const char* name, int32_t value) override {
        // Tested before the assignment because operator[] would create the stat, and an unknown
        // name has to stay unknown.
        if (S.int_stats.count(name) == 0) return false;
        S.int_stats[name] = value;
        return true;
    }
    bool SetStatFloat(const char* name, float value) override {
        if (S.float_stats.count(name) == 0) return false;
        S.float_stats[name] = value;
        return true;
    }
    // Stores the rate of this one call without blending in earlier ones: count 30 over length 10
    // gives 3. A length of zero or less is refused before the division.
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        if (S.float_stats.count(name) == 0 || length <= 0) return false;
        S.float_stats[name] = float(count / length);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        auto it = S.achievements.find(name);
        if (it == S.achievements.end()) return false;
        *achieved = it->second;
        return true;
    }
    bool SetAchievement(const char* name) override {
        if (S.achievements.count(name) == 0) return false;
        S.achievements[name] = true;
        return true;
    }
    bool ClearAchievement(const char* name) override {
        if (S.achievements.count(name) == 0) return false;
        S.achievements[name] = false;
        return true;
    }
    // Refusals count down: with store_refusals at 2 the first two calls are logged, return false
    // and post nothing, and the third posts the stored callback and returns true.
    bool StoreStats() override {
        Log({"StoreStats"});
        if (S.store_refusals > 0) {
            --S.store_refusals;
            return false;
        }
        S.Post(SteamUserStatsStored{GameId(), kSteamResultOk});
        return true;
    }
    // Values are reset in place and the names kept, so later reads and writes still find them.
    // Achievements are locked again only on request.
    bool ResetAllStats(bool achievements_too) override {
        Log({"ResetAllStats", N(achievements_too)});
        for (auto& [name, value] : S.int_stats)
            value = 0;
        if (achievements_too)
            for (auto& [name, value] : S.achievements)
                value = false;
        return true;
    }
    SteamAPICall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        Log({"FindOrCreateLeaderboard", name, N(sort), N(display)});
        // The bare lookup creates an empty board for a new name and leaves the entries of an
        // existing one alone, so Found is sure to find it.
        S.boards[name];
        return Found(name);
    }
    SteamAPICall FindLeaderboard(const char* name) override {
        Log({"FindLeaderboard", name});
        return Found(name);
    }
    // Searches the handles backwards, from value to name. The pointer refers to the key in
    // board_handles; a handle not given out by Found yields an empty name.
    const char* GetLeaderboardName(SteamLeaderboardHandle board) override {
        for (const auto& [name, handle] : S.board_handles)
            if (handle == board) return name.c_str();
        return "";
    }
    SteamAPICall UploadLeaderboardScore(SteamLeaderboardHandle board, int32_t method, int32_t score,
                                        const int32_t* details, int32_t count) override {
        const std::string name = GetLeaderboardName(board);
        std::string detail_text;
        // Details 4, 5 and 6 are logged as [4,5,6], and a count of 0 as [], so the log always
        // shows the argument.
        for (int32_t i = 0; i < count; ++i)
            detail_text += (i > 0 ? "," : "") + N(details[i]);
        Log({"UploadLeaderboardScore", name, N(method), N(score), "[" + detail_text + "]"});
        std::vector<FakeSteamEntry>& entries = S.boards[name];
        auto mine = std::find_if(entries.begin(), entries.end(),
                                 [](const FakeSteamEntry& e) { return e.user == S.steam_id; });
        bool changed = true;
        if (mine != entries.end()) {
            // Method 2 replaces the user's entry whatever the score; other methods replace it only
            // for a higher one. With 50 on the board, uploading 40 by method 1 changes nothing,
            // while method 2 leaves 40. The old entry is erased first, which keeps one entry for
            // the user.
            changed = method == 2 || score > mine->score;
            if (changed) entries.erase(mine);
        }
        if (changed) {
            entries.push_back({S.steam_id, score, std::vector<int32_t>(details, details + count)});
            // Downloads take the rank from the position, so the list must stay sorted from the
            // highest score down. The new entry was appended last and the sort is stable, so it
            // ranks after equal scores: adding 70 to 90, 70 puts it third.
            std::stable_sort(
                entries.begin(), entries.end(),
                [](const FakeSteamEntry& a, const FakeSteamEntry& b) { return a.score > b.score; });
        }
        // Carries the score that was sent, even if the board kept the older one; the last value
        // tells which happened.
        return S.Answer(SteamLeaderboardScoreUploaded{1, board, score, uint8_t(changed ? 1 : 0)});
    }
    // Only type 0 uses the range, which counts ranks from 1 and includes both ends: start 2 and
    // end 3 pick the entries at positions 1 and 2. Other types return the whole board, with the
    // true ranks.
    SteamAPICall DownloadLeaderboardEntries(SteamLeaderboardHandle board, int32_t type, int32_t start,
                                            int32_t end) override {
        const std::string name = GetLeaderboardName(board);
        Log({"DownloadLeaderboardEntries", name, N(type), N(start), N(end)});
        const std::vector<FakeSteamEntry>& all = S.boards[name];
        std::vector<std::pair<int32_t, FakeSteamEntry>> picked;
        for (size_t i = 0; i < all.size(); ++i) {
            const int32_t rank = int32_t(i) + 1;
            if (type != 0 || (rank >= start && rank <= end)) picked.push_back({rank, all[i]});
        }
        const SteamLeaderboardEntries handle = S.next_handle++;
        // The entries are copied under their own handle, so a later upload does not alter a list
        // that was already downloaded.
        S.downloads[handle] = picked;
        return S.Answer(SteamLeaderboardScoresDownloaded{board, handle, int32_t(picked.size())});
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries entries, int32_t index,
                                       SteamLeaderboardEntry* entry, int32_t* details, int32_t max) override {
        // An unknown handle creates an empty list here, and the range check below then refuses
        // every index.
        const auto& list = S.downloads[entries];
        if (index < 0 || size_t(index) >= list.size()) return false;
        const auto& [rank, e] = list[size_t(index)];
        *entry = SteamLeaderboardEntry{e.user, rank, e.score, int32_t(e.details.size()), 0};
        // Copies no more than the caller has room for, while the entry reports the full number:
        // with 5 details and a max of 3, three are written and the entry says 5.
        for (int32_t i = 0; i < std::min<int32_t>(max, int32_t(e.details.size())); ++i)
            details[i] = e.details[size_t(i)];
        return true;
    }

  private:
    // Gives a board its handle the first time it is found and the same one from then on: insert
    // keeps an existing handle, and the counter moves only for a new one. A missing board is still
    // answered, with handle 0 and found 0, so the caller has to look at the result and not just at
    // its arrival.
    SteamAPICall Found(const std::string& name) {
        SteamLeaderboardFindResult r{0, 0};
        if (S.boards.count(name) != 0) {
            auto [it, fresh] = S.board_handles.insert({name, S.next_handle});
            if (fresh) ++S.next_handle;
            r = {it->second, 1};
        }
        return S.Answer(r);
    }
};

class Apps final : public SteamAppsApi {
  public:
    const char* GetCurrentGameLanguage() override { return "english"; }
    const char* GetAvailableGameLanguages() override { return "english,french"; }
};

class RemoteStorage final : public SteamRemoteStorageApi {
  public:
    // Replaces the whole file. The length comes from size, so zero bytes inside the data are kept;
    // size must not be negative.
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        Log({"FileWrite", name, N(size)});
        S.files[name] = std::string(static_cast<const char*>(data), size_t(size));
        return true;
    }
    // Returns the number of bytes copied, the smaller of size and the file's length: 4 for a
    // 10-byte file and a size of 4. A missing file gives 0, just as an empty one does.
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        auto it = S.files.find(name);
        if (it == S.files.end()) return 0;
        const int32_t n = std::min<int32_t>(size, int32_t(it->second.size()));
        std::memcpy(data, it->second.data(), size_t(n));
        return n;
    }
    // The contents stay in the state; the log line is the trace of the request, and the return
    // value tells whether the file exists.
    bool FileForget(const char* name) override {
        Log({"FileForget", name});
        return S.files.count(name) != 0;
    }
    bool FileDelete(const char* name) override { return S.files.erase(name) != 0; }
    // Each call uses up the front of share_results: with {2} queued, the first share reports 2 and
    // the next ones kSteamResultOk. Whether the file exists is not checked.
    SteamAPICall FileShare(const char* name) override {
        Log({"FileShare", name});
        int32_t result = kSteamResultOk;
        if (!S.share_results.empty()) {
            result = S.share_results.front();
            S.share_results.erase(S.share_results.begin());
        }
        return S.Answer(SteamFileShareResult{result, 77});
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
        Log({"SetSyncPlatforms", name, U(platforms)});
        return true;
    }
    bool FileExists(const char* name) override { return S.files.count(name) != 0; }
    bool FilePersisted(const char* name) override { return S.files.count(name) != 0; }
    int32_t GetFileSize(const char* name) override {
        auto it = S.files.find(name);
        return it != S.files.end() ? int32_t(it->second.size()) : 0;
    }
    // Works out the free space from the files held now: two files of 300 and 200 bytes leave 99500
    // of 100000.
    bool GetQuota(int32_t* total, int32_t* available) override {
        int32_t used = 0;
        for (const auto& [name, data] : S.files)
            used += int32_t(data.size());
        *total = 100000;
        *available = 100000 - used;
        return true;
    }
    // The account and application answers differ on purpose of use: a caller that asks the wrong
    // one gets the opposite value.
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return false; }
    SteamAPICall PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                     const char* description, int32_t visibility,
                                     const SteamStringArray* tags, int32_t type) override {
        // The brackets make an empty preview visible as [] in the log. Tags may be null and are
        // logged only as present or not.
        Log({"PublishWorkshopFile", file, "[" + std::string(preview) + "]", U(app), title, description,
             N(visibility), N(tags != nullptr), N(type)});
        return S.Answer(SteamPublishFileResult{S.publish_result, 4242, 0});
    }
    // Only the answer is made up; nothing is written at the location. Clearing the result first
    // leaves the fields not set below at zero.
    SteamAPICall UGCDownloadToLocation(SteamUGCHandle file, const char* location,
                                       uint32_t priority) override {
        Log({"UGCDownloadToLocation", U(file), location, U(priority)});
        SteamDownloadUGCResult r{};
        r.result = kSteamResultOk;
        r.file = file;
        r.app_id = S.app_id;
        r.size = 3;
        std::snprintf(r.file_name, sizeof(r.file_name), "remote.bin");
        return S.Answer(r);
    }
};

class Screenshots final : public SteamScreenshotsApi {
  public:
    void HookScreenshots(bool hook) override { Log({"HookScreenshots", N(hook)}); }
    uint32_t AddScreenshotToLibrary(const char* file, const char*, int32_t width, int32_t height) override {
        Log({"AddScreenshotToLibrary", file, N(width), N(height)});
        // Does not fit a signed 32-bit integer, where it would read as -16, so a caller that
        // narrows the handle gets a different number.
        return 0xFFFFFFF0u;
    }
};

// A query runs from a create call through the setters and the send call to reading results by
// index, then release. The items come from the state and not from the handle, so all queries see
// the same list.
class Ugc final : public SteamUGCApi {
  public:
    SteamUGCQueryHandle CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching,
                                                  int32_t sort, uint32_t creator, uint32_t consumer,
                                                  uint32_t page) override {
        Log({"CreateQueryUserUGCRequest", U(account), N(list), N(matching), N(sort), U(creator), U(consumer),
             U(page)});
        // Drawn from the counter that boards and downloads use as well, so no two of these handles
        // are equal.
        return S.next_handle++;
    }
    SteamUGCQueryHandle CreateQueryAllUGCRequest(int32_t query, int32_t matching, uint32_t creator,
                                                 uint32_t consumer, uint32_t page) override {
        Log({"CreateQueryAllUGCRequest", N(query), N(matching), U(creator), U(consumer), U(page)});
        return S.next_handle++;
    }
    // The count includes items that GetQueryUGCResult will refuse: with three items and index 1 in
    // undelivered, it reports 3 although only indices 0 and 2 can be read. The total is set
    // separately, so it can stand for more pages.
    SteamAPICall SendQueryUGCRequest(SteamUGCQueryHandle query) override {
        Log({"SendQueryUGCRequest", U(query)});
        return S.Answer(
            SteamUGCQueryCompleted{query, S.query_result, uint32_t(S.query_items.size()), S.query_total, 1});
    }
    bool GetQueryUGCResult(SteamUGCQueryHandle, uint32_t index, SteamUGCDetails* details) override {
        if (index >= S.query_items.size() || S.undelivered.count(index) != 0) return false;
        *details = S.query_items[index];
        return true;
    }
    // Nothing is freed here; the log line is how a test sees that the engine let go of its query.
    bool ReleaseQueryUGCRequest(SteamUGCQueryHandle query) override {
        Log({"ReleaseQueryUGCRequest", U(query)});
        return true;
    }
    bool AddRequiredTag(SteamUGCQueryHandle q, const char* tag) override {
        return Setter("AddRequiredTag", q, tag);
    }
    bool AddExcludedTag(SteamUGCQueryHandle q, const char* tag) override {
        return Setter("AddExcludedTag", q, tag);
    }
    bool SetReturnLongDescription(SteamUGCQueryHandle q, bool on) override {
        return Setter("SetReturnLongDescription", q, N(on));
    }
    bool SetReturnTotalOnly(SteamUGCQueryHandle q, bool on) override {
        return Setter("SetReturnTotalOnly", q, N(on));
    }
    bool SetAllowCachedResponse(SteamUGCQueryHandle q, uint32_t age) override {
        return Setter("SetAllowCachedResponse", q, U(age));
    }
    bool SetCloudFileNameFilter(SteamUGCQueryHandle q, const char* name) override {
        return Setter("SetCloudFileNameFilter", q, name);
    }
    bool SetMatchAnyTag(SteamUGCQueryHandle q, bool on) override {
        return Setter("SetMatchAnyTag", q, N(on));
    }
    bool SetSearchText(SteamUGCQueryHandle q, const char* text) override {
        return Setter("SetSearchText", q, text);
    }
    bool SetRankedByTrendDays(SteamUGCQueryHandle q, uint32_t days) override {
        return Setter("SetRankedByTrendDays", q, U(days));
    }
    // An item that is not in the state still gets an answer, with its id filled in and result 9
    // inside the details, so the failure shows there and not in the delivery.
    SteamAPICall RequestUGCDetails(SteamPublishedFileId item, uint32_t age) override {
        Log({"RequestUGCDetails", U(item), U(age)});
        SteamUGCDetailsResult r{};
        auto it = S.details.find(item);
        if (it != S.details.end()) {
            r.details = it->second;
        } else {
            r.details.published_file_id = item;
            r.details.result = 9;
        }
        return S.Answer(r);
    }
    SteamAPICall CreateItem(uint32_t app, int32_t type) override {
        Log({"CreateItem", U(app), N(type)});
        // The item id is above 4294967295, so a caller that cuts it to 32 bits ends up with
        // another item.
        return S.Answer(SteamCreateItemResult{kSteamResultOk, 9000000000ull, 1});
    }
    SteamUGCUpdateHandle StartItemUpdate(uint32_t app, SteamPublishedFileId item) override {
        Log({"StartItemUpdate", U(app), U(item)});
        // Needs 63 bits, more than a double holds exactly: passed through one, the final 1 would
        // be lost. Each update gets this same handle.
        return 0x7000000000000001ull;
    }
    bool SetItemTitle(SteamUGCUpdateHandle u, const char* t) override { return Setter("SetItemTitle", u, t); }
    bool SetItemDescription(SteamUGCUpdateHandle u, const char* t) override {
        return Setter("SetItemDescription", u, t);
    }
    bool SetItemVisibility(SteamUGCUpdateHandle u, int32_t v) override {
        return Setter("SetItemVisibility", u, N(v));
    }
    // Tags "a" and "b" are logged as a,b and a count of 0 as empty text. Unlike
    // PublishWorkshopFile, this reads through the pointer, so it must not be null.
    bool SetItemTags(SteamUGCUpdateHandle u, const SteamStringArray* tags) override {
        std::string text;
        for (int32_t i = 0; i < tags->count; ++i)
            text += (i > 0 ? "," : "") + std::string(tags->strings[i]);
        return Setter("SetItemTags", u, text);
    }
    bool SetItemContent(SteamUGCUpdateHandle u, const char* folder) override {
        return Setter("SetItemContent", u, folder);
    }
    bool SetItemPreview(SteamUGCUpdateHandle u, const char* file) override {
        return Setter("SetItemPreview", u, file);
    }
    SteamAPICall SubmitItemUpdate(SteamUGCUpdateHandle u, const char* note) override {
        Setter("SubmitItemUpdate", u, note);
        return S.Answer(SteamSubmitItemUpdateResult{kSteamResultOk, 0});
    }
    // Progress is fixed at 300 of 1000, or 30 percent, for any handle; only the status comes from
    // the test.
    int32_t GetItemUpdateProgress(SteamUGCUpdateHandle, uint64_t* processed, uint64_t* total) override {
        *processed = 300;
        *total = 1000;
        return S.update_status;
    }
    SteamAPICall SubscribeItem(SteamPublishedFileId item) override {
        Log({"SubscribeItem", U(item)});
        // Appended without a search, so subscribing twice lists the item twice; UnsubscribeItem
        // removes all copies.
        S.subscribed.push_back(item);
        return S.Answer(SteamSubscribeItemResult{kSteamResultOk, item});
    }
    SteamAPICall UnsubscribeItem(SteamPublishedFileId item) override {
        Log({"UnsubscribeItem", U(item)});
        S.subscribed.erase(std::remove(S.subscribed.begin(), S.subscribed.end(), item), S.subscribed.end());
        // Reports 2 and not kSteamResultOk although the list has already changed, so the caller
        // receives a result other than OK.
        return S.Answer(SteamUnsubscribeItemResult{2, item});
    }
    uint32_t GetNumSubscribedItems() override { return uint32_t(S.subscribed.size()); }
    // Fills at most max ids, in the order of subscription, and returns how many were written.
    uint32_t GetSubscribedItems(SteamPublishedFileId* items, uint32_t max) override {
        const uint32_t n = std::min<uint32_t>(max, uint32_t(S.subscribed.size()));
        std::copy(S.subscribed.begin(), S.subscribed.begin() + n, items);
        return n;
    }
    uint32_t GetItemState(SteamPublishedFileId item) override {
        auto it = S.items.find(item);
        return it != S.items.end() ? it->second.state : 0;
    }
    // Answers only for items whose state has the installed bit; otherwise the outputs stay as they
    // were. A folder name too long for the buffer is cut and still terminated.
    bool GetItemInstallInfo(SteamPublishedFileId item, uint64_t* size, char* folder, uint32_t folder_size,
                            bool* legacy) override {
        auto it = S.items.find(item);
        if (it == S.items.end() || (it->second.state & kSteamItemInstalled) == 0) return false;
        *size = it->second.size;
        std::snprintf(folder, folder_size, "%s", it->second.folder.c_str());
        *legacy = (it->second.state & kSteamItemLegacy) != 0;
        return true;
    }
    // Unlike the install information, this answers for any item in the state, whatever its state
    // bits.
    bool GetItemDownloadInfo(SteamPublishedFileId item, uint64_t* downloaded, uint64_t* total) override {
        auto it = S.items.find(item);
        if (it == S.items.end()) return false;
        *downloaded = it->second.downloaded;
        *total = it->second.total;
        return true;
    }

  private:
    // Gives the setters one log format of name, handle and value, such as "SetMatchAnyTag 5000 1",
    // and accepts everything.
    static bool Setter(const char* what, uint64_t handle, const std::string& value) {
        Log({what, U(handle), value});
        return true;
    }
};

// The interfaces the engine never calls: present, so that the ones after
// them are taken too.
struct Unused {
    virtual ~Unused() = default;
};

class Client final : public SteamClientApi {
  public:
    // The result is an untyped pointer, so each object is first converted to its interface type,
    // the one the caller will read it as. The version strings must match the engine's exactly: any
    // other string, asked with the right user and pipe, yields the unused object, which has none
    // of the interface's methods.
    void* GetInterface(int32_t user, int32_t pipe, const char* version) override {
        const std::string v = version;
        // Comes before the general check because this interface is asked for with user 0, which
        // that check would refuse.
        if (v == "SteamUtils007")
            return user == 0 && pipe == 2 ? static_cast<SteamUtilsApi*>(&utils) : nullptr;
        if (user != 1 || pipe != 2) return nullptr;
        if (v == "SteamUser018") return static_cast<SteamUserApi*>(&user_api);
        if (v == "SteamFriends015") return static_cast<SteamFriendsApi*>(&friends);
        if (v == "STEAMUSERSTATS_INTERFACE_VERSION011") return static_cast<SteamUserStatsApi*>(&stats);
        if (v == "STEAMAPPS_INTERFACE_VERSION007") return static_cast<SteamAppsApi*>(&apps);
        if (v == "STEAMREMOTESTORAGE_INTERFACE_VERSION013")
            return static_cast<SteamRemoteStorageApi*>(&storage);
        if (v == "STEAMSCREENSHOTS_INTERFACE_VERSION002")
            return static_cast<SteamScreenshotsApi*>(&screenshots);
        if (v == "STEAMUGC_INTERFACE_VERSION007") return static_cast<SteamUGCApi*>(&ugc);
        return &unused;
    }
    void SetWarningMessageHook(SteamWarningHook hook) override { S.warning_hook = hook; }

    User user_api;
    Friends friends;
    Utils utils;
    UserStats stats;
    Apps apps;
    RemoteStorage storage;
    Screenshots screenshots;
    Ugc ugc;
    Unused unused;
};

Client g_client;

} // namespace

#ifndef ZAL_FAKE_STEAM_UNMARKED
// Left out when ZAL_FAKE_STEAM_UNMARKED is defined, so the same source also builds a library
// without the marker.
ZAL_EXPORT const char zal_SteamInterface[] = ZR_STEAM_MARKER_TEXT;
#endif

// The state lasts as long as the loaded library, and no entry point resets it, shutdown included.
ZAL_EXPORT FakeSteamState* zal_fake_steam_state() {
    return &S;
}

ZAL_EXPORT bool SteamAPI_Init() {
    Log({"SteamAPI_Init"});
    return S.init_ok;
}
ZAL_EXPORT bool SteamAPI_InitSafe() {
    Log({"SteamAPI_InitSafe"});
    return S.init_ok;
}
// Handed out whether or not an init call was made or succeeded; init_ok affects only the init
// answers.
ZAL_EXPORT SteamClientApi* SteamClient() {
    return &g_client;
}
#ifndef ZAL_FAKE_STEAM_PARTIAL
// Runs in two phases, posted callbacks and then call results. It is left out when
// ZAL_FAKE_STEAM_PARTIAL is defined, which gives a library that lacks this entry point.
ZAL_EXPORT void SteamAPI_RunCallbacks() {
    std::vector<FakeSteamState::Pending> callbacks;
    // Emptying the queue first lets a handler post more without disturbing the loop; what it posts
    // waits for the next call.
    callbacks.swap(S.callbacks);
    for (FakeSteamState::Pending& p : callbacks) {
        // The targets are copied because a handler may register or unregister listeners, which
        // would upset a walk over the map. A target removed by an earlier one is still run, so it
        // must still exist.
        std::vector<SteamCallbackBase*> targets;
        for (auto [it, end] = S.listeners.equal_range(p.id); it != end; ++it)
            targets.push_back(it->second);
        for (SteamCallbackBase* target : targets)
            target->Run(p.bytes.data());
    }
    std::vector<FakeSteamState::Pending> results;
    // Taken only after the callbacks have run, so a request made and registered by a callback
    // handler is answered in this same call. One made by a result handler waits for the next.
    results.swap(S.results);
    for (FakeSteamState::Pending& p : results) {
        auto it = S.awaiting.find(p.call);
        // A result nobody has registered for is dropped, not kept for later.
        if (it == S.awaiting.end()) continue;
        SteamCallbackBase* target = it->second;
        // The registration is undone before Run, so the handler can register the same object for a
        // new call without losing that registration afterwards.
        S.awaiting.erase(it);
        --S.registered_results;
        target->flags &= uint8_t(~SteamCallbackBase::kRegistered);
        bool io_failure = false;
        // Only delivered results use up a failure: with fail_results at 1 and two awaited results,
        // the first fails and the second does not.
        if (S.fail_results > 0) {
            --S.fail_results;
            io_failure = true;
        }
        target->Run(p.bytes.data(), io_failure, p.call);
    }
}
#endif
// Registrations and their counters are left alone, so a test can check afterwards what the engine
// failed to remove.
ZAL_EXPORT void SteamAPI_Shutdown() {
    Log({"SteamAPI_Shutdown"});
}
// This 1 and the pipe's 2 are the values GetInterface insists on; being different, they expose
// swapped arguments.
ZAL_EXPORT int32_t SteamAPI_GetHSteamUser() {
    return 1;
}
ZAL_EXPORT int32_t SteamAPI_GetHSteamPipe() {
    return 2;
}
// Several objects may listen for one id, and they run in the order they were registered.
// Registering an object twice makes two entries, each needing its own removal.
ZAL_EXPORT void SteamAPI_RegisterCallback(SteamCallbackBase* callback, int32_t id) {
    callback->callback_id = id;
    callback->flags |= SteamCallbackBase::kRegistered;
    S.listeners.insert({id, callback});
    ++S.registered_callbacks;
}
ZAL_EXPORT void SteamAPI_UnregisterCallback(SteamCallbackBase* callback) {
    // The map is keyed by id, so the object is looked for among the values. Erasing invalidates
    // the iterator, hence the break; the counter drops only when an entry was really removed.
    for (auto it = S.listeners.begin(); it != S.listeners.end(); ++it) {
        if (it->second != callback) continue;
        S.listeners.erase(it);
        --S.registered_callbacks;
        break;
    }
    callback->flags &= uint8_t(~SteamCallbackBase::kRegistered);
}
// The call number is the one the request returned. The answer may already be queued, but
// registration is in time as long as callbacks have not been run since.
ZAL_EXPORT void SteamAPI_RegisterCallResult(SteamCallbackBase* result, SteamAPICall call) {
    S.awaiting[call] = result;
    result->flags |= SteamCallbackBase::kRegistered;
    ++S.registered_results;
}
ZAL_EXPORT void SteamAPI_UnregisterCallResult(SteamCallbackBase* result, SteamAPICall call) {
    auto it = S.awaiting.find(call);
    // After delivery the entry is gone, and the number may belong to another object; in both cases
    // nothing changes and the counter is not lowered twice.
    if (it == S.awaiting.end() || it->second != result) return;
    S.awaiting.erase(it);
    --S.registered_results;
    result->flags &= uint8_t(~SteamCallbackBase::kRegistered);
}
