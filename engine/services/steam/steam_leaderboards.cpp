// Leaderboards: boards are named by text and found (or created) by an
// asynchronous request before Steam takes uploads and downloads for them.
// Requests for a board not yet found wait in a queue, newest first, and are
// sent when the find answers. Uploads and downloads come back as
// "leaderboard_upload" and "leaderboard_download" events.
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/core/system/mutex.h"
#include "engine/core/text/base64.h"
#include "engine/ds/ds_fillers.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/runner/async/async_requests.h"
#include "engine/services/steam/steam_glue.h"

namespace {

// Counts the closing zero of a C string, so a name keeps at most 127 bytes.
constexpr size_t kNameLength = 128;
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// The same limit as kMaxDetails in bytes: 64 integers of 4 bytes.
constexpr int32_t kMaxDetailBytes = 256;
// This and kForceUpdate are the values Steam expects as the upload method: keep the better score,
// or replace it in any case.
constexpr int32_t kKeepBest = 1;
constexpr int32_t kForceUpdate = 2;

// A board is entered when its find is issued, not when it answers. The handle means something only
// once found is true; create_issued stops a second creating request while the first is under way.
struct SteamLeaderboardInfo {
    SteamLeaderboardHandle handle = 0;
    std::string name;
    bool found = false;
    bool create_issued = false;
};

// A download's request record: filled by the download result, turned into
// the event by the asynchronous pass.
struct LeaderboardDownload : AsyncRequest {
    LeaderboardDownload();
    SteamLeaderboardHandle board = 0;
    std::string name;
    std::vector<SteamLeaderboardEntry> entries;
    // Runs parallel to entries: details[i] belongs to entries[i], and EntriesText relies on both
    // having the same length.
    std::vector<std::vector<int32_t>> details;
};

// What is needed to send an upload or a download later. Uploads use score, upload_id, details and
// method; downloads use type, start, end and download_id.
struct SteamLeaderboardRequest {
    std::string name;
    bool is_upload = false;
    int32_t type = 0;
    int32_t score = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t download_id = -1; // the download's request record
    int32_t upload_id = 0;
    std::vector<int32_t> details;
    int32_t method = kKeepBest;
};

// Pointers from FindEntry and AppendEntry hold only until the vector grows or an entry is removed,
// so they are used at once and not stored.
std::vector<SteamLeaderboardInfo> s_boards;
std::list<SteamLeaderboardRequest> s_queue; // the head is the newest
// The next upload's number. Steam_Leaderboards_Init does not reset it, so numbers are not reused
// when Steam is started again in the same process.
int32_t s_uploadId = 1;

// Shortens a name in the same way wherever a board is looked up or stored. Without this a long
// name would miss its own entry.
std::string BoardName(const char* name) {
    return std::string(name).substr(0, kNameLength - 1);
}

SteamLeaderboardInfo* FindEntry(const std::string& name) {
    for (SteamLeaderboardInfo& board : s_boards)
        if (board.name == name) return &board;
    return nullptr;
}

void RemoveEntry(const std::string& name) {
    for (size_t i = 0; i < s_boards.size(); ++i) {
        if (s_boards[i].name != name) continue;
        // The last entry takes the freed place, which avoids shifting the rest; the order of the
        // boards has no meaning.
        s_boards[i] = std::move(s_boards.back());
        s_boards.pop_back();
        return;
    }
}

// Needs a user_stats interface, which the builtins check before they start any request. A null
// name becomes "", so callers can print or copy it.
const char* NameOfBoard(SteamLeaderboardHandle handle) {
    const char* name = g_Steam.user_stats->GetLeaderboardName(handle);
    return name != nullptr ? name : "";
}

// Marks the record with that id finished with the HTTP status; false when
// there is none.
template <class Fill> bool FinishDownload(int32_t id, int32_t http_status, Fill fill) {
    MutexGuard lock(Async_HttpMutex());
    // Ids are shared with other asynchronous requests such as HTTP, so the cast also checks that
    // the record is a leaderboard download.
    auto* record = dynamic_cast<LeaderboardDownload*>(Async_Find(id));
    if (record == nullptr) return false;
    record->http_status = http_status;
    // Runs with the mutex held. The record is filled before it is marked finished, so the
    // asynchronous pass does not pick up half a result.
    fill(*record);
    record->status = kAsyncStatusFinished;
    return true;
}

// Posts one event for each of the three outcomes. The upload id returned to the game comes back as
// "post_id", which is how the game tells its uploads apart.
void UploadResult(int32_t upload_id, const SteamLeaderboardScoreUploaded& r, bool io_failure) {
    const std::string name = NameOfBoard(r.handle);
    int32_t success = 0;
    int32_t updated = 0;
    if (io_failure) {
        g_DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", r.score, name.c_str());
    } else if (r.success == 0) {
        g_DebugConsole->Output("Failed to upload score %d to \"%s\"\n", r.score, name.c_str());
    } else {
        success = 1;
        // An upload can succeed without changing the board: with kKeepBest, a score worse than the
        // stored one gives success 1 and updated 0.
        updated = r.score_changed != 0 ? 1 : 0;
        g_DebugConsole->Output(updated != 0 ? "uploaded score %d to lb %s - score was updated\n"
                                            : "uploaded score %d to lb %s - score was not updated\n",
                               r.score, name.c_str());
    }
    Steam_PostEvent(DsMap_CreateFromPairs({{"event_type", 0, "leaderboard_upload"},
                                           {"lb_name", 0, name.c_str()},
                                           {"success", double(success), nullptr},
                                           {"updated", double(updated), nullptr},
                                           {"post_id", double(upload_id), nullptr},
                                           {"score", double(r.score), nullptr}}));
}

void DownloadResult(int32_t id, const SteamLeaderboardScoresDownloaded& r, bool io_failure) {
    // The status chosen here decides which event DownloadProcess makes: negative gives the failure
    // event, 1 gives the entries.
    const bool known = FinishDownload(id, io_failure ? -1 : 1, [&](LeaderboardDownload& record) {
        if (io_failure) return;
        // Keeps the count between 0 and 100, so a board answering with 250 entries yields the
        // first 100.
        const int32_t count = std::min(std::max(r.count, 0), kMaxEntries);
        record.board = r.handle;
        record.name = BoardName(NameOfBoard(r.handle));
        record.entries.assign(size_t(count), SteamLeaderboardEntry{});
        record.details.assign(size_t(count), {});
        for (int32_t i = 0; i < count; ++i) {
            int32_t details[kMaxDetails] = {};
            g_Steam.user_stats->GetDownloadedLeaderboardEntry(r.entries, i, &record.entries[size_t(i)],
                                                              details, kMaxDetails);
            // The entry reports its own number of details, but the local array holds 64, so the
            // number is limited before that many are copied.
            const int32_t n = std::min(std::max(record.entries[size_t(i)].details, 0), kMaxDetails);
            record.details[size_t(i)].assign(details, details + n);
        }
    });
    // The record may be gone by the time Steam answers; then there is nothing to fill and no event
    // follows from here.
    if (!known) {
        g_DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        return;
    }
    if (io_failure) {
        g_DebugConsole->Output("Download leaderboard scores: IO Failure\n");
        return;
    }
    g_DebugConsole->Output("got scores for lb:%s %d entries\n", NameOfBoard(r.handle),
                           std::min(std::max(r.count, 0), kMaxEntries));
}

void SendUpload(SteamLeaderboardHandle handle, int32_t method, int32_t score,
                const std::vector<int32_t>& details, int32_t upload_id) {
    // The lambda carries only the upload id, since the score and the board come back in Steam's
    // answer.
    Steam_Await<SteamLeaderboardScoreUploaded>(
        g_Steam.user_stats->UploadLeaderboardScore(
            handle, method, score, details.empty() ? nullptr : details.data(), int32_t(details.size())),
        [upload_id](const SteamLeaderboardScoreUploaded& r, bool io) { UploadResult(upload_id, r, io); });
}

void SendDownload(SteamLeaderboardHandle handle, int32_t type, int32_t start, int32_t end, int32_t id) {
    // The lambda keeps the record's id and not a pointer to it, so FinishDownload can notice that
    // the record is gone.
    Steam_Await<SteamLeaderboardScoresDownloaded>(
        g_Steam.user_stats->DownloadLeaderboardEntries(handle, type, start, end),
        [id](const SteamLeaderboardScoresDownloaded& r, bool io) { DownloadResult(id, r, io); });
}

void SendRequest(const SteamLeaderboardRequest& request, SteamLeaderboardHandle handle) {
    const char* name = NameOfBoard(handle);
    if (request.is_upload) {
        g_DebugConsole->Output("Sending queued LB post: %s, %d \n", name, request.score);
        SendUpload(handle, request.method, request.score, request.details, request.upload_id);
    } else {
        g_DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, request.download_id,
                               request.type, request.start, request.end);
        SendDownload(handle, request.type, request.start, request.end, request.download_id);
    }
}

// Walks the whole queue from its newest request and sends those whose board is known by now;
// requests for boards still being looked up stay where they are.
void SendQueued() {
    for (auto it = s_queue.begin(); it != s_queue.end();) {
        SteamLeaderboardInfo* board = FindEntry(it->name);
        if (board == nullptr || !board->found) {
            ++it;
            continue;
        }
        SendRequest(*it, board->handle);
        // erase returns the following element, so the loop advances here and not in its head.
        it = s_queue.erase(it);
    }
}

// Called when Steam reports that the board does not exist. A waiting download is finished with -1,
// so the game still gets its failure event; an upload has no record to finish and is just taken
// out.
void DropQueued(const std::string& name) {
    for (auto it = s_queue.begin(); it != s_queue.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        if (!it->is_upload) FinishDownload(it->download_id, -1, [](LeaderboardDownload&) {});
        it = s_queue.erase(it);
    }
}

// Everything needed to issue a find. It is passed by value into the result's lambda, so a retry
// can repeat the same request, with the same sort and display.
struct FindRequest {
    std::string name;
    bool create = false;
    int32_t sort = 0;
    int32_t display = 0;
};

// Declared ahead because FindResult and IssueFind call each other: a find that meets an I/O error
// is issued again.
void IssueFind(const FindRequest& find);

void FindResult(const FindRequest& find, const SteamLeaderboardFindResult& r, bool io_failure) {
    // Looked up again by name, since the vector may have grown or lost entries since the request
    // was made.
    SteamLeaderboardInfo* board = FindEntry(find.name);
    if (board == nullptr) {
        g_DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", find.name.c_str());
        return;
    }
    if (io_failure) {
        g_DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", find.name.c_str());
        IssueFind(find);
        return;
    }
    if (r.found == 0) {
        g_DebugConsole->Output("Failed to find leaderboard \"%s\"\n", find.name.c_str());
        // Requests go before the entry. With both gone, the next use of the name starts a fresh
        // find.
        DropQueued(find.name);
        RemoveEntry(find.name);
        return;
    }
    g_DebugConsole->Output("found leaderboard: %s\n", find.name.c_str());
    // The handle and the flag are set before SendQueued, which reads both to decide what can be
    // sent.
    board->handle = r.handle;
    board->found = true;
    SendQueued();
}

void IssueFind(const FindRequest& find) {
    // Sort and display matter only when the board may be created; a plain find takes the name
    // alone.
    const SteamAPICall call =
        find.create ? g_Steam.user_stats->FindOrCreateLeaderboard(find.name.c_str(), find.sort, find.display)
                    : g_Steam.user_stats->FindLeaderboard(find.name.c_str());
    Steam_Await<SteamLeaderboardFindResult>(
        call, [find](const SteamLeaderboardFindResult& r, bool io) { FindResult(find, r, io); });
}

// The reference is good until the next append or removal.
SteamLeaderboardInfo& AppendEntry(const std::string& name) {
    s_boards.push_back(SteamLeaderboardInfo{0, name, false, false});
    return s_boards.back();
}

// The board's handle when it is found; otherwise a find is under way (and
// started here when the board is new).
bool Lookup(const std::string& name, SteamLeaderboardHandle* handle) {
    if (SteamLeaderboardInfo* board = FindEntry(name)) {
        *handle = board->handle;
        // The handle is written in either case, but it is still 0 while the find is under way, so
        // the caller has to go by the return value.
        return board->found;
    }
    AppendEntry(name);
    // A plain find: sending or fetching a score does not create a missing board, only
    // F_SteamCreateLeaderboard does.
    IssueFind(FindRequest{name});
    return false;
}

// A board that is found, or already has a creating request out, needs nothing more. One with only
// a plain find under way still gets the creating request, since the plain find would not make it.
void Create(const std::string& name, int32_t sort, int32_t display) {
    SteamLeaderboardInfo* board = FindEntry(name);
    if (board == nullptr) {
        board = &AppendEntry(name);
    } else if (board->found || board->create_issued) {
        return;
    }
    board->create_issued = true;
    IssueFind(FindRequest{name, true, sort, display});
}

// The details of an upload: up to 256 bytes of the buffer as little-endian
// 32-bit integers.
std::vector<int32_t> BufferDetails(int32_t buffer_id) {
    std::vector<int32_t> details;
    // The builtins without a buffer pass -1, so a negative id means no details and prints nothing.
    if (buffer_id < 0) return details;
    IBuffer* buffer = Buffer_Get(buffer_id);
    if (buffer == nullptr) {
        g_DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", buffer_id);
        return details;
    }
    int32_t n = buffer->Size();
    if (n <= 0) return details;
    if (n > kMaxDetailBytes) {
        g_DebugConsole->Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", n);
        n = kMaxDetailBytes;
    }
    // The zeros pad a last integer that the buffer fills only in part.
    uint8_t bytes[kMaxDetailBytes] = {};
    std::memcpy(bytes, buffer->Data(), size_t(n));
    // Rounds up to whole integers. Five bytes 1, 2, 3, 4, 5 give (5 + 3) / 4 = 2 integers,
    // 0x04030201 and 5; the full 256 bytes give 64.
    details.resize(size_t((n + 3) / 4));
    for (size_t i = 0; i < details.size(); ++i)
        details[i] = int32_t(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                             uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24);
    return details;
}

// The shared body of the four upload builtins. The score goes out at once when the board is known
// and waits in s_queue when it is not; the game gets the same kind of number either way.
void UploadScore(RValue& result, const char* name_arg, int32_t score, int32_t buffer_id, bool force) {
    if (!Steam_Available(result) || g_Steam.user_stats == nullptr) return;
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("Upload score failed: must be logged on\n");
        RValue_SetReal(&result, -1);
        return;
    }
    const std::string name = BoardName(name_arg);
    std::vector<int32_t> details = BufferDetails(buffer_id);
    const int32_t method = force ? kForceUpdate : kKeepBest;
    SteamLeaderboardHandle handle = 0;
    if (Lookup(name, &handle)) {
        SendUpload(handle, method, score, details, s_uploadId);
    } else {
        SteamLeaderboardRequest request;
        request.name = name;
        request.is_upload = true;
        request.score = score;
        request.upload_id = s_uploadId;
        request.details = std::move(details);
        request.method = method;
        // New requests go to the front, which is why SendQueued meets the newest first.
        s_queue.push_front(std::move(request));
    }
    // Returns the number just used and then raises it: the first upload returns 1 and its event
    // carries post_id 1. An upload turned away above uses no number.
    RValue_SetReal(&result, s_uploadId++);
}

// Declared ahead because the LeaderboardDownload constructor hands it to AsyncRequest as the
// function that makes the event.
int32_t DownloadProcess(HTTP_REQ_CONTEXT* context, void*, int32_t* map_id);

// Unlike an upload, a download has a request record from the start, and the record's id is what
// the game gets back and what the event carries.
void DownloadScores(RValue& result, const char* name_arg, int32_t type, int32_t start, int32_t end) {
    if (!Steam_Available(result) || g_Steam.user_stats == nullptr) return;
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("Download scores failed: must be logged on\n");
        RValue_SetReal(&result, -1);
        return;
    }
    const std::string name = BoardName(name_arg);
    // Made before Lookup, because the id has to go into either the Steam call or the queued
    // request.
    auto* record = new LeaderboardDownload();
    const int32_t id = record->id;
    SteamLeaderboardHandle handle = 0;
    if (Lookup(name, &handle)) {
        SendDownload(handle, type, start, end, id);
    } else {
        SteamLeaderboardRequest request;
        request.name = name;
        request.type = type;
        request.start = start;
        request.end = end;
        request.download_id = id;
        s_queue.push_front(std::move(request));
    }
    RValue_SetReal(&result, id);
}

// Defined here and not in the struct because DownloadProcess has to be declared first.
LeaderboardDownload::LeaderboardDownload() : AsyncRequest(nullptr, 0, DownloadProcess, nullptr, nullptr) {}

// Quotes and backslashes get a backslash in front, so a player called a"b does not end the JSON
// text early. A null name gives an empty text.
std::string EscapedName(const char* name) {
    std::string out;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out;
}

// Builds the JSON text for the event's "entries" value, one row per entry. Without entries it is
// still a complete object with an empty list.
std::string EntriesText(const LeaderboardDownload& record) {
    std::string text = "{\n\"entries\": [\n";
    for (size_t i = 0; i < record.entries.size(); ++i) {
        const SteamLeaderboardEntry& entry = record.entries[i];
        const char* persona =
            g_Steam.friends != nullptr ? g_Steam.friends->GetFriendPersonaName(entry.user) : "";
        std::string row = "{ \"name\":\"" + EscapedName(persona) +
                          "\" , \"score\":" + std::to_string(entry.score) +
                          " , \"rank\":" + std::to_string(entry.global_rank);
        const std::vector<int32_t>& details = record.details[i];
        // The details travel as Base64 of their raw bytes, so a single detail of 1 becomes
        // "AQAAAA==" on a little-endian machine. An entry without details has no "data" key.
        if (!details.empty())
            row += ", \"data\":\"" + Base64_Encode(details.data(), details.size() * sizeof(int32_t)) + "\"";
        row += " }";
        text += row;
        // Puts a comma after each row but the last, as JSON allows no trailing comma.
        text += i + 1 < record.entries.size() ? ",\n" : "\n";
    }
    return text + "]}";
}

// Turns a finished record into the event's map and returns the event subtype it belongs to.
int32_t DownloadProcess(HTTP_REQ_CONTEXT* context, void*, int32_t* map_id) {
    // The static casts hold because this function is given only to records built by the
    // LeaderboardDownload constructor.
    auto* record = static_cast<LeaderboardDownload*>(static_cast<AsyncRequest*>(context));
    // Negative after an I/O error or when the board was not found. The event then has the same
    // keys as a good one, with status -1 and no entries, so the game can read both alike.
    if (record->http_status < 0) {
        *map_id = DsMap_CreateFromPairs({{"event_type", 0, "leaderboard_download"},
                                         {"id", double(record->id), nullptr},
                                         {"status", -1, nullptr},
                                         {"lb_name", 0, nullptr},
                                         {"num_entries", 0, nullptr},
                                         {"entries", 0, nullptr}});
        return ev_steam;
    }
    const std::string entries = EntriesText(*record);
    *map_id = DsMap_CreateFromPairs({{"event_type", 0, "leaderboard_download"},
                                     {"id", double(record->id), nullptr},
                                     {"status", 0, nullptr},
                                     {"lb_name", 0, record->name.c_str()},
                                     {"num_entries", double(record->entries.size()), nullptr},
                                     {"entries", 0, entries.c_str()}});
    return ev_steam;
}

} // namespace

void Steam_Leaderboards_Init() {
    // Starts empty, because handles and waiting requests belong to one Steam session.
    s_boards.clear();
    s_boards.reserve(64);
    s_queue.clear();
}

void Steam_Leaderboards_Shutdown() {
    s_boards.clear();
    s_queue.clear();
}

int32_t Steam_LeaderboardCount() {
    return int32_t(s_boards.size());
}
int32_t Steam_LeaderboardQueued() {
    return int32_t(s_queue.size());
}

void F_SteamCreateLeaderboard(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const int32_t sort = QbGetInt32(args, 1);
    const int32_t display = QbGetInt32(args, 2);
    if (!Steam_Available(result) || g_Steam.user_stats == nullptr) return;
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        RValue_SetReal(&result, 0);
        return;
    }
    Create(BoardName(name), sort, display);
    // Means that the request was accepted, not that the board exists: Steam answers later, and 1
    // is also returned for a board already found.
    RValue_SetReal(&result, 1);
}

void F_SteamUploadScore(ZR_BUILTIN_ARGS) {
    // The -1 stands for no buffer, and false keeps the better score; the other three upload
    // builtins differ only in these two arguments.
    UploadScore(result, QbGetString(args, 0), QbGetInt32(args, 1), -1, false);
}
void F_SteamUploadScoreExt(ZR_BUILTIN_ARGS) {
    UploadScore(result, QbGetString(args, 0), QbGetInt32(args, 1), -1, QbGetBool(args, 2));
}
void F_SteamUploadScoreBuffer(ZR_BUILTIN_ARGS) {
    UploadScore(result, QbGetString(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), false);
}
void F_SteamUploadScoreBufferExt(ZR_BUILTIN_ARGS) {
    UploadScore(result, QbGetString(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetBool(args, 3));
}

void F_SteamDownloadScores(ZR_BUILTIN_ARGS) {
    // The number after the name is Steam's request type: 0 for the global list, 1 for the entries
    // around the user, 2 for friends.
    DownloadScores(result, QbGetString(args, 0), 0, QbGetInt32(args, 1), QbGetInt32(args, 2));
}
void F_SteamDownloadScoresAroundUser(ZR_BUILTIN_ARGS) {
    // Here start and end count from the user's own rank, so -2 and 2 ask for two entries on either
    // side.
    DownloadScores(result, QbGetString(args, 0), 1, QbGetInt32(args, 1), QbGetInt32(args, 2));
}
void F_SteamDownloadFriendsScores(ZR_BUILTIN_ARGS) {
    // Steam ignores the range for friends, so zeros are passed.
    DownloadScores(result, QbGetString(args, 0), 2, 0, 0);
}
